#pragma once

#include "OrvaneCharge/Daemon/ChargeControllerTransport.hpp"

#include <cstdint>
#include <map>
#include <string>
#include <vector>

namespace orvane {

// A controller that lives in memory: the keys a test or the self-test sets up, answered
// through the same record exchange as a real one. Every write request is kept in order.
class SimulatedChargeController : public ChargeControllerTransport {
public:
    struct Key {
        std::uint32_t dataSize = 0;
        std::string type = "ui8 ";
        std::vector<std::uint8_t> value;
        // Return code of every call about this key (the call itself fails).
        std::uint32_t callReturn = success;
        // Return code of the read-bytes call alone.
        std::uint32_t readReturn = success;
        // Result code of a write; not 0 leaves the value as it is.
        std::uint8_t writeResult = 0;
        // The value ignores writes that succeed.
        bool ignoresWrites = false;
    };

    struct Write {
        std::string key;
        std::uint32_t dataSize = 0;
        std::vector<std::uint8_t> bytes; // all 32 bytes of the request's value field
    };

    std::map<std::string, Key> keys;
    std::vector<Write> writes;

    // A usable key of `size` bytes holding `value`.
    void setKey(const std::string& key, std::vector<std::uint8_t> value, std::uint32_t size = 0,
                std::string type = "ui8 ");

    std::uint32_t exchange(const Record& request, Record& response) override;
};

} // namespace orvane
