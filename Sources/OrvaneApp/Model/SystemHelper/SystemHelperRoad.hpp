#pragma once

#include "OrvaneApp/Model/SystemHelper/SysHelperClient.hpp"

namespace orvane {

// How the application reaches the privileged system helper: its places, and whether this
// model has a helper at all. Without one nothing checks for it, and each request fails as in a
// build that lacks it; the places are then the defaults.
struct SystemHelperRoad {
    SysHelperClient::Places places;
    bool available = false;
};

} // namespace orvane
