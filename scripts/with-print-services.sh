#!/usr/bin/env bash
# Runs a command against private print services that it starts itself and stops afterwards:
#   scripts/with-print-services.sh CMD [ARGS...]
# - a private D-Bus daemon (the virtual printers will not start without a bus),
# - two virtual IPP Everywhere printers on loopback ports (the maker's, two-sided, and another),
# - a private CUPS scheduler on a unix socket in a private folder, with the queues PelorA and
#   PelorB (the maker's printer) and Acme (the other printer, the default), PelorDriver (the
#   maker's printer through a PPD of driver version 10.1 and 1200 x 600 dpi) and Raw (the other
#   printer as a raw queue, without a PPD),
# - an X server without a screen (Xvfb) for the print path's tests.
# Nothing touches the system's CUPS, D-Bus or display, and nothing listens beyond 127.0.0.1.
# The command sees (besides CUPS_SERVER, DISPLAY and the bus addresses):
#   PLSDK_PRINT_ROOT         the private folder
#   PLSDK_PRINT_QUEUES       "PelorA PelorB Acme PelorDriver Raw"
#   PLSDK_PRINT_DEFAULT      Acme
#   PLSDK_PELOR_SPOOL / PLSDK_ACME_SPOOL   the printers' spool folders: each job lands there as
#                            <id>-<job name>.pdf with the job's IPP_* attributes in <file>.attrs
#   PLSDK_PELOR_PORT / PLSDK_ACME_PORT     the printers' ports on localhost
# Exits with the command's status. Needs root (the scheduler runs its filters as user lp).
set -uo pipefail

if [ $# -eq 0 ]; then
  echo "usage: $0 CMD [ARGS...]" >&2
  exit 2
fi
if [ "$(id -u)" -ne 0 ]; then
  echo "$0: the private CUPS scheduler needs root (it runs its filters as user lp); run as root" >&2
  exit 2
fi
for tool in cupsd lpadmin lpstat lp cancel ippeveprinter ipptool dbus-daemon Xvfb cups-config; do
  if ! command -v "$tool" >/dev/null 2>&1 && [ ! -x "/usr/sbin/$tool" ]; then
    echo "$0: $tool is missing (install the packages of scripts/debian-packages.txt)" >&2
    exit 2
  fi
done
export PATH="$PATH:/usr/sbin:/sbin"

# The scheduler's socket path must stay short (unix socket paths are limited to 108 bytes), so the
# folder lives in the system temporary folder, never in the build tree. The scheduler runs its
# filters as user lp, which must be able to walk into it.
ROOT=$(mktemp -d "${TMPDIR:-/tmp}/plprint.XXXXXX") || exit 2
chmod 755 "$ROOT"
PIDS=()

stop_all() {
  local pid i
  for pid in "${PIDS[@]}"; do kill -TERM "$pid" 2>/dev/null; done
  for pid in "${PIDS[@]}"; do
    for ((i = 0; i < 50; i++)); do
      kill -0 "$pid" 2>/dev/null || break
      sleep 0.1
    done
    kill -KILL "$pid" 2>/dev/null
    wait "$pid" 2>/dev/null
  done
  PIDS=()
  rm -rf "$ROOT"
}
trap 'stop_all' EXIT
trap 'exit 130' INT
trap 'exit 143' TERM

fail() {
  echo "$0: $*" >&2
  for log in "$ROOT"/log/*; do
    [ -s "$log" ] || continue
    echo "---- $log" >&2
    tail -n 40 "$log" >&2
  done
  exit 2
}

# Polls CMD... every 0.1 s until it succeeds, for at most $1 seconds.
wait_for() {
  local seconds=$1 i
  shift
  for ((i = 0; i < seconds * 10; i++)); do
    "$@" >/dev/null 2>&1 && return 0
    sleep 0.1
  done
  return 1
}

# No user configuration of CUPS (~/.cups/lpoptions, client.conf) may leak in.
export HOME=$ROOT/home
mkdir -p "$HOME" "$ROOT/log"
unset PRINTER LPDEST

# 1. A private bus: session type, a socket in the folder, nothing to activate.
cat >"$ROOT/dbus.conf" <<EOF
<!DOCTYPE busconfig PUBLIC "-//freedesktop//DTD D-Bus Bus Configuration 1.0//EN"
 "http://www.freedesktop.org/standards/dbus/1.0/busconfig.dtd">
<busconfig>
  <type>session</type>
  <listen>unix:path=$ROOT/dbus.sock</listen>
  <auth>EXTERNAL</auth>
  <policy context="default">
    <allow send_destination="*" eavesdrop="true"/>
    <allow eavesdrop="true"/>
    <allow own="*"/>
    <allow user="*"/>
  </policy>
</busconfig>
EOF
dbus-daemon --config-file="$ROOT/dbus.conf" --nofork --nopidfile >"$ROOT/log/dbus.log" 2>&1 &
PIDS+=($!)
wait_for 30 test -S "$ROOT/dbus.sock" || fail "the private D-Bus daemon did not start"
export DBUS_SYSTEM_BUS_ADDRESS=unix:path=$ROOT/dbus.sock
export DBUS_SESSION_BUS_ADDRESS=unix:path=$ROOT/dbus.sock

# 2. Two virtual printers. Each job's attributes are written beside its spooled file.
cat >"$ROOT/job-script.sh" <<'EOF'
#!/bin/sh
# Written aside and renamed, so that a reader never finds half of it.
env | grep '^IPP_' | sort >"$1.attrs.part" && mv "$1.attrs.part" "$1.attrs"
exit 0
EOF
chmod 755 "$ROOT/job-script.sh"

free_port() {
  # A random port that nothing on loopback answers on now; should it be taken before the printer
  # binds it, the printer does not become ready and is started again on another one.
  local port i
  for ((i = 0; i < 100; i++)); do
    port=$((20000 + RANDOM % 40000))
    (exec 9<>"/dev/tcp/127.0.0.1/$port") 2>/dev/null || break
  done
  echo "$port"
}

# Waits up to 30 s for the printer of PID to answer on PORT; false at once when it has ended
# (its port was taken).
printer_ready() {
  local pid=$1 port=$2 i
  for ((i = 0; i < 300; i++)); do
    kill -0 "$pid" 2>/dev/null || return 1
    ipptool -q -T 2 "ipp://localhost:$port/ipp/print" get-printer-attributes.test \
      >/dev/null 2>&1 && return 0
    sleep 0.1
  done
  return 1
}

# start_printer NAME SPOOL ippeveprinter-options...: sets PRINTER_PORT.
start_printer() {
  local name=$1 spool=$2 attempt port pid
  shift 2
  mkdir -p "$spool"
  chmod 755 "$spool"
  for ((attempt = 0; attempt < 5; attempt++)); do
    port=$(free_port)
    ippeveprinter -r off -n localhost -p "$port" -d "$spool" -k -c "$ROOT/job-script.sh" \
      -f application/pdf,image/pwg-raster,image/urf -s 10,5 "$@" "$name" \
      >>"$ROOT/log/$name.log" 2>&1 &
    pid=$!
    PIDS+=("$pid")
    if printer_ready "$pid" "$port"; then
      PRINTER_PORT=$port
      return 0
    fi
    kill -KILL "$pid" 2>/dev/null
    wait "$pid" 2>/dev/null
    unset 'PIDS[-1]'
  done
  fail "the virtual printer $name did not start"
}

PELOR_SPOOL=$ROOT/spool-pelor
ACME_SPOOL=$ROOT/spool-acme
start_printer pelor "$PELOR_SPOOL" -M Pelor -m PX-Test -2
PELOR_PORT=$PRINTER_PORT
start_printer acme "$ACME_SPOOL" -M Acme -m Photo
ACME_PORT=$PRINTER_PORT

# 3. The scheduler, listening only on a socket in the folder.
CUPS_ROOT=$ROOT/cups
mkdir -p "$CUPS_ROOT"/{etc,spool,tmp,cache,state,log}
chmod 755 "$CUPS_ROOT" "$CUPS_ROOT"/*
chown root:lp "$CUPS_ROOT/spool" "$CUPS_ROOT/tmp" "$CUPS_ROOT/cache" "$CUPS_ROOT/state"
chmod 0770 "$CUPS_ROOT/spool"
chmod 1777 "$CUPS_ROOT/tmp"
CUPS_SOCKET=$ROOT/cups.sock
cat >"$CUPS_ROOT/etc/cups-files.conf" <<EOF
ServerRoot $CUPS_ROOT/etc
RequestRoot $CUPS_ROOT/spool
TempDir $CUPS_ROOT/tmp
CacheDir $CUPS_ROOT/cache
StateDir $CUPS_ROOT/state
Printcap $CUPS_ROOT/etc/printcap
AccessLog $CUPS_ROOT/log/access_log
ErrorLog $ROOT/log/cupsd-error.log
PageLog $CUPS_ROOT/log/page_log
DataDir $(cups-config --datadir)
ServerBin $(cups-config --serverbin)
User lp
Group lp
SystemGroup root
FileDevice Yes
EOF
cat >"$CUPS_ROOT/etc/cupsd.conf" <<EOF
LogLevel warn
Listen $CUPS_SOCKET
Browsing Off
BrowseLocalProtocols none
DefaultShared No
WebInterface No
DefaultAuthType None
IdleExitTimeout 0
<Location />
  Order allow,deny
  Allow @LOCAL
</Location>
<Policy default>
  <Limit All>
    Order deny,allow
  </Limit>
</Policy>
EOF
cupsd -t -c "$CUPS_ROOT/etc/cupsd.conf" -s "$CUPS_ROOT/etc/cups-files.conf" \
  >"$ROOT/log/cupsd-check.log" 2>&1 || fail "the scheduler's configuration is refused"
cupsd -f -c "$CUPS_ROOT/etc/cupsd.conf" -s "$CUPS_ROOT/etc/cups-files.conf" \
  >"$ROOT/log/cupsd.log" 2>&1 &
PIDS+=($!)
export CUPS_SERVER=$CUPS_SOCKET
scheduler_running() { lpstat -r 2>/dev/null | grep -q "scheduler is running"; }
wait_for 30 scheduler_running || fail "the private scheduler did not start"

# 4. The queues. The scheduler names every IPP Everywhere queue after its driver, not after the
# printer, so each queue's PPD gets the printer's name back; the virtual printers deliver face
# up, so the PPD asks for the pages in their normal order (pdftopdf reverses them for a face-up
# bin whose PageStackOrder says Reverse, whatever DefaultOutputOrder says).
queue_named() { lpoptions -p "$1" 2>/dev/null | grep -q "printer-make-and-model='$2'"; }
add_queue() {
  local name=$1 port=$2 nick=$3 ppd=$ROOT/$1.ppd
  lpadmin -p "$name" -E -v "ipp://localhost:$port/ipp/print" -m everywhere \
    >>"$ROOT/log/lpadmin.log" 2>&1 || fail "lpadmin could not add the queue $name"
  # The scheduler makes the PPD from the printer's attributes after lpadmin has returned.
  wait_for 30 test -s "$CUPS_ROOT/etc/ppd/$name.ppd" || fail "the scheduler made no PPD for $name"
  sed -e "s/^\*NickName:.*/*NickName: \"$nick\"/" \
    -e 's/^\(\*PageStackOrder [^:]*\): *Reverse/\1: Normal/' \
    -e '/^\*DefaultOutputOrder:/d' "$CUPS_ROOT/etc/ppd/$name.ppd" >"$ppd"
  echo '*DefaultOutputOrder: Normal' >>"$ppd"
  lpadmin -p "$name" -E -P "$ppd" >>"$ROOT/log/lpadmin.log" 2>&1 ||
    fail "lpadmin could not give $name its PPD"
  wait_for 30 queue_named "$name" "$nick" || fail "the queue $name does not report \"$nick\""
}
add_queue PelorA "$PELOR_PORT" "Pelor PX-Test A"
add_queue PelorB "$PELOR_PORT" "Pelor PX-Test B"
add_queue Acme "$ACME_PORT" "Acme Photo 1"
# A queue whose PPD stands for a driver of its own: release version 10.1, 1200 x 600 dpi.
add_queue PelorDriver "$PELOR_PORT" "Pelor PX-Driver 10"
sed -i -e 's/^\*FileVersion:.*/*FileVersion: "10.1"/' \
  -e 's/^\*DefaultResolution:.*/*DefaultResolution: 1200x600dpi/' "$ROOT/PelorDriver.ppd"
lpadmin -p PelorDriver -E -P "$ROOT/PelorDriver.ppd" >>"$ROOT/log/lpadmin.log" 2>&1 ||
  fail "lpadmin could not give PelorDriver its PPD"
driver_ppd() { grep -q '^\*FileVersion: "10.1"' "$CUPS_ROOT/etc/ppd/PelorDriver.ppd"; }
wait_for 30 driver_ppd || fail "the queue PelorDriver does not have its PPD"
# A raw queue: no PPD, no driver.
lpadmin -p Raw -E -v "ipp://localhost:$ACME_PORT/ipp/print" >>"$ROOT/log/lpadmin.log" 2>&1 ||
  fail "lpadmin could not add the raw queue"
# lpadmin -d sets the scheduler's default; lpoptions -d would rewrite the system's lpoptions.
lpadmin -d Acme >>"$ROOT/log/lpadmin.log" 2>&1 || fail "lpadmin could not set the default"

# Right after lpadmin a queue may still refuse PDF for a moment: a held probe job tells.
printf '%%PDF-1.4\n1 0 obj<</Type/Catalog/Pages 2 0 R>>endobj\n2 0 obj<</Type/Pages/Kids[3 0 R]/Count 1>>endobj\n3 0 obj<</Type/Page/Parent 2 0 R/MediaBox[0 0 72 72]>>endobj\ntrailer<</Root 1 0 R>>\n%%%%EOF\n' >"$ROOT/probe.pdf"
for queue in PelorA PelorB Acme PelorDriver Raw; do
  wait_for 10 lp -d "$queue" -H hold -t probe "$ROOT/probe.pdf" ||
    fail "the queue $queue does not take PDF"
done
cancel -a -x >/dev/null 2>&1

# 5. A display for the print path's tests.
exec 3>"$ROOT/display"
Xvfb -displayfd 3 -screen 0 1024x768x24 -nolisten tcp >"$ROOT/log/xvfb.log" 2>&1 &
PIDS+=($!)
exec 3>&-
display_known() { [ -s "$ROOT/display" ]; }
wait_for 30 display_known || fail "Xvfb did not start"
export DISPLAY=:$(head -n 1 "$ROOT/display")
export NO_AT_BRIDGE=1
export GTK_PRINT_BACKENDS=cups

export PLSDK_PRINT_ROOT=$ROOT
export PLSDK_PRINT_QUEUES="PelorA PelorB Acme PelorDriver Raw"
export PLSDK_PRINT_DEFAULT=Acme
export PLSDK_PELOR_SPOOL=$PELOR_SPOOL PLSDK_ACME_SPOOL=$ACME_SPOOL
export PLSDK_PELOR_PORT=$PELOR_PORT PLSDK_ACME_PORT=$ACME_PORT

# In the background, so that a signal to this script stops the command and the services at once.
"$@" &
CMD_PID=$!
PIDS=("$CMD_PID" "${PIDS[@]}")
wait "$CMD_PID"
status=$?
PIDS=("${PIDS[@]:1}")
exit $status
