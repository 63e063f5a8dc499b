#pragma once

#include "OrvaneStorage/Inventory/InstalledApp.hpp"

#include <string>
#include <string_view>
#include <vector>

// An AppImage is both the application and its installer: one lying in the downloads beside an
// installed copy of the same application is what that copy came from, while one with no other
// copy may be the application itself, run from where it lies.
namespace orvane::DownloadedAppImage {

// Whether a file name ends with ".AppImage", in any letter case.
bool isAppImage(std::string_view fileName);

// The application an AppImage's file name names: the words before its version or machine
// architecture, lower case, letters and digits only ("LM-Studio-0.2.31-x86_64.AppImage" gives
// "lmstudio"); empty when no word comes first.
std::string applicationKey(std::string_view fileName);

// The installed application that the AppImage at `path` is a download of: one whose name,
// last identifier part or installed package reads as the file's application, and that is not
// this AppImage itself. Null when there is none.
const InstalledApp* installedCopy(std::string_view path, const std::vector<InstalledApp>& apps);

} // namespace orvane::DownloadedAppImage
