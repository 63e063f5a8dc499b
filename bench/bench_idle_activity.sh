#!/usr/bin/env bash
# The desktop application's own processor use while it idles with its window on the Activity
# screen: the real application, drawn offscreen, over a fresh data folder, with the sampling
# engine at its default interval. After a warm-up, the user and system time the process spent
# over the measured span (from /proc/<pid>/stat, so its threads count too) is compared with the
# span itself: the share of one core, against the idle budget of 1 %.
#
# Usage: bench/bench_idle_activity.sh [BUILD_FOLDER] [SECONDS] [WARM_UP_SECONDS]
#   BUILD_FOLDER  a configured build with kestrin-app (default: build/default, the release one;
#                 a sanitizer build measures the sanitizers too)
#   SECONDS       the measured span (default 60)
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
build="${1:-$root/build/default}"
span="${2:-60}"
warmup="${3:-15}"
app="$build/Sources/OrvaneApp/kestrin-app"
budget=1.0

if [ ! -x "$app" ]; then
    echo "bench_idle_activity: no $app; build it with: cmake --build $build --target kestrin-app" >&2
    exit 1
fi

scratch="$(mktemp -d)"
pid=""
finish() {
    if [ -n "$pid" ] && kill -0 "$pid" 2>/dev/null; then
        kill -TERM "$pid" 2>/dev/null || true
        for _ in $(seq 1 50); do
            kill -0 "$pid" 2>/dev/null || break
            sleep 0.1
        done
        kill -KILL "$pid" 2>/dev/null || true
    fi
    rm -rf "$scratch"
}
trap finish EXIT
mkdir -p "$scratch/home" "$scratch/runtime"
chmod 700 "$scratch/runtime"

# User time plus system time of the process so far, in clock ticks. The command name is in
# parentheses and may hold blanks, so the fields are counted after its closing one.
ticks() {
    local stat
    stat="$(cat "/proc/$1/stat")"
    stat="${stat##*) }"
    # shellcheck disable=SC2086
    set -- $stat
    echo $((${12} + ${13}))
}

env -i PATH="$PATH" HOME="$scratch/home" XDG_RUNTIME_DIR="$scratch/runtime" \
    XDG_DATA_HOME="$scratch/home/.local/share" XDG_CONFIG_HOME="$scratch/home/.config" \
    XDG_CACHE_HOME="$scratch/home/.cache" LANG=C.UTF-8 \
    QT_QPA_PLATFORM=offscreen QT_QPA_PLATFORMTHEME= \
    KESTRIN_SECTION=activity KESTRIN_SKIP_ONBOARDING=1 \
    ASAN_OPTIONS=detect_leaks=0 \
    "$app" >"$scratch/app.log" 2>&1 &
pid=$!

sleep "$warmup"
if ! kill -0 "$pid" 2>/dev/null; then
    echo "bench_idle_activity: kestrin-app ended during the warm-up:" >&2
    cat "$scratch/app.log" >&2
    exit 1
fi
hz="$(getconf CLK_TCK)"
start_ticks="$(ticks "$pid")"
start_ns="$(date +%s%N)"
sleep "$span"
end_ticks="$(ticks "$pid")"
end_ns="$(date +%s%N)"
threads="$(ls "/proc/$pid/task" | wc -l)"
rss_kib="$(awk '/^VmRSS:/ {print $2}' "/proc/$pid/status")"

awk -v ticks=$((end_ticks - start_ticks)) -v hz="$hz" -v ns=$((end_ns - start_ns)) \
    -v budget="$budget" -v threads="$threads" -v rss="$rss_kib" -v build="$build" 'BEGIN {
    cpu = ticks / hz
    wall = ns / 1e9
    share = 100 * cpu / wall
    printf "build:           %s\n", build
    printf "measured span:   %.1f s (after the warm-up)\n", wall
    printf "processor time:  %.2f s (user + system, all %d threads)\n", cpu, threads
    printf "share of a core: %.2f %% (budget %.1f %%: %s)\n", share, budget,
        share <= budget ? "within" : "over"
    printf "resident memory: %.1f MiB\n", rss / 1024
}'
