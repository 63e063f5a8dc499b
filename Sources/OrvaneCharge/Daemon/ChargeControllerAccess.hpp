#pragma once

#include "OrvaneCharge/Daemon/ChargeControllerKeyState.hpp"
#include "OrvaneCharge/Daemon/ChargeControllerTransport.hpp"

#include <array>
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

namespace orvane {

// The charge daemon's whole access to the controller: reading, writing and classifying a
// key, and the two charge controls built on them with their read-back checks. Nothing is
// remembered between calls except the return code of the latest exchange.
//
// Single-threaded: every call comes from the daemon's loop or a one-shot verb.
class ChargeControllerAccess {
public:
    // Receives every failure text of the charge controls (the daemon keeps it as its last
    // error and logs it).
    using ErrorSink = std::function<void(const std::string&)>;

    // The known keys, in the order the probe lists them.
    static const std::array<std::string_view, 12>& probe_keys();

    struct KeyInfo {
        bool callSucceeded = false;
        std::uint8_t result = 0;
        std::uint32_t dataSize = 0;
        std::uint32_t dataType = 0;

        // Present: the call worked, the controller knows the key and it has a size.
        bool present() const { return callSucceeded && result == 0 && dataSize != 0; }
    };

    ChargeControllerAccess(ChargeControllerTransport& transport, ErrorSink errors);

    std::uint32_t smc_last_kr() const { return lastReturn_; }

    KeyInfo readKeyInfo(std::string_view key);
    // 0 on success (at most 32 bytes in `out`), -1 when a call fails, else the controller's
    // result code.
    int smc_read(std::string_view key, std::vector<std::uint8_t>& out);
    // Sends the key-info size with `data` at the start of the value; more than 32 bytes is
    // refused with -1 and nothing sent.
    int smc_write(std::string_view key, const std::vector<std::uint8_t>& data);
    ChargeControllerKeyState smc_key_state(std::string_view key);
    // 0 when the key already held `data`, 1 when written and read back equal, -1 on failure.
    int write_checked(std::string_view key, const std::vector<std::uint8_t>& data);
    // allow: 1 allow, 0 inhibit. 1 when a key changed, 0 when none did, -1 when a write
    // failed.
    int set_charging(int allow);
    // on: 1 on, 0 off. 1 changed, 0 nothing to change, -1 failure.
    int set_adapter(int on);
    // 1 inhibited, 0 allowed, -1 unknown.
    int charging_inhibited();
    // 1 on, 0 switched off, -1 unknown.
    int adapter_is_on();

    // "CHTE" usable, or "CH0B" and "CH0C" both usable; evaluated afresh.
    bool chargingKeysAvailable();
    // "CHIE" or "CH0I" usable; evaluated afresh.
    bool adapterKeysAvailable();

private:
    // One exchange with a zeroed response; stores the return code.
    bool call(const SMCReader::Fields& request, SMCReader::Fields& response);
    // Key info, then one read-bytes or write-bytes exchange of the key's full size with
    // `data` at the start of the value. Returns 0 (the response holds the answer and the
    // key's size), -1 when a call failed or the key has no size, else the result code.
    int transfer(std::string_view key, std::uint8_t command, const std::vector<std::uint8_t>& data,
                 SMCReader::Fields& response);
    void fail(const std::string& message);

    ChargeControllerTransport& transport_;
    ErrorSink errors_;
    std::uint32_t lastReturn_ = ChargeControllerTransport::success;
};

} // namespace orvane
