/*
 * Decides which tools the card offers and words their sizes, working only from its arguments.
 * availableTools() filters the known commands, and its result is what toolsTotal() sums over.
 * toolsTotalText() turns a sum into words, while toolEstimate() describes a single tool from the
 * same map of measurements.
 */
#include "OrvaneApp/Views/Cleanup/ToolCleanupsText.hpp"

#include "OrvaneApp/Model/Cleanup/PackageDownloadsText.hpp"
#include "OrvaneCore/Text/Format.hpp"

#include <algorithm>

namespace orvane {

namespace {

// There is no default case, so a compiler can warn when a new kind lacks one. The final return
// covers a value that matches no case.
std::string caption(ToolReclaim::Kind kind) {
    switch (kind) {
    case ToolReclaim::Kind::frees:
        return "the tool's own estimate";
    case ToolReclaim::Kind::cache:
        return "cache size";
    case ToolReclaim::Kind::store:
        return "store size; prune drops the unused part";
    }
    return "the tool's own estimate";
}

} // namespace

// An empty function gives an empty list instead of throwing.
std::vector<NativeCommandID>
availableTools(const std::function<bool(NativeCommandID)>& isAvailable) {
    std::vector<NativeCommandID> available;
    for (const auto id : allNativeCommandIDs) {
        if (isAvailable && isAvailable(id)) {
            available.push_back(id);
        }
    }
    return available;
}

std::string toolsSubtitle(std::size_t available) {
    return std::to_string(available) + " installed tool" +
           (available == 1 ? " has its" : "s have their") +
           " own clean-up command. They know best what they can drop, and delete it directly.";
}

// Tools without a measurement or without a size are skipped: frees 300, cache 200, store 900 and
// one still unmeasured make 500.
std::int64_t toolsTotal(const std::vector<NativeCommandID>& available,
                        const ToolReclaims& reclaims) {
    std::int64_t total = 0;
    for (const auto id : available) {
        const auto found = reclaims.find(id);
        if (found == reclaims.end() || !found->second ||
            found->second->kind == ToolReclaim::Kind::store) {
            continue;
        }
        total += found->second->bytes;
    }
    return total;
}

// Zero and negative totals give no text, so the caller can leave the label out.
std::optional<std::string> toolsTotalText(std::int64_t total) {
    if (total < 1) {
        return std::nullopt;
    }
    return "about " + Format::bytes(total);
}

// A missing key and a key without a value are different answers, so the lookup must not insert
// anything; find() leaves the map as it is.
ToolEstimate toolEstimate(NativeCommandID tool, const ToolReclaims& reclaims) {
    const auto found = reclaims.find(tool);
    if (found == reclaims.end()) {
        return {"measuring…", false, EstimateTone::tertiary, std::nullopt};
    }
    if (!found->second) {
        return {"size unknown", false, EstimateTone::tertiary, std::nullopt};
    }
    const ToolReclaim& reclaim = *found->second;
    // Words replace the zero, but it remains a measured result: the amount flag is set and the
    // caption stays.
    if (reclaim.bytes == 0) {
        return {"nothing to free", true, EstimateTone::tertiary, caption(reclaim.kind)};
    }
    return {Format::bytes(std::max<std::int64_t>(reclaim.bytes, 0)), true, EstimateTone::ink,
            caption(reclaim.kind)};
}

// Has no wording of its own for zero: a size of 0 is formatted like other amounts.
ToolEstimate packageDownloadsEstimate(const PackageDownloads::Files& files) {
    return {Format::bytes(std::max<std::int64_t>(files.bytes, 0)), true, EstimateTone::ink,
            PackageDownloadsText::caption(files)};
}

} // namespace orvane
