# Sourced by the benchmarks that also measure on a machine whose every core is busy:
# startLoad starts one spinning process per processor, stopLoad ends them (by their ids).
spinners=()
stopLoad() {
    local pid
    for pid in "${spinners[@]}"; do kill "$pid" 2>/dev/null || true; done
    for pid in "${spinners[@]}"; do wait "$pid" 2>/dev/null || true; done
    spinners=()
}
startLoad() {
    local _
    for _ in $(seq "$(nproc)"); do
        bash -c 'while :; do :; done' &
        spinners+=($!)
    done
}
