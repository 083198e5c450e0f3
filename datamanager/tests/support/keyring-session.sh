#!/bin/sh
# Inner half of run-with-keyring.sh, run inside the private environment it prepared.
set -eu
mode=$1
shift
if [ "$mode" = nobus ]; then
    exec "$@"
fi
exec dbus-run-session -- sh -c '
    set -eu
    mode=$1
    shift
    keyring_pid=
    if [ "$mode" = unlocked ]; then
        # A test password that guards nothing: the keyring lives in the private home only.
        printf %s "ubo-test-keyring" |
            gnome-keyring-daemon --foreground --unlock --components=secrets >/dev/null 2>&1 &
        keyring_pid=$!
    else
        gnome-keyring-daemon --foreground --components=secrets >/dev/null 2>&1 </dev/null &
        keyring_pid=$!
    fi
    # Wait (bounded) until the daemon owns the Secret Service name on this bus.
    i=0
    until dbus-send --session --print-reply --dest=org.freedesktop.DBus /org/freedesktop/DBus \
            org.freedesktop.DBus.GetNameOwner string:org.freedesktop.secrets >/dev/null 2>&1; do
        i=$((i + 1))
        if [ $i -gt 100 ]; then echo "keyring daemon did not start" >&2; break; fi
        sleep 0.05
    done
    status=0
    "$@" || status=$?
    kill "$keyring_pid" 2>/dev/null || true
    wait "$keyring_pid" 2>/dev/null || true
    exit $status
' sh "$mode" "$@"
