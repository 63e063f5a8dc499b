#pragma once

#include "OrvaneCore/Error.hpp"

#include <optional>
#include <string>

namespace orvane {

// Why a policy request did not change anything (or, for systemError, was undone). The cases
// without a text carry no sentence of their own: the application words them for the user.
class PolicyFailure : public Error {
public:
    enum class Reason {
        protectedProcess,
        invalidParameter,
        systemError,
        notAuthorized,
        processGone,
        experimentalDisabled,
        irreversibleNotAcknowledged,
    };

    static constexpr const char* niceRange = "nice must be 1…20 (Kestrin only lowers priority)";
    static constexpr const char* runFractionRange = "run fraction must be between 0.1 and 0.9";

    explicit PolicyFailure(Reason reason, std::optional<std::string> text = std::nullopt);

    Reason reason() const { return reason_; }
    // The protection reason, the parameter sentence or the system's error message.
    const std::optional<std::string>& text() const { return text_; }

    friend bool operator==(const PolicyFailure& lhs, const PolicyFailure& rhs) {
        return lhs.reason_ == rhs.reason_ && lhs.text_ == rhs.text_;
    }

private:
    Reason reason_;
    std::optional<std::string> text_;
};

} // namespace orvane
