#pragma once

#include "OrvaneStorage/Inventory/InstalledApp.hpp"

#include <string>
#include <vector>

namespace orvane {

// An application that did not quit when its removal asked it to, with the data chosen: the
// Applications screen offers to force it.
struct AppWouldNotQuit {
    InstalledApp app;
    std::vector<std::string> dataPaths;

    bool operator==(const AppWouldNotQuit&) const = default;
};

} // namespace orvane
