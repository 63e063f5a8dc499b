#pragma once

#include <string>

namespace orvane::SystemData {

// One system-wide folder that counts as System Data.
struct Area {
    // Absolute, without the root and without a trailing slash.
    std::string path;
    // The phrase shown to the user for this folder.
    std::string description;
    // Each direct child is its own item; otherwise the folder is one item.
    bool perChild = false;
    // Items inside it may be moved to the system quarantine.
    bool removable = false;

    friend bool operator==(const Area&, const Area&) = default;
};

} // namespace orvane::SystemData
