#pragma once

#include <cstdio>
#include <string>
#include <sys/types.h>
#include <vector>

namespace orvane {

// The system helper's program: one verb per run ("scan", "serve", "quarantine",
// "delete-snapshot", "restore", "restore-all", "empty-quarantine", "purge",
// "clean-package-downloads"), JSON on `output`, sentences on `errors`. Every system path,
// the tools it runs among them, lies below `root` ("" when installed). `requester` is the
// user the run is for: "scan" shows the shared temporary folders as that user sees them.
// Returns the exit status: 0, 1, 64, 70, 71 or 77.
int runSysHelperCommand(const std::vector<std::string>& arguments, const std::string& root,
                        uid_t requester, std::FILE* output, std::FILE* errors);

} // namespace orvane
