#!/bin/bash
# Builds the stick image, the boot CD and the boot floppy a second time, in
# a folder of its own from the same sources and the same packages, and
# compares each pair byte for byte.
#
# Usage: check-reproducible.sh FIRST_OUT_DIR SECOND_OUT_DIR
set -euo pipefail

first=$1 second=$2
here=$(cd "$(dirname "$0")" && pwd)
rm -rf "$second"
STICK_PACKAGES=$first/packages bash "$here/../../stick/make-stick.sh" "$second"
for image in 73KV-stick.img 73KV-cd.iso 73KV-floppy.img; do
    if ! cmp "$first/$image" "$second/$image"; then
        echo "FAILED: two builds of $image differ" >&2
        exit 1
    fi
    echo "the two builds of $image are the same $(stat -c %s "$second/$image") bytes"
done
