#pragma once

#include "OrvaneCore/Error.hpp"

#include <string>

namespace orvane {

// Why a model's answer gave no classification: a member that did not fit (`schema`, with a
// message naming it, which is also what()), or no JSON object at all.
class OutputParseError : public Error {
public:
    enum class Case { schema, noJSONObject };

    static OutputParseError schema(const std::string& message) {
        return OutputParseError(Case::schema, message);
    }
    static OutputParseError noJSONObject() { return OutputParseError(Case::noJSONObject, {}); }

    Case errorCase() const { return case_; }
    const std::string& message() const { return message_; }

    friend bool operator==(const OutputParseError& lhs, const OutputParseError& rhs) {
        return lhs.case_ == rhs.case_ && lhs.message_ == rhs.message_;
    }

private:
    OutputParseError(Case errorCase, const std::string& message)
        : Error(errorCase == Case::schema ? message : "noJSONObject"), case_(errorCase),
          message_(message) {}

    Case case_;
    std::string message_;
};

} // namespace orvane
