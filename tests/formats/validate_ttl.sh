#!/usr/bin/env bash
# Validates the LV2 bundle's .ttl files against the LV2 schemas that lv2-dev installs, with
# sord_validate; any error fails.
#
# usage: validate_ttl.sh <bundle directory>
set -euo pipefail

bundle=$1
mapfile -t schemas < <(dpkg -L lv2-dev | grep '\.ttl$')
[[ ${#schemas[@]} -gt 0 ]] || { echo "FAIL: no LV2 schemas from lv2-dev" >&2; exit 1; }
shopt -s nullglob
files=("$bundle"/*.ttl)
[[ ${#files[@]} -gt 0 ]] || { echo "FAIL: no .ttl files in $bundle" >&2; exit 1; }

report=$(sord_validate "${schemas[@]}" "${files[@]}" 2>&1) && status=0 || status=$?
echo "$report" | tail -n 1

if [[ $status -ne 0 ]] || grep -q '^error' <<<"$report"; then
    echo "$report" >&2
    echo "FAIL: sord_validate reported errors" >&2
    exit 1
fi
