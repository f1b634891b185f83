#!/usr/bin/env bash
# Fetches the fonts the build embeds into fonts-cache/ (or ORVANE_FONTS_DIR), for builds configured
# by hand; setup.sh and test.sh do the same on their own. Does nothing when they are there already.
set -euo pipefail

# shellcheck source=scripts/common.sh
source "$(dirname "${BASH_SOURCE[0]}")/common.sh"

ensure_fonts
