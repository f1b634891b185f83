#!/usr/bin/env bash
# Builds and runs every Orvane test:
#   1. installs the packages that are missing,
#   2. builds build/release (plug-in, tests, benchmarks) and runs all of its tests with ctest,
#   3. builds the unit tests with ThreadSanitizer in build/tsan and runs the tests labelled
#      "threaded" there; any race report fails the run.
# Without a DISPLAY the tests run under a private Xvfb. The last line sums both test runs.
# Exits non-zero when a build or any test fails.
set -euo pipefail

# shellcheck source=scripts/common.sh
source "$(dirname "${BASH_SOURCE[0]}")/common.sh"

cd "$ORVANE_ROOT"

# Per-test limit, so a hanging test fails instead of stalling the whole run.
TEST_TIMEOUT="${ORVANE_TEST_TIMEOUT:-900}"

LOG_DIR="$ORVANE_BUILD_ROOT/test-logs"
mkdir -p "$LOG_DIR"

total_passed=0
total_failed=0
total_skipped=0
overall_rc=0

# run_ctest NAME DIR [ctest args...]: runs ctest in DIR, keeps its output in LOG_DIR/NAME.log and
# adds its counts to the totals. A run that fails without a count line counts as one failure.
run_ctest() {
    local name="$1" dir="$2"
    shift 2
    local log_file="$LOG_DIR/$name.log"
    local rc=0

    log "Running $name tests in $dir"
    (cd "$dir" && with_display "${CTEST_PREFIX[@]}" ctest --output-on-failure --timeout "$TEST_TIMEOUT" "$@") \
        2>&1 | tee "$log_file" || rc=$?

    local summary passed=0 failed=0 skipped=0 total
    summary="$(grep -E '[0-9]+% tests passed, [0-9]+ tests? failed out of [0-9]+' "$log_file" | tail -n 1 || true)"
    if [[ -n "$summary" ]]; then
        failed="$(sed -E 's/.* ([0-9]+) tests? failed out of.*/\1/' <<<"$summary")"
        total="$(sed -E 's/.* failed out of ([0-9]+).*/\1/' <<<"$summary")"
        # ctest counts skipped tests among the passed ones and lists them under "did not run".
        skipped="$(grep -cE '^[[:space:]]+[0-9]+ - .* \(Skipped\)$' "$log_file" || true)"
        passed=$((total - failed - skipped))
        if [[ $passed -lt 0 ]]; then
            passed=0
        fi
    elif grep -q 'No tests were found' "$log_file"; then
        warn "$name: ctest found no tests"
    elif [[ $rc -ne 0 ]]; then
        failed=1
    fi

    if [[ $rc -ne 0 && $failed -eq 0 ]]; then
        failed=1
    fi

    log "$name: $passed passed, $failed failed, $skipped skipped (ctest exit code $rc)"
    total_passed=$((total_passed + passed))
    total_failed=$((total_failed + failed))
    total_skipped=$((total_skipped + skipped))
    if [[ $rc -ne 0 ]]; then
        overall_rc=1
    fi
}

# ThreadSanitizer cannot start on kernels that randomise more address bits than it expects
# ("unexpected memory mapping"). Check with a tiny program and, when it fails, run the sanitized
# programs with address randomisation turned off for them.
tsan_prefix() {
    local probe_dir
    probe_dir="$(mktemp -d)"
    printf '%s\n' '#include <thread>' \
        'int main() { std::thread t ([] {}); t.join(); return 0; }' >"$probe_dir/probe.cpp"
    local prefix=()
    if g++ -fsanitize=thread -O1 "$probe_dir/probe.cpp" -o "$probe_dir/probe" -pthread 2>"$probe_dir/log"; then
        if ! "$probe_dir/probe" >>"$probe_dir/log" 2>&1; then
            if setarch "$(uname -m)" -R "$probe_dir/probe" >/dev/null 2>&1; then
                prefix=(setarch "$(uname -m)" -R)
            else
                cat "$probe_dir/log" >&2
                rm -rf "$probe_dir"
                die "ThreadSanitizer programs cannot run on this machine"
            fi
        fi
    else
        cat "$probe_dir/log" >&2
        rm -rf "$probe_dir"
        die "cannot build a ThreadSanitizer program"
    fi
    rm -rf "$probe_dir"
    echo "${prefix[*]}"
}

ensure_packages
ensure_fonts

# --- Release build: every test, every label ---
CTEST_PREFIX=()
configure_release
build_targets "$ORVANE_RELEASE_DIR"
run_ctest release "$ORVANE_RELEASE_DIR" -j2

# --- ThreadSanitizer build: the tests that start threads ---
read -r -a CTEST_PREFIX <<<"$(tsan_prefix)"
if [[ ${#CTEST_PREFIX[@]} -gt 0 ]]; then
    log "Running sanitized programs with address randomisation off: ${CTEST_PREFIX[*]}"
fi
export TSAN_OPTIONS="halt_on_error=1 second_deadlock_stack=1${TSAN_OPTIONS:+ $TSAN_OPTIONS}"

# Only the GoogleTest programs are built here: the plug-in formats are not needed, and the real-host
# tests load the bundle into uninstrumented hosts, so they stay in the release run.
configure_build "$ORVANE_TSAN_DIR" \
    -DCMAKE_BUILD_TYPE=RelWithDebInfo \
    -DORVANE_BUILD_TESTS=ON \
    -DORVANE_BUILD_BENCH=OFF \
    -DORVANE_REAL_HOST_TESTS=OFF \
    -DORVANE_TSAN=ON
mapfile -t tsan_targets < <(list_targets "$ORVANE_TSAN_DIR" | grep -E '^orvane_[A-Za-z0-9_]*tests$' | grep -v '^orvane_lv2')
if [[ ${#tsan_targets[@]} -eq 0 ]]; then
    die "the ThreadSanitizer build has no test programs (orvane_*tests targets)"
fi
log "Building ${tsan_targets[*]} in $ORVANE_TSAN_DIR"
# Test discovery runs the sanitized test programs during the build, so it gets the same prefix.
"${CTEST_PREFIX[@]}" cmake --build "$ORVANE_TSAN_DIR" --parallel "$(jobs_count)" --target "${tsan_targets[@]}"
run_ctest tsan "$ORVANE_TSAN_DIR" -L threaded

log "Logs are in $LOG_DIR"
if [[ $overall_rc -ne 0 ]]; then
    warn "some tests failed"
fi
if [[ $total_skipped -gt 0 ]]; then
    echo "tests: $total_passed passed, $total_failed failed, $total_skipped skipped"
else
    echo "tests: $total_passed passed, $total_failed failed"
fi
exit "$overall_rc"
