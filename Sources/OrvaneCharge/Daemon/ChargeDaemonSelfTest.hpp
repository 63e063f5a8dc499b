#pragma once

namespace orvane {

// The daemon's own checks, run against the simulated controller and built-in limit without
// touching the machine: the configuration reader, the charge rule and its hysteresis, the
// choice of a built-in limit, the key classes and the record codec.
struct ChargeDaemonSelfTest {
    int passed = 0;
    int failed = 0;

    static ChargeDaemonSelfTest run();
};

} // namespace orvane
