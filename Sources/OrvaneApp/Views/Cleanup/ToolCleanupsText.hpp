#pragma once
// The texts of the card that offers the developer tools' own clean-up commands: the subtitle
// with the number of installed tools, the total they would free together, and each tool's
// estimate with its caption.

#include "OrvaneStorage/NativeCleanup/ToolReclaim.hpp"
#include "OrvaneStorage/SystemData/PackageDownloads.hpp"
#include "OrvaneStorage/Rules/NativeCommandID.hpp"

#include <cstdint>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <vector>

namespace orvane {

namespace ToolCleanupsText {
inline constexpr const char* title = "Clean-up commands of your tools";
inline constexpr const char* totalTip = "What the commands below would free together";
inline constexpr const char* show = "Show";
inline constexpr const char* hide = "Hide";
inline constexpr const char* run = "Run…";
inline constexpr const char* running = "Running…";
} // namespace ToolCleanupsText

// The estimates as measured: no key, not measured yet; a key without a value, no size given.
using ToolReclaims = std::map<NativeCommandID, std::optional<ToolReclaim>>;

// Every command whose tool is installed, in the declaration order of the commands.
std::vector<NativeCommandID>
availableTools(const std::function<bool(NativeCommandID)>& isAvailable);

// "2 installed tools have their own clean-up command. They know best what they can drop, and
// delete it directly."
std::string toolsSubtitle(std::size_t available);

// What the available tools' estimates of kind `frees` or `cache` add up to; a store's size is
// only an upper bound of what pruning frees, so it adds nothing.
std::int64_t toolsTotal(const std::vector<NativeCommandID>& available,
                        const ToolReclaims& reclaims);
// "about 1.2 GB" when the total is 1 byte or more, otherwise none.
std::optional<std::string> toolsTotalText(std::int64_t total);

enum class EstimateTone { ink, tertiary };
struct ToolEstimate {
    std::string figure;
    // The figure is a measured amount (semibold), not a word.
    bool amount = false;
    EstimateTone tone = EstimateTone::tertiary;
    std::optional<std::string> caption;

    friend bool operator==(const ToolEstimate&, const ToolEstimate&) = default;
};
// "measuring…", "size unknown", the amount (never below 0) or "nothing to free".
ToolEstimate toolEstimate(NativeCommandID tool, const ToolReclaims& reclaims);
// The package files' size, captioned with their number: exactly what the command deletes.
ToolEstimate packageDownloadsEstimate(const PackageDownloads::Files& files);

} // namespace orvane
