#pragma once

#include "OrvaneStorage/Inventory/LaunchJobFile.hpp"
#include "Platform/PlaceMap.hpp"

#include <string>
#include <vector>

namespace orvane {

// One folder of background-job files that the cleanup candidates list, with the sentence
// that tells the model when its jobs start.
struct LaunchJobFolder {
    std::string path;
    // The first signal of each of its jobs.
    std::string role;
    LaunchJobFile::Format format = LaunchJobFile::Format::propertyList;

    // The user's launch agents, the agents of all users and the launch daemons, in that
    // order, each folder replaced in its place by its folders here: the user's systemd units
    // and autostart entries, the system's user units and autostart entries, the system's
    // units. A folder without places here stays as given, read as property lists.
    static std::vector<LaunchJobFolder> standard(const platform::PlaceMap& places);

    friend bool operator==(const LaunchJobFolder&, const LaunchJobFolder&) = default;
};

} // namespace orvane
