# Shared by the real-host test scripts. Source it, do not run it.
# shellcheck shell=bash

# stop_processes PID...: asks each process that still runs to end (TERM), gives it 10 s, then
# kills it, and reaps it. Empty arguments are skipped.
stop_processes() {
    local pid
    for pid in "$@"; do
        [[ -n $pid ]] || continue
        if kill -0 "$pid" 2>/dev/null; then
            kill "$pid" 2>/dev/null
            for _ in $(seq 100); do kill -0 "$pid" 2>/dev/null || break; sleep 0.1; done
            kill -KILL "$pid" 2>/dev/null
        fi
        wait "$pid" 2>/dev/null
    done
}

# start_jack_server NAME LOG SECONDS: starts a JACK server of that name on the dummy backend
# (48 kHz, 512 frames; no audio hardware, no realtime scheduling), ended after SECONDS at the
# latest, and waits until it answers. Sets jackd_pid. A machine holds only a few JACK servers at
# once, so a server refused for that waits for a free place, up to a minute. Returns non-zero
# when no server came up.
start_jack_server() {
    local name="$1" log="$2" seconds="$3"
    for _ in $(seq 20); do
        timeout -k 5 "$seconds" jackd --no-realtime -n "$name" -d dummy -r 48000 -p 512 >"$log" 2>&1 &
        jackd_pid=$!
        for _ in $(seq 150); do
            if timeout 5 jack_wait -s "$name" -c 2>/dev/null | grep -q '^running'; then
                return 0
            fi
            kill -0 "$jackd_pid" 2>/dev/null || break
            sleep 0.1
        done
        stop_processes "$jackd_pid"
        jackd_pid=
        grep -q 'Too many servers already active' "$log" || return 1
        sleep 3
    done
    return 1
}
