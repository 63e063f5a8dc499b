/*
 * Declares one exception type for every failure of the model manager, told apart by a case instead
 * of by subclasses. Code that catches it can branch on the case and read the text or the numbers
 * that belong to it, or just show the message. Objects come from the static factories, as the
 * constructor is private.
 */
#pragma once

#include "OrvaneCore/Error.hpp"

#include <cstdint>
#include <string>

namespace orvane {

// The errors of the model manager; what() is the text shown to the user.
class ModelError : public Error {
public:
    enum class Case {
        invalidManifest,
        incompatible,
        insufficientDiskSpace,
        http,
        redirectRefused,
        network,
        sizeMismatch,
        fileSystem,
        noPinnedModel,
        checksumMismatch,
        cancelled,
        alreadyDownloading,
    };

    static ModelError invalidManifest(const std::string& message);
    static ModelError incompatible(const std::string& reason);
    static ModelError insufficientDiskSpace(std::int64_t required, std::int64_t available);
    static ModelError http(std::int64_t status);
    static ModelError redirectRefused(const std::string& host);
    static ModelError network(const std::string& message);
    static ModelError sizeMismatch(std::int64_t expected, std::int64_t actual);
    static ModelError fileSystem(const std::string& message);
    static ModelError noPinnedModel();
    static ModelError checksumMismatch();
    static ModelError cancelled();
    static ModelError alreadyDownloading();

    Case errorCase() const { return case_; }
    // Empty for cases that carry numbers or nothing, such as sizeMismatch and cancelled.
    const std::string& text() const { return text_; }
    // required and available, expected and actual, or the status in the first.
    std::int64_t first() const { return first_; }
    std::int64_t second() const { return second_; }

    // The message is left out of the comparison. The factories build it from the case and these
    // same values, so two errors that agree here also read the same.
    friend bool operator==(const ModelError& lhs, const ModelError& rhs) {
        return lhs.case_ == rhs.case_ && lhs.text_ == rhs.text_ && lhs.first_ == rhs.first_ &&
               lhs.second_ == rhs.second_;
    }

private:
    // The defaults let a factory pass just what its case needs; a new case with numbers but no
    // text must pass an empty text to reach them.
    ModelError(Case errorCase, const std::string& description, std::string text = {},
               std::int64_t first = 0, std::int64_t second = 0);

    Case case_;
    std::string text_;
    std::int64_t first_;
    std::int64_t second_;
};

} // namespace orvane
