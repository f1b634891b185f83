#!/usr/bin/env bash
# Builds and runs every Orvane test:
#   1. installs the packages that are missing,
#   2. builds build/release (plug-in, tests, benchmarks) and runs all of its tests with ctest,
#   3. builds the test programs with AddressSanitizer and UndefinedBehaviorSanitizer in
#      build/asan and runs every test of them there,
#   4. builds them with ThreadSanitizer in build/tsan and runs the tests labelled "threaded",
#   5. builds the libFuzzer targets with clang in build/fuzz and runs each for
#      ORVANE_FUZZ_SECONDS (60) seconds.
# Any sanitizer report, fuzzer crash, hang or leak fails the run. Without a DISPLAY the tests run
# under a private Xvfb. The last line sums every run.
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

# Sanitizers cannot start on kernels that randomise more address bits than they expect
# ("unexpected memory mapping", "shadow memory range interleaves"). Checks with a tiny program
# built with the given compiler and flags and, when it fails, prints the prefix that runs the
# sanitized programs with address randomisation turned off for them.
sanitizer_prefix() {
    local compiler="$1"
    shift
    local probe_dir
    probe_dir="$(mktemp -d)"
    printf '%s\n' '#include <thread>' \
        'int main() { std::thread t ([] {}); t.join(); return 0; }' >"$probe_dir/probe.cpp"
    local prefix=()
    if "$compiler" "$@" -O1 "$probe_dir/probe.cpp" -o "$probe_dir/probe" -pthread 2>"$probe_dir/log"; then
        if ! "$probe_dir/probe" >>"$probe_dir/log" 2>&1; then
            if setarch "$(uname -m)" -R "$probe_dir/probe" >/dev/null 2>&1; then
                prefix=(setarch "$(uname -m)" -R)
            else
                cat "$probe_dir/log" >&2
                rm -rf "$probe_dir"
                die "programs built with $* cannot run on this machine"
            fi
        fi
    else
        cat "$probe_dir/log" >&2
        rm -rf "$probe_dir"
        die "cannot build a program with $compiler $*"
    fi
    rm -rf "$probe_dir"
    echo "${prefix[*]}"
}

# sanitized_tests NAME DIR PROBE_FLAGS CMAKE_FLAGS CTEST_ARGS: configures DIR with the given
# cache settings (a space-separated string), builds only its GoogleTest programs and runs their
# tests under ctest with the given arguments. The plug-in formats are not built: the real-host
# tests load the bundle into uninstrumented hosts, so they stay in the release run.
sanitized_tests() {
    local name="$1" dir="$2" probe_flags="$3" cmake_flags="$4" ctest_args="$5"
    local flags=() ctest_extra=()
    read -r -a flags <<<"$cmake_flags"
    read -r -a ctest_extra <<<"$ctest_args"

    # shellcheck disable=SC2086
    read -r -a CTEST_PREFIX <<<"$(sanitizer_prefix g++ $probe_flags)"
    if [[ ${#CTEST_PREFIX[@]} -gt 0 ]]; then
        log "Running $name programs with address randomisation off: ${CTEST_PREFIX[*]}"
    fi

    configure_build "$dir" -DCMAKE_BUILD_TYPE=RelWithDebInfo -DORVANE_BUILD_TESTS=ON -DORVANE_BUILD_BENCH=OFF \
        -DORVANE_REAL_HOST_TESTS=OFF "${flags[@]}"
    local targets=()
    mapfile -t targets < <(list_targets "$dir" | grep -E '^orvane_[A-Za-z0-9_]*tests$' | grep -v '^orvane_lv2')
    if [[ ${#targets[@]} -eq 0 ]]; then
        die "the $name build has no test programs (orvane_*tests targets)"
    fi
    log "Building ${targets[*]} in $dir"
    # Test discovery runs the sanitized test programs during the build, so it gets the same prefix.
    "${CTEST_PREFIX[@]}" cmake --build "$dir" --parallel "$(jobs_count)" --target "${targets[@]}"
    run_ctest "$name" "$dir" "${ctest_extra[@]}"
}

# fuzz_all DIR SECONDS: builds every libFuzzer target (orvane_fuzz_<name>) with clang in DIR and
# runs each for SECONDS, starting from its seeds in tests/fuzz/corpus/<name>/. A crash, a hang
# (one input running over 10 s), a leak or any sanitizer report fails the run; what the fuzzer
# found is kept in the log directory.
fuzz_all() {
    local dir="$1" seconds="$2"
    local prefix=()
    read -r -a prefix <<<"$(sanitizer_prefix clang++ -fsanitize=fuzzer,address,undefined)"

    configure_build "$dir" -DCMAKE_BUILD_TYPE=RelWithDebInfo -DCMAKE_C_COMPILER=clang -DCMAKE_CXX_COMPILER=clang++ \
        -DORVANE_FUZZ=ON -DORVANE_BUILD_TESTS=OFF -DORVANE_BUILD_BENCH=OFF -DORVANE_REAL_HOST_TESTS=OFF
    local fuzzers=()
    mapfile -t fuzzers < <(list_targets "$dir" | grep -E '^orvane_fuzz_[A-Za-z0-9_]+$')
    if [[ ${#fuzzers[@]} -eq 0 ]]; then
        die "the fuzz build has no fuzzers (orvane_fuzz_* targets)"
    fi
    build_targets "$dir" "${fuzzers[@]}"

    local fuzzer
    for fuzzer in "${fuzzers[@]}"; do
        local name="${fuzzer#orvane_fuzz_}"
        local seeds="$ORVANE_ROOT/tests/fuzz/corpus/$name"
        local work="$dir/corpus/$name" artifacts="$LOG_DIR/fuzz-$name"
        local program
        program="$(find "$dir" -type f -name "$fuzzer" -perm -u+x | head -n 1)"
        mkdir -p "$work" "$artifacts"
        [[ -d "$seeds" ]] || die "no seed corpus for $fuzzer in $seeds"

        log "Fuzzing $name for $seconds s"
        local rc=0
        "${prefix[@]}" "$program" -max_total_time="$seconds" -timeout=10 -rss_limit_mb=4096 \
            -print_final_stats=1 -artifact_prefix="$artifacts/" "$work" "$seeds" >"$LOG_DIR/fuzz-$name.log" 2>&1 || rc=$?
        if [[ $rc -eq 0 ]]; then
            log "fuzz $name: passed ($(grep -Eo 'stat::number_of_executed_units: *[0-9]+' "$LOG_DIR/fuzz-$name.log" | grep -Eo '[0-9]+$' || echo '?') inputs)"
            total_passed=$((total_passed + 1))
        else
            tail -n 60 "$LOG_DIR/fuzz-$name.log" >&2
            warn "fuzz $name failed (exit code $rc); the input is in $artifacts, the log in $LOG_DIR/fuzz-$name.log"
            total_failed=$((total_failed + 1))
            overall_rc=1
        fi
    done
}

ensure_packages
ensure_fonts

# --- Release build: every test, every label ---
CTEST_PREFIX=()
configure_release
build_targets "$ORVANE_RELEASE_DIR"
run_ctest release "$ORVANE_RELEASE_DIR" -j2

# --- AddressSanitizer + UndefinedBehaviorSanitizer build: every unit and threaded test ---
# Suppressions cover only reports inside third-party code; each is explained in its file.
SANITIZER_DIR="$ORVANE_ROOT/tests/sanitizers"
export ASAN_OPTIONS="halt_on_error=1 detect_leaks=1 abort_on_error=0 strict_string_checks=1${ASAN_OPTIONS:+ $ASAN_OPTIONS}"
export LSAN_OPTIONS="suppressions=$SANITIZER_DIR/lsan.supp print_suppressions=0${LSAN_OPTIONS:+ $LSAN_OPTIONS}"
export UBSAN_OPTIONS="halt_on_error=1 print_stacktrace=1 suppressions=$SANITIZER_DIR/ubsan.supp${UBSAN_OPTIONS:+ $UBSAN_OPTIONS}"
sanitized_tests asan "$ORVANE_ASAN_DIR" "-fsanitize=address,undefined" "-DORVANE_ASAN=ON -DORVANE_TSAN=OFF" ""

# --- ThreadSanitizer build: the tests that start threads ---
export TSAN_OPTIONS="halt_on_error=1 second_deadlock_stack=1${TSAN_OPTIONS:+ $TSAN_OPTIONS}"
sanitized_tests tsan "$ORVANE_TSAN_DIR" "-fsanitize=thread" "-DORVANE_TSAN=ON -DORVANE_ASAN=OFF" "-L threaded"

# --- libFuzzer (clang, AddressSanitizer + UndefinedBehaviorSanitizer) ---
fuzz_all "$ORVANE_FUZZ_DIR" "${ORVANE_FUZZ_SECONDS:-60}"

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
