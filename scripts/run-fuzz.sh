#!/usr/bin/env bash
# Builds libFuzzer targets with clang in build/fuzz and runs one for a while.
#   scripts/run-fuzz.sh <name> <seconds>             builds fuzz_<name>, then runs it
#   scripts/run-fuzz.sh --build-all                  builds every target, runs none
#   scripts/run-fuzz.sh --prebuilt <name> <seconds>  runs a target built before, builds nothing
# The test build builds all targets once and then runs them side by side with --prebuilt, so
# that no two builds share build/fuzz.
# A run takes fuzz/fuzz_<name>.cpp on the seeds of fuzz/corpus/<name>/ (kept in the repository)
# and the corpus it grew in earlier runs (build/fuzz/corpus/<name>/). Any crash, leak or
# sanitizer report fails the run; the input that caused it is left in build/fuzz/artifacts/.
set -euo pipefail
usage() {
  echo "usage: $0 <name> <seconds> | --build-all | --prebuilt <name> <seconds>" >&2
  exit 2
}
ROOT=$(cd "$(dirname "$0")/.." && pwd)
BUILD=$ROOT/build/fuzz
JOBS=$(nproc 2>/dev/null || echo 4)

configure() {
  cmake -S "$ROOT" -B "$BUILD" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
    -DCMAKE_C_COMPILER=clang -DCMAKE_CXX_COMPILER=clang++ \
    -DPLSDK_FUZZ=ON -DPLSDK_BUILD_TESTS=OFF >/dev/null
}

build=1
case "${1:-}" in
  --build-all)
    [ $# -eq 1 ] || usage
    configure
    exec cmake --build "$BUILD" -j "$JOBS" --target fuzz_all
    ;;
  --prebuilt)
    build=0
    shift
    ;;
esac
[ $# -eq 2 ] || usage
name=$1
seconds=$2

[ -f "$ROOT/fuzz/fuzz_$name.cpp" ] || { echo "no fuzz target fuzz_$name" >&2; exit 2; }
if [ "$build" -eq 1 ]; then
  configure
  cmake --build "$BUILD" -j "$JOBS" --target "fuzz_$name"
else
  [ -x "$BUILD/fuzz/fuzz_$name" ] || { echo "fuzz_$name is not built" >&2; exit 2; }
fi

corpus=$BUILD/corpus/$name
artifacts=$BUILD/artifacts/$name
mkdir -p "$corpus" "$artifacts"
seeds=()
[ -d "$ROOT/fuzz/corpus/$name" ] && seeds+=("$ROOT/fuzz/corpus/$name")
# The target writes its files per input; memory-backed storage keeps that off the disk.
[ -d /dev/shm ] && [ -w /dev/shm ] && export TMPDIR=/dev/shm
export ASAN_OPTIONS=${ASAN_OPTIONS:-detect_leaks=1}
export UBSAN_OPTIONS=${UBSAN_OPTIONS:-print_stacktrace=1:halt_on_error=1}
"$BUILD/fuzz/fuzz_$name" -max_total_time="$seconds" -timeout=30 -rss_limit_mb=2048 \
  -max_len=65536 -print_final_stats=1 -artifact_prefix="$artifacts/" "$corpus" "${seeds[@]}"
