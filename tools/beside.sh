#!/bin/bash
# Runs a command beside the next lines of a make recipe, each of which is a
# shell of its own:
#   tools/beside.sh start LOG COMMAND...  starts COMMAND, its output to LOG
#   tools/beside.sh finish LOG            waits for it, shows LOG, and ends
#                                         with COMMAND's exit status
set -euo pipefail

if (($# < 2)); then
    sed -n '4,6s/^# \{0,1\}//p' "$0" >&2
    exit 2
fi
action=$1 log=$2
shift 2
case $action in
    start)
        (($#)) || { echo "beside.sh: start needs a command" >&2; exit 2; }
        rm -f "$log" "$log.status"
        mkdir -p "$(dirname "$log")"
        : >"$log"
        # Nothing of make's is held open: a reader of its output sees the
        # end when make ends, whatever runs here.
        (
            status=0
            "$@" || status=$?
            echo "$status" >"$log.status"
        ) >"$log" 2>&1 </dev/null &
        ;;
    finish)
        [ -e "$log" ] || { echo "beside.sh: nothing was started with $log" >&2; exit 2; }
        while [ ! -e "$log.status" ]; do
            sleep 1
        done
        cat "$log"
        exit "$(cat "$log.status")"
        ;;
    *)
        echo "beside.sh: unknown action $action" >&2
        exit 2
        ;;
esac
