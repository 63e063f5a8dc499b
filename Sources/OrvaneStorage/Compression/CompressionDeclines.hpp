#pragma once

#include "OrvaneStorage/Compression/CompressionDecline.hpp"

#include <map>
#include <string>

namespace orvane {

// The files compression runs declined for a lasting reason, by path, in one compact JSON
// object. It has no lock: one compression job at a time writes it. A file that does not
// decode reads as empty and is moved aside (".unreadable") before the next write.
class CompressionDeclines {
public:
    explicit CompressionDeclines(std::string url) : url_(std::move(url)) {}

    const std::string& url() const { return url_; }

    // The map, or an empty one when the file is missing or any entry does not decode.
    std::map<std::string, CompressionDecline> load() const;
    // Merges `declines` into the file (a new entry replaces one of the same path) after
    // dropping the entries of files that no longer exist. Failures leave the file as it was.
    void add(const std::map<std::string, CompressionDecline>& declines) const;

private:
    std::string url_;
};

} // namespace orvane
