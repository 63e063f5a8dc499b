#pragma once

#include "OrvaneApp/Model/Shell/AppSection.hpp"

namespace orvane {

// A request that the screen of `section` opens its tab `tab`; that screen clears it. The
// model notifies on every assignment, so asking for the same tab again reaches the screen.
struct TabRequest {
    AppSection section = AppSection::home;
    int tab = 0;
};

} // namespace orvane
