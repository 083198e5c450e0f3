#!/bin/sh
# Runs a program in a private desktop session of its own: a fresh home and runtime folder, a
# session bus of its own (dbus-run-session) and, unless the mode says otherwise, a new keyring
# unlocked with a test password. Nothing of the caller's session is reached.
#   run-with-keyring.sh unlocked|locked|nobus program [arguments...]
# unlocked: bus and unlocked keyring; locked: bus, keyring daemon without an unlocked login
# keyring; nobus: neither (libsecret then has no bus to reach).
set -eu
mode=$1
shift
base=$(mktemp -d "${TMPDIR:-/tmp}/ubo-keyring.XXXXXX")
mkdir -m 0700 "$base/home" "$base/run"
cleanup() { rm -rf "$base"; }
trap cleanup EXIT INT TERM
here=$(cd "$(dirname "$0")" && pwd)
status=0
env -i PATH=/usr/bin:/bin HOME="$base/home" XDG_RUNTIME_DIR="$base/run" \
    UBO_TEST_KEYRING_MODE="$mode" ASAN_OPTIONS="${ASAN_OPTIONS:-}" \
    UBSAN_OPTIONS="${UBSAN_OPTIONS:-}" \
    sh "$here/keyring-session.sh" "$mode" "$@" || status=$?
exit $status
