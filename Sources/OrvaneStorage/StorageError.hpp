#pragma once

#include "OrvaneCore/Error.hpp"

#include <stdexcept>
#include <string>

namespace orvane {

// The storage side's error. what() is the sentence shown to the user.
class StorageError : public Error {
public:
    enum class Case { notADirectory, cannotOpen, invalidPath, notIndexed, refused, cancelled };

    static StorageError notADirectory(std::string path);
    static StorageError cannotOpen(std::string path, int errorNumber);
    static StorageError invalidPath(std::string path);
    static StorageError notIndexed(std::string path);
    // `message` is a complete sentence given by the refusing code.
    static StorageError refused(std::string message);
    static StorageError cancelled();

    // The sentence shown to the user and printed by the command-line tool; what() too.
    std::string description() const { return what(); }

    Case errorCase() const { return case_; }
    // The path of the path cases, the message of `refused`, empty for `cancelled`.
    const std::string& payload() const { return payload_; }
    // The system error number of `cannotOpen`, 0 otherwise.
    int errorNumber() const { return errorNumber_; }

    friend bool operator==(const StorageError& a, const StorageError& b) {
        return a.case_ == b.case_ && a.payload_ == b.payload_ && a.errorNumber_ == b.errorNumber_;
    }

private:
    StorageError(Case errorCase, std::string payload, int errorNumber);

    Case case_;
    std::string payload_;
    int errorNumber_;
};

} // namespace orvane
