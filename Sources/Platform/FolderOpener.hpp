#pragma once
// Opens a folder with the application that the desktop's associations name for folders
// ("inode/directory" in the freedesktop desktop entries and MIME application lists), read
// through GIO. Unlike a generic opener, it knows before starting anything whether there is
// such an application, so a caller can say so when there is none.

#include <string>

namespace orvane::platform {

// Starts the application associated with folders on `folder` (an absolute path) and returns
// true; returns false, having started nothing, when no application is associated with folders
// or the associated one cannot be started. Does not wait for the application.
bool openFolderWithAssociatedApplication(const std::string& folder);

} // namespace orvane::platform
