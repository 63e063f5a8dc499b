/*
 * Joins the file count, extension shares and age range into one line.
 */
#include "OrvaneStorage/Content/FolderSummary.hpp"

namespace orvane {

std::string FolderSummary::text() const {
    std::string result = truncated ? "more than " : "";
    // The singular needs an exact count of one; a truncated walk reads "more than 1 files".
    result += std::to_string(files) + (files == 1 && !truncated ? " file" : " files");
    if (!mix.empty()) {
        result += ": " + ExtensionMix::text(mix);
    }
    result += "; " + std::to_string(newestDays);
    if (newestDays != oldestDays) {
        result += " to " + std::to_string(oldestDays);
    }
    result += " days old";
    return result;
}

} // namespace orvane
