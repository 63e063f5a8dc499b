// Runs here without a controller: this system has none, so only a test's exchange answers.
#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

namespace orvane {

// Read-only client of a system management controller: four-character keys read as raw
// bytes with their type code, the common numeric types decoded. The controller is reached
// through an exchange of one 80-byte parameter record; this system has no such controller,
// so open() fails as on a machine without one, and tests give an exchange of their own.
//
// Invariants: every exchange and every use of the key-information cache happen under the
// lock; the cache only grows.
class SMCReader {
public:
    // The parameter record, both the question and the answer of one exchange.
    using Record = std::array<std::uint8_t, 80>;
    // One exchange: the answer, or absent when the controller refused the call. An answer
    // whose result byte is not 0 counts as refused too.
    using Exchange = std::function<std::optional<Record>(const Record&)>;

    struct Value {
        // The key and type code as read back; a code with a byte outside ASCII is "????".
        std::string key;
        std::string type;
        // Exactly the key's data size (1 to 32 bytes).
        std::vector<std::uint8_t> bytes;

        // The number the bytes stand for: "flt " (little-endian float), "sp78", "fpe2",
        // "ui8 ", "ui16", "ui32" (big-endian); absent for other types or too few bytes.
        std::optional<double> doubleValue() const;

        friend bool operator==(const Value&, const Value&) = default;
    };

    // Commands of the record's command byte.
    static constexpr std::uint8_t readKeyInfo = 9;
    static constexpr std::uint8_t readBytes = 5;
    static constexpr std::uint8_t keyAtIndex = 8;

    // The reader of this machine's controller: always absent here.
    static std::unique_ptr<SMCReader> open();

    explicit SMCReader(Exchange exchange);

    SMCReader(const SMCReader&) = delete;
    SMCReader& operator=(const SMCReader&) = delete;

    // Absent for a key that is not four bytes (nothing is sent), a failed exchange, or a
    // data size of 0 or above 32.
    std::optional<Value> read(std::string_view key);
    // The number of keys ("#KEY"); 0 when unreadable.
    std::int64_t keyCount();
    // Every key in index order; a failed index is left out.
    std::vector<std::string> allKeys();

    // Four ASCII characters packed with the first in the most significant byte.
    static std::uint32_t code(std::string_view key);
    static std::string text(std::uint32_t code);

    // The record's fields, at their offsets.
    struct Fields {
        std::uint32_t key = 0;
        std::uint32_t dataSize = 0;
        std::uint32_t dataType = 0;
        std::uint8_t attributes = 0;
        std::uint8_t result = 0;
        std::uint8_t command = 0;
        std::uint32_t index = 0;
        std::array<std::uint8_t, 32> bytes{};
    };
    static Record encode(const Fields& fields);
    static Fields decode(const Record& record);

private:
    struct KeyInfo {
        std::uint32_t dataSize = 0;
        std::uint32_t dataType = 0;
        std::uint8_t attributes = 0;
    };

    // Requires the lock.
    std::optional<Fields> call(const Fields& question);

    Exchange exchange_;
    std::mutex lock_;
    std::unordered_map<std::uint32_t, KeyInfo> infoCache_;
};

} // namespace orvane
