#!/bin/bash
# Times the whole test command as CI runs it: `CI=true bash .ci/run` in a
# fresh clone (no build folders), pinned to a few cores, and prints how long
# each phase took, read from the commands make echoes. With several runs it
# prints each run and then the median of every phase.
#
# Usage: tools/ci-benchmark.sh [--cpus LIST] [--runs N] [--ref REF] WORKDIR
#   --cpus LIST  cores to pin the command to, as taskset takes them (0,1)
#   --runs N     runs one after the other (1)
#   --ref REF    commit of this repository to clone (HEAD)
#   WORKDIR      where the clones and their logs go (run-1/, run-1.log, ...)
set -euo pipefail

cpus=0,1
runs=1
ref=HEAD
while (($#)); do
    case $1 in
        --cpus) cpus=$2; shift 2 ;;
        --runs) runs=$2; shift 2 ;;
        --ref) ref=$2; shift 2 ;;
        -*) echo "ci-benchmark: unknown option $1" >&2; exit 2 ;;
        *) break ;;
    esac
done
if (($# != 1)); then
    sed -n '7,11s/^# \{0,1\}//p' "$0" >&2
    exit 2
fi
repo=$(git -C "$(dirname "$0")" rev-parse --show-toplevel)
commit=$(git -C "$repo" rev-parse --verify "$ref^{commit}")
work=$1
mkdir -p "$work"
work=$(cd "$work" && pwd)

# A phase starts with the first command line of make's that matches its
# pattern and ends where the next phase to start starts. A commit may lack a
# phase (before the fuzz targets joined the sanitizer build, they had a
# build of their own); its line then shows "-".
# The stick's tests run beside the phases from the plain build on; the last
# phase is the wait for them once everything else has ended.
phases=("plain build" "plain tests" "sanitizer build" "sanitizer tests" "fuzz build" "fuzz runs"
        "stick tests' end")
patterns=('^cmake -S \. -B build( |$)' '^ctest --test-dir build( |$)'
          '^cmake -S \. -B build-asan( |$)' '^ctest --test-dir build-asan( |$)'
          '^cmake -S \. -B build-fuzz( |$)' '^ctest --test-dir build-fuzz( |$)'
          '^tools/beside\.sh finish ')

# Writes "phase seconds" lines for one timestamped log: setup (before the
# first phase), each phase ("-" for one that did not run), and the total.
phase_times() {
    awk -v names="$(printf '%s\n' "${phases[@]}")" -v patterns="$(printf '%s\n' "${patterns[@]}")" '
        BEGIN { n = split(names, name, "\n"); split(patterns, pattern, "\n") }
        NR == 1 { first = $1 }
        {
            t = $1; line = substr($0, index($0, " ") + 1)
            for (i = 1; i <= n; ++i) if (!(i in start) && line ~ pattern[i]) start[i] = t
            last = t
        }
        END {
            earliest = last
            for (i = 1; i <= n; ++i) if ((i in start) && start[i] < earliest) earliest = start[i]
            printf "setup %.1f\n", earliest - first
            for (i = 1; i <= n; ++i) {
                if (!(i in start)) { printf "%s -\n", name[i]; continue }
                end = last
                for (j = 1; j <= n; ++j) if ((j in start) && start[j] > start[i] && start[j] < end) end = start[j]
                printf "%s %.1f\n", name[i], end - start[i]
            }
            printf "total %.1f\n", last - first
        }' "$1"
}

printf 'commit %s, cores %s, %s\n' "${commit:0:12}" "$cpus" "$(date -u '+%F %T UTC')"
summary=$work/summary.txt
: >"$summary"
failed=0
for ((run = 1; run <= runs; ++run)); do
    clone=$work/run-$run
    log=$work/run-$run.log
    rm -rf "$clone"
    git clone --quiet --no-hardlinks "$repo" "$clone"
    git -C "$clone" checkout --quiet --detach "$commit"
    # Each line stamped with the time it arrived, between a start and an end.
    printf '%s start\n' "$EPOCHREALTIME" >"$log"
    if ! (cd "$clone" && exec taskset -c "$cpus" env CI=true bash .ci/run) 2>&1 |
        while IFS= read -r line; do printf '%s %s\n' "$EPOCHREALTIME" "$line"; done >>"$log"; then
        echo "run $run FAILED, see $log"
        failed=1
    fi
    printf '%s end\n' "$EPOCHREALTIME" >>"$log"
    printf 'run %d\n' "$run"
    phase_times "$log" | while read -r line; do
        printf '  %-16s %7s s\n' "${line% *}" "${line##* }"
        printf '%s\t%s\n' "${line% *}" "${line##* }" >>"$summary"
    done
    grep -E 'tests passed|tests failed out of' "$log" | sed 's/^[^ ]* /  /'
    grep -E 'Total Test time' "$log" | tail -n 1 | sed 's/^[^ ]* /  the stick'"'"'s tests: /'
done

if ((runs > 1)); then
    echo "median of $runs runs"
    for phase in setup "${phases[@]}" total; do
        awk -F '\t' -v phase="$phase" '$1 == phase && $2 != "-" { print $2 }' "$summary" | sort -n |
            awk -v phase="$phase" '{ v[NR] = $1 }
                END { if (NR) printf "  %-16s %7.1f s\n", phase, NR % 2 ? v[(NR + 1) / 2] : (v[NR / 2] + v[NR / 2 + 1]) / 2 }'
    done
fi
exit $failed
