/*
 * Tallies, for each file, the names met and the links reported, so that unplaced() can pick out
 * files with names still unaccounted for.
 */
#include "OrvaneStorage/Scanner/Internal/LinkSightings.hpp"

#include <algorithm>

namespace orvane {

void LinkSightings::noteName(File file, std::uint32_t links, bool known) {
    Sighting& sighting = files_[file];
    // The largest link count seen wins, so 3 followed by 2 stays 3.
    sighting.links = std::max(sighting.links, links);
    ++sighting.names;
    sighting.known = sighting.known || known;
}

void LinkSightings::noteKnown(std::span<const HardLinkName> names) {
    for (const HardLinkName& name : names) {
        // A file noted only here has zero links and names: files() lists it, unplaced() does not.
        files_[File{name.dev, name.inode}].known = true;
    }
}

void LinkSightings::merge(const LinkSightings& other) {
    for (const auto& [file, theirs] : other.files_) {
        const auto [place, added] = files_.try_emplace(file, theirs);
        if (!added) {
            Sighting& ours = place->second;
            ours.links = std::max(ours.links, theirs.links);
            ours.names += theirs.names;
        }
    }
}

std::vector<LinkSightings::File> LinkSightings::files() const {
    std::vector<File> result;
    result.reserve(files_.size());
    for (const auto& [file, sighting] : files_) {
        result.push_back(file);
    }
    return result;
}

std::vector<LinkSightings::File> LinkSightings::unplaced() const {
    std::vector<File> result;
    for (const auto& [file, sighting] : files_) {
        // An unknown file with 3 links met at 2 names is listed; met at 3, it is not.
        if (!sighting.known && sighting.names < sighting.links) {
            result.push_back(file);
        }
    }
    return result;
}

} // namespace orvane
