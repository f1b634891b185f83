#!/usr/bin/env bash
# Starts the Standalone on a private JACK server (dummy backend) under the display it is given,
# checks that audio played into its JACK inputs comes out of its JACK outputs, then closes its
# window as a user would and checks that it exits cleanly.
#
# usage: standalone_jack_test.sh <Standalone program> <orvane_jack_probe> <orvane_close_window>
set -u

standalone=$1
probe=$2
closer=$3

# shellcheck source=tests/real_host.sh
source "$(dirname "${BASH_SOURCE[0]}")/../real_host.sh"

work=$(mktemp -d)
jackd_pid=
app_pid=
atoms_pid=

fail() {
    echo "FAIL: $*" >&2
    for log in "$work"/jackd.log "$work"/app.log; do
        if [[ -f $log ]]; then
            echo "---- $(basename "$log") ----" >&2
            tail -n 40 "$log" >&2
        fi
    done
    exit 1
}

cleanup() {
    stop_processes "$app_pid" "$jackd_pid" "$atoms_pid"
    rm -rf "$work"
}
trap cleanup EXIT
trap 'exit 1' INT TERM HUP

[[ -n ${DISPLAY:-} ]] || fail "no DISPLAY (run under xvfb-run)"

# A server of our own, and a home of our own whose settings pick JACK and leave the input on
# (the Standalone mutes its input until told otherwise).
server="orvane_standalone_test_$$_${RANDOM}"
export JACK_DEFAULT_SERVER=$server JACK_NO_AUDIO_RESERVATION=1 JACK_NO_START_SERVER=1
export HOME=$work/home XDG_CONFIG_HOME=$work/home/.config
mkdir -p "$XDG_CONFIG_HOME"
cat >"$HOME/.config/Orvane.settings" <<'SETTINGS'
<?xml version="1.0" encoding="UTF-8"?>
<PROPERTIES>
  <VALUE name="audioSetup">
    <DEVICESETUP deviceType="JACK" audioOutputDeviceName="system" audioInputDeviceName="system"
                 audioDeviceRate="48000" audioDeviceBufferSize="512"/>
  </VALUE>
  <VALUE name="shouldMuteInput" val="0"/>
</PROPERTIES>
SETTINGS

start_jack_server "$server" "$work/jackd.log" 120 || fail "jackd did not come up"

"$closer" --intern-atoms >"$work/atoms.log" 2>&1 &
atoms_pid=$!
for _ in $(seq 50); do grep -q 'atoms made' "$work/atoms.log" 2>/dev/null && break; sleep 0.1; done
grep -q 'atoms made' "$work/atoms.log" || fail "no X server to talk to"
"$standalone" >"$work/app.log" 2>&1 &
app_pid=$!

ports_up() { timeout 5 jack_lsp -s "$server" 2>/dev/null | grep -q '^Orvane:out_2$'; }
for _ in $(seq 200); do
    ports_up && break
    kill -0 "$app_pid" 2>/dev/null || fail "the Standalone stopped before opening JACK"
    sleep 0.1
done
ports_up || fail "the Standalone did not register its JACK ports"

result=$(timeout 30 "$probe" 3 '^Orvane:in_[12]$' '^Orvane:out_[12]$') || fail "the probe failed: $result"
echo "probe: $result"
rms=$(sed -n 's/.*rms=\([0-9.]*\).*/\1/p' <<<"$result")
# the probe plays a sine at RMS 0.35 into both inputs; the dry signal alone passes at full level
awk -v r="$rms" 'BEGIN { exit !(r > 0.1) }' || fail "no audio came through (rms $rms)"

"$closer" Orvane || fail "could not close the window"
status=
for _ in $(seq 150); do
    if ! kill -0 "$app_pid" 2>/dev/null; then
        wait "$app_pid"
        status=$?
        app_pid=
        break
    fi
    sleep 0.1
done
[[ -n $status ]] || fail "the Standalone did not exit within 15 s of its window being closed"
[[ $status -eq 0 ]] || fail "the Standalone exited with status $status"

echo "the Standalone passed audio through JACK and exited cleanly"
