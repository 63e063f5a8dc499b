#pragma once

#include "OrvaneCore/Error.hpp"

#include <string>

namespace orvane {

// Every failure that charge control detects itself; what() is the message alone, one
// complete sentence for the user. Errors of the file system, the audit log and of starting
// a child process pass through as their own types.
class ChargeControlError : public Error {
public:
    explicit ChargeControlError(const std::string& message) : Error(message) {}

    std::string message() const { return what(); }

    friend bool operator==(const ChargeControlError& lhs, const ChargeControlError& rhs) {
        return lhs.message() == rhs.message();
    }
};

} // namespace orvane
