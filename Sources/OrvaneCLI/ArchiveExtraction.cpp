#include "OrvaneCLI/ArchiveExtraction.hpp"

#include "OrvaneCLI/Arguments.hpp"
#include "OrvaneCLI/Output.hpp"
#include "OrvaneCLI/PathArguments.hpp"
#include "OrvaneCore/Paths/PathUtil.hpp"
#include "OrvaneStorage/Archive/ZrkArchive.hpp"

#include <algorithm>

namespace orvane::cli {

JSONValue ArchiveUsage::create() {
    return JSONValue::object(
        {{"error", "usage: archive <path>… --confirm"},
         {"note", "each item is packed into <name>.zrk next to it, checked file by file, then "
                  "the original is removed"}});
}

int extractArchive(const std::vector<std::string>& words, const std::vector<std::string>& arguments,
                   const std::string& home, AuditLog& audit) {
    if (words.size() < 2) {
        printJSON(JSONValue::object(
            {{"error",
              "usage: archive extract <file.zrk> [<path inside>…] [--replace] --confirm"}}));
        return 64;
    }
    const std::string archive = standardized(words[1], home);
    const auto manifest = ZrkArchive::readManifest(archive);
    const std::vector<std::string> chosen(words.begin() + 2, words.end());
    for (const auto& path : chosen) {
        const bool held = std::any_of(manifest.entries.begin(), manifest.entries.end(),
                                      [&](const auto& entry) { return entry.p == path; });
        if (!held) {
            printJSON(JSONValue::object({{"error", "not in the archive: " + path},
                                         {"hint", "paths as `archive list` prints them"}}));
            return 2;
        }
    }
    const std::string into = PathUtil::parent(archive).value_or("/");
    if (!hasFlag(arguments, "--confirm")) {
        printJSON(JSONValue::object({
            {"would_extract", chosen.empty()
                                  ? JSONValue("everything (the archive is deleted afterwards)")
                                  : JSONValue::from(chosen)},
            {"into", into},
            {"hint", "add --confirm"},
        }));
        return 0;
    }
    (void)audit;
    throw Error("Extracting archives is not available in this build yet; nothing was changed.");
}

} // namespace orvane::cli
