#pragma once

#include "Support/EnvironmentVariable.hpp"

namespace orvane::testing {

// Sets HOME (or unsets it for none) for one case; the previous value comes back.
class HomeVariable : public EnvironmentVariable {
public:
    explicit HomeVariable(const char* value) : EnvironmentVariable("HOME", value) {}
};

} // namespace orvane::testing
