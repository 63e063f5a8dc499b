/*
 * Turns a storage failure into an error that carries both a readable sentence and the raw facts
 * behind it. Each named factory passes its case, text and number to the private constructor, which
 * composes the sentence once through describe. The original payload stays beside it unrepaired, so
 * a path with invalid UTF-8 can still be compared byte for byte.
 */
#include "OrvaneStorage/StorageError.hpp"

#include "OrvaneCore/Text/UTF8.hpp"
#include "Platform/ErrorMessage.hpp"

namespace orvane {

namespace {

std::string describe(StorageError::Case errorCase, const std::string& payload, int errorNumber) {
    // Paths are bytes; the sentence is text for a screen or JSON.
    const std::string shown = repairedUTF8(payload);
    switch (errorCase) {
    case StorageError::Case::notADirectory:
        return "Not a directory: " + shown;
    case StorageError::Case::cannotOpen:
        // The one case that uses errorNumber; the factories of the others pass 0.
        return "Cannot open " + shown + ": " + platform::errorMessage(errorNumber);
    case StorageError::Case::invalidPath:
        return "Invalid path: " + shown;
    case StorageError::Case::notIndexed:
        return "Not in the storage index: " + shown;
    case StorageError::Case::refused:
        return "Refused: " + shown;
    case StorageError::Case::cancelled:
        return "Cancelled";
    }
    // Reached only with a value outside the enumeration, and keeps the function from ending
    // without a return.
    return "Cancelled";
}

} // namespace

// The base is initialised before the members, so describe reads the payload before it is moved
// into payload_.
StorageError::StorageError(Case errorCase, std::string payload, int errorNumber)
    : Error(describe(errorCase, payload, errorNumber)), case_(errorCase),
      payload_(std::move(payload)), errorNumber_(errorNumber) {}

StorageError StorageError::notADirectory(std::string path) {
    return {Case::notADirectory, std::move(path), 0};
}

StorageError StorageError::cannotOpen(std::string path, int errorNumber) {
    return {Case::cannotOpen, std::move(path), errorNumber};
}

StorageError StorageError::invalidPath(std::string path) {
    return {Case::invalidPath, std::move(path), 0};
}

StorageError StorageError::notIndexed(std::string path) {
    return {Case::notIndexed, std::move(path), 0};
}

StorageError StorageError::refused(std::string message) {
    return {Case::refused, std::move(message), 0};
}

StorageError StorageError::cancelled() {
    return {Case::cancelled, std::string(), 0};
}

} // namespace orvane
