#!/bin/bash
# Fails when a source file of a library includes a file of a top-level folder on its own floor or
# above it: the folders must form floors, each including only the floors below it.
# Usage: check-include-floors.sh ROOT "FLOOR" ... [-- INCLUDE_DIR ...]
#   ROOT       the library's folder (rendering/);
#   FLOOR      the top-level folders of one floor, separated by blanks, the top floor first;
#   INCLUDE_DIR the folders under ROOT that the build puts on the include path besides ROOT,
#              in the compiler's order (a quoted include is first looked for beside its file).
# Test folders (tests/) are not part of the floors.
set -u
root=$(realpath "$1")
shift
declare -A floor_of
level=0
while [ $# -gt 0 ] && [ "$1" != "--" ]; do
    level=$((level + 1))
    for folder in $1; do floor_of[$folder]=$level; done
    shift
done
[ $# -gt 0 ] && shift
search=("$root")
for dir in "$@"; do search+=("$root/$dir"); done

top_folder() {  # the top-level folder of a path under ROOT
    local rel=${1#"$root"/}
    echo "${rel%%/*}"
}

status=0
while IFS= read -r -d '' file; do
    from=$(top_folder "$file")
    [ -n "${floor_of[$from]:-}" ] || { echo "no floor for folder $from ($file)"; status=1; continue; }
    while IFS= read -r inc; do
        target=""
        for base in "$(dirname "$file")" "${search[@]}"; do
            if [ -f "$base/$inc" ]; then
                target=$(realpath -m "$base/$inc")
                break
            fi
        done
        [ -n "$target" ] || continue  # a system or generated header
        to=$(top_folder "$target")
        [ "$to" = "$from" ] && continue
        if [ -z "${floor_of[$to]:-}" ]; then
            echo "$file includes $inc of folder $to, which has no floor"
            status=1
        elif [ "${floor_of[$to]}" -le "${floor_of[$from]}" ]; then
            echo "$file ($from) includes $inc of $to, which is not below it"
            status=1
        fi
    done < <(sed -n 's/^[[:space:]]*#[[:space:]]*include[[:space:]]*"\([^"]*\)".*/\1/p' "$file")
done < <(find "$root" -path '*/tests' -prune -o \( -name '*.cpp' -o -name '*.h' \) \
    -type f -print0)
exit $status
