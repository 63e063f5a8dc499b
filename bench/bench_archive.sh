#!/usr/bin/env bash
# Compares archive packing and unpacking with tar piped through xz -T0 -6 and through pixz,
# the whole creation (packing with its check, placing, removing the item) with tar -S | xz,
# and the archive's file digest with sha256sum, on one synthetic folder of mixed files
# (text, incompressible data, zeros, many small text files, and a disk image that is mostly
# holes), warm, in the same run: on a quiet machine and with every core busy
# (at normal priority and at nice 15).
#
#   bench/bench_archive.sh [--seed N] [--mib N] [--small N] [--sparse-gib N] [--runs N]
#                          [--quiet-only] [--creation-only] [--keep] [--modes "M ..."]
#
# Builds the release preset's bench_archive_tool, installs pixz when missing (a Debian
# package), makes the folder in a temporary folder, then prints each tool's median wall time,
# processor time (user + system, of every process of the step), peak memory, output size, and
# our figures relative to each. "unpack ours" only decodes and writes; "extract ours" is the
# whole extraction a user runs (staged, every digest checked, on disk before the archive is
# deleted), compared with the pipes that only unpack plus sha256sum of the same files. The
# memory of packing is also given above the tool's idle figure, for this folder and for a
# 20 MiB one. The busy runs start one spinning process per processor beside each step.
# --creation-only measures only the whole creation and tar -S | xz, for the creation goal.
# Each condition's table ends with the goals beside their peers and the load average before
# and after the condition's runs. --modes names the conditions to run, in that order (quiet,
# busy, busy-nice), for a long creation round that may not have time for all three. Each
# creation round prints its own ratio and the load average before and after it as it ends.
set -euo pipefail

seed=42
mib=850
small=30000
sparse=2
runs=3
keep=0
quietOnly=0
creationOnly=0
chosenModes=""
while [ $# -gt 0 ]; do
    case "$1" in
    --seed) seed=$2; shift 2 ;;
    --mib) mib=$2; shift 2 ;;
    --small) small=$2; shift 2 ;;
    --sparse-gib) sparse=$2; shift 2 ;;
    --runs) runs=$2; shift 2 ;;
    --quiet-only) quietOnly=1; shift ;;
    --creation-only) creationOnly=1; shift ;;
    --keep) keep=1; shift ;;
    --modes) chosenModes=$2; shift 2 ;;
    *) echo "unknown option $1" >&2; exit 2 ;;
    esac
done

here=$(cd "$(dirname "$0")/.." && pwd)
cd "$here"
cmake --preset default >/dev/null
cmake --build --preset default --target bench_archive_tool >/dev/null
tool="$here/build/default/bin/bench_archive_tool"

if ! command -v pixz >/dev/null; then
    echo "installing pixz"
    sudo_cmd=""
    [ "$(id -u)" -eq 0 ] || sudo_cmd=sudo
    $sudo_cmd apt-get install -y -qq pixz >/dev/null
fi

source "$here/bench/busy_load.sh"
work=$(mktemp -d "${TMPDIR:-/tmp}/kestrin-bench-archive-XXXXXX")
cleanup() {
    stopLoad
    [ "$keep" -eq 1 ] && echo "folder kept in $work" || rm -rf "$work"
}
trap cleanup EXIT

echo "making the folder (seed $seed, $mib MiB, $small small files, a $sparse GiB image of 16 MiB)"
"$tool" make "$work/src/Data" "$seed" "$mib" "$small" "$sparse"
"$tool" make "$work/small/Small" "$seed" 20 500
bytes=$(du -sb --apparent-size "$work/src/Data" | cut -f1)
stored=$(du -sb "$work/src/Data" | cut -f1)
files=$(find "$work/src/Data" -type f | wc -l)
find "$work/src/Data" "$work/small" -type f -exec cat {} + >/dev/null # warm the cache

# Runs a shell command under /usr/bin/time; prints "wall cpu peakKiB".
measured() {
    /usr/bin/time -f "%e %U %S %M" -o "$work/time" bash -c "$1" >/dev/null
    awk '{ printf "%s %.2f %s\n", $1, $2 + $3, $4 }' "$work/time"
}
median() { sort -g | awk '{ v[NR] = $1 } END { if (NR % 2) print v[(NR + 1) / 2]; else print (v[NR / 2] + v[NR / 2 + 1]) / 2 }'; }

declare -A wall cpu peak size
record() {
    local key="$1|$2"
    read -r w c p <<<"$3"
    wall[$key]="${wall[$key]:-} $w"
    cpu[$key]="${cpu[$key]:-} $c"
    [ "$p" -gt "${peak[$key]:-0}" ] && peak[$key]=$p
    echo "  [$1] $2: $w s wall, $c s CPU, $((p / 1024)) MiB" >&2
}
fresh() { rm -rf "$work/out" && mkdir -p "$work/out"; }
tarStep="tar -S -C '$work/src' -cf - Data"

# The whole creation and its peer, each taking its turn, so that other load falls on both alike.
creationRound() {
    local mode=$1 before
    before=$(cut -d" " -f1-3 /proc/loadavg)
    rm -f "$work/a.tar.xz"
    # Creation removes the item, so it packs a copy, left to settle as a user's files are:
    # a file changed moments before is read again by the check.
    rm -rf "$work/home" && mkdir -p "$work/home" && cp -a "$work/src/Data" "$work/home/Data"
    sleep 2
    record "$mode" "create ours (pack + check)" \
        "$(measured "'$tool' create '$work/home' '$work/home/Data'")"
    size["create ours (pack + check)"]=$(stat -c %s "$work/home/Data.zrk")
    rm -rf "$work/home"
    record "$mode" "pack tar -S | xz -T0 -6" "$(measured "$tarStep | xz -T0 -6 > '$work/a.tar.xz'")"
    size["pack tar -S | xz -T0 -6"]=$(stat -c %s "$work/a.tar.xz")
    local ours theirs
    ours=$(printf '%s\n' ${wall[$mode|create ours (pack + check)]} | tail -n 1)
    theirs=$(printf '%s\n' ${wall[$mode|pack tar -S | xz -T0 -6]} | tail -n 1)
    echo "  [$mode] round: create ours ÷ tar -S | xz -T0 -6 $(echo "$ours / $theirs" | bc -l | cut -c1-4);" \
        "load average $before before, $(cut -d" " -f1-3 /proc/loadavg) after" >&2
}

round() {
    local mode=$1
    rm -f "$work/a.zrk" "$work/a.tpxz" "$work/s.zrk"
    # Packing; each tool takes its turn within a round, so that other load falls on all alike.
    record "$mode" "pack ours" "$(measured "'$tool' pack '$work/src' Data '$work/a.zrk'")"
    creationRound "$mode"
    record "$mode" "pack tar -S | pixz" "$(measured "$tarStep | pixz -6 > '$work/a.tpxz'")"
    record "$mode" "pack ours, 20 MiB folder" \
        "$(measured "'$tool' pack '$work/small' Small '$work/s.zrk'")"
    record "$mode" "idle ours" "$(measured "'$tool' idle")"
    size["pack ours"]=$(stat -c %s "$work/a.zrk")
    size["pack tar -S | pixz"]=$(stat -c %s "$work/a.tpxz")
    # Unpacking into an empty folder.
    fresh
    record "$mode" "unpack ours" "$(measured "'$tool' unpack '$work/a.zrk' '$work/out'")"
    fresh
    record "$mode" "unpack xz -T0 -d | tar" \
        "$(measured "xz -T0 -dc '$work/a.tar.xz' | tar -C '$work/out' -xf -")"
    # The same files' digests, as the extraction checks them.
    record "$mode" "sha256sum of the files" \
        "$(measured "find '$work/out/Data' -type f -print0 | sort -z | xargs -0 sha256sum")"
    fresh
    record "$mode" "unpack pixz -d | tar" \
        "$(measured "pixz -d < '$work/a.tpxz' | tar -C '$work/out' -xf -")"
    fresh
    # The archive is deleted once everything is out, so a second name of it is extracted.
    ln "$work/a.zrk" "$work/out/a.zrk"
    record "$mode" "extract ours" "$(measured "'$tool' extract '$work/out/a.zrk'")"
    fresh
    # Verification reads the archive and every file again.
    record "$mode" "verify ours" "$(measured "'$tool' verify '$work/a.zrk' '$work/src'")"
    record "$mode" "hash ours" "$(measured "'$tool' hash '$work/src/Data'")"
    record "$mode" "hash sha256sum" \
        "$(measured "find '$work/src/Data' -type f -print0 | sort -z | xargs -0 sha256sum")"
}

read -r -a modes < <(loadModes "$quietOnly" | xargs)
[ -n "$chosenModes" ] && read -r -a modes <<<"$chosenModes"
declare -A loads loadsAfter
for mode in "${modes[@]}"; do
    loads[$mode]=$(cut -d" " -f1-3 /proc/loadavg)
    startLoadFor "$mode"
    for _ in $(seq "$runs"); do
        if [ "$creationOnly" -eq 1 ]; then creationRound "$mode"; else round "$mode"; fi
    done
    stopLoad
    loadsAfter[$mode]=$(cut -d" " -f1-3 /proc/loadavg)
done

m() { printf '%s\n' $1 | median; }
for mode in "${modes[@]}"; do
    echo
    echo "$mode: folder of $files files, $bytes bytes ($stored stored); $(nproc) processors;" \
        "median of $runs warm runs; load before: ${loads[$mode]}"
    printf '%-28s %8s %8s %9s %14s %9s %9s\n' step "wall s" "CPU s" "peak MiB" "output bytes" \
        "ours/it" "CPU ratio"
    row() {
        local name=$1 ours=$2
        local w c ow oc
        w=$(m "${wall[$mode|$name]}")
        c=$(m "${cpu[$mode|$name]}")
        ow=$(m "${wall[$mode|$ours]}")
        oc=$(m "${cpu[$mode|$ours]}")
        printf '%-28s %8.2f %8.2f %9d %14s %9.2f %9.2f\n' "$name" "$w" "$c" \
            "$((${peak[$mode|$name]} / 1024))" "${size[$name]:--}" "$(echo "$ow / $w" | bc -l)" \
            "$(echo "$oc / ($c + 0.001)" | bc -l)"
    }
    if [ "$creationOnly" -eq 0 ]; then
        for name in "pack ours" "pack tar -S | xz -T0 -6" "pack tar -S | pixz"; do row "$name" "pack ours"; done
    fi
    for name in "create ours (pack + check)" "pack tar -S | xz -T0 -6"; do
        row "$name" "create ours (pack + check)"
    done
    cw=$(m "${wall[$mode|create ours (pack + check)]}")
    xw=$(m "${wall[$mode|pack tar -S | xz -T0 -6]}")
    echo "goal, $mode: create ours (pack + check) wall $cw s ≤ 1.2 × tar -S | xz -T0 -6 $xw s:" \
        "ours ÷ it $(echo "$cw / $xw" | bc -l | cut -c1-4); size ${size[create ours (pack + check)]}" \
        "against ${size[pack tar -S | xz -T0 -6]} bytes; peak" \
        "$((${peak[$mode|create ours (pack + check)]} / 1024)) against" \
        "$((${peak[$mode|pack tar -S | xz -T0 -6]} / 1024)) MiB; load average ${loads[$mode]}" \
        "before, ${loadsAfter[$mode]} after"
    [ "$creationOnly" -eq 1 ] && continue
    for name in "unpack ours" "unpack xz -T0 -d | tar" "unpack pixz -d | tar"; do row "$name" "unpack ours"; done
    for name in "extract ours" "unpack xz -T0 -d | tar" "unpack pixz -d | tar"; do row "$name" "extract ours"; done
    row "verify ours" "verify ours"
    for name in "hash ours" "hash sha256sum"; do row "$name" "hash ours"; done
    idle=${peak[$mode|idle ours]}
    xzc=$(m "${cpu[$mode|unpack xz -T0 -d | tar]}")
    shac=$(m "${cpu[$mode|sha256sum of the files]}")
    echo "goal: extract ours CPU $(m "${cpu[$mode|extract ours]}") s ≤ xz | tar + sha256sum" \
        "$(echo "$xzc + $shac" | bc -l) s; wall $(m "${wall[$mode|extract ours]}") s ≤ 1.5 × xz | tar" \
        "$(echo "1.5 * $(m "${wall[$mode|unpack xz -T0 -d | tar]}")" | bc -l) s"
    echo "goal: pack ours above idle ($((idle / 1024)) MiB):" \
        "$(((${peak[$mode|pack ours]} - idle) / 1024)) MiB ≤ 512 for this folder," \
        "$(((${peak[$mode|pack ours, 20 MiB folder]} - idle) / 1024)) MiB ≤ 64 for 20 MiB" \
        "(tar | xz -T0 peaks at $((${peak[$mode|pack tar -S | xz -T0 -6]} / 1024)) MiB)"
done
