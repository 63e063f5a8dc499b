#pragma once

#include "OrvaneCore/Time/Date.hpp"
#include "OrvaneStorage/Inventory/InstalledApp.hpp"

#include <map>
#include <string>
#include <vector>

namespace orvane {

// When each installed application was last used, keyed by its path: the latest access
// time (whole seconds) of its executables. There is no usage index here, so the access
// times are the record: those of the entries of "Contents/MacOS" for a bundle, and of the
// programs a desktop entry starts for an application installed through one. An
// application none of whose executables can be read has no entry; a later application
// with the same path replaces an earlier one. Nothing fails.
std::map<std::string, Date> applicationLastUsed(const std::vector<InstalledApp>& apps);

} // namespace orvane
