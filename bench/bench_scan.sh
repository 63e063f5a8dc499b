#!/usr/bin/env bash
# Compares the storage scan (walk plus writing a fresh index) with du, ncdu and gdu on one
# synthetic home-like tree, warm, in the same run, against two reference lines: the floor
# of only listing and examining every entry, on one thread and on eight. The scan runs
# twice: with the minimum row size given and with a row for every entry. Every tool's
# processor seconds (user and system) stand beside its wall time. Both scans also run held to
# one processor, where they read without helper threads: the processor time of the walk and
# the index alone, without what handing folders between threads costs. The rounds run three
# times: on the machine as it is, then with every core kept busy by spinning processes
# (busy_load.sh), at normal priority as on a user's busy machine and at nice 15 as beside a
# background compile. A last step scans the tree into one index and then again, and reports
# each scan's peak memory and the bytes it wrote.
#
#   bench/bench_scan.sh [--seed N] [--files N] [--files-per-folder N] [--runs N] [--min BYTES]
#                       [--keep] [--tree DIR] [--no-install] [--cold] [--baseline BINARY]
#                       [--quiet-only] [--rescans N] [--shape home|varied|home-tree]
#                       [--entries N] [--generator PATH] [--work DIR] [--cpus LIST]
#
# --shape home-tree makes the tree with the shared generator home_tree.py (ROOT ENTRIES SEED:
# wide folders of up to 25,000 names, deep chains, long and non-ASCII names, one folder per
# about 6.5 entries), --entries of them (330000 unless given; 1000000 takes about 13 GB) from
# --seed; --generator names the script when it is not in ../shared/bench beside the checkout.
# --work puts the temporary folder (tree and indexes) there instead of in TMPDIR: the
# generator's trees belong outside /tmp. After each round the goals of the scan stand beside
# their peers with the load average: the scan's bound, eight threads that only list and
# examine plus the index's tail on the same rows and names of linked files (what the scan
# does after its last row until it returns, `bench_scan_tree tail`), and ours over it (at
# most 1.2, both row modes); gdu's wall time over ours (at least 1.25), and the same with
# both held to eight processors; our processor seconds over those of the eight threads (at
# most 1.4 with 1 MiB rows, 2.5 with a row per entry); after the rescans, the peak memory
# of the first scan and the most and last over the rescans (at most 48 MiB, flat), and the
# bytes an unchanged rescan wrote.
#
# The command-line tool's scan runs as a user runs it: `kestrin scan` of the tree as the home
# folder (HOME, with the data folder outside it), a whole process, its answer read through a
# pipe (`bench_scan_tree pipe`), as a first scan into a missing index (`kestrin`) and as a
# rescan of the unchanged tree (`kestrin-rescan`). A home scan also walks the system's data
# places (/tmp, /var/cache, /var/lib and the like), which gdu is not given. Its seconds are the
# whole process's, from its start until it exited, its secondary indexes built; "committed"
# stands for when its answer had arrived. After each run the home folder's total in the index
# is checked against du's (less the folders' own blocks, which the index does not count).
#
# Our scan's goals stand twice, since the scan returns before its process ends: it commits the
# rows, then builds the secondary indexes (by parent, kind and name) in the background, and
# the process waits for them when it closes the index. The time until the rows are committed
# and current (what the application waits for; `seconds` of `bench_scan_tree scan`) meets the
# floor plus the tail of the rows and names alone (`tail_seconds`); the whole process, with
# its indexes, meets the floor plus the tail with the indexes built (`indexes_done_seconds`).
#
# --cpus runs everything (the tools, the tails, the spinning load, the rescans) on the
# processors given, as taskset takes them (7-14, or 0,2,4-6): figures that hold while other
# work runs on the rest of the machine. The runs held to one processor then take the first
# of them, those held to eight the first eight. Without it, every tool may use every
# processor and those runs take processor 0 and processors 0-7.
#
# --tree reuses a tree made before (with --keep) instead of making one; --no-install leaves
# out ncdu and gdu when they are missing instead of installing them. --cold empties the page
# cache (as root) before every timed run instead of warming it once, so every tool reads the
# tree from the disk. --baseline adds the scans of another bench_scan_tree (say one built
# from an earlier commit) to every round, so that before and after meet the same load.
# --files-per-folder shapes the tree (12 by default; 4.5 makes one folder per 5.5 entries;
# 0 puts every file in one folder); --shape varied gives three names in ten 60 to 170 bytes, one
# in twelve not ASCII and four folders of 20,000 files, where the default home shape has
# short names only; --entries sizes the tree by its files and folders together instead of
# its files (--entries 1000000 --files-per-folder 4.5 makes about 818,000 files in 182,000
# folders);
# --quiet-only leaves out the rounds with every core busy; --rescans sets how many scans
# follow the first one into the same index (10 by default).
#
# Builds the release preset's bench_scan_tree, installs ncdu and gdu when missing (Debian
# packages), makes the tree in a temporary folder, then prints each tool's median wall
# time over the runs, entries per second, our time relative to each, and peak memory.
set -euo pipefail

seed=42
files=300000
runs=5
min=$((1024 * 1024))
keep=0
given=""
install=1
cold=0
baseline=""
perFolder=12
shape=home
entries=""
busy=1
rescans=10
generator=""
workRoot=${TMPDIR:-/tmp}
cpuSet=""
arguments=("$@")
while [ $# -gt 0 ]; do
    case "$1" in
    --seed) seed=$2; shift 2 ;;
    --files) files=$2; shift 2 ;;
    --runs) runs=$2; shift 2 ;;
    --min) min=$2; shift 2 ;;
    --keep) keep=1; shift ;;
    --tree) given=$2; shift 2 ;;
    --no-install) install=0; shift ;;
    --cold) cold=1; shift ;;
    --baseline) baseline=$(realpath "$2"); shift 2 ;;
    --files-per-folder) perFolder=$2; shift 2 ;;
    --quiet-only) busy=0; shift ;;
    --rescans) rescans=$2; shift 2 ;;
    --shape) shape=$2; shift 2 ;;
    --entries) entries=$2; shift 2 ;;
    --generator) generator=$(realpath "$2"); shift 2 ;;
    --work) workRoot=$(realpath "$2"); shift 2 ;;
    --cpus) cpuSet=$2; shift 2 ;;
    *) echo "unknown option $1" >&2; exit 2 ;;
    esac
done
# Everything this script starts inherits the set, the spinning load and nproc included; run
# again from where it was started, so that the paths given mean the same.
if [ -n "$cpuSet" ] && [ "${KESTRIN_BENCH_CPUS:-}" != "$cpuSet" ]; then
    KESTRIN_BENCH_CPUS=$cpuSet exec taskset -c "$cpuSet" bash "$0" "${arguments[@]}"
fi
if [ "$shape" = home-tree ]; then
    entries=${entries:-330000}
elif [ -n "$entries" ]; then
    # A folder for every `perFolder` files: the files are that share of the entries.
    files=$(echo "$entries * $perFolder / ($perFolder + 1)" | bc)
    [ "$perFolder" = 0 ] && files=$entries
fi

here=$(cd "$(dirname "$0")/.." && pwd)
cd "$here"

# The processors of a taskset list, one a line.
processorsOf() {
    local part
    for part in ${1//,/ }; do
        if [[ $part == *-* ]]; then seq "${part%-*}" "${part#*-}"; else echo "$part"; fi
    done
}
onePin=0
eightPin=0-7
if [ -n "$cpuSet" ]; then
    mapfile -t allowed < <(processorsOf "$cpuSet")
    onePin=${allowed[0]}
    eightPin=$(printf '%s\n' "${allowed[@]:0:8}" | paste -sd,)
fi
if [ "$shape" = home-tree ] && [ -z "$generator" ]; then
    for candidate in "$here/../shared/bench/home_tree.py" "$here/../../shared/bench/home_tree.py"; do
        [ -f "$candidate" ] && generator=$(realpath "$candidate") && break
    done
    if [ -z "$generator" ]; then
        echo "--shape home-tree needs home_tree.py: give --generator PATH" >&2
        exit 2
    fi
fi
cmake --preset default >/dev/null
cmake --build --preset default --target bench_scan_tree kestrin >/dev/null
scanner="$here/build/default/bin/bench_scan_tree"
kestrin="$here/build/default/bin/kestrin"

missing=()
command -v ncdu >/dev/null || missing+=(ncdu)
command -v gdu >/dev/null || missing+=(gdu)
command -v sqlite3 >/dev/null || missing+=(sqlite3)
if [ ${#missing[@]} -gt 0 ] && [ "$install" -eq 1 ]; then
    echo "installing ${missing[*]}"
    sudo_cmd=""
    [ "$(id -u)" -eq 0 ] || sudo_cmd=sudo
    $sudo_cmd apt-get install -y -qq "${missing[@]}" >/dev/null
fi

work=$(mktemp -d "$workRoot/kestrin-bench-scan-XXXXXX")
export TMPDIR=$work # the scans' indexes go there too
cleanup() { [ "$keep" -eq 1 ] && echo "tree kept in $work" || rm -rf "$work"; }
trap cleanup EXIT
if [ -n "$given" ]; then
    tree=$given
else
    tree="$work/home"
    if [ "$shape" = home-tree ]; then
        echo "making the tree with $(basename "$generator") (seed $seed, $entries entries)"
        python3 "$generator" "$tree" "$entries" "$seed"
    else
        echo "making the tree (seed $seed, $files files, shape $shape)"
        "$scanner" make "$tree" "$seed" "$files" "$perFolder" "$shape"
    fi
fi
entries=$(find "$tree" -mindepth 1 | wc -l)
echo "entries: $entries; allocated: $(du -sh "$tree" | cut -f1)"

if [ "$cold" -eq 1 ] && [ "$(id -u)" -ne 0 ]; then
    echo "--cold needs root to empty the page cache" >&2
    exit 2
fi
load=$(cut -d" " -f1-3 /proc/loadavg)
# The home folder's total that du gives, less the blocks of the folders themselves.
duFolders=$(find "$tree" -type d -printf '%b\n' | awk '{ s += $1 } END { printf "%.0f", s * 512 }')
duTotal=$(($(du -sB1 "$tree" | cut -f1) - duFolders))
# The tool's data folders: one whose index each run finds missing, one it finds from before.
cliFirst="$work/cli-first"
cliAgain="$work/cli-again"
mkdir -p "$cliFirst" "$cliAgain"
HOME=$tree XDG_DATA_HOME=$cliAgain "$kestrin" scan >/dev/null 2>&1
if [ "$cold" -eq 0 ]; then
    # Warm the caches once for every tool.
    du -s "$tree" >/dev/null
    "$scanner" scan "$tree" "$min" 1 >/dev/null
fi

# Empties the page cache, dentries and inodes, so that the next run reads from the disk.
drop_caches() {
    sync
    echo 3 >/proc/sys/vm/drop_caches
}

# One timed run of a command: "<seconds> <peak KiB> <processor seconds> <committed>", the
# last the seconds until our scan's rows were committed, as it printed them, or until the
# tool's answer arrived (- for others). The tool's runs are the whole process's own figures.
timed() {
    [ "$cold" -eq 1 ] && drop_caches
    /usr/bin/time -f "%e %M %U %S" -o "$work/time" "$@" >"$work/out" 2>/dev/null
    if grep -q '^seconds=.* answer_seconds=' "$work/out"; then
        sed -E 's/^seconds=([0-9.]+) answer_seconds=([0-9.]+) cpu_seconds=([0-9.]+) peak_rss_kib=([0-9]+).*/\1 \4 \3 \2/' \
            "$work/out"
        return
    fi
    local committed
    committed=$(sed -nE '1s/^seconds=([0-9.]+) cpu_seconds=.*/\1/p' "$work/out")
    awk -v committed="${committed:--}" '{ printf "%s %s %.2f %s\n", $1, $2, $3 + $4, committed }' \
        "$work/time"
}

# Whether the home folder's total that the tool's index in data folder $1 holds equals du's.
cliTotalRight() {
    local total
    total=$(sqlite3 "$1/Kestrin/storage-index.sqlite" \
        "SELECT allocated FROM items WHERE path = '$(realpath "$tree")'" 2>/dev/null)
    [ "$total" = "$duTotal" ]
}

median() { sort -g | awk '{ v[NR] = $1 } END { if (NR % 2) print v[(NR + 1) / 2]; else print (v[NR / 2] + v[NR / 2 + 1]) / 2 }'; }

# The tools take turns within each round, so that load from elsewhere on the machine
# falls on all of them alike.
tools=(kestrin kestrin-rescan ours ours-every-row ours-1-processor ours-every-row-1-processor
    ours-8-processors)
[ -n "$baseline" ] && tools+=(baseline baseline-every-row)
tools+=(du)
command -v ncdu >/dev/null && tools+=(ncdu)
command -v gdu >/dev/null && tools+=(gdu gdu-8-processors)
tools+=(floor-1-thread floor-8-threads)
command_of() {
    case "$1" in
    kestrin) echo "env HOME=$tree XDG_DATA_HOME=$cliFirst $scanner pipe $kestrin scan" ;;
    kestrin-rescan) echo "env HOME=$tree XDG_DATA_HOME=$cliAgain $scanner pipe $kestrin scan" ;;
    ours) echo "$scanner scan $tree $min 1 keep" ;;
    ours-every-row) echo "$scanner scan $tree 0 1 keep" ;;
    ours-1-processor) echo "taskset -c $onePin $scanner scan $tree $min 1 keep" ;;
    ours-every-row-1-processor) echo "taskset -c $onePin $scanner scan $tree 0 1 keep" ;;
    ours-8-processors) echo "taskset -c $eightPin $scanner scan $tree $min 1 keep" ;;
    # A build from before `keep` removes its index within its own time.
    baseline) echo "$baseline scan $tree $min 1" ;;
    baseline-every-row) echo "$baseline scan $tree 0 1" ;;
    floor-1-thread) echo "$scanner floor $tree 1 1" ;;
    floor-8-threads) echo "$scanner floor $tree 8 1" ;;
    du) echo "du -s $tree" ;;
    ncdu) echo "ncdu -0 -o /dev/null $tree" ;;
    gdu) echo "gdu -n -p $tree" ;;
    gdu-8-processors) echo "taskset -c $eightPin gdu -n -p $tree" ;;
    esac
}

# shellcheck source=busy_load.sh
. "$here/bench/busy_load.sh"
trap 'stopLoad; cleanup' EXIT

# The medians of the index's tail, in seconds, on the rows a scan with minimum size $1 makes:
# until the rows are committed, and until the secondary indexes are built too.
tail_of() {
    "$scanner" tail "$tree" "$1" "$runs" >"$work/tail"
    echo "$(sed -E 's/^tail_seconds=([0-9.]+).*/\1/' "$work/tail" | median)" \
        "$(sed -E 's/.*indexes_done_seconds=([0-9.]+).*/\1/' "$work/tail" | median)"
}

# The rounds and their table, under the condition named by $1.
rounds() {
    local condition=$1 name t m c r s loadStart tail tailEvery indexed indexedEvery floor
    local totalsRight=0 cliRuns=0
    declare -A times cpus mem med cmed committed rmed
    loadStart=$(cut -d" " -f1-3 /proc/loadavg)
    read -r tail indexed < <(tail_of "$min")
    read -r tailEvery indexedEvery < <(tail_of 0)
    for _ in $(seq "$runs"); do
        for name in "${tools[@]}"; do
            read -r t m c r < <(timed $(command_of "$name"))
            case "$name" in
            kestrin) cliTotalRight "$cliFirst" && totalsRight=$((totalsRight + 1)) ;;
            kestrin-rescan) cliTotalRight "$cliAgain" && totalsRight=$((totalsRight + 1)) ;;
            esac
            [ "$name" = kestrin ] || [ "$name" = kestrin-rescan ] && cliRuns=$((cliRuns + 1))
            # The index a scan made goes outside its time: deleting it is no part of a scan.
            rm -rf "$work"/kestrin-bench-index-* "$cliFirst/Kestrin"/storage-index.sqlite*
            times[$name]="${times[$name]:-} $t"
            cpus[$name]="${cpus[$name]:-} $c"
            [ "$r" != - ] && committed[$name]="${committed[$name]:-} $r"
            [ "$m" -gt "${mem[$name]:-0}" ] && mem[$name]=$m
        done
    done
    for name in "${tools[@]}"; do
        med[$name]=$(printf '%s\n' ${times[$name]} | median)
        cmed[$name]=$(printf '%s\n' ${cpus[$name]} | median)
        [ -n "${committed[$name]:-}" ] && rmed[$name]=$(printf '%s\n' ${committed[$name]} | median)
    done
    echo
    echo "$condition: median of $runs $([ "$cold" -eq 1 ] && echo cold || echo warm) runs$(
        [ -n "$cpuSet" ] && echo " on processors $cpuSet")"
    printf '%-28s %9s %9s %9s %12s %10s %10s %9s\n' tool seconds committed cpu-s entries/s \
        "ours/tool" "cpu ours/" "peak MiB"
    for name in "${tools[@]}"; do
        s=${med[$name]}
        printf '%-28s %9.3f %9s %9.2f %12.0f %10.2f %10.2f %9.1f\n' "$name" "$s" \
            "$([ -n "${rmed[$name]:-}" ] && printf '%.3f' "${rmed[$name]}" || echo -)" \
            "${cmed[$name]}" "$(echo "$entries / ($s + 0.0001)" | bc -l)" \
            "$(echo "${med[ours]} / ($s + 0.0001)" | bc -l)" \
            "$(echo "${cmed[ours]} / (${cmed[$name]} + 0.0001)" | bc -l)" \
            "$(echo "${mem[$name]} / 1024" | bc -l)"
    done
    echo "(seconds: the whole process, our scans' with their secondary indexes; committed: our"
    echo " scans' seconds until their rows were committed and current, as the scan returned, and"
    echo " the tool's until its answer had arrived through the pipe)"
    echo "(cpu ours/: processor seconds of the 1 MiB-rows scan over the tool's; every-row"
    echo " scan over du: $(echo "${cmed[ours-every-row]} / (${cmed[du]} + 0.0001)" | bc -l | cut -c1-5);"
    echo " on one processor: $(echo "${cmed[ours-1-processor]} / (${cmed[du]} + 0.0001)" | bc -l |
        cut -c1-5) and $(echo "${cmed[ours-every-row-1-processor]} / (${cmed[du]} + 0.0001)" |
        bc -l | cut -c1-5))"
    # The goals beside their peers, with the load before and after the round.
    echo "goals, $condition (load average $loadStart before, $(cut -d" " -f1-3 /proc/loadavg) after):"
    floor=${med[floor-8-threads]}
    if [ -n "${med[gdu]:-}" ]; then
        for name in kestrin kestrin-rescan; do
            printf '  %-44s %6.2f   (goal >= 1.0 warm quiet, 1.25 cold or busy; gdu %.3f s, %s %.3f s)\n' \
                "gdu / $name, whole process:" "$(echo "${med[gdu]} / ${med[$name]}" | bc -l)" \
                "${med[gdu]}" "$name" "${med[$name]}"
            printf '  %-44s %6.2f   (%s %.3f s until its answer arrived)\n' \
                "gdu / $name until its answer:" "$(echo "${med[gdu]} / ${rmed[$name]}" | bc -l)" \
                "$name" "${rmed[$name]}"
        done
    fi
    printf '  %-44s %6.2f   (goal <= 1.4; kestrin %.2f, floor %.2f; rescan %.2f)\n' \
        "kestrin / floor-8-threads, cpu-s:" \
        "$(echo "${cmed[kestrin]} / (${cmed[floor-8-threads]} + 0.0001)" | bc -l)" \
        "${cmed[kestrin]}" "${cmed[floor-8-threads]}" "${cmed[kestrin-rescan]}"
    printf '  %-44s %6.1f   (goal <= 48; rescan %.1f MiB)\n' "kestrin peak MiB:" \
        "$(echo "${mem[kestrin]} / 1024" | bc -l)" "$(echo "${mem[kestrin-rescan]} / 1024" | bc -l)"
    echo "  the tool's home total equal to du's (less the folders' blocks, $duTotal bytes): $totalsRight of $cliRuns runs"
    # ours / bound: what the scan took over the floor plus the tail of the same work.
    bounded() {
        printf '  %-44s %6.2f   (goal <= 1.2; bound %.3f s = floor-8-threads %.3f + %s %.3f; ours %.3f s)\n' \
            "$1" "$(echo "$2 / ($floor + $4)" | bc -l)" "$(echo "$floor + $4" | bc -l)" "$floor" \
            "$3" "$4" "$2"
    }
    bounded "ours until committed / bound, wall:" "${rmed[ours]}" "rows' tail" "$tail"
    bounded "every-row until committed / bound, wall:" "${rmed[ours-every-row]}" "rows' tail" \
        "$tailEvery"
    bounded "ours with indexes / bound, wall:" "${med[ours]}" "tail with indexes" "$indexed"
    bounded "every-row with indexes / bound, wall:" "${med[ours-every-row]}" "tail with indexes" \
        "$indexedEvery"
    if [ -n "${med[gdu]:-}" ]; then
        printf '  %-44s %6.2f   (goal >= 1.25; gdu %.3f s, ours %.3f s)\n' \
            "gdu / ours until committed, wall:" "$(echo "${med[gdu]} / ${rmed[ours]}" | bc -l)" \
            "${med[gdu]}" "${rmed[ours]}"
        printf '  %-44s %6.2f   (goal >= 1.25; gdu %.3f s, ours %.3f s)\n' \
            "gdu / ours with indexes, wall:" "$(echo "${med[gdu]} / ${med[ours]}" | bc -l)" \
            "${med[gdu]}" "${med[ours]}"
        printf '  %-44s %6.2f   (gdu %.3f s, ours %.3f s until committed, %.3f s with indexes)\n' \
            "gdu / ours, both on 8 processors:" \
            "$(echo "${med[gdu-8-processors]} / ${med[ours-8-processors]}" | bc -l)" \
            "${med[gdu-8-processors]}" "${rmed[ours-8-processors]}" "${med[ours-8-processors]}"
    fi
    printf '  %-44s %6.2f   (goal <= 1.4; ours %.2f with indexes, floor %.2f)\n' \
        "ours / floor-8-threads, cpu-s:" \
        "$(echo "${cmed[ours]} / (${cmed[floor-8-threads]} + 0.0001)" | bc -l)" "${cmed[ours]}" \
        "${cmed[floor-8-threads]}"
    printf '  %-44s %6.2f   (goal <= 2.5; ours %.2f with indexes, floor %.2f)\n' \
        "every-row / floor-8-threads, cpu-s:" \
        "$(echo "${cmed[ours-every-row]} / (${cmed[floor-8-threads]} + 0.0001)" | bc -l)" \
        "${cmed[ours-every-row]}" "${cmed[floor-8-threads]}"
}

echo "load average before: $load"
rounds "quiet"
if [ "$busy" -eq 1 ]; then
    startLoad 0
    rounds "every core busy ($(nproc) spinning processes)"
    stopLoad
    startLoad 15
    rounds "every core busy at nice 15 ($(nproc) spinning processes)"
    stopLoad
fi

# Our scan time inside the process (walk and index writes, without process start); a cold
# cache lasts one run only.
inner_runs=$runs
if [ "$cold" -eq 1 ]; then
    inner_runs=1
    drop_caches
fi
inner=()
indexesDone=()
while read -r line; do
    case "$line" in
    seconds=*)
        inner+=("$(echo "$line" | sed -E 's/^seconds=([0-9.]+).*/\1/')")
        rows=$(echo "$line" | sed -E 's/.*rows=([0-9]+).*/\1/')
        ;;
    indexes_done_seconds=*) indexesDone+=("${line#indexes_done_seconds=}") ;;
    esac
done < <("$scanner" scan "$tree" "$min" "$inner_runs")
inner_median=$(printf '%s\n' "${inner[@]}" | median)
indexes_median=$(printf '%s\n' "${indexesDone[@]}" | median)

echo
echo "tree: $entries entries; our index rows: $rows (minimum size $min bytes)"
printf '%-44s %10.3f %14.0f\n' "ours, inside the process, until committed" "$inner_median" \
    "$(echo "$entries / $inner_median" | bc -l)"
printf '%-44s %10.3f %14.0f\n' "ours, inside the process, with indexes" "$indexes_median" \
    "$(echo "$entries / $indexes_median" | bc -l)"

# Rescans into an index that holds the tree already: each scan's peak memory, processor
# seconds and the bytes it wrote (to the storage, and handed to write calls), with the
# minimum row size and with a row for every entry.
for size in "$min" 0; do
    "$scanner" rescan "$tree" "$size" "$rescans" >"$work/rescans"
    while read -r line; do
        echo "rescan, minimum $size: $line"
    done <"$work/rescans"
    # What an unchanged rescan wrote: the median over the rescans, to the storage and handed
    # to write calls.
    grep '^again ' "$work/rescans" | sed -E 's/.*written_mib=([0-9.]+) handed_mib=([0-9.]+).*/\1 \2/' |
        sort -g | awk -v size="$size" '
        { w[NR] = $1; h[NR] = $2 }
        END { if (NR) printf "an unchanged rescan with minimum %s wrote %.2f MiB to the storage, handed %.2f MiB to write calls (median of %d)\n",
                             size, w[int((NR + 1) / 2)], h[int((NR + 1) / 2)], NR }'
    # Peak resident memory: of the first scan, the most over the rescans and the last one's
    # (the process's peak so far: flat when the rescans add nothing to it).
    sed -E 's/.*peak_rss_kib=([0-9]+).*/\1/' "$work/rescans" | awk -v size="$size" -v load="$(cut -d" " -f1-3 /proc/loadavg)" '
        { v[NR] = $1; if ($1 > most) most = $1 }
        END { printf "goal, memory with minimum %s: first scan %.1f MiB, most over %d rescans %.1f MiB, last %.1f MiB (goal <= 48, flat; load average %s)\n",
                     size, v[1] / 1024, NR - 1, most / 1024, v[NR] / 1024, load }'
done
