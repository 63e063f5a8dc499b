#pragma once

#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

namespace orvane {

// The charge daemon's program: "kestrin-charged [probe [--json] | release | selftest]",
// with no verb the daemon itself. The system's places lie below `root` ("/" when
// installed). Returns the exit status: 0, 1 or 2.
int runChargeDaemonCommand(const std::vector<std::string>& arguments,
                           const std::filesystem::path& root, std::FILE* output, std::FILE* errors);

} // namespace orvane
