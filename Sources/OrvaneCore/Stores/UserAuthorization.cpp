#include "OrvaneCore/Stores/UserAuthorization.hpp"

namespace orvane {

bool UserAuthorization::isValid(const std::string& scope, double maxAge, Date now) const {
    // Each bound is a comparison that NaN fails, so a non-finite time is never accepted.
    const double grant = grantedAt_.secondsSince1970;
    const double current = now.secondsSince1970;
    return scope == scope_ && current - grant <= maxAge && current >= grant - allowedClockSkew;
}

} // namespace orvane
