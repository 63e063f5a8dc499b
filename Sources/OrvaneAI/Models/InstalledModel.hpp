#pragma once

#include "OrvaneAI/Models/PinnedModel.hpp"
#include "OrvaneCore/Time/Date.hpp"

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

namespace orvane {

// The record written beside an installed model file: the description it was verified against,
// when, and where the file was placed (readers replace the place by where they found it).
struct InstalledModel {
    PinnedModel manifest;
    Date installedAt;
    std::filesystem::path fileURL;

    // Pretty-printed, keys sorted, "/" escaped, the date in whole seconds with "Z", the file
    // as a "file:" URL.
    std::string recordText() const;
    // The record in `text`; none when it does not decode (a date with a fraction included).
    static std::optional<InstalledModel> fromRecordText(std::string_view text);

    friend bool operator==(const InstalledModel&, const InstalledModel&) = default;
};

// "file://" and the path, percent-encoded; and back.
std::string fileURLText(const std::filesystem::path& path);
std::optional<std::filesystem::path> pathOfFileURL(std::string_view url);

} // namespace orvane
