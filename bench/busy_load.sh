# Sourced by the benchmarks that also measure on a machine whose every core is busy:
# startLoad starts one spinning process per processor (at the niceness given, 0 by default:
# a user's own work; 15 stands for background work such as a compile), stopLoad ends them.
spinners=()
stopLoad() {
    local pid
    for pid in "${spinners[@]}"; do kill "$pid" 2>/dev/null || true; done
    for pid in "${spinners[@]}"; do wait "$pid" 2>/dev/null || true; done
    spinners=()
}
startLoad() {
    local niceness=${1:-0} _
    for _ in $(seq "$(nproc)"); do
        nice -n "$niceness" bash -c 'while :; do :; done' &
        spinners+=($!)
    done
}
# The conditions a benchmark runs under: "quiet", then, unless only the quiet one is asked
# for, "busy" (every core spinning at normal priority) and "busy-nice" (at nice 15).
loadModes() {
    echo quiet
    [ "${1:-0}" -eq 1 ] || echo busy busy-nice
}
# Starts the load a condition names.
startLoadFor() {
    case "$1" in
    busy) startLoad 0 ;;
    busy-nice) startLoad 15 ;;
    esac
}
