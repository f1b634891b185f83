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
    # tests and benchmarks (gio writes the reference Trash records the preset tests compare with);
    # clang and its runtimes for the fuzzers, llvm for symbolized reports
    libgtest-dev libgmock-dev libbenchmark-dev libglib2.0-bin clang libclang-rt-14-dev llvm
    # format checks: the LV2 schema validator, Ardour's VST3 scanner
    sordi ardour
    # JUCE's Linux dependencies
    libasound2-dev libjack-jackd2-dev libcurl4-openssl-dev libfreetype-dev libfontconfig1-dev
    libx11-dev libxcomposite-dev libxcursor-dev libxext-dev libxinerama-dev libxrandr-dev
    libxrender-dev libgl-dev libflac-dev libvorbis-dev libogg-dev
    # headless display for editor tests; screenshots, pointer and keys for the real-host GUI test
    xvfb xauth x11-apps x11-utils xdotool imagemagick
    # reads back the preset file that the real-host GUI test saves
    libxml2-utils
    # the system sans-serif typeface of menu section headers, sub-menu arrows and tooltips
    fonts-dejavu-core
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

# The Montserrat styles the user interface draws with, taken from a pinned npm package. The build
# embeds them from ORVANE_FONTS_DIR (fonts-cache/ in the checkout, which git ignores); each file is
# checked against its SHA-256 sum, so a second run finds them there and needs no network.
ORVANE_FONT_PACKAGE="@expo-google-fonts/montserrat@0.2.3"
ORVANE_FONTS_DIR="${ORVANE_FONTS_DIR:-$ORVANE_ROOT/fonts-cache}"
ORVANE_FONT_SUMS=(
    "e3a4d568ec1e1909d70a1ecaede97fefdb528d06c05985784756f53399d2b640  Montserrat_300Light.ttf"
    "dcfe8df29e553fbd655212f94300cb1e704c6cd147fa7a98cb4bcd9eb92c6707  Montserrat_400Regular.ttf"
    "1418bd4d74c35bfa473d404b8b94b3e83784efa32ed9875a28a2e83449d02942  Montserrat_600SemiBold.ttf"
    "189aeb285be99f0b58e454dd2dc3cbf34a6db844a9ef26ebc5909178ff77c5be  Montserrat_700Bold.ttf"
    "6366ef8e2e95e086c8e4b06ed52cfe599271b59373f7f3712d0de8da5d92ff64  Montserrat_800ExtraBold.ttf"
)

# fonts_sums_match DIR: true when DIR holds every font with its expected sum.
fonts_sums_match() {
    (cd "$1" 2>/dev/null && printf '%s\n' "${ORVANE_FONT_SUMS[@]}" | sha256sum --check --status -)
}

# Makes sure ORVANE_FONTS_DIR holds the fonts, fetching the pinned package when it does not.
ensure_fonts() {
    if fonts_sums_match "$ORVANE_FONTS_DIR"; then
        log "Fonts are in $ORVANE_FONTS_DIR"
        return 0
    fi

    command -v npm >/dev/null 2>&1 || die "npm is needed to fetch the fonts ($ORVANE_FONT_PACKAGE)"
    log "Fetching $ORVANE_FONT_PACKAGE into $ORVANE_FONTS_DIR"

    local staging
    staging="$(mktemp -d)"
    # shellcheck disable=SC2064
    trap "rm -rf '$staging'; trap - RETURN" RETURN

    (cd "$staging" && npm pack --silent "$ORVANE_FONT_PACKAGE" >/dev/null) || die "npm could not fetch $ORVANE_FONT_PACKAGE"
    mkdir -p "$staging/fonts"
    local entry
    for entry in "${ORVANE_FONT_SUMS[@]}"; do
        tar -xzmf "$staging"/*.tgz -C "$staging/fonts" --strip-components=1 "package/${entry##* }" ||
            die "$ORVANE_FONT_PACKAGE has no ${entry##* }"
    done
    fonts_sums_match "$staging/fonts" || die "the fonts of $ORVANE_FONT_PACKAGE do not match their SHA-256 sums"

    mkdir -p "$ORVANE_FONTS_DIR"
    for entry in "${ORVANE_FONT_SUMS[@]}"; do
        mv -f "$staging/fonts/${entry##* }" "$ORVANE_FONTS_DIR/"
    done
    fonts_sums_match "$ORVANE_FONTS_DIR" || die "$ORVANE_FONTS_DIR does not hold the expected fonts"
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
    cmake -S "$ORVANE_ROOT" -B "$dir" -G Ninja "-DORVANE_FONTS_DIR=$ORVANE_FONTS_DIR" "$@" "${extra[@]}"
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
