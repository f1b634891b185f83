# Shared helpers for scripts/setup.sh and scripts/test.sh. Source it, do not run it.
# shellcheck shell=bash
# Variables defined here are read by the scripts that source it.
# shellcheck disable=SC2034

if [[ -n "${ORVANE_COMMON_SOURCED:-}" ]]; then
    return 0
fi
ORVANE_COMMON_SOURCED=1

ORVANE_ROOT="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
ORVANE_BUILD_ROOT="${ORVANE_BUILD_ROOT:-$ORVANE_ROOT/build}"
ORVANE_RELEASE_DIR="$ORVANE_BUILD_ROOT/release"
ORVANE_TSAN_DIR="$ORVANE_BUILD_ROOT/tsan"
ORVANE_ASAN_DIR="$ORVANE_BUILD_ROOT/asan"
ORVANE_FUZZ_DIR="$ORVANE_BUILD_ROOT/fuzz"
ORVANE_DEFAULT_LV2_URI="https://lanternacoustic.invalid/plugins/orvane"

# Debian packages the build, the tests and the demo need. This list is the only place to add one.
ORVANE_APT_PACKAGES=(
    # toolchain
    build-essential cmake ninja-build ccache pkg-config
    # JUCE and the DSP / plug-in format libraries
    juce-modules-source juce-tools libfftw3-dev
    liblilv-dev lilv-utils lv2-dev libsndfile1-dev jalv jackd2
    # tests and benchmarks; clang and its runtimes for the fuzzers, llvm for symbolized reports
    libgtest-dev libgmock-dev libbenchmark-dev clang libclang-rt-14-dev llvm
    # format checks: the LV2 schema validator, Ardour's VST3 scanner
    sordi ardour
    # JUCE's Linux dependencies
    libasound2-dev libjack-jackd2-dev libcurl4-openssl-dev libfreetype-dev libfontconfig1-dev
    libx11-dev libxcomposite-dev libxcursor-dev libxext-dev libxinerama-dev libxrandr-dev
    libxrender-dev libgl-dev libflac-dev libvorbis-dev libogg-dev
    # headless display for editor tests
    xvfb xauth
)

# ccache makes a rebuild of the JUCE modules take seconds instead of minutes. JUCE expands
# __DATE__/__TIME__, which would otherwise make every such file uncacheable, and a base directory
# lets separate checkouts of the repository share one cache.
export CCACHE_SLOPPINESS="${CCACHE_SLOPPINESS:-time_macros}"
export CCACHE_BASEDIR="${CCACHE_BASEDIR:-$ORVANE_ROOT}"

if [[ -t 1 ]]; then
    _orvane_bold=$'\033[1m'
    _orvane_red=$'\033[31m'
    _orvane_yellow=$'\033[33m'
    _orvane_reset=$'\033[0m'
else
    _orvane_bold="" _orvane_red="" _orvane_yellow="" _orvane_reset=""
fi

log() { printf '%s==> %s%s\n' "$_orvane_bold" "$*" "$_orvane_reset"; }
warn() { printf '%swarning: %s%s\n' "$_orvane_yellow" "$*" "$_orvane_reset" >&2; }
die() {
    printf '%serror: %s%s\n' "$_orvane_red" "$*" "$_orvane_reset" >&2
    exit 1
}

# Build jobs: one per core, or ORVANE_JOBS on a machine shared with others.
jobs_count() { echo "${ORVANE_JOBS:-$(nproc 2>/dev/null || echo 2)}"; }

# Runs a command as root: directly when already root, through sudo otherwise.
as_root() {
    if [[ "$(id -u)" -eq 0 ]]; then
        "$@"
    elif command -v sudo >/dev/null 2>&1; then
        sudo "$@"
    else
        die "'$*' needs root, and sudo is not available"
    fi
}

package_installed() {
    dpkg -s "$1" 2>/dev/null | grep -q '^Status: install ok installed$'
}

# Installs whatever in ORVANE_APT_PACKAGES (plus any extra names given) is missing. Does nothing,
# and touches no package index, when everything is there already.
# shellcheck disable=SC2120
ensure_packages() {
    local wanted=("${ORVANE_APT_PACKAGES[@]}" "$@")
    local missing=()
    local package
    for package in "${wanted[@]}"; do
        package_installed "$package" || missing+=("$package")
    done

    if [[ ${#missing[@]} -eq 0 ]]; then
        log "All ${#wanted[@]} required packages are installed"
        return 0
    fi

    command -v apt-get >/dev/null 2>&1 || die "missing packages (${missing[*]}) and no apt-get to install them"
    log "Installing ${#missing[@]} missing package(s): ${missing[*]}"

    # jackd2 asks whether to enable realtime scheduling; answer it up front so nothing prompts.
    echo "jackd2 jackd/tweak_rt_limits boolean false" | as_root debconf-set-selections

    as_root env DEBIAN_FRONTEND=noninteractive apt-get update
    as_root env DEBIAN_FRONTEND=noninteractive apt-get install -y --no-install-recommends \
        -o Dpkg::Options::=--force-confdef -o Dpkg::Options::=--force-confold "${missing[@]}" </dev/null

    for package in "${missing[@]}"; do
        package_installed "$package" || die "package $package is still not installed"
    done
}

# configure_build DIR [cmake args...]: configures a Ninja build tree of the project in DIR.
# Extra arguments for every configuration can be given in ORVANE_CMAKE_ARGS.
configure_build() {
    local dir="$1"
    shift

    if [[ -f "$dir/CMakeCache.txt" ]]; then
        local generator
        generator="$(sed -n 's/^CMAKE_GENERATOR:INTERNAL=//p' "$dir/CMakeCache.txt")"
        if [[ -n "$generator" && "$generator" != "Ninja" ]]; then
            die "$dir was configured with the '$generator' generator; remove it to let the scripts configure it with Ninja"
        fi
    fi

    local extra=()
    if [[ -n "${ORVANE_CMAKE_ARGS:-}" ]]; then
        read -r -a extra <<<"$ORVANE_CMAKE_ARGS"
    fi

    log "Configuring $dir"
    cmake -S "$ORVANE_ROOT" -B "$dir" -G Ninja "$@" "${extra[@]}"
}

# build_targets DIR [target...]: builds the given targets (all of them when none is given).
build_targets() {
    local dir="$1"
    shift
    local args=(--build "$dir" --parallel "$(jobs_count)")
    if [[ $# -gt 0 ]]; then
        args+=(--target "$@")
    fi
    log "Building ${*:-all targets} in $dir"
    cmake "${args[@]}"
}

configure_release() {
    configure_build "$ORVANE_RELEASE_DIR" \
        -DCMAKE_BUILD_TYPE=Release \
        -DORVANE_BUILD_TESTS=ON \
        -DORVANE_BUILD_BENCH=ON \
        -DORVANE_REAL_HOST_TESTS=ON \
        -DORVANE_TSAN=OFF \
        -DORVANE_ASAN=OFF
}

# Prints the value of a cache entry of a configured build tree (empty when it has none).
cache_value() {
    local dir="$1" name="$2"
    sed -n "s/^${name}:[A-Z]*=//p" "$dir/CMakeCache.txt" 2>/dev/null | head -n 1
}

lv2_uri() {
    local uri
    uri="$(cache_value "$ORVANE_RELEASE_DIR" ORVANE_LV2_URI)"
    echo "${uri:-$ORVANE_DEFAULT_LV2_URI}"
}

# Prints the names of the targets of the configured build tree DIR (without their directories),
# one a line.
list_targets() {
    ninja -C "$1" -t targets all 2>/dev/null | sed -n 's/^\([^:]*\): .*/\1/p' | sed 's#.*/##' | sort -u
}

# True when the configured build tree DIR has a target named NAME.
has_target() {
    ninja -C "$1" -t query "$2" >/dev/null 2>&1
}

# Runs a command with a display: directly when DISPLAY is set, under a private Xvfb otherwise.
with_display() {
    if [[ -n "${DISPLAY:-}" ]]; then
        "$@"
    else
        xvfb-run -a -s "-screen 0 1280x1024x24 -nolisten tcp" "$@"
    fi
}
