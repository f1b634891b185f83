#!/usr/bin/env bash
# Sets Orvane up on a fresh Debian machine in one go:
#   1. installs the packages it needs (only those that are missing),
#   2. configures and builds the Release plug-in (LV2, VST3, Standalone) and the small LV2 host,
#   3. installs the plug-in for the current user:
#        ~/.lv2/Orvane.lv2, ~/.vst3/Orvane.vst3 and ~/.local/bin/orvane,
#   4. renders a short demo through the installed LV2 bundle to build/demo/orvane-demo.wav.
# Running it again updates the build and the installed copies.
set -euo pipefail

# shellcheck source=scripts/common.sh
source "$(dirname "${BASH_SOURCE[0]}")/common.sh"

cd "$ORVANE_ROOT"

ensure_packages
ensure_fonts

configure_release

ARTEFACTS="$ORVANE_RELEASE_DIR/Orvane_artefacts/Release"
LV2_BUNDLE="$ARTEFACTS/LV2/Orvane.lv2"
VST3_BUNDLE="$ARTEFACTS/VST3/Orvane.vst3"
STANDALONE="$ARTEFACTS/Standalone/Orvane"
HOST="$ORVANE_RELEASE_DIR/tests/lv2/orvane_lv2host"

targets=(Orvane_LV2 Orvane_VST3 Orvane_Standalone)
have_host=false
if has_target "$ORVANE_RELEASE_DIR" orvane_lv2host; then
    targets+=(orvane_lv2host)
    have_host=true
fi
build_targets "$ORVANE_RELEASE_DIR" "${targets[@]}"

for artefact in "$LV2_BUNDLE/manifest.ttl" "$VST3_BUNDLE" "$STANDALONE"; do
    [[ -e "$artefact" ]] || die "the build did not produce $artefact"
done

# install_dir SRC DEST: replaces DEST with a copy of the directory SRC.
install_dir() {
    local src="$1" dest="$2"
    local staging
    staging="$(dirname "$dest")/.$(basename "$dest").new"
    mkdir -p "$(dirname "$dest")"
    rm -rf "$staging"
    cp -a "$src" "$staging"
    rm -rf "$dest"
    mv "$staging" "$dest"
}

INSTALLED_LV2="$HOME/.lv2/Orvane.lv2"
INSTALLED_VST3="$HOME/.vst3/Orvane.vst3"
INSTALLED_STANDALONE="$HOME/.local/bin/orvane"

log "Installing the LV2 bundle to $INSTALLED_LV2"
install_dir "$LV2_BUNDLE" "$INSTALLED_LV2"
log "Installing the VST3 bundle to $INSTALLED_VST3"
install_dir "$VST3_BUNDLE" "$INSTALLED_VST3"
log "Installing the standalone application to $INSTALLED_STANDALONE"
mkdir -p "$(dirname "$INSTALLED_STANDALONE")"
install -m 755 "$STANDALONE" "$INSTALLED_STANDALONE.new"
mv -f "$INSTALLED_STANDALONE.new" "$INSTALLED_STANDALONE"

case ":$PATH:" in
    *":$HOME/.local/bin:"*) ;;
    *) warn "$HOME/.local/bin is not on PATH; start the standalone as $INSTALLED_STANDALONE" ;;
esac

if [[ "$have_host" != true ]]; then
    warn "this tree has no LV2 host target (orvane_lv2host) yet, so no demo was rendered"
    log "Orvane is built and installed"
    exit 0
fi
[[ -x "$HOST" ]] || die "the build did not produce $HOST"

# The demo: a single click through a tempo-free delay with plenty of feedback, so each repeat
# comes back a little darker and more worn by the tape stage in its loop, followed by the main
# tape stage with some drive, smear and warble.
DEMO_DIR="$ORVANE_BUILD_ROOT/demo"
DEMO_WAV="$DEMO_DIR/orvane-demo.wav"
mkdir -p "$DEMO_DIR"
rm -f "$DEMO_WAV"

log "Rendering the demo through $INSTALLED_LV2"
"$HOST" \
    --bundle "$INSTALLED_LV2" \
    --uri "$(lv2_uri)" \
    --generate impulse --seconds 6 --rate 48000 --channels 2 \
    --block 256 \
    --set DelayTimeSync=0 \
    --set DelayTimeMs=320 \
    --set DelayFeedback=62 \
    --set DelayMixAmount=55 \
    --set TapeStyle=2 \
    --set TapeDrive=35 \
    --set TapeSmear=25 \
    --set TapeWarble=20 \
    --set TapeFuzz=-58 \
    --out "$DEMO_WAV"

[[ -s "$DEMO_WAV" ]] || die "the host did not write $DEMO_WAV"

log "Orvane is built and installed; the demo is at:"
echo "$(cd "$DEMO_DIR" && pwd -P)/$(basename "$DEMO_WAV")"
