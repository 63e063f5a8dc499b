/*
 * Puts a client of the built-in limit behind calls that return plain integers and fill in a
 * message on failure. Every operation gets its client from client(), which makes it at most once.
 * Setting and disabling do not rely on the client's own success: both read the state back through
 * ov_native_state and fail when it is not what was asked for.
 */
#include "OrvaneCharge/Daemon/NativeChargeLimit.hpp"

#include <algorithm>
#include <array>
#include <fmt/format.h>

namespace orvane {
namespace {

// A text of 200 bytes is cut to 159, which leaves room for a terminator in a buffer of 160.
void put(std::string* message, std::string text) {
    if (message != nullptr) {
        if (text.size() > NativeChargeLimit::messageSize - 1) {
            text.resize(NativeChargeLimit::messageSize - 1);
        }
        *message = std::move(text);
    }
}

// With domain "errno" and code 13 the message ends in ": errno 13"; an empty domain is shown as
// "error", and without an error the text stands alone.
void fail(std::string* message, std::string_view text,
          const std::optional<ChargeLimitError>& error) {
    if (!error) {
        put(message, std::string(text));
        return;
    }
    put(message, fmt::format("{}: {} {}", text, error->domain.empty() ? "error" : error->domain,
                             error->code));
}

constexpr std::string_view unavailable = "system charge limit unavailable";

} // namespace

ChargeLimitClient* NativeChargeLimit::client() {
    if (!probed_) {
        // Set before the factory runs, so a null or incomplete client is remembered as absent and
        // later calls return null at once.
        probed_ = true;
        auto made = factory_ ? factory_() : nullptr;
        if (made && made->respondsToRequiredOperations()) {
            client_ = std::move(made);
        }
    }
    return client_.get();
}

int NativeChargeLimit::ov_native_supported() {
    auto* limit = client();
    return limit != nullptr && limit->isMCLSupported() ? 1 : 0;
}

std::vector<int> NativeChargeLimit::ov_native_limits(int capacity) {
    std::vector<int> limits;
    auto* limit = client();
    if (limit == nullptr || !limit->isMCLSupported()) {
        return limits;
    }
    // A negative capacity becomes 0 before the conversion, since -1 as an unsigned size would be
    // huge and lift the bound.
    const auto size = static_cast<std::size_t>(std::max(capacity, 0));
    if (limit->respondsToAvailableChargeLimits()) {
        if (const auto offered = limit->availableChargeLimitsWithError()) {
            for (const std::int64_t value : *offered) {
                if (limits.size() >= size) {
                    break;
                }
                if (value >= 50 && value <= 100) {
                    limits.push_back(static_cast<int>(value));
                }
            }
        }
    }
    // This also covers a list whose values all lie outside 50 to 100. With capacity 0 the loop
    // adds nothing and the result stays empty.
    if (limits.empty()) {
        constexpr std::array<int, 5> fallback{80, 85, 90, 95, 100};
        for (std::size_t index = 0; index < std::min(size, fallback.size()); ++index) {
            limits.push_back(fallback[index]);
        }
    }
    std::sort(limits.begin(), limits.end());
    return limits;
}

int NativeChargeLimit::ov_native_state(int& limit, int& enabled, std::string* message) {
    auto* native = client();
    if (native == nullptr) {
        put(message, std::string(unavailable));
        return -1;
    }
    std::optional<ChargeLimitError> error;
    const bool on = native->isMCLCurrentlyEnabled(error);
    if (error) {
        fail(message, "reading the system charge limit state failed", error);
        return -1;
    }
    const std::int64_t value = native->getMCLLimitWithError(error);
    // A limit that is off may have no readable value, so a failed read counts only while it is on.
    if (error && on) {
        fail(message, "reading the system charge limit failed", error);
        return -1;
    }
    // The outputs are assigned only after both reads, so on -1 the caller's values stay as they
    // were.
    enabled = on ? 1 : 0;
    limit = error ? 0 : static_cast<int>(value);
    return 0;
}

int NativeChargeLimit::ov_native_set(int limit, std::string* message) {
    // The range check also keeps the later cast to eight bits exact.
    if (limit < 50 || limit > 100) {
        put(message, "invalid limit");
        return -1;
    }
    auto* native = client();
    if (native == nullptr) {
        put(message, std::string(unavailable));
        return -1;
    }
    std::optional<ChargeLimitError> error;
    if (!native->setMCLLimit(static_cast<std::uint8_t>(limit), error)) {
        fail(message, "setting the system charge limit failed", error);
        return -1;
    }
    int readLimit = 0;
    int on = 0;
    if (ov_native_state(readLimit, on, message) != 0) {
        return -1;
    }
    // A client may store the limit without turning it on. Where it can be turned on separately
    // that is done here, and the state is read again because the earlier answer no longer holds.
    if (!on && native->respondsToEnableMCL()) {
        error.reset();
        if (!native->enableMCL(error)) {
            fail(message, "turning on the system charge limit failed", error);
            return -1;
        }
        if (ov_native_state(readLimit, on, message) != 0) {
            return -1;
        }
    }
    if (on && readLimit == limit) {
        return 0;
    }
    // If 80 was asked for and 75 is in force, this gives "system charge limit reads back 75% on,
    // not 80%".
    put(message, fmt::format("system charge limit reads back {}% {}, not {}%", readLimit,
                             on ? "on" : "off", limit));
    return -1;
}

int NativeChargeLimit::ov_native_disable(std::string* message) {
    auto* native = client();
    if (native == nullptr) {
        put(message, std::string(unavailable));
        return -1;
    }
    std::optional<ChargeLimitError> error;
    if (!native->disableMCL(error)) {
        fail(message, "turning off the system charge limit failed", error);
        return -1;
    }
    int readLimit = 0;
    int on = 0;
    if (ov_native_state(readLimit, on, message) != 0) {
        return -1;
    }
    // The client reported success, but only the state read back decides.
    if (on) {
        put(message, "system charge limit is still on after turning it off");
        return -1;
    }
    return 0;
}

} // namespace orvane
