#!/bin/bash
# Builds the stick image a second time, in a folder of its own from the same
# sources and the same packages, and compares the two byte for byte.
#
# Usage: check-reproducible.sh FIRST_OUT_DIR SECOND_OUT_DIR
set -euo pipefail

first=$1 second=$2
here=$(cd "$(dirname "$0")" && pwd)
rm -rf "$second"
STICK_PACKAGES=$first/packages bash "$here/../../stick/make-stick.sh" "$second"
if ! cmp "$first/73KV-stick.img" "$second/73KV-stick.img"; then
    echo "FAILED: two builds of the stick image differ" >&2
    exit 1
fi
echo "the two builds are the same $(stat -c %s "$second/73KV-stick.img") bytes"
