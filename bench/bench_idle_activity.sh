#!/usr/bin/env bash
# The desktop application's own processor use while it idles, as a user has it: the real
# application on an X display (Xvfb) with a private session bus and a tray host stand-in, over a
# fresh data folder whose index holds a scan of a fresh home and the system's areas (so the
# file-event watcher runs), with the sampling engine at its default interval and a writer
# churning the system's temporary folder beside it. Three states, each measured on its own run
# over its own copy of that data folder:
#   hidden    the window closed to the tray (Ctrl+W), the engine at its background pace
#   home      the window open on Home
#   activity  the window open on Activity
# and the same three with one busy program of the user's held under a CPU limit of 20 % of a
# core (hidden-limited, home-limited, activity-limited): the limiter's pauses and resumes are
# the application's own work too; the busy program's own share is shown beside.
# After a warm-up, the user and system time the process spent over the measured span (from
# /proc/<pid>/stat, so its threads count too) is compared with the span: the share of one core,
# against the idle budget (0.5 % hidden, 1 % with the window open). The wake-ups are the
# context switches of all its threads.
#
# Usage: bench/bench_idle_activity.sh [BUILD_FOLDER] [SECONDS] [WARM_UP_SECONDS] [STATES…]
#   BUILD_FOLDER  a configured build (default: build/default, the release one; a sanitizer
#                 build measures the sanitizers too); its bin/ must hold kestrin-app, kestrin
#                 and tray-host-stand-in
#   SECONDS       the measured span of each state (default 60)
#   STATES        any of hidden, home, activity, hidden-limited, home-limited,
#                 activity-limited (default: the first three)
# Installs Xvfb and xdotool when missing (Debian packages).
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
build="${1:-$root/build/default}"
span="${2:-60}"
warmup="${3:-15}"
shift $(($# < 3 ? $# : 3))
states=("$@")
[ ${#states[@]} -gt 0 ] || states=(hidden home activity)
bin="$build/bin"

for program in kestrin-app kestrin tray-host-stand-in; do
    if [ ! -x "$bin/$program" ]; then
        echo "bench_idle_activity: no $bin/$program; build it with:" >&2
        echo "  cmake --build $build --target kestrin-app kestrin tray-host-stand-in" >&2
        exit 1
    fi
done
missing=()
command -v Xvfb >/dev/null || missing+=(xvfb)
command -v xdotool >/dev/null || missing+=(xdotool)
command -v dbus-daemon >/dev/null || missing+=(dbus-daemon)
if [ ${#missing[@]} -gt 0 ]; then
    echo "installing ${missing[*]}" >&2
    sudo_cmd=""
    [ "$(id -u)" -eq 0 ] || sudo_cmd=sudo
    $sudo_cmd apt-get install -y -qq "${missing[@]}" >/dev/null
fi

scratch="$(mktemp -d)"
children=()
# Each child ended, waited for, and killed when it has not ended in five seconds. The
# application goes first, while its display and bus still answer, so that it continues what
# it stopped as it does when a user quits it.
end_child() {
    local child="$1"
    kill -TERM "$child" 2>/dev/null || true
    for _ in $(seq 1 50); do
        kill -0 "$child" 2>/dev/null || break
        sleep 0.1
    done
    kill -KILL "$child" 2>/dev/null || true
    wait "$child" 2>/dev/null || true
}
stop_children() {
    local child
    [ -n "${app_pid:-}" ] && end_child "$app_pid"
    app_pid=""
    # A busy program a limit may have left stopped takes no SIGTERM until it is continued.
    if [ -n "${spinner_pid:-}" ]; then
        kill -KILL "$spinner_pid" 2>/dev/null || true
        wait "$spinner_pid" 2>/dev/null || true
    fi
    spinner_pid=""
    for child in "${children[@]}"; do
        end_child "$child"
    done
    children=()
}
finish() {
    stop_children
    rm -rf "$scratch"
}
trap finish EXIT

# User time plus system time of a process or thread so far, in clock ticks. The command name is
# in parentheses and may hold blanks, so the fields are counted after its closing one.
ticks() {
    local stat
    stat="$(cat "$1/stat" 2>/dev/null)" || { echo 0; return; }
    stat="${stat##*) }"
    # shellcheck disable=SC2086
    set -- $stat
    echo $((${12} + ${13}))
}
# Context switches of every thread of a process so far.
switches() {
    cat "/proc/$1"/task/*/status 2>/dev/null |
        awk '/^(voluntary|nonvoluntary)_ctxt_switches:/ {sum += $2} END {print sum + 0}'
}
# "name ticks" per thread of a process.
thread_ticks() {
    local task
    for task in "/proc/$1"/task/*; do
        echo "$(cat "$task/comm" 2>/dev/null || echo '?') $(ticks "$task")"
    done
}

mkdir -p "$scratch/runtime"
chmod 700 "$scratch/runtime"
environment=(PATH="$PATH" HOME="$scratch/home" XDG_RUNTIME_DIR="$scratch/runtime"
    XDG_DATA_HOME="$scratch/home/.local/share" XDG_CONFIG_HOME="$scratch/home/.config"
    XDG_CACHE_HOME="$scratch/home/.cache" LANG=C.UTF-8 ASAN_OPTIONS=detect_leaks=0)

# The index the application's watcher follows: a full scan of the home and the system's areas,
# made once into a template; each state starts from a copy of it at the same place, so that no
# state inherits another's rules, settings or policy files.
echo "scanning the fresh home and the system's areas for the index…" >&2
mkdir -p "$scratch/home"
env -i "${environment[@]}" "$bin/kestrin" scan >/dev/null 2>"$scratch/scan.log" || {
    echo "bench_idle_activity: the scan failed:" >&2
    cat "$scratch/scan.log" >&2
    exit 1
}
mv "$scratch/home" "$scratch/template"

# A writer churning the system's temporary folder: files made, rewritten and removed.
churn() {
    local folder i
    folder="$(mktemp -d "${TMPDIR:-/tmp}/kestrin-bench-churn.XXXXXX")"
    trap 'rm -rf "$folder"; exit 0' TERM INT
    while :; do
        for i in $(seq 1 20); do
            printf 'churn %s\n' "$i" >"$folder/file$i"
        done
        rm -f "$folder"/file*
        sleep 0.02
    done
}

# A program of the user's that keeps one core busy, under a name of its own for its rule: one
# of this run only, so that a copy an interrupted run left behind is not limited beside it.
spinner="spin$$"
spin() {
    [ -x "$scratch/$spinner" ] || cp "$(readlink -f /bin/sh)" "$scratch/$spinner"
    # Its own session, so that it is no terminal's foreground job (which no limit stops).
    setsid "$scratch/$spinner" -c 'while :; do :; done' </dev/null >/dev/null 2>&1 &
    spinner_pid=$!
}

measure() {
    local state="${1%-limited}" limited="" section=home display bus_address pid
    [ "$1" != "$state" ] && limited=1
    [ "$state" = activity ] && section=activity
    rm -rf "$scratch/home"
    cp -a "$scratch/template" "$scratch/home"
    Xvfb -displayfd 1 -screen 0 1280x800x24 -nolisten tcp >"$scratch/display" 2>/dev/null &
    children+=($!)
    for _ in $(seq 1 300); do
        [ -s "$scratch/display" ] && break
        sleep 0.1
    done
    display=":$(head -1 "$scratch/display")"
    dbus-daemon --session --nofork --print-address=1 >"$scratch/bus" 2>/dev/null &
    children+=($!)
    for _ in $(seq 1 100); do
        [ -s "$scratch/bus" ] && break
        sleep 0.1
    done
    bus_address="$(head -1 "$scratch/bus")"
    env DBUS_SESSION_BUS_ADDRESS="$bus_address" "$bin/tray-host-stand-in" >"$scratch/tray" 2>&1 &
    children+=($!)
    churn &
    children+=($!)
    if [ -n "$limited" ]; then
        spin
        env -i "${environment[@]}" "$bin/kestrin" cpu-limit set "$spinner" 20 >/dev/null
    fi

    env -i "${environment[@]}" DISPLAY="$display" DBUS_SESSION_BUS_ADDRESS="$bus_address" \
        QT_QPA_PLATFORM=xcb QT_QPA_PLATFORMTHEME= \
        KESTRIN_SECTION="$section" KESTRIN_SKIP_ONBOARDING=1 \
        "$bin/kestrin-app" >"$scratch/app.log" 2>&1 &
    pid=$!
    app_pid=$pid
    for _ in $(seq 1 600); do
        grep -q "kestrin-app: ready" "$scratch/app.log" 2>/dev/null && break
        sleep 0.1
    done
    if [ "$state" = hidden ]; then
        # Closed as a user closes it; the tray item keeps the application running.
        local window
        window="$(DISPLAY="$display" xdotool search --sync --pid "$pid" --name '^Kestrin$' | head -1)"
        DISPLAY="$display" xdotool windowfocus --sync "$window" key ctrl+w
    fi
    sleep "$warmup"
    if ! kill -0 "$pid" 2>/dev/null; then
        echo "bench_idle_activity: kestrin-app ended during the warm-up ($state):" >&2
        cat "$scratch/app.log" >&2
        exit 1
    fi
    if [ "$state" = hidden ] && DISPLAY="$display" xdotool search --onlyvisible --pid "$pid" \
        --name '^Kestrin$' >/dev/null 2>&1; then
        echo "bench_idle_activity: the window is still shown after Ctrl+W" >&2
        exit 1
    fi

    # Hidden, the application does next to nothing; a shown window repaints its live figures.
    local budget=1.0
    [ "$state" = hidden ] && budget=0.5
    local hz start_ticks start_switches start_ns end_ticks end_switches end_ns before after
    hz="$(getconf CLK_TCK)"
    before="$(thread_ticks "$pid")"
    start_ticks="$(ticks "/proc/$pid")"
    local spinner_start=0 spinner_end=0
    [ -n "$limited" ] && spinner_start="$(ticks "/proc/$spinner_pid")"
    start_switches="$(switches "$pid")"
    start_ns="$(date +%s%N)"
    sleep "$span"
    end_ticks="$(ticks "/proc/$pid")"
    [ -n "$limited" ] && spinner_end="$(ticks "/proc/$spinner_pid")"
    end_switches="$(switches "$pid")"
    end_ns="$(date +%s%N)"
    after="$(thread_ticks "$pid")"
    local rss_kib
    rss_kib="$(awk '/^VmRSS:/ {print $2}' "/proc/$pid/status")"

    awk -v state="$1" -v ticks=$((end_ticks - start_ticks)) -v hz="$hz" \
        -v ns=$((end_ns - start_ns)) -v wakeups=$((end_switches - start_switches)) \
        -v budget="$budget" -v rss="$rss_kib" 'BEGIN {
        cpu = ticks / hz
        wall = ns / 1e9
        share = 100 * cpu / wall
        printf "%-16s %6.2f %% of a core (budget %.1f %%: %s), %7.1f wake-ups/s, %6.1f MiB resident\n",
            state, share, budget, share <= budget ? "within" : "over", wakeups / wall, rss / 1024
    }'
    if [ -n "$limited" ]; then
        awk -v ticks=$((spinner_end - spinner_start)) -v hz="$hz" -v ns=$((end_ns - start_ns)) \
            'BEGIN { printf "          the limited program ran %.1f %% of a core (limit 20 %%)\n",
                100 * ticks / hz / (ns / 1e9) }'
    fi
    # The threads that took the most, by name.
    join -j 1 <(echo "$before" | awk '{t[$1] += $2} END {for (n in t) print n, t[n]}' | sort) \
        <(echo "$after" | awk '{t[$1] += $2} END {for (n in t) print n, t[n]}' | sort) |
        awk -v hz="$hz" -v wall=$(((end_ns - start_ns) / 1000000)) '{
            share = 100 * ($3 - $2) / hz / (wall / 1000)
            if (share >= 0.05) printf "          %-20s %5.2f %%\n", $1, share
        }' | sort -k2 -rn | head -5
    stop_children
}

echo "build: $build; measured span ${span} s per state after a ${warmup} s warm-up;" \
    "a writer churns the temporary folder throughout"
for state in "${states[@]}"; do
    case "$state" in
    hidden | home | activity | hidden-limited | home-limited | activity-limited)
        measure "$state" ;;
    *)
        echo "bench_idle_activity: unknown state $state (hidden, home, activity, or one of" \
            "them followed by -limited)" >&2
        exit 2
        ;;
    esac
done
