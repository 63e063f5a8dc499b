#pragma once

#include "OrvaneCore/Error.hpp"

#include <stdexcept>

namespace orvane {

// A block of row ids that would run past the largest signed 64-bit id. Only a damaged
// "next_id" or id can lead here; nothing is reserved, and ids are never handed out twice.
class IDReservationError : public Error {
public:
    IDReservationError()
        : Error("The storage index has run out of row numbers. Delete the index "
                "and scan again.") {}
};

} // namespace orvane
