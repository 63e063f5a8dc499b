/*
 * Lower-cases the given names and bundle identifiers once, at construction, so that the getters
 * can hand out the stored sets without converting them.
 */
#include "OrvaneStorage/Inventory/FixedProcessActivity.hpp"

#include "OrvaneCore/Text/LetterCase.hpp"

namespace orvane {

namespace {

std::set<std::string> lowercased(const std::set<std::string>& texts) {
    std::set<std::string> result;
    for (const auto& text : texts) {
        // Texts that differ only in letter case fall together: "Files" and "files" leave one
        // entry.
        result.insert(orvane::lowercased(text));
    }
    return result;
}

} // namespace

FixedProcessActivity::FixedProcessActivity(const std::set<std::string>& names,
                                           const std::set<std::string>& bundleIDs,
                                           std::vector<std::string> workingDirectories,
                                           std::vector<std::string> executables)
    : names(lowercased(names)), bundleIDs(lowercased(bundleIDs)),
      workingDirectories(std::move(workingDirectories)), executables(std::move(executables)) {}

} // namespace orvane
