#!/usr/bin/env bash
# Scans the VST3 bundle with Ardour's VST3 scanner, as Ardour does before it offers a plug-in, and
# checks what the scanner reports: no error, the plug-in found, a stereo main input and output
# and a stereo sidechain.
#
# usage: vst3_scan_test.sh <Orvane.vst3 directory>
set -euo pipefail

bundle=$(cd "$1" && pwd -P)
scanner=/usr/lib/ardour7/ardour-vst3-scanner
[[ -x $scanner ]] || { echo "FAIL: $scanner is not installed (package ardour)" >&2; exit 1; }

# the scanner writes a cache file under the user's cache folder: keep it out of the real one
cache=$(mktemp -d)
trap 'rm -rf "$cache"' EXIT

report=$(XDG_CACHE_HOME=$cache HOME=$cache LD_LIBRARY_PATH=/usr/lib/ardour7 timeout 120 "$scanner" -v -f "$bundle" 2>&1) \
    && status=0 || status=$?

fail() {
    echo "$report" >&2
    echo "FAIL: $*" >&2
    exit 1
}

[[ $status -eq 0 ]] || fail "the scanner exited with status $status"
if grep -Eiq '^\[(error|warning)\]' <<<"$report"; then fail "the scanner reported a problem"; fi
grep -q '^\[Info\]: Found Plugin: Orvane$' <<<"$report" || fail "the scanner did not find the plug-in"

info=$(grep -o '<VST3Info [^>]*>' <<<"$report") || fail "the scanner wrote no plug-in description"
for expected in 'name="Orvane"' 'n_inputs="2"' 'n_outputs="2"' 'n_aux_inputs="2"' 'n_aux_outputs="0"'; do
    grep -qF "$expected" <<<"$info" || fail "expected $expected in: $info"
done

echo "Ardour's scanner found Orvane: stereo in and out, stereo sidechain"
