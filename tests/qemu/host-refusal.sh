#!/bin/bash
# The real-PC 73KV on this host, run as an unprivileged user so that it can
# never reach a port even on a real PC: a wrong program name ends at the
# name check with the name error and status 1; under the right name the
# port-access refusal comes before the screen, with status 3, its message on
# standard error and nothing on standard output. Help, version and a refused
# command line need no port and no root: they answer before the refusal.
#
# Usage: host-refusal.sh 73KV
set -uo pipefail

dir=$(mktemp -d)
trap 'rm -rf "$dir"' EXIT
chmod 755 "$dir"
cp "$1" "$dir/73KV"
ln -s 73KV "$dir/flasher"

as_nobody() {
    if [ "$(id -u)" = 0 ]; then
        setpriv --reuid=65534 --regid=65534 --clear-groups "$@"
    else
        "$@"
    fi
}

failures=0
check() {  # "NAME [WORDS]" STATUS STDOUT STDERR-TEXT; STDOUT "~TEXT": standard output holds TEXT
    local out err status
    # shellcheck disable=SC2086  # the words are split on purpose
    out=$(as_nobody "$dir/"$1 </dev/null 2>"$dir/stderr")
    status=$?
    err=$(cat "$dir/stderr")
    [ "$status" = "$2" ] || { echo "FAILED: $1 ended with $status, not $2"; failures=$((failures + 1)); }
    if [ "${3:0:1}" = "~" ]; then
        grep -qF -- "${3:1}" <<<"$out" || { echo "FAILED: $1 did not write: ${3:1}"; failures=$((failures + 1)); }
    else
        [ "$out" = "$3" ] || { echo "FAILED: $1 wrote to standard output: $out"; failures=$((failures + 1)); }
    fi
    if [ -n "$4" ]; then
        grep -qF -- "$4" <<<"$err" || { echo "FAILED: $1 did not say: $4"; failures=$((failures + 1)); }
    else
        [ -z "$err" ] || { echo "FAILED: $1 wrote to standard error: $err"; failures=$((failures + 1)); }
    fi
    printf '%s (status %s):\n%s%s\n' "$1" "$status" "$out" "$err"
}

check flasher 1 $'\nError FileName!!!' ""
check 73KV 3 "" "73KV: the kernel refused access to the IDE ports"
check "flasher --help" 1 $'\nError FileName!!!' ""
check "73KV --help" 0 "~Usage: 73KV [/F] [--backup FILE] [--image FILE]" ""
check "73KV --version" 0 $'73KV 1.30\nFirmware image: none (give one with --image FILE)' ""
check "73KV --verfy" 64 "" "73KV: unknown option --verfy"
check "73KV --read old.bin --verify" 64 "" "73KV: --verify cannot go with --read"
check "73KV --image" 64 "" "73KV: --image needs a file name"
((failures == 0))
