/*
 * Reads, writes and classifies controller keys over a transport and builds the charging and
 * adapter switches on top. Every operation on a key starts with a key-info exchange, because the
 * size it returns has to go into the read or write that follows. Each exchange overwrites
 * lastReturn_, so the code that tells a refused key from an unreadable one must look at it before
 * the next exchange. The switches judge success by reading back, not by the write's result alone.
 */
#include "OrvaneCharge/Daemon/ChargeControllerAccess.hpp"

#include <algorithm>
#include <fmt/format.h>

namespace orvane {
namespace {

constexpr std::uint8_t commandReadKeyInfo = 9;
constexpr std::uint8_t commandReadBytes = 5;
constexpr std::uint8_t commandWriteBytes = 6;
constexpr std::size_t maximumValueSize = 32;

// Compares only as many bytes as data has, so a key wider than the data still matches. A value
// shorter than the data never does.
bool startsWith(const std::vector<std::uint8_t>& value, const std::vector<std::uint8_t>& data) {
    return value.size() >= data.size() && std::equal(data.begin(), data.end(), value.begin());
}

} // namespace

const std::array<std::string_view, 12>& ChargeControllerAccess::probe_keys() {
    static constexpr std::array<std::string_view, 12> keys{"CH0B", "CH0C", "CHTE", "CH0I",
                                                           "CHIE", "CH0J", "CH0K", "CHWA",
                                                           "BCLM", "bfF0", "bfD0", "bfE0"};
    return keys;
}

ChargeControllerAccess::ChargeControllerAccess(ChargeControllerTransport& transport,
                                               ErrorSink errors)
    : transport_(transport), errors_(std::move(errors)) {}

// On failure response keeps what the caller put there, since the answer is decoded only after a
// successful call.
bool ChargeControllerAccess::call(const SMCReader::Fields& request, SMCReader::Fields& response) {
    ChargeControllerTransport::Record answer{};
    lastReturn_ = transport_.exchange(SMCReader::encode(request), answer);
    if (lastReturn_ != ChargeControllerTransport::success) {
        return false;
    }
    response = SMCReader::decode(answer);
    return true;
}

// The sink may be empty, and calling an empty std::function throws.
void ChargeControllerAccess::fail(const std::string& message) {
    if (errors_) {
        errors_(message);
    }
}

// When the call fails, the other fields keep their zero defaults. Callers therefore have to test
// callSucceeded before reading result, where 0 would otherwise look like success.
ChargeControllerAccess::KeyInfo ChargeControllerAccess::readKeyInfo(std::string_view key) {
    SMCReader::Fields request;
    request.key = SMCReader::code(key);
    request.command = commandReadKeyInfo;
    SMCReader::Fields response;
    KeyInfo info;
    info.callSucceeded = call(request, response);
    if (info.callSucceeded) {
        info.result = response.result;
        info.dataSize = response.dataSize;
        info.dataType = response.dataType;
    }
    return info;
}

int ChargeControllerAccess::transfer(std::string_view key, std::uint8_t command,
                                     const std::vector<std::uint8_t>& data,
                                     SMCReader::Fields& response) {
    const KeyInfo info = readKeyInfo(key);
    if (!info.callSucceeded) {
        return -1;
    }
    if (info.result != 0) {
        return info.result;
    }
    if (info.dataSize == 0) {
        return -1;
    }
    SMCReader::Fields request;
    request.key = SMCReader::code(key);
    request.dataSize = info.dataSize;
    request.command = command;
    // This copy has no bound of its own: smc_write refuses more than maximumValueSize bytes
    // beforehand, and smc_read passes no data.
    std::copy(data.begin(), data.end(), request.bytes.begin());
    if (!call(request, response)) {
        return -1;
    }
    // Puts the size from the key info into the answer, which is where smc_read learns how many
    // bytes count.
    response.dataSize = info.dataSize;
    return response.result;
}

int ChargeControllerAccess::smc_read(std::string_view key, std::vector<std::uint8_t>& out) {
    SMCReader::Fields response;
    if (const int status = transfer(key, commandReadBytes, {}, response); status != 0) {
        return status;
    }
    const std::size_t count = std::min<std::size_t>(response.dataSize, maximumValueSize);
    out.assign(response.bytes.begin(), response.bytes.begin() + static_cast<long>(count));
    return 0;
}

int ChargeControllerAccess::smc_write(std::string_view key, const std::vector<std::uint8_t>& data) {
    if (data.size() > maximumValueSize) {
        return -1;
    }
    SMCReader::Fields response;
    return transfer(key, commandWriteBytes, data, response);
}

// Works from the cheapest evidence up: key info first, then a trial read. Only a key whose value
// can really be read counts as usable.
ChargeControllerKeyState ChargeControllerAccess::smc_key_state(std::string_view key) {
    const KeyInfo info = readKeyInfo(key);
    if (!info.callSucceeded) {
        return lastReturn_ == ChargeControllerTransport::notPrivileged
                   ? ChargeControllerKeyState::gated
                   : ChargeControllerKeyState::unreadable;
    }
    if (info.result != 0) {
        return ChargeControllerKeyState::absent;
    }
    if (info.dataSize == 0) {
        return ChargeControllerKeyState::placeholder;
    }
    std::vector<std::uint8_t> value;
    // The read can also fail through a result code although the exchange itself worked.
    // lastReturn_ is then success and the key counts as unreadable, not gated.
    if (smc_read(key, value) != 0) {
        return lastReturn_ == ChargeControllerTransport::notPrivileged
                   ? ChargeControllerKeyState::gated
                   : ChargeControllerKeyState::unreadable;
    }
    return ChargeControllerKeyState::usable;
}

// Reads first so that a key already holding the data is not written again, which lets the daemon
// repeat its decision on each pass.
int ChargeControllerAccess::write_checked(std::string_view key,
                                          const std::vector<std::uint8_t>& data) {
    std::vector<std::uint8_t> value;
    if (smc_read(key, value) == 0 && startsWith(value, data)) {
        return 0;
    }
    if (const int result = smc_write(key, data); result != 0) {
        // The code is shown as one byte, so a failed call (-1) appears as 0xff.
        fail(fmt::format("write {} failed: 0x{:02x}", key, static_cast<std::uint8_t>(result)));
        return -1;
    }
    if (smc_read(key, value) == 0 && startsWith(value, data)) {
        return 1;
    }
    fail(fmt::format("write {} did not read back", key));
    return -1;
}

int ChargeControllerAccess::set_charging(int allow) {
    const std::uint8_t byte = allow ? 0x00 : 0x02;
    const std::vector<std::uint8_t> chte =
        allow ? std::vector<std::uint8_t>{0, 0, 0, 0} : std::vector<std::uint8_t>{1, 0, 0, 0};
    const std::array<std::pair<std::string_view, std::vector<std::uint8_t>>, 3> writes{{
        {"CH0B", {byte}},
        {"CH0C", {byte}},
        {"CHTE", chte},
    }};
    int combined = 0;
    for (const auto& [key, data] : writes) {
        // Models differ in which keys they have, so absent ones are skipped. With none present the
        // result is 0, not a failure.
        if (!readKeyInfo(key).present()) {
            continue;
        }
        const int result = write_checked(key, data);
        // A failure sticks but does not end the loop, so the remaining keys are still written: 1,
        // -1, 0 gives -1, while 0, 1, 0 gives 1.
        combined = combined < 0 || result < 0 ? -1 : std::max(combined, result);
    }
    return combined;
}

int ChargeControllerAccess::set_adapter(int on) {
    // Without a usable key the adapter cannot have been switched off from here, so asking for on
    // is already met and asking for off fails.
    if (smc_key_state("CHIE") != ChargeControllerKeyState::usable &&
        smc_key_state("CH0I") != ChargeControllerKeyState::usable) {
        return on ? 0 : -1;
    }
    const int current = adapter_is_on();
    // An unknown state (-1) matches neither request and goes on to the write.
    if ((current == 0 || current == 1) && current == (on ? 1 : 0)) {
        return 0;
    }
    int combined = 0;
    if (readKeyInfo("CH0I").present()) {
        // Or-ing keeps any non-zero status, so one failed write is enough to miss the success test
        // below.
        combined |= smc_write("CH0I", {static_cast<std::uint8_t>(on ? 0x00 : 0x01)});
    }
    if (readKeyInfo("CHIE").present()) {
        combined |= smc_write("CHIE", {static_cast<std::uint8_t>(on ? 0x00 : 0x08)});
    }
    if (combined == 0 && adapter_is_on() == (on ? 1 : 0)) {
        return 1;
    }
    fail(fmt::format("adapter {} failed", on ? "enable" : "disable"));
    return -1;
}

// The first key that is present and yields a byte decides; CH0B is consulted only when CHTE gives
// no answer.
int ChargeControllerAccess::charging_inhibited() {
    for (const std::string_view key : {"CHTE", "CH0B"}) {
        std::vector<std::uint8_t> value;
        if (readKeyInfo(key).present() && smc_read(key, value) == 0 && !value.empty()) {
            return value.front() != 0 ? 1 : 0;
        }
    }
    return -1;
}

int ChargeControllerAccess::adapter_is_on() {
    // When both keys exist, CHIE alone answers, also for the read-back in set_adapter.
    const std::string_view key = readKeyInfo("CHIE").present() ? "CHIE" : "CH0I";
    std::vector<std::uint8_t> value;
    if (smc_read(key, value) == 0 && !value.empty()) {
        return value.front() == 0 ? 1 : 0;
    }
    return -1;
}

bool ChargeControllerAccess::chargingKeysAvailable() {
    return smc_key_state("CHTE") == ChargeControllerKeyState::usable ||
           (smc_key_state("CH0B") == ChargeControllerKeyState::usable &&
            smc_key_state("CH0C") == ChargeControllerKeyState::usable);
}

bool ChargeControllerAccess::adapterKeysAvailable() {
    return smc_key_state("CHIE") == ChargeControllerKeyState::usable ||
           smc_key_state("CH0I") == ChargeControllerKeyState::usable;
}

} // namespace orvane
