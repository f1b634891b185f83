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
