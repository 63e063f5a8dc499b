/*
 * Reads keys from a management controller by exchanging fixed-size records. A read packs the key
 * into an integer, asks once for the key's size and type, caches that answer, then asks for the
 * bytes; doubleValue() later turns those bytes into a number by their type code. Both questions
 * pass through call(), which encodes the fields, runs the exchange and decodes the answer. Listing
 * the keys first reads their count as an ordinary key, then asks for them index by index. The lock
 * covers the cache and the exchanges, and call() relies on its caller to hold it.
 */
#include "OrvaneMetrics/SMC/SMCReader.hpp"

#include <bit>
#include <cstring>

namespace orvane {
namespace {

constexpr std::size_t keyOffset = 0;
constexpr std::size_t dataSizeOffset = 28;
constexpr std::size_t dataTypeOffset = 32;
constexpr std::size_t attributesOffset = 36;
constexpr std::size_t resultOffset = 40;
constexpr std::size_t commandOffset = 42;
constexpr std::size_t indexOffset = 44;
// The data area ends the record exactly: 48 + 32 = 80 bytes, so copying the whole array in
// encode() and decode() stays in bounds.
constexpr std::size_t bytesOffset = 48;
constexpr std::uint32_t maximumDataSize = 32;

// The record's integers are in the controller's host order, little-endian.
void putLittleEndian(SMCReader::Record& record, std::size_t offset, std::uint32_t value) {
    for (std::size_t byte = 0; byte < 4; ++byte) {
        record[offset + byte] = static_cast<std::uint8_t>(value >> (8 * byte));
    }
}

std::uint32_t littleEndian(const SMCReader::Record& record, std::size_t offset) {
    std::uint32_t value = 0;
    for (std::size_t byte = 0; byte < 4; ++byte) {
        value |= static_cast<std::uint32_t>(record[offset + byte]) << (8 * byte);
    }
    return value;
}

// The caller must make sure that `bytes` holds at least `count` entries; above four, the first
// ones would be shifted out.
std::uint32_t bigEndian(const std::vector<std::uint8_t>& bytes, std::size_t count) {
    std::uint32_t value = 0;
    for (std::size_t index = 0; index < count; ++index) {
        value = (value << 8) | bytes[index];
    }
    return value;
}

} // namespace

std::optional<double> SMCReader::Value::doubleValue() const {
    auto needs = [&](std::size_t count) { return bytes.size() >= count; };
    if (type == "flt ") {
        if (!needs(4)) {
            return std::nullopt;
        }
        // Assembled by shifts so that the result does not depend on the host's byte order: 00 00
        // 80 3F becomes 0x3F800000, which is 1.0.
        std::uint32_t raw =
            static_cast<std::uint32_t>(bytes[0]) | static_cast<std::uint32_t>(bytes[1]) << 8 |
            static_cast<std::uint32_t>(bytes[2]) << 16 | static_cast<std::uint32_t>(bytes[3]) << 24;
        return static_cast<double>(std::bit_cast<float>(raw));
    }
    if (type == "sp78") {
        if (!needs(2)) {
            return std::nullopt;
        }
        // The cast to 16 signed bits has to come before the division, or negative values would
        // read as large positive ones: 1A 80 is 6784 / 256 = 26.5, and FF 80 is -128 / 256 = -0.5.
        return static_cast<double>(static_cast<std::int16_t>(bigEndian(bytes, 2))) / 256.0;
    }
    if (type == "fpe2") {
        // Two fraction bits, unsigned: 12 C0 is 4800, and 4800 / 4 = 1200.
        return needs(2) ? std::optional(static_cast<double>(bigEndian(bytes, 2)) / 4.0)
                        : std::nullopt;
    }
    if (type == "ui8 ") {
        return needs(1) ? std::optional(static_cast<double>(bytes[0])) : std::nullopt;
    }
    if (type == "ui16") {
        return needs(2) ? std::optional(static_cast<double>(bigEndian(bytes, 2))) : std::nullopt;
    }
    if (type == "ui32") {
        return needs(4) ? std::optional(static_cast<double>(bigEndian(bytes, 4))) : std::nullopt;
    }
    return std::nullopt;
}

std::unique_ptr<SMCReader> SMCReader::open() {
    // No controller client exists on this system.
    return nullptr;
}

SMCReader::SMCReader(Exchange exchange) : exchange_(std::move(exchange)) {}

std::uint32_t SMCReader::code(std::string_view key) {
    std::uint32_t value = 0;
    // "#KEY" becomes 0x234B4559. A shorter key fills only the low bytes and a longer one is cut
    // after four, which is why read() checks the length first.
    for (std::size_t index = 0; index < 4 && index < key.size(); ++index) {
        value = (value << 8) | static_cast<std::uint8_t>(key[index]);
    }
    return value;
}

std::string SMCReader::text(std::uint32_t code) {
    std::string result(4, ' ');
    for (std::size_t index = 0; index < 4; ++index) {
        // Shifts of 24, 16, 8 and 0 take the bytes in the order code() packed them.
        auto byte = static_cast<std::uint8_t>(code >> (8 * (3 - index)));
        if (byte > 0x7F) {
            return "????";
        }
        result[index] = static_cast<char>(byte);
    }
    return result;
}

SMCReader::Record SMCReader::encode(const Fields& fields) {
    // Zeroed first, so the gaps between the fields go out as zeros.
    Record record{};
    putLittleEndian(record, keyOffset, fields.key);
    putLittleEndian(record, dataSizeOffset, fields.dataSize);
    putLittleEndian(record, dataTypeOffset, fields.dataType);
    record[attributesOffset] = fields.attributes;
    record[resultOffset] = fields.result;
    record[commandOffset] = fields.command;
    putLittleEndian(record, indexOffset, fields.index);
    std::memcpy(record.data() + bytesOffset, fields.bytes.data(), fields.bytes.size());
    return record;
}

SMCReader::Fields SMCReader::decode(const Record& record) {
    Fields fields;
    fields.key = littleEndian(record, keyOffset);
    fields.dataSize = littleEndian(record, dataSizeOffset);
    fields.dataType = littleEndian(record, dataTypeOffset);
    fields.attributes = record[attributesOffset];
    fields.result = record[resultOffset];
    fields.command = record[commandOffset];
    fields.index = littleEndian(record, indexOffset);
    std::memcpy(fields.bytes.data(), record.data() + bytesOffset, fields.bytes.size());
    return fields;
}

// Folds a missing exchange, a refused one and a nonzero result byte into one absent value, so
// callers have a single failure to handle.
std::optional<SMCReader::Fields> SMCReader::call(const Fields& question) {
    if (!exchange_) {
        return std::nullopt;
    }
    auto answer = exchange_(encode(question));
    if (!answer) {
        return std::nullopt;
    }
    auto fields = decode(*answer);
    if (fields.result != 0) {
        return std::nullopt;
    }
    return fields;
}

std::optional<SMCReader::Value> SMCReader::read(std::string_view key) {
    if (key.size() != 4) {
        return std::nullopt;
    }
    const std::uint32_t keyCode = code(key);
    std::lock_guard guard(lock_);
    auto cached = infoCache_.find(keyCode);
    if (cached == infoCache_.end()) {
        Fields question;
        question.key = keyCode;
        question.command = readKeyInfo;
        auto answer = call(question);
        // A failed question leaves no cache entry, so the next read of this key asks again.
        if (!answer) {
            return std::nullopt;
        }
        cached =
            infoCache_
                .emplace(keyCode, KeyInfo{answer->dataSize, answer->dataType, answer->attributes})
                .first;
    }
    const KeyInfo info = cached->second;
    // Checked on cached entries too, so a key with an unusable size costs no second exchange. The
    // upper limit also keeps the copy below within the 32 bytes of the answer.
    if (info.dataSize == 0 || info.dataSize > maximumDataSize) {
        return std::nullopt;
    }
    Fields question;
    question.key = keyCode;
    question.dataSize = info.dataSize;
    question.command = readBytes;
    auto answer = call(question);
    if (!answer) {
        return std::nullopt;
    }
    return Value{
        text(answer->key), text(info.dataType),
        std::vector<std::uint8_t>(answer->bytes.begin(), answer->bytes.begin() + info.dataSize)};
}

std::int64_t SMCReader::keyCount() {
    auto value = read("#KEY");
    auto number = value ? value->doubleValue() : std::nullopt;
    // Written as a negated range so that NaN fails it as well. The upper limit keeps each index of
    // allKeys() within 32 bits.
    if (!number || !(*number >= 0 && *number < 1e9)) {
        return 0;
    }
    return static_cast<std::int64_t>(*number);
}

std::vector<std::string> SMCReader::allKeys() {
    // Must come before the guard: keyCount() takes the same lock through read(), and a std::mutex
    // cannot be locked twice by one thread.
    const std::int64_t count = keyCount();
    std::vector<std::string> keys;
    std::lock_guard guard(lock_);
    for (std::int64_t index = 0; index < count; ++index) {
        Fields question;
        question.command = keyAtIndex;
        question.index = static_cast<std::uint32_t>(index);
        if (auto answer = call(question)) {
            keys.push_back(text(answer->key));
        }
    }
    return keys;
}

} // namespace orvane
