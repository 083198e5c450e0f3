#!/usr/bin/env bash
# Installs a built tree into a temporary prefix and moves that prefix elsewhere (the package
# files must find it from where they lie), then builds the outside engine host against the
# installed files alone, once with the flags of `pkg-config --cflags --libs` and once through
# the CMake package, and runs each build on the photo.
#   check-installed-host.sh <build dir> <host source folder> <photo>
set -euo pipefail
build=$1
source=$2
photo=$3
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

cmake --install "$build" --prefix "$work/installed" >/dev/null
mv "$work/installed" "$work/prefix"
pc=$(find "$work/prefix" -name plsdkrendering.pc -print -quit)
[ -n "$pc" ] || { echo "no plsdkrendering.pc installed" >&2; exit 1; }
export PKG_CONFIG_PATH
PKG_CONFIG_PATH=$(dirname "$pc")
libdir=$(pkg-config --variable=libdir plsdkrendering)

echo "== pkg-config: $(pkg-config --cflags --libs plsdkrendering)"
# shellcheck disable=SC2046  # the flags are words
"${CXX:-c++}" -std=c++20 -Wall -Wextra -Werror "$source/EngineHost.cpp" -o "$work/host-pc" \
  $(pkg-config --cflags --libs plsdkrendering libpng)
mkdir "$work/run-pc"
LD_LIBRARY_PATH=$libdir "$work/host-pc" "$photo" "$work/run-pc"

echo "== CMake package"
cmake -S "$source" -B "$work/host-cmake" -G Ninja -DCMAKE_BUILD_TYPE=Release \
  -DCMAKE_PREFIX_PATH="$work/prefix" >/dev/null
cmake --build "$work/host-cmake" >/dev/null
mkdir "$work/run-cmake"
LD_LIBRARY_PATH=$libdir "$work/host-cmake/EngineHost" "$photo" "$work/run-cmake"
