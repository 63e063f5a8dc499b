#pragma once

#include <stdexcept>

namespace orvane {

// Base of every error the system reports; what() is the complete sentence shown to the
// user, saying what was and was not changed. A front end catches this one type.
class Error : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

} // namespace orvane
