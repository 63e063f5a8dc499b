/*
 * Decides whether a path gets an offer of compression and whether an earlier decline still holds.
 * The offer runs through category, path refusal and file extension, and the first test that fails
 * ends it. The decline check is separate and looks at the file on disk.
 */
#include "OrvaneApp/Model/Jobs/CompressionAdvice.hpp"

#include "OrvaneCore/Paths/PathUtil.hpp"
#include "OrvaneStorage/Compression/InPlaceCompression.hpp"
#include "Platform/AsciiCase.hpp"

#include <algorithm>
#include <array>
#include <sys/stat.h>

namespace orvane::CompressionAdvice {

namespace {

// A category missing from this list is never offered, whatever the path.
constexpr std::array compressible{
    DataCategory::log,        DataCategory::backup,
    DataCategory::appState,   DataCategory::userDocument,
    DataCategory::media,      DataCategory::repository,
    DataCategory::database,   DataCategory::conversationHistory,
    DataCategory::agentState, DataCategory::projectState,
    DataCategory::unknown,
};

std::string lowerExtension(const std::string& path) {
    const auto name = PathUtil::lastComponent(path);
    const auto dot = name.rfind('.');
    // "a.tar.GZ" gives "gz", ".profile" gives "profile", and "name." gives an empty string, just
    // like a name without a dot.
    if (dot == std::string::npos) {
        return "";
    }
    return platform::asciiLowercased(name.substr(dot + 1));
}

} // namespace

bool offers(const std::string& path, DataCategory category, const std::string& home) {
    if (std::find(compressible.begin(), compressible.end(), category) == compressible.end()) {
        return false;
    }
    if (InPlaceCompression::refusal(path, home)) {
        return false;
    }
    const auto extension = lowerExtension(path);
    if (extension.empty()) {
        return true;
    }
    // A plain name directly in the home folder: the answer depends on the extension alone.
    return InPlaceCompression::mayBeWorthIt(home + "/x." + extension, home, {});
}

bool stillDeclined(const std::string& path,
                   const std::map<std::string, CompressionDecline>& declined) {
    const auto found = declined.find(path);
    if (found == declined.end()) {
        return false;
    }
    struct stat status {};
    // lstat reads a symbolic link itself and not its target. A path that cannot be read counts as
    // not declined.
    if (::lstat(path.c_str(), &status) != 0) {
        return false;
    }
    // A change in either value is enough to make the old decline void.
    return static_cast<std::int64_t>(status.st_size) == found->second.size &&
           static_cast<std::int64_t>(status.st_mtim.tv_sec) == found->second.modified;
}

} // namespace orvane::CompressionAdvice
