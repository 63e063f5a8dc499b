#pragma once

#include "OrvaneCore/Error.hpp"

namespace orvane {

// The caller's own cancellation, passed on by an operation that was waiting when its stop
// token was triggered; distinct from any error the operation itself reports.
class CancellationError : public Error {
public:
    CancellationError() : Error("Cancelled") {}
};

} // namespace orvane
