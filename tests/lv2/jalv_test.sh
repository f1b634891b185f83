#!/usr/bin/env bash
# Runs the built plug-in in jalv on a private dummy JACK server and checks that jalv sees every
# parameter, sends a parameter value to the plug-in, and shuts down cleanly.
#
# usage: jalv_test.sh <directory holding the .lv2 bundle> <plug-in URI>

set -u

if [ $# -ne 2 ]; then
    echo "usage: $0 <lv2 directory> <plug-in uri>" >&2
    exit 2
fi

lv2_dir=$1
plugin_uri=$2

# shellcheck source=tests/real_host.sh
source "$(dirname "${BASH_SOURCE[0]}")/../real_host.sh"

ids=(TapeDrive TapeWarble TapeSmear TapeFuzz TapeFuzzSmooth TapeStyle TapeSpeed0 TapeSpeed1
     TapeSpeedLink DelayMixEnabled DelayMixAmount DelayTimeMs DelayTimeBt DelayTimeSync DelayFeedback)

fail() {
    echo "FAIL: $*" >&2
    for log in "$work"/jackd.log "$work"/jalv.out; do
        if [ -f "$log" ]; then
            echo "---- $(basename "$log") ----" >&2
            cat "$log" >&2
        fi
    done
    exit 1
}

for tool in jackd jack_wait jack_lsp jalv timeout stdbuf; do
    command -v "$tool" >/dev/null || { echo "FAIL: $tool is not installed" >&2; exit 1; }
done

work=$(mktemp -d)
jackd_pid=
jalv_pid=

# jackd and jalv run under timeout -k, which passes our TERM on and kills them 5 s later if they
# hang; the KILL below is for timeout itself.
cleanup() {
    { exec 3>&-; } 2>/dev/null
    stop_processes "$jalv_pid" "$jackd_pid"
    rm -rf "$work"
}
trap cleanup EXIT
trap 'exit 1' INT TERM HUP
# A write to jalv after it died must fail the test, not kill the script before it reports.
trap '' PIPE

# A server of our own: no audio hardware, no realtime scheduling, no D-Bus device reservation,
# and clients never start a default server behind our back.
server="orvane_jalv_test_$$_${RANDOM}"
export JACK_DEFAULT_SERVER=$server
export JACK_NO_AUDIO_RESERVATION=1
export JACK_NO_START_SERVER=1
export LV2_PATH=$lv2_dir

start_jack_server "$server" "$work/jackd.log" 90 || fail "jackd did not come up"

# jalv reads its commands from a pipe we hold open; its output is line-buffered so it can be
# followed while it runs. It starts with TapeDrive set through its symbol (the last path segment
# of the property URI, made a valid symbol) and dumps what it sends the plug-in.
drive_symbol=$(printf '%s' "${plugin_uri##*/}:TapeDrive" | tr -c 'A-Za-z0-9_' '_')
mkfifo "$work/commands"
client="orvane_jalv_$$"
timeout -k 5 60 stdbuf -oL -eL jalv -x -n "$client" -d -c "$drive_symbol=50" "$plugin_uri" \
    <"$work/commands" >"$work/jalv.out" 2>&1 &
jalv_pid=$!
exec 3>"$work/commands"

# Polls up to $1 tenths of a second for the command in the remaining arguments to succeed.
wait_for() {
    local tenths=$1
    shift
    for _ in $(seq "$tenths"); do
        "$@" && return 0
        kill -0 "$jalv_pid" 2>/dev/null || { "$@"; return; }
        sleep 0.1
    done
    return 1
}

ports_up() { timeout 5 jack_lsp -s "$server" 2>/dev/null | grep -q "^$client:audio_out_2\$"; }
wait_for 200 ports_up || fail "jalv did not register the plug-in's ports"

# The value given with -c reaches the plug-in as a patch:Set in the parameter's own unit.
drive_sent() {
    grep -A1 -F "patch:property <$plugin_uri:TapeDrive>" "$work/jalv.out" | grep -Eq 'patch:value "50(\.0*)?"'
}
wait_for 100 drive_sent || fail "jalv did not send TapeDrive = 50 to the plug-in"

# Ask for the settable controls and look only at what jalv prints from then on.
listing_start=$(($(wc -l <"$work/jalv.out") + 1))
listing() { tail -n +"$listing_start" "$work/jalv.out"; }
all_listed() {
    local id
    for id in "${ids[@]}"; do
        listing | grep -Eq "(^|[^A-Za-z0-9])$id = " || return 1
    done
}
echo "controls" >&3 || fail "jalv stopped reading commands"
wait_for 100 all_listed || fail "jalv did not list all ${#ids[@]} parameters"

for id in "${ids[@]}"; do
    count=$(listing | grep -Ec "(^|[^A-Za-z0-9])$id = ")
    [ "$count" -eq 1 ] || fail "parameter $id listed $count times"
done

# End of input makes jalv close the plug-in and exit.
exec 3>&-
status=0
wait "$jalv_pid" || status=$?
jalv_pid=
[ "$status" -eq 0 ] || fail "jalv exited with status $status"

echo "jalv listed all ${#ids[@]} parameters and set $drive_symbol"
