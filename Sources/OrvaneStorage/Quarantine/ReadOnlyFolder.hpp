#pragma once

#include <string>

namespace orvane {

// Whether the open folder `folderFD` lies on a mount that is read-only: a volume mounted so,
// or a folder bound read-only, where a rename answers EXDEV as if it crossed volumes.
bool isReadOnlyFolder(int folderFD);

// "The folder “<folder>” is read-only, so nothing can be taken out of it or put back in it."
std::string readOnlyFolderSentence(const std::string& folder);

} // namespace orvane
