#!/bin/sh
# Runs the sanitizer probe with one fault and passes when the probe fails with the sanitizer's
# report of that fault. Usage: expect_finding.sh PROBE KIND REPORT
probe=$1 kind=$2 report=$3
output=$("$probe" "$kind" 2>&1)
status=$?
if [ "$status" -eq 0 ]; then
    [ -z "$output" ] || printf '%s\n' "$output"
    echo "the probe '$kind' ended with 0: the sanitizer did not stop it" >&2
    exit 1
fi
if ! printf '%s\n' "$output" | grep -q -- "$report"; then
    printf '%s\n' "$output"
    echo "the probe '$kind' failed (exit $status) without the report '$report'" >&2
    exit 1
fi
echo "the probe '$kind' failed (exit $status) with the report '$report'"
