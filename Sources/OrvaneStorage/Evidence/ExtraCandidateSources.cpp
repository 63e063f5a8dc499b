#include "OrvaneStorage/Evidence/ExtraCandidateSources.hpp"

namespace orvane {

std::vector<ModelCandidate>
ExtraCandidateSources::attachmentCandidates(const std::optional<std::vector<AttachmentStore>>&,
                                            Date) const {
    return {};
}

std::vector<ModelCandidate>
ExtraCandidateSources::duplicateCandidates(const std::vector<DuplicateGroup>&, bool, Date) const {
    return {};
}

std::vector<ModelCandidate> ExtraCandidateSources::launchdCandidates(const OwnershipGraph*,
                                                                     Date) const {
    return {};
}

std::vector<ModelCandidate>
ExtraCandidateSources::snapshotCandidates(const std::vector<std::string>&, Date) const {
    return {};
}

std::vector<ModelCandidate>
ExtraCandidateSources::systemDataCandidates(const std::vector<SystemData::Item>&,
                                            const std::set<std::string>&, Date) const {
    return {};
}

} // namespace orvane
