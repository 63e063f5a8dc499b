#pragma once

#include <optional>
#include <string>

namespace orvane {

// Whether a process may be touched, with the sentence the user sees when it may not.
class ProtectionDecision {
public:
    static ProtectionDecision allowed() { return ProtectionDecision(std::nullopt); }
    static ProtectionDecision protectedFor(std::string reason) {
        return ProtectionDecision(std::move(reason));
    }

    bool isAllowed() const { return !reason_; }
    const std::optional<std::string>& reason() const { return reason_; }

    friend bool operator==(const ProtectionDecision&, const ProtectionDecision&) = default;

private:
    explicit ProtectionDecision(std::optional<std::string> reason) : reason_(std::move(reason)) {}
    std::optional<std::string> reason_;
};

} // namespace orvane
