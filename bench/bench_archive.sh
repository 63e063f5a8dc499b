#!/usr/bin/env bash
# Compares archive packing and unpacking with tar piped through xz -T0 -6 and through pixz,
# and the archive's file digest with sha256sum, on one synthetic folder of mixed files
# (text, incompressible data, zeros, and many small text files), warm, in the same run.
#
#   bench/bench_archive.sh [--seed N] [--mib N] [--small N] [--runs N] [--keep]
#
# Builds the release preset's bench_archive_tool, installs pixz when missing (a Debian
# package), makes the folder in a temporary folder, then prints each tool's median wall time,
# throughput, output size, and our time relative to each. "unpack ours" only decodes and
# writes; "extract ours" is the whole extraction a user runs (staged, every digest checked,
# on disk before the archive is deleted), compared with the pipes that only unpack.
set -euo pipefail

seed=42
mib=850
small=30000
runs=3
keep=0
while [ $# -gt 0 ]; do
    case "$1" in
    --seed) seed=$2; shift 2 ;;
    --mib) mib=$2; shift 2 ;;
    --small) small=$2; shift 2 ;;
    --runs) runs=$2; shift 2 ;;
    --keep) keep=1; shift ;;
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

work=$(mktemp -d "${TMPDIR:-/tmp}/kestrin-bench-archive-XXXXXX")
cleanup() { [ "$keep" -eq 1 ] && echo "folder kept in $work" || rm -rf "$work"; }
trap cleanup EXIT
echo "making the folder (seed $seed, $mib MiB and $small small files)"
"$tool" make "$work/src/Data" "$seed" "$mib" "$small"
bytes=$(du -sb "$work/src/Data" | cut -f1)
files=$(find "$work/src/Data" -type f | wc -l)
find "$work/src/Data" -type f -exec cat {} + >/dev/null # warm the cache

now() { date +%s.%N; }
# Runs a shell command and prints its wall time in seconds.
timed() {
    local start end
    start=$(now)
    bash -c "$1" >/dev/null
    end=$(now)
    echo "$end - $start" | bc -l
}
median() { sort -g | awk '{ v[NR] = $1 } END { if (NR % 2) print v[(NR + 1) / 2]; else print (v[NR / 2] + v[NR / 2 + 1]) / 2 }'; }

declare -A times size
record() {
    times[$1]="${times[$1]:-} $2"
    echo "  $1: $2 s" >&2
}
fresh() { rm -rf "$work/out" && mkdir -p "$work/out"; }

load=$(cut -d" " -f1-3 /proc/loadavg)
for _ in $(seq "$runs"); do
    # Packing; each tool takes its turn within a round, so that other load falls on all alike.
    rm -f "$work/a.zrk" "$work/a.tar.xz" "$work/a.tpxz"
    record "pack ours" "$("$tool" pack "$work/src" Data "$work/a.zrk")"
    record "pack tar | xz -T0 -6" "$(timed "tar -C '$work/src' -cf - Data | xz -T0 -6 > '$work/a.tar.xz'")"
    record "pack tar | pixz" "$(timed "tar -C '$work/src' -cf - Data | pixz -6 > '$work/a.tpxz'")"
    size["pack ours"]=$(stat -c %s "$work/a.zrk")
    size["pack tar | xz -T0 -6"]=$(stat -c %s "$work/a.tar.xz")
    size["pack tar | pixz"]=$(stat -c %s "$work/a.tpxz")
    # Unpacking into an empty folder.
    fresh
    record "unpack ours" "$("$tool" unpack "$work/a.zrk" "$work/out")"
    fresh
    record "unpack xz -T0 -d | tar" "$(timed "xz -T0 -dc '$work/a.tar.xz' | tar -C '$work/out' -xf -")"
    fresh
    record "unpack pixz -d | tar" "$(timed "pixz -d < '$work/a.tpxz' | tar -C '$work/out' -xf -")"
    fresh
    # The archive is deleted once everything is out, so a second name of it is extracted.
    ln "$work/a.zrk" "$work/out/a.zrk"
    record "extract ours" "$(/usr/bin/time -f %M -o "$work/peak" "$tool" extract "$work/out/a.zrk")"
    peak=$(cat "$work/peak")
    [ "$peak" -gt "${extract_peak:-0}" ] && extract_peak=$peak
    fresh
    # Verification reads the archive and every file again.
    record "verify ours" "$("$tool" verify "$work/a.zrk" "$work/src")"
    # Digests of every file, one after the other.
    record "hash ours" "$("$tool" hash "$work/src/Data")"
    record "hash sha256sum" "$(timed "find '$work/src/Data' -type f -print0 | sort -z | xargs -0 sha256sum")"
done

echo
echo "folder: $files files, $bytes bytes; $(nproc) processors; median of $runs warm runs; load before: $load"
printf '%-26s %9s %10s %14s %10s\n' step seconds "MB/s" "output bytes" "ours/tool"
row() {
    local name=$1 ours=$2
    local s
    s=$(printf '%s\n' ${times[$name]} | median)
    local o
    o=$(printf '%s\n' ${times[$ours]} | median)
    printf '%-26s %9.2f %10.0f %14s %10.2f\n' "$name" "$s" "$(echo "$bytes / $s / 1000000" | bc -l)" \
        "${size[$name]:--}" "$(echo "$o / $s" | bc -l)"
}
for name in "pack ours" "pack tar | xz -T0 -6" "pack tar | pixz"; do row "$name" "pack ours"; done
for name in "unpack ours" "unpack xz -T0 -d | tar" "unpack pixz -d | tar"; do row "$name" "unpack ours"; done
for name in "extract ours" "unpack xz -T0 -d | tar" "unpack pixz -d | tar"; do row "$name" "extract ours"; done
echo "extract ours: peak memory $((extract_peak / 1024)) MiB"

row "verify ours" "verify ours"
for name in "hash ours" "hash sha256sum"; do row "$name" "hash ours"; done
