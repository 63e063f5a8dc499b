#pragma once

#include "OrvaneStorage/Inventory/InstalledApp.hpp"

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace orvane {

// The name of the installed application that a folder or file name resembles: an
// application whose letters-and-digits name equals the name's wins outright; failing that,
// the first weak match (the last telling part of its identifier equals the name, or one of
// the two names begins with the other where both are long enough). None for names of fewer
// than three letters and digits. Stateless; the word lists are built once, safely under
// concurrent first use.
std::optional<std::string> resemblingApp(std::string_view name,
                                         const std::vector<InstalledApp>& apps);

} // namespace orvane
