#!/bin/bash
# Records the traces in tests/traces again, on purpose, after a change that
# alters the drive's dialogue: each shipped example named below, run on the
# simulated PC with --trace, so that review shows the new traces beside the
# change. The QEMU test's trace comes from that test (tests/qemu).
#
# Usage: tools/record-traces.sh SIM_73KV
set -euo pipefail

sim=$(realpath "$1")
top=$(cd "$(dirname "$0")/.." && pwd)
out=$top/tests/traces
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

# A PASS on each kind of chip, each failure, the quiet stops and Esc.
examples=(page-write byte-program verify-fails-at-28-percent page-write-fails erase-never-ends
          drive-stops-answering unknown-chip wrong-model wrong-firmware-version no-drive esc)

# The examples are run from a folder of their own, under the program's
# plain name: the trace keeps the command line and the scenario's path, and
# nothing of this machine's.
cp -r "$top/examples" "$work/examples"
for name in "${examples[@]}"; do
    rm -rf "$work/run" "$out/$name.trace"
    mkdir "$work/run"
    ln -s ../examples "$work/run/examples"
    status=0
    (cd "$work/run" && exec -a 73KV "$sim" --sim-scenario "examples/$name.toml" --sim-fast \
        --trace "$name.trace" >/dev/null 2>&1) || status=$?
    mv "$work/run/$name.trace" "$out/"
    printf '%-28s status %3s  %8s bytes\n' "$name" "$status" "$(stat -c %s "$out/$name.trace")"
done
