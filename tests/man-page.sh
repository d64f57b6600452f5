#!/bin/bash
# The manual page 73KV(1): installed with the program, rendered without a
# warning, and naming every option that --help and --sim-help list and
# every exit status of the statuses' tables, each as an entry of its own,
# so that neither can drift from the page.
#
# Usage: man-page.sh GROFF PAGE SIM_73KV STATUSES_DOC BUILD_DIR
set -uo pipefail
groff=$1 page=$2 sim=$3 statuses_doc=$4 build=$5

failures=0
fail() { echo "FAILED: $*"; failures=$((failures + 1)); }

dir=$(mktemp -d)
trap 'rm -rf "$dir"' EXIT

if cmake --install "$build" --prefix "$dir/prefix" >"$dir/install.log" 2>&1; then
    [ -x "$dir/prefix/bin/73KV" ] || fail "cmake --install put no program in bin/"
    cmp -s "$page" "$dir/prefix/share/man/man1/73KV.1" || fail "cmake --install put no 73KV.1 in share/man/man1/"
else
    fail "cmake --install failed: $(cat "$dir/install.log")"
fi

warnings=$("$groff" -man -ww -z "$page" 2>&1)
[ -z "$warnings" ] || fail "groff warns: $warnings"
rendered=$("$groff" -man -Tascii -P-cbou -rLL=80n "$page" 2>/dev/null)
[ -n "$rendered" ] || fail "the page renders to nothing"

# The first word of each entry's tag: the line after each .TP, its font
# macro and roff escapes taken off.
tags=$(awk 'previous ~ /^\.TP/ {
        tag = $0
        sub(/^\.[A-Z]+ +/, "", tag)
        gsub(/\\-/, "-", tag)
        gsub(/"/, "", tag)
        split(tag, words, " ")
        print words[1]
    }
    { previous = $0 }' "$page")
entry() { grep -qxF -- "$1" <<<"$tags"; }

# Every word of the help texts that is an option ("--sim-OPTION" is none).
options=$( { "$sim" --help; "$sim" --sim-help; } | grep -oE -- '--[a-z][a-z-]*' | grep -v -- '-$' | sort -u)
[ -n "$options" ] || fail "no options in --help"
for option in $options /F; do
    entry "$option" || fail "the page has no entry for $option"
done

# The first column of the statuses' table (a number or a list of them) and
# the status column of the error codes' table.
statuses=$(awk '
    /^## / { inside = ($0 == "## Exit statuses") }
    !inside { next }
    /^\| Status \|/ { column = 2 }
    /^\| Code \| Status \|/ { column = 3 }
    /^\| [0-9]/ {
        split($0, cells, "|")
        if (cells[column] ~ /^ *[0-9, ]+ *$/) { gsub(/,/, " ", cells[column]); print cells[column] }
    }' "$statuses_doc")
count=0
for status in $statuses; do
    count=$((count + 1))
    entry "$status" || fail "the page has no entry for status $status"
done
((count >= 20)) || fail "only $count statuses found in the tables of $statuses_doc"

((failures == 0))
