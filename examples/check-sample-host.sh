#!/usr/bin/env bash
# Runs the sample host as a newcomer does and checks what it prints: the preview, the final BMP
# and the thumbnail in that order for a JPEG photo, the working PNG and the thumbnail for a PNG
# photo, and every named file still there, whole, after the host has exited. The host is run
# several times on the PNG photo, whose thumbnail a clean-up pass at exit would remove on some
# runs only.
#   check-sample-host.sh <sample_host> <libplsdkrendering.so> <photos folder>
set -euo pipefail
host=$1 lib=$2 photos=$3
failed=0
bases=()
trap 'rm -rf "${bases[@]}"' EXIT

fail() {
  echo "FAIL: $*" >&2
  failed=1
}

# The first bytes of a file in hex.
magic() { head -c "$2" "$1" | od -An -tx1 | tr -d ' \n'; }

# Checks one file against the form its label promises, read from its own header.
check_file() {
  local label=$1 path=$2
  [ -f "$path" ] || { fail "$label $path does not exist after the host exited"; return; }
  case "$label" in
    preview | thumbnail)
      case "$path" in
        *.jpg) [ "$(magic "$path" 3)" = ffd8ff ] || fail "$label $path is not a JPEG" ;;
        *.png) [ "$(magic "$path" 8)" = 89504e470d0a1a0a ] || fail "$label $path is not a PNG" ;;
        *) fail "$label $path has no image suffix" ;;
      esac
      ;;
    "final BMP")
      [ "$(magic "$path" 2)" = 424d ] || { fail "$label $path is not a BMP"; return; }
      # The file size that the BMP header declares (bytes 2-5, little-endian) is the file's.
      local declared
      declared=$(od -An -t u4 -j 2 -N 4 --endian=little "$path" | tr -d ' ')
      [ "$declared" = "$(stat -c %s "$path")" ] || fail "$label $path is cut short"
      ;;
    "working image")
      [ "$(magic "$path" 8)" = 89504e470d0a1a0a ] || fail "$label $path is not a PNG"
      ;;
  esac
}

# Runs the host on a photo; checks the labels in order and each named file.
run() {
  local photo=$1; shift
  local out line labels=() path
  if ! out=$("$host" "$lib" "$photo"); then
    fail "the host failed on $photo"
    return
  fi
  while IFS= read -r line; do
    case "$line" in
      *": /"*)
        labels+=("${line%%: /*}")
        path=/${line#*: /}
        # The host's base folder, removed at the end: only a folder the host names as its own.
        [[ $path =~ ^(.*/plsdk-sample-[0-9]+)/ ]] && bases+=("${BASH_REMATCH[1]}")
        check_file "${line%%: /*}" "$path"
        ;;
    esac
  done <<<"$out"
  [ "${labels[*]}" = "$*" ] || fail "$photo: printed [${labels[*]}], expected [$*]"
}

run "$photos/rocket.jpg" preview final BMP thumbnail
for _ in $(seq 1 40); do
  run "$photos/coffee.png" working image thumbnail
done
exit $failed
