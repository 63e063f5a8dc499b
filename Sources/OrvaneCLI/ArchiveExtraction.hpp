#pragma once

#include "OrvaneCore/JSON/JSONValue.hpp"
#include "OrvaneCore/Stores/AuditLog.hpp"
#include "OrvaneStorage/Archive/ArchiveWorkRegister.hpp"

#include <string>
#include <vector>

namespace orvane::cli {

// The fixed usage document of archive creation.
namespace ArchiveUsage {
JSONValue create();
}

// archive extract <file.zrk> [<path>…] [--replace|--keep] [--confirm]: `words` are the
// positional arguments (the first is "extract"), `arguments` all of them. Prints the plan,
// the conflicts or the result and answers the exit status; an archive that cannot be read
// or prepared throws. The archive's folder is noted in `work` before anything is unpacked.
int extractArchive(const std::vector<std::string>& words, const std::vector<std::string>& arguments,
                   const std::string& home, AuditLog& audit,
                   const ZrkArchive::ArchiveWorkRegister& work);

} // namespace orvane::cli
