/*
 * Declares one exception type for the failures of a model runtime, told apart by a case value
 * instead of subclasses. Named static functions create the errors, because the constructor is
 * private, and a handler catches the one type and then branches on errorCase().
 */
#pragma once

#include "OrvaneCore/Error.hpp"

#include <cstdint>
#include <string>

namespace orvane {

// The errors of a language-model runtime; what() is the text callers show.
class LLMError : public Error {
public:
    enum class Case {
        runtimeUnavailable,
        modelLoadFailed,
        contextOverflow,
        generationFailed,
        notLoaded,
        invalidGrammar,
        timeout,
        cancelled,
    };

    static LLMError runtimeUnavailable(std::string reason);
    static LLMError modelLoadFailed(std::string reason);
    static LLMError contextOverflow(std::int64_t promptTokens, std::int64_t contextSize);
    static LLMError generationFailed(std::string reason);
    static LLMError notLoaded();
    static LLMError invalidGrammar();
    static LLMError timeout();
    static LLMError cancelled();

    Case errorCase() const { return case_; }
    // The text payload of the text cases; empty otherwise.
    const std::string& payload() const { return payload_; }
    std::int64_t promptTokens() const { return promptTokens_; }
    std::int64_t contextSize() const { return contextSize_; }

    // Leaves out what(), which loses nothing: the factories derive that text from the case and the
    // fields compared here.
    friend bool operator==(const LLMError& lhs, const LLMError& rhs) {
        return lhs.case_ == rhs.case_ && lhs.payload_ == rhs.payload_ &&
               lhs.promptTokens_ == rhs.promptTokens_ && lhs.contextSize_ == rhs.contextSize_;
    }

private:
    LLMError(Case errorCase, const std::string& description, std::string payload = {},
             std::int64_t promptTokens = 0, std::int64_t contextSize = 0);

    Case case_;
    std::string payload_;
    // Both counts stay 0 except for contextOverflow, so check the case before reading them.
    std::int64_t promptTokens_;
    std::int64_t contextSize_;
};

} // namespace orvane
