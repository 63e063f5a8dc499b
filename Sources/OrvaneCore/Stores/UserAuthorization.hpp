#pragma once

#include "OrvaneCore/Time/Date.hpp"

#include <string>

namespace orvane {

// The token of one fresh confirmation by the user, handed to the one operation that was
// confirmed. The operation forms its own scope text and accepts the token only for exactly
// that text and only while it is recent.
class UserAuthorization {
public:
    // The age every destructive operation allows a confirmation, in seconds.
    static constexpr double maximumAge = 300;
    // How far in the future a grant time may lie, for clocks that disagree slightly.
    static constexpr double allowedClockSkew = 5;

    UserAuthorization(std::string scope, bool suggestedByAssistant, Date grantedAt)
        : scope_(std::move(scope)), grantedAt_(grantedAt),
          suggestedByAssistant_(suggestedByAssistant) {}

    const std::string& scope() const { return scope_; }
    Date grantedAt() const { return grantedAt_; }
    bool suggestedByAssistant() const { return suggestedByAssistant_; }

    // True when the scope equals `scope` exactly, `now` lies at most `maxAge` seconds after
    // the grant, and not more than five seconds before it. A non-finite time never passes.
    bool isValid(const std::string& scope, double maxAge, Date now) const;

    friend bool operator==(const UserAuthorization&, const UserAuthorization&) = default;

private:
    std::string scope_;
    Date grantedAt_;
    bool suggestedByAssistant_;
};

} // namespace orvane
