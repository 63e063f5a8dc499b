#pragma once

#include "OrvaneCore/Time/Date.hpp"
#include "OrvaneStorage/Inventory/InstalledApp.hpp"

#include <map>
#include <string>
#include <vector>

namespace orvane {

// When each installed application was last used, keyed by its path. There is no usage index
// here, so the application's own files are the record:
// - a bundle: the latest access time (whole seconds) of the entries of "Contents/MacOS";
// - a desktop entry of a package or program: that of the programs the entry starts;
// - a flatpak: the latest access of its deployed programs ("files/bin" of the active
//   deployment) made after that deployment, and the latest change of its data folder
//   (`home`/.var/app/<id>), where only the application writes;
// - a snap: the latest change of its data folders (`home`/snap/<name>/<current revision> and
//   "common"); its read-only image keeps no access times.
// The programs a flatpak's or snap's entry starts ("flatpak", "snap") tell nothing of it, as
// every update touches them. An application none of whose files tells has no entry; a later
// application with the same path replaces an earlier one. Nothing fails.
std::map<std::string, Date> applicationLastUsed(const std::vector<InstalledApp>& apps,
                                                const std::string& home);
// The same for the running user's home folder.
std::map<std::string, Date> applicationLastUsed(const std::vector<InstalledApp>& apps);

} // namespace orvane
