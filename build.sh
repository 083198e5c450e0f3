#!/usr/bin/env bash
# One entry point for building, testing, benchmarking and running the sample host.
#   ./build.sh test            install missing packages, ASan+UBSan build, run all tests
#   ./build.sh tsan            ThreadSanitizer build, run the tests labelled "stress"
#   ./build.sh demo [photo]    release build, run the sample host
#   ./build.sh bench           release build, run the benchmarks
set -euo pipefail
cd "$(dirname "$0")"
ROOT=$(pwd)
JOBS=$(nproc 2>/dev/null || echo 4)

# Installs the Debian packages of the given lists that are not installed yet.
ensure_packages() {
  local missing=() pkg
  for list in "$@"; do
    while read -r pkg; do
      pkg=${pkg%%#*}; pkg=${pkg//[[:space:]]/}
      [ -z "$pkg" ] && continue
      if ! dpkg-query -W -f='${Status}' "$pkg" 2>/dev/null | grep -q 'install ok installed'; then
        missing+=("$pkg")
      fi
    done <"$list"
  done
  [ ${#missing[@]} -eq 0 ] && return 0
  local sudo=()
  [ "$(id -u)" -ne 0 ] && sudo=(sudo)
  echo "Installing: ${missing[*]}"
  "${sudo[@]}" apt-get update -q
  DEBIAN_FRONTEND=noninteractive "${sudo[@]}" apt-get install -y -q "${missing[@]}"
}

configure_build() {
  local dir=$1; shift
  cmake -S "$ROOT" -B "$dir" -G Ninja "$@"
  cmake --build "$dir" -j "$JOBS"
}

mode=${1:-test}
[ $# -gt 0 ] && shift
case "$mode" in
  test)
    ensure_packages scripts/debian-packages.txt
    # float-cast-overflow is not part of GCC's "undefined" group: it catches a number from a
    # request or a reply converted to an integer it does not fit.
    configure_build build/test -DCMAKE_BUILD_TYPE=Debug \
      -DPLSDK_SANITIZE=address,undefined,float-cast-overflow
    export ASAN_OPTIONS=${ASAN_OPTIONS:-detect_leaks=1:abort_on_error=0}
    export UBSAN_OPTIONS=${UBSAN_OPTIONS:-print_stacktrace=1:halt_on_error=1}
    ctest --test-dir build/test --output-on-failure -j "$JOBS"
    ;;
  tsan)
    ensure_packages scripts/debian-packages.txt
    configure_build build/tsan -DCMAKE_BUILD_TYPE=RelWithDebInfo -DPLSDK_SANITIZE=thread
    export TSAN_OPTIONS=${TSAN_OPTIONS:-halt_on_error=1:second_deadlock_stack=1}
    ctest --test-dir build/tsan --output-on-failure -L stress
    ;;
  demo)
    ensure_packages scripts/debian-packages.txt
    configure_build build/release -DCMAKE_BUILD_TYPE=Release -DPLSDK_BUILD_TESTS=OFF
    photo=${1:-$ROOT/tests/data/photos/rocket.jpg}
    "$ROOT/build/release/examples/sample_host" "$ROOT/build/release/rendering/libplsdkrendering.so" "$photo"
    ;;
  bench)
    ensure_packages scripts/debian-packages.txt scripts/debian-packages-bench.txt
    configure_build build/release -DCMAKE_BUILD_TYPE=Release -DPLSDK_BUILD_TESTS=OFF -DPLSDK_BUILD_BENCH=ON
    for b in build/release/bench/bench_*; do
      [ -x "$b" ] || continue
      echo "== $(basename "$b")"
      case "$(basename "$b")" in
        # The print run's benchmark prints on the private print services' queues.
        bench_print) "$ROOT/scripts/with-print-services.sh" "$b" ;;
        *) "$b" ;;
      esac
    done
    ;;
  *)
    echo "usage: $0 {test|tsan|demo [photo]|bench}" >&2
    exit 2
    ;;
esac
