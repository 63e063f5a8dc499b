#include "OrvaneApp/Model/AppModel.hpp"
#include "OrvaneCore/Paths/PathUtil.hpp"

#include <set>
#include <string>

namespace orvane {

namespace {

// Whether `path` or one of its folders (never the root itself) was moved away.
bool removedWithAFolder(const std::string& path, const std::set<std::string>& removedPaths) {
    std::optional<std::string> current = path;
    while (current && *current != "/") {
        if (removedPaths.contains(*current)) {
            return true;
        }
        current = PathUtil::parent(*current);
    }
    return false;
}

} // namespace

// A set of separate files is gone only by its id; anything else also when it or a folder of it
// was moved away.
std::vector<CleanupProposal> AppModel::visibleProposals() const {
    std::vector<CleanupProposal> visible;
    for (const CleanupProposal& proposal : storage_.proposals) {
        const bool gone = proposal.members
                              ? storage_.removedIDs.contains(proposal.id)
                              : removedWithAFolder(proposal.path, storage_.removedPaths);
        if (!gone) {
            visible.push_back(proposal);
        }
    }
    return visible;
}

} // namespace orvane
