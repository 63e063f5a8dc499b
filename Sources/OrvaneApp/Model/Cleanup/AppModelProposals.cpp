#include "OrvaneApp/Model/AppModel.hpp"

namespace orvane {

// A set of separate files is gone only by its id; anything else also when it or a folder of it
// was moved away.
std::vector<const CleanupProposal*> AppModel::visibleProposals() const {
    std::vector<const CleanupProposal*> visible;
    visible.reserve(storage_.proposals.size());
    for (const CleanupProposal& proposal : storage_.proposals) {
        if (!isGone(proposal)) {
            visible.push_back(&proposal);
        }
    }
    return visible;
}

} // namespace orvane
