#!/bin/sh
# The kernel objects built for AVX2 and AVX-512 may define one global symbol each, their table,
# and nothing weak: an out-of-line copy of a shared inline function emitted there could be picked
# by the linker for callers that run on processors without those instructions.
# Usage: kernel_objects_test.sh <nm> <object files, separated by spaces or semicolons>...
set -eu

nm_tool="$1"
shift
status=0

for list in "$@"; do
    for object in $(echo "$list" | tr ';' ' '); do
        # AddressSanitizer adds an __odr_asan.<name> indicator beside each global; it is not code.
        globals=$("$nm_tool" --defined-only "$object" | awk '($2 ~ /^[A-Z]$/ || $2 ~ /^[uvVwW]$/) && $3 !~ /^__odr_asan\./ { print $2 " " $3 }')
        count=$(printf '%s\n' "$globals" | grep -c . || true)
        weak=$(printf '%s\n' "$globals" | grep -E '^[uvVwW] ' || true)

        if [ "$count" -ne 1 ] || [ -n "$weak" ]; then
            echo "$object exports more than its table:"
            printf '%s\n' "$globals"
            status=1
        fi
    done
done

exit $status
