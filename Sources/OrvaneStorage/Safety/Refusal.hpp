#pragma once

#include "OrvaneCore/Error.hpp"
#include "OrvaneCore/JSON/JSONValue.hpp"
#include "OrvaneStorage/Safety/RefusalCode.hpp"

#include <string>
#include <type_traits>

namespace orvane {

// A safety check's no: the reason and one complete sentence for the user.
struct Refusal {
    RefusalCode code = RefusalCode::ioError;
    std::string message;

    friend bool operator==(const Refusal&, const Refusal&) = default;
};

// A refusal raised as an error; what() is its message.
class RefusalError : public Error {
public:
    explicit RefusalError(Refusal refusal) : Error(refusal.message), refusal_(std::move(refusal)) {}
    const Refusal& refusal() const { return refusal_; }

private:
    Refusal refusal_;
};

// {"code": raw value, "message": text}; both keys are required when reading.
JSONValue toJSON(const Refusal& refusal);
Refusal fromJSON(const JSONValue& value, std::type_identity<Refusal>);

} // namespace orvane
