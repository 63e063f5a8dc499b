#pragma once

#include "OrvaneStorage/Index/HardLinkName.hpp"
#include "Platform/FileKey.hpp"

#include <cstdint>
#include <map>
#include <span>
#include <utility>
#include <vector>

namespace orvane {

// The files with several links that a rescan met or took out of the index, with how many of
// their names it saw. A file the index held no name of, met at fewer names than it has links,
// may also count at a name indexed while it had only one: no rescan can find that name, so
// only a walk of the roots that may hold it counts the file once again.
class LinkSightings {
public:
    using File = platform::FileKey;

    // One name met of a file with `links` links; `known` when the index held a name of it.
    void noteName(File file, std::uint32_t links, bool known);
    // Names of these files left the index: it knew them.
    void noteKnown(std::span<const HardLinkName> names);
    // Adds the names `other` met. A file already noted keeps what was known of it: `other`
    // looked later, maybe after this rescan recorded a name of it.
    void merge(const LinkSightings& other);

    // Every file met or taken out, in (dev, inode) order.
    std::vector<File> files() const;
    // The files whose other names may count unrecorded elsewhere in the index.
    std::vector<File> unplaced() const;

private:
    struct Sighting {
        std::uint32_t links = 0;
        std::uint32_t names = 0;
        bool known = false;
    };
    std::map<File, Sighting> files_;
};

} // namespace orvane
