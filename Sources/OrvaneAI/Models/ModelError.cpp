/*
 * Builds each kind of model error through its own factory, which pairs the message for the user
 * with the raw values behind it. All factories go through the one private constructor, so the
 * case, the text and the two numbers are set together. Values a case does not use keep their
 * defaults, empty text and zeros.
 */
#include "OrvaneAI/Models/ModelError.hpp"

#include "OrvaneCore/Text/Format.hpp"

#include <utility>

namespace orvane {

// The description goes to the base class as the message, while the text keeps the bare detail
// without the wording around it.
ModelError::ModelError(Case errorCase, const std::string& description, std::string text,
                       std::int64_t first, std::int64_t second)
    : Error(description), case_(errorCase), text_(std::move(text)), first_(first), second_(second) {
}

ModelError ModelError::invalidManifest(const std::string& message) {
    return ModelError(Case::invalidManifest, "Model manifest is invalid: " + message, message);
}

// The reason is already a full sentence for the user, so it serves unchanged as both message and
// text.
ModelError ModelError::incompatible(const std::string& reason) {
    return ModelError(Case::incompatible, reason, reason);
}

// Required goes first and available second, in the message as in the stored numbers. Swapped
// arguments would compile, since both have the same type.
ModelError ModelError::insufficientDiskSpace(std::int64_t required, std::int64_t available) {
    return ModelError(Case::insufficientDiskSpace,
                      "Not enough free disk space: " + Format::bytes(required) + " needed, " +
                          Format::bytes(available) + " available",
                      {}, required, available);
}

// The status is kept in the first number, so a 404 can be told from a 503 without reading the
// message.
ModelError ModelError::http(std::int64_t status) {
    return ModelError(Case::http, "The model server answered with HTTP " + std::to_string(status),
                      {}, status);
}

// The text holds just the host that was refused, not a full sentence.
ModelError ModelError::redirectRefused(const std::string& host) {
    return ModelError(Case::redirectRefused,
                      "The download was redirected to another host (" + host + ") and was stopped",
                      host);
}

ModelError ModelError::network(const std::string& message) {
    return ModelError(Case::network, "Download failed: " + message, message);
}

// The message names the actual size first, but the stored order is expected, then actual. For 100
// bytes expected and 90 received, the first number is 100 and the second 90.
ModelError ModelError::sizeMismatch(std::int64_t expected, std::int64_t actual) {
    return ModelError(Case::sizeMismatch,
                      "Downloaded file has the wrong size (" + std::to_string(actual) +
                          " bytes, expected " + std::to_string(expected) + ")",
                      {}, expected, actual);
}

ModelError ModelError::fileSystem(const std::string& message) {
    return ModelError(Case::fileSystem, "File error: " + message, message);
}

ModelError ModelError::noPinnedModel() {
    return ModelError(Case::noPinnedModel, "No model is published for this app build");
}

ModelError ModelError::checksumMismatch() {
    return ModelError(Case::checksumMismatch,
                      "Downloaded file failed checksum verification and was deleted");
}

ModelError ModelError::cancelled() {
    return ModelError(Case::cancelled, "Download cancelled");
}

ModelError ModelError::alreadyDownloading() {
    return ModelError(Case::alreadyDownloading, "A download is already in progress");
}

} // namespace orvane
