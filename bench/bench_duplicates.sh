#!/usr/bin/env bash
# Compares the duplicate finder with rdfind and jdupes on two synthetic trees, warm, in the same
# run, on a quiet machine and with every core busy (at normal priority and at nice 15): the mixed tree (42,000 files of
# mixed sizes with 1,500 duplicate groups, so that every file sharing a size lies within the
# finder's candidate limit and all tools do the same work) and a tree of 3 MiB recordings that
# all share their first and last 256 KiB, so that a first look at the ends settles nothing.
#
#   bench/bench_duplicates.sh [--seed N] [--files N] [--groups N] [--recordings N]
#                             [--runs N] [--quiet-only] [--keep] [--tree DIR]
#                             [--generator PATH] [--no-library] [--work DIR]
#                             [--reuse DIR] [--baseline BINARY]
#
# A third tree, the library, is made with the shared generator dupes_tree.py (ROOT SEED: about
# 32,000 files and 2.9 GB, nearly every file sharing a size, 1,100 groups, near copies, hard
# links, recordings with equal ends) from --seed, when it is found in ../shared/bench beside
# the checkout or given with --generator; --no-library leaves it out. --work puts the
# temporary folder there instead of in TMPDIR. Each tree's table ends with the goal beside
# its peer: our time over jdupes' (at most 0.5) and our peak memory (at most 32 MiB).
# --reuse takes the trees and indexes of an earlier run kept in DIR (--keep says where), makes
# only those missing there and keeps them. --baseline adds the runs of another
# bench_DuplicateFinder (say one built from main) on the same indexes, in the same rounds,
# so that a change is measured before and after under one load.
#
# Builds the release preset's bench_DuplicateFinder, installs rdfind and jdupes when missing
# (Debian packages), makes the trees and scans each into an index (not timed: the finder reads
# the index the application already has), then prints each tool's median wall time and
# processor time (user + system) over the runs, its peak memory, and the bytes of candidate
# files (those sharing a size) per second. For ours it also prints the bytes actually read,
# from /proc/self/io. A tree with more candidates than the finder's limit is measured over
# the candidates it examines (the largest), with a warning; a line says so when the tools do
# not find the same number of groups. Each tree's groups are then compared with jdupes' member by
# member, each file taken by its device and inode (a group holds one name of a file with several);
# any difference is listed and fails the run once every table is printed. The busy passes start
# one spinning process per processor.
set -euo pipefail

seed=7
files=42000
groups=1500
runs=3
keep=0
given=""
takes=400
quietOnly=0
generator=""
library=1
workRoot=${TMPDIR:-/tmp}
reuse=""
baseline=""
while [ $# -gt 0 ]; do
    case "$1" in
    --seed) seed=$2; shift 2 ;;
    --files) files=$2; shift 2 ;;
    --groups) groups=$2; shift 2 ;;
    --runs) runs=$2; shift 2 ;;
    --keep) keep=1; shift ;;
    --tree) given=$2; shift 2 ;;
    --recordings) takes=$2; shift 2 ;;
    --quiet-only) quietOnly=1; shift ;;
    --generator) generator=$(realpath "$2"); shift 2 ;;
    --no-library) library=0; shift ;;
    --work) workRoot=$(realpath "$2"); shift 2 ;;
    --reuse) reuse=$(realpath "$2"); keep=1; shift 2 ;;
    --baseline) baseline=$(realpath "$2"); shift 2 ;;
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

source "$here/bench/busy_load.sh"
if [ "$library" -eq 1 ] && [ -z "$generator" ]; then
    for candidate in "$here/../shared/bench/dupes_tree.py" "$here/../../shared/bench/dupes_tree.py"; do
        [ -f "$candidate" ] && generator=$(realpath "$candidate") && break
    done
    [ -n "$generator" ] || { echo "dupes_tree.py not found: the library tree is left out"; library=0; }
fi
if [ -n "$reuse" ]; then
    work=$reuse
else
    work=$(mktemp -d "$workRoot/kestrin-bench-dupes-XXXXXX")
fi
cleanup() {
    stopLoad
    [ "$keep" -eq 1 ] && echo "trees kept in $work" || rm -rf "$work"
}
trap cleanup EXIT
if [ -n "$given" ]; then
    mixed=$given
elif [ -d "$work/mixed" ]; then
    mixed="$work/mixed"
    echo "reusing the mixed tree in $work"
else
    mixed="$work/mixed"
    echo "making the mixed tree (seed $seed, $files files, $groups groups)"
    "$finder" make "$mixed" "$seed" "$files" "$groups"
fi
recorded="$work/recordings"
if [ -d "$recorded" ]; then
    echo "reusing the recordings tree in $work"
else
    echo "making the recordings tree (seed $seed, $takes recordings, $((takes / 4)) groups)"
    "$finder" recordings "$recorded" "$seed" "$takes" "$((takes / 4))"
fi
if [ "$library" -eq 1 ] && [ -d "$work/library" ]; then
    echo "reusing the library tree in $work"
elif [ "$library" -eq 1 ]; then
    echo "making the library tree with $(basename "$generator") (seed $seed)"
    python3 "$generator" "$work/library" "$seed"
fi

timed() {
    /usr/bin/time -f "%e %U %S %M" -o "$work/time" "$@" >"$work/out" 2>&1
    awk '{ printf "%s %.2f %s\n", $1, $2 + $3, $4 }' "$work/time"
}
median() { sort -g | awk '{ v[NR] = $1 } END { if (NR % 2) print v[(NR + 1) / 2]; else print (v[NR / 2] + v[NR / 2 + 1]) / 2 }'; }
tools=(ours rdfind jdupes)
[ -n "$baseline" ] && tools+=(baseline)
differing=()

# Whether two listings of groups (a path a line, groups parted by empty lines) hold the same
# groups of files, each file known by its device and inode; prints what differs.
sameGroups() {
    python3 - "$1" "$2" <<'PYTHON'
import os, sys

def groups(listing):
    found, group = set(), set()
    with open(listing, encoding="utf-8", errors="surrogateescape") as lines:
        for line in list(lines) + [""]:
            path = line.rstrip("\n")
            if path:
                status = os.lstat(path)
                group.add((status.st_dev, status.st_ino, path))
            elif group:
                found.add(frozenset((dev, ino) for dev, ino, _ in group))
                names.update({(dev, ino): name for dev, ino, name in group})
                group = set()
    return found

names = {}
ours, theirs = groups(sys.argv[1]), groups(sys.argv[2])
def show(group):
    return ", ".join(sorted(names[file] for file in group))
for group in sorted(ours - theirs, key=show)[:5]:
    print("ours only:", show(group))
for group in sorted(theirs - ours, key=show)[:5]:
    print("jdupes only:", show(group))
if ours != theirs:
    print(f"groups differ from jdupes': {len(ours - theirs)} ours only, {len(theirs - ours)} jdupes' only")
    sys.exit(1)
print(f"groups equal to jdupes' member by member ({len(ours)} groups)")
PYTHON
}

# Measures the three tools on one tree: bench NAME TREE MODE
bench() {
    local label=$1 tree=$2 mode=$3 data="$work/data-$1"
    if [ ! -d "$data" ]; then
        mkdir -p "$data"
        "$finder" index "$data" "$tree" >/dev/null
    fi
    # Bytes of the files that share a size with another: what every tool must look at. The
    # finder takes at most this many of them, largest first (the rows the index hands it).
    local limit=50000
    find "$tree" -type f -size +0 -printf '%s\n' | sort -n | uniq -c |
        awk '$1 > 1 { for (i = 0; i < $1; i++) print $2 }' | sort -nr >"$work/candidates"
    local rows candidates total
    rows=$(wc -l <"$work/candidates")
    candidates=$(head -n "$limit" "$work/candidates" | awk '{ sum += $1 } END { printf "%.0f", sum }')
    total=$(du -sb "$tree" | cut -f1)
    # Warm the page cache for everyone.
    find "$tree" -type f -exec cat {} + >/dev/null
    local -A wall cpu mem
    local load name t c m ours_line="" jdupes_sets=0
    load=$(cut -d" " -f1-3 /proc/loadavg)
    for _ in $(seq "$runs"); do
        for name in "${tools[@]}"; do
            case "$name" in
            ours) read -r t c m < <(timed "$finder" find "$data" "$tree" 1 "$work/ours-groups") ;;
            rdfind) read -r t c m < <(timed rdfind -dryrun true -outputname "$work/results.txt" "$tree") ;;
            jdupes) read -r t c m < <(timed jdupes -r -q "$tree") ;;
            baseline) read -r t c m < <(timed "$baseline" find "$data" "$tree" 1 "$work/baseline-groups") ;;
            esac
            wall[$name]="${wall[$name]:-} $t"
            cpu[$name]="${cpu[$name]:-} $c"
            [ "$m" -gt "${mem[$name]:-0}" ] && mem[$name]=$m
            if [ "$name" = ours ]; then ours_line=$(cat "$work/out"); fi
            if [ "$name" = jdupes ]; then
                jdupes_sets=$(awk 'BEGIN{RS=""} END{print NR}' "$work/out")
                cp "$work/out" "$work/jdupes-groups"
            fi
        done
    done
    echo
    echo "$label tree, $mode: $total bytes; $rows files share a size; candidate bytes examined:" \
        "$candidates; median of $runs warm runs; $(nproc) processors; load average before: $load"
    if [ "$rows" -gt "$limit" ]; then
        echo "warning: $rows candidates exceed the finder's limit of $limit; the peers look at" \
            "all of them, so their times are for more work than ours"
    fi
    echo "ours: $ours_line"
    local ours_sets rdfind_sets
    ours_sets=$(sed -n 's/.*groups=\([0-9]*\).*/\1/p' <<<"$ours_line")
    rdfind_sets=$(grep -c '^DUPTYPE_FIRST_OCCURRENCE' "$work/results.txt" || true)
    echo "duplicate groups: ours $ours_sets, jdupes $jdupes_sets, rdfind $rdfind_sets"
    if [ "$ours_sets" != "$jdupes_sets" ] || [ "$ours_sets" != "$rdfind_sets" ]; then
        echo "warning: the tools found different numbers of groups, so they did not do the same work"
    fi
    if ! sameGroups "$work/ours-groups" "$work/jdupes-groups"; then
        differing+=("$label tree, $mode")
    fi
    if [ -n "$baseline" ] && ! sameGroups "$work/baseline-groups" "$work/jdupes-groups"; then
        differing+=("$label tree, $mode (baseline)")
    fi
    local ow oc
    ow=$(printf '%s\n' ${wall[ours]} | median)
    oc=$(printf '%s\n' ${cpu[ours]} | median)
    printf '%-10s %10s %10s %16s %10s %10s %14s\n' tool seconds "CPU s" "candidate MB/s" \
        "ours/tool" "CPU ratio" "peak RSS MiB"
    for name in "${tools[@]}"; do
        local w c
        w=$(printf '%s\n' ${wall[$name]} | median)
        c=$(printf '%s\n' ${cpu[$name]} | median)
        printf '%-10s %10.3f %10.2f %16.1f %10.2f %10.2f %14.1f\n' "$name" "$w" "$c" \
            "$(echo "$candidates / $w / 1000000" | bc -l)" "$(echo "$ow / $w" | bc -l)" \
            "$(echo "$oc / ($c + 0.001)" | bc -l)" "$(echo "${mem[$name]} / 1024" | bc -l)"
    done
    printf 'goal, %s tree, %s: ours / jdupes time %.2f (goal <= 0.5); peak %.1f MiB (goal <= 32; jdupes %.1f); load average %s before, %s after\n' \
        "$label" "$mode" "$(echo "$ow / $(printf '%s\n' ${wall[jdupes]} | median)" | bc -l)" \
        "$(echo "${mem[ours]} / 1024" | bc -l)" "$(echo "${mem[jdupes]} / 1024" | bc -l)" "$load" \
        "$(cut -d" " -f1-3 /proc/loadavg)"
    if [ -n "$baseline" ]; then
        printf 'baseline, %s tree, %s: its time / jdupes %.2f, ours / its time %.2f, its peak %.1f MiB\n' \
            "$label" "$mode" "$(echo "$(printf '%s\n' ${wall[baseline]} | median) / $(printf '%s\n' ${wall[jdupes]} | median)" | bc -l)" \
            "$(echo "$ow / $(printf '%s\n' ${wall[baseline]} | median)" | bc -l)" "$(echo "${mem[baseline]} / 1024" | bc -l)"
    fi
}

read -r -a modes < <(loadModes "$quietOnly" | xargs)
for mode in "${modes[@]}"; do
    startLoadFor "$mode"
    bench mixed "$mixed" "$mode"
    bench recordings "$recorded" "$mode"
    [ "$library" -eq 1 ] && bench library "$work/library" "$mode"
    stopLoad
done
if [ ${#differing[@]} -gt 0 ]; then
    echo "failed: the groups differ from jdupes' on: ${differing[*]}"
    exit 1
fi
