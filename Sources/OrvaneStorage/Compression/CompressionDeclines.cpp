/*
 * Keeps the declined files on disk as one JSON object from path to record. `load` and `add` share
 * `decoded`, but `load` answers a bad file with an empty map and leaves it in place, while `add`
 * reads, prunes, merges and then replaces the whole file.
 */
#include "OrvaneStorage/Compression/CompressionDeclines.hpp"

#include "OrvaneCore/JSON/PathText.hpp"
#include "OrvaneStorage/Compression/Internal/LogFile.hpp"

#include <optional>
#include <sys/stat.h>

namespace orvane {

namespace {

using DeclineMap = std::map<std::string, CompressionDecline>;

// The paths are the object's keys, kept byte for byte as PathText writes them.
std::optional<DeclineMap> decoded(const std::string& text) {
    try {
        DeclineMap declines;
        for (auto& [key, decline] : JSONValue::parse(text).decode<DeclineMap>()) {
            auto path = PathText::decoded(key);
            if (!path) {
                // One path that does not decode rejects the whole map, so that `add` moves the
                // file aside instead of rewriting it without that entry.
                return std::nullopt;
            }
            declines.insert_or_assign(std::move(*path), std::move(decline));
        }
        return declines;
    } catch (const JSONError&) {
        return std::nullopt;
    }
}

JSONValue encoded(const DeclineMap& declines) {
    JSONValue::Object object;
    for (const auto& [path, decline] : declines) {
        object.emplace(PathText::encoded(path), JSONValue::from(decline));
    }
    return object;
}

} // namespace

DeclineMap CompressionDeclines::load() const {
    const std::optional<std::string> text = LogFile::read(url_);
    return text ? decoded(*text).value_or(DeclineMap{}) : DeclineMap{};
}

void CompressionDeclines::add(const DeclineMap& declines) const {
    if (declines.empty()) {
        return;
    }
    DeclineMap merged;
    const std::optional<std::string> text = LogFile::read(url_);
    if (std::optional<DeclineMap> current = text ? decoded(*text) : std::nullopt) {
        merged = std::move(*current);
    } else {
        LogFile::moveAside(url_);
    }
    // Runs before the merge, so only the old entries are tested. stat follows links and any
    // failure counts, so an entry also goes when its folder cannot be entered.
    std::erase_if(merged, [](const auto& entry) {
        struct stat status {};
        return ::stat(entry.first.c_str(), &status) != 0;
    });
    for (const auto& [path, decline] : declines) {
        merged.insert_or_assign(path, decline);
    }
    LogFile::replace(url_, LogFile::encoded(encoded(merged), false));
}

} // namespace orvane
