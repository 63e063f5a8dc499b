#include "OrvaneStorage/Compression/CompressionDeclines.hpp"

#include "OrvaneStorage/Compression/Internal/LogFile.hpp"

#include <optional>
#include <sys/stat.h>

namespace orvane {

namespace {

using DeclineMap = std::map<std::string, CompressionDecline>;

std::optional<DeclineMap> decoded(const std::string& text) {
    try {
        return JSONValue::parse(text).decode<DeclineMap>();
    } catch (const JSONError&) {
        return std::nullopt;
    }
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
    std::erase_if(merged, [](const auto& entry) {
        struct stat status {};
        return ::stat(entry.first.c_str(), &status) != 0;
    });
    for (const auto& [path, decline] : declines) {
        merged.insert_or_assign(path, decline);
    }
    LogFile::replace(url_, LogFile::encoded(JSONValue::from(merged), false));
}

} // namespace orvane
