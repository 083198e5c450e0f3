#!/usr/bin/env bash
# One entry point for building, testing, benchmarking and running the sample host.
#   ./build.sh test            install missing packages; ASan+UBSan build: all tests; plain
#                              release build: all tests but the fuzz runs, the engine's photo
#                              and equality tests once more on the plain pixel loops;
#                              ThreadSanitizer build: the tests labelled "stress"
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

# Builds several trees side by side, each given as "<dir> <cmake options...>" in one word list
# per argument; each tree's output goes to <dir>.log and is shown when its build fails.
configure_builds() {
  local pids=() dirs=() tree dir failed=0 i
  for tree in "$@"; do
    read -r -a words <<<"$tree"
    dir=${words[0]}
    mkdir -p "$(dirname "$dir")"
    (configure_build "${words[@]}" >"$dir.log" 2>&1) &
    pids+=($!)
    dirs+=("$dir")
  done
  for i in "${!pids[@]}"; do
    if wait "${pids[$i]}"; then
      echo "built ${dirs[$i]}"
    else
      echo "== build of ${dirs[$i]} failed:"
      cat "${dirs[$i]}.log"
      failed=1
    fi
  done
  return $failed
}

# The ThreadSanitizer tree takes the plain pixel loops only (PLSDK_PLAIN_PATHS): no processor
# dispatch of the engine runs under the sanitizer.
TSAN_OPTIONS_CMAKE="-DCMAKE_BUILD_TYPE=RelWithDebInfo -DPLSDK_SANITIZE=thread -DPLSDK_PLAIN_PATHS=ON"
run_tsan_tests() {
  TSAN_OPTIONS=${TSAN_OPTIONS:-halt_on_error=1:second_deadlock_stack=1} \
    ctest --test-dir build/tsan --output-on-failure -L stress
}

mode=${1:-test}
[ $# -gt 0 ] && shift
case "$mode" in
  test)
    ensure_packages scripts/debian-packages.txt
    # float-cast-overflow is not part of GCC's "undefined" group: it catches a number from a
    # request or a reply converted to an integer it does not fit. The plain release build shows
    # the faults that only optimisation brings out (and holds the installed-host test); the
    # ThreadSanitizer build keeps its mode from breaking unseen.
    configure_builds \
      "build/test -DCMAKE_BUILD_TYPE=Debug -DPLSDK_SANITIZE=address,undefined,float-cast-overflow" \
      "build/test-release -DCMAKE_BUILD_TYPE=Release" \
      "build/tsan $TSAN_OPTIONS_CMAKE"
    status=0
    echo "== AddressSanitizer and UndefinedBehaviorSanitizer build: every test"
    ASAN_OPTIONS=${ASAN_OPTIONS:-detect_leaks=1:abort_on_error=0} \
      UBSAN_OPTIONS=${UBSAN_OPTIONS:-print_stacktrace=1:halt_on_error=1} \
      ctest --test-dir build/test --output-on-failure -j "$JOBS" || status=1
    # The fuzz runs are the sanitizer build's alone.
    echo "== plain release build: every test but the fuzz runs"
    ctest --test-dir build/test-release --output-on-failure -j "$JOBS" -LE fuzz || status=1
    echo "== ThreadSanitizer build: the stress tests"
    run_tsan_tests || status=1
    exit $status
    ;;
  tsan)
    ensure_packages scripts/debian-packages.txt
    # shellcheck disable=SC2086  # the options are words
    configure_build build/tsan $TSAN_OPTIONS_CMAKE
    run_tsan_tests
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
