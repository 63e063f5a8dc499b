#!/usr/bin/env bash
# Compares the duplicate finder with rdfind and jdupes on one synthetic tree, warm, in the same
# run: 42,000 files of mixed sizes with 1,500 duplicate groups, so that every file sharing a
# size lies within the finder's candidate limit and all tools do the same work.
#
#   bench/bench_duplicates.sh [--seed N] [--files N] [--groups N] [--runs N] [--keep] [--tree DIR]
#
# Builds the release preset's bench_DuplicateFinder, installs rdfind and jdupes when missing
# (Debian packages), makes the tree and scans it into an index (not timed: the finder reads the
# index the application already has), then prints each tool's median wall time over the runs
# and the bytes of candidate files (those sharing a size) per second. For ours it also prints
# the bytes actually read, from /proc/self/io. A tree with more candidates than the finder's
# limit is measured over the candidates it examines (the largest), with a warning; a line
# says so when the tools do not find the same number of groups.
set -euo pipefail

seed=7
files=42000
groups=1500
runs=3
keep=0
given=""
while [ $# -gt 0 ]; do
    case "$1" in
    --seed) seed=$2; shift 2 ;;
    --files) files=$2; shift 2 ;;
    --groups) groups=$2; shift 2 ;;
    --runs) runs=$2; shift 2 ;;
    --keep) keep=1; shift ;;
    --tree) given=$2; shift 2 ;;
    *) echo "unknown option $1" >&2; exit 2 ;;
    esac
done

here=$(cd "$(dirname "$0")/.." && pwd)
cd "$here"
cmake --preset default >/dev/null
cmake --build --preset default --target bench_DuplicateFinder >/dev/null
finder="$here/build/default/bin/bench_DuplicateFinder"

missing=()
command -v rdfind >/dev/null || missing+=(rdfind)
command -v jdupes >/dev/null || missing+=(jdupes)
if [ ${#missing[@]} -gt 0 ]; then
    echo "installing ${missing[*]}"
    sudo_cmd=""
    [ "$(id -u)" -eq 0 ] || sudo_cmd=sudo
    $sudo_cmd apt-get install -y -qq "${missing[@]}" >/dev/null
fi

work=$(mktemp -d "${TMPDIR:-/tmp}/kestrin-bench-dupes-XXXXXX")
cleanup() { [ "$keep" -eq 1 ] && echo "tree kept in $work" || rm -rf "$work"; }
trap cleanup EXIT
if [ -n "$given" ]; then
    tree=$given
else
    tree="$work/tree"
    echo "making the tree (seed $seed, $files files, $groups groups)"
    "$finder" make "$tree" "$seed" "$files" "$groups"
fi
mkdir -p "$work/data"
"$finder" index "$work/data" "$tree"
# Bytes of the files that share a size with another: what every tool must look at. The finder
# takes at most this many of them, largest first (the same rows the index hands it).
limit=50000
find "$tree" -type f -size +0 -printf '%s\n' | sort -n | uniq -c |
    awk '$1 > 1 { for (i = 0; i < $1; i++) print $2 }' | sort -nr >"$work/candidates"
rows=$(wc -l <"$work/candidates")
candidates=$(head -n "$limit" "$work/candidates" | awk '{ sum += $1 } END { printf "%.0f", sum }')
total=$(du -sb "$tree" | cut -f1)
echo "tree: $total bytes; $rows files share a size; candidate bytes examined: $candidates"
if [ "$rows" -gt "$limit" ]; then
    echo "warning: $rows candidates exceed the finder's limit of $limit; the peers look at all" \
        "of them, so their times are for more work than ours"
fi

# Warm the page cache for everyone.
cat $(find "$tree" -type f) >/dev/null 2>&1 || find "$tree" -type f -exec cat {} + >/dev/null

timed() {
    /usr/bin/time -f "%e %M" -o "$work/time" "$@" >"$work/out" 2>&1
    cat "$work/time"
}
median() { sort -g | awk '{ v[NR] = $1 } END { if (NR % 2) print v[(NR + 1) / 2]; else print (v[NR / 2] + v[NR / 2 + 1]) / 2 }'; }

declare -A times mem med
tools=(ours rdfind jdupes)
command_of() {
    case "$1" in
    ours) echo "$finder find $work/data $tree 1" ;;
    rdfind) echo "rdfind -dryrun true -outputname $work/results.txt $tree" ;;
    jdupes) echo "jdupes -r -q $tree" ;;
    esac
}
load=$(cut -d" " -f1-3 /proc/loadavg)
for _ in $(seq "$runs"); do
    for name in "${tools[@]}"; do
        read -r t m < <(timed $(command_of "$name"))
        times[$name]="${times[$name]:-} $t"
        [ "$m" -gt "${mem[$name]:-0}" ] && mem[$name]=$m
        if [ "$name" = ours ]; then ours_line=$(cat "$work/out"); fi
        if [ "$name" = jdupes ]; then jdupes_sets=$(awk 'BEGIN{RS=""} END{print NR}' "$work/out"); fi
    done
done
for name in "${tools[@]}"; do
    med[$name]=$(printf '%s\n' ${times[$name]} | median)
done

echo
echo "median of $runs warm runs; load average before: $load"
echo "ours: $ours_line"
ours_sets=$(sed -n 's/.*groups=\([0-9]*\).*/\1/p' <<<"$ours_line")
rdfind_sets=$(grep -c '^DUPTYPE_FIRST_OCCURRENCE' "$work/results.txt" || true)
echo "duplicate groups: ours $ours_sets, jdupes $jdupes_sets, rdfind $rdfind_sets"
if [ "$ours_sets" != "$jdupes_sets" ] || [ "$ours_sets" != "$rdfind_sets" ]; then
    echo "warning: the tools found different numbers of groups, so they did not do the same work"
fi
printf '%-10s %10s %18s %12s %14s\n' tool seconds "candidate MB/s" "ours/tool" "peak RSS MiB"
for name in "${tools[@]}"; do
    s=${med[$name]}
    printf '%-10s %10.3f %18.1f %12.2f %14.1f\n' "$name" "$s" \
        "$(echo "$candidates / $s / 1000000" | bc -l)" "$(echo "${med[ours]} / $s" | bc -l)" \
        "$(echo "${mem[$name]} / 1024" | bc -l)"
done
