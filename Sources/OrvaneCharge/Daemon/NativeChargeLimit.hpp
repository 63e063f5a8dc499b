#pragma once

#include "OrvaneCharge/Daemon/ChargeLimitClient.hpp"

#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace orvane {

// The daemon's thin layer over the system's built-in charge limit: the client is made on
// first use (once per process; a failed attempt is not repeated), and every outcome becomes
// an integer result and one English line.
//
// Messages go to the caller's text, cut to `messageSize` - 1 bytes as a C buffer of that
// size would; a null text means no message is wanted.
class NativeChargeLimit {
public:
    using ClientFactory = std::function<std::unique_ptr<ChargeLimitClient>()>;
    static constexpr std::size_t messageSize = 160;

    explicit NativeChargeLimit(ClientFactory factory) : factory_(std::move(factory)) {}

    // Non-zero when a client exists and the limit is supported.
    int ov_native_supported();
    // The offered limits from 50 to 100, at most `capacity`, ascending; empty when not
    // offered.
    std::vector<int> ov_native_limits(int capacity);
    // 0 with `enabled` (1 or 0) and `limit` (0 when unreadable while off), else -1.
    int ov_native_state(int& limit, int& enabled, std::string* message);
    // 0 when the limit is on at exactly `limit` afterwards, else -1.
    int ov_native_set(int limit, std::string* message);
    // 0 when the limit is off afterwards, else -1.
    int ov_native_disable(std::string* message);

private:
    ChargeLimitClient* client();

    ClientFactory factory_;
    std::unique_ptr<ChargeLimitClient> client_;
    bool probed_ = false;
};

} // namespace orvane
