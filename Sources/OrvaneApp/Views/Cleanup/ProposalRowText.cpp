#include "OrvaneApp/Views/Cleanup/ProposalRowText.hpp"

#include "OrvaneCore/Text/Format.hpp"
#include "OrvaneStorage/NativeCleanup/NativeCommand.hpp"

#include <QLocale>
#include <algorithm>

namespace orvane {

std::string blockedRefusal(const char* lead, const std::optional<std::string>& guardReason) {
    return lead + guardReason.value_or(ProposalRowText::inUseFallback);
}

std::string reclaimAmount(std::int64_t estimatedReclaimable) {
    return Format::bytes(std::max<std::int64_t>(estimatedReclaimable, 0));
}

std::string certaintyText(ReclaimCertainty certainty) {
    switch (certainty) {
    case ReclaimCertainty::exact:
        return "exact";
    case ReclaimCertainty::likelyLower:
        return "may free less";
    case ReclaimCertainty::unknown:
        return "unknown";
    }
    return "unknown";
}

bool certaintyWarns(ReclaimCertainty certainty) {
    return certainty != ReclaimCertainty::exact;
}

std::string changedText(const std::string& day) {
    return ProposalRowText::changed + day;
}

std::string toolLinkText(NativeCommandID command) {
    return "Use " + NativeCommand::of(command).title + " instead…";
}

std::string scoreBadge(std::int64_t score) {
    return "score " + std::to_string(score) + " of 100";
}

bool scoreStandsOut(std::int64_t score) {
    return score >= 40;
}

std::string confidenceBadge(Confidence confidence) {
    return std::string(rawValue(confidence)) + " confidence";
}

std::string sizeLine(const SizeEstimate& size, std::int64_t fileCount) {
    return "On disk " + Format::bytes(std::max<std::int64_t>(size.allocated, 0)) + " · file size " +
           Format::bytes(std::max<std::int64_t>(size.logical, 0)) + " · " +
           QLocale().toString(static_cast<qlonglong>(fileCount)).toStdString() + " files";
}

} // namespace orvane
