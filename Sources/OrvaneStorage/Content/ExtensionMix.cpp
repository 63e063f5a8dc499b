/*
 * Adds up bytes per file extension and turns the totals into a short ranking. add() files each
 * path under extensionOf(), shares() ranks a copy of the totals, and text() prints such a ranking.
 * The totals and the index into them grow together and must stay in step.
 */
#include "OrvaneStorage/Content/ExtensionMix.hpp"

#include "OrvaneCore/Text/LetterCase.hpp"
#include "OrvaneStorage/Content/UnicodeText.hpp"

#include <algorithm>
#include <cmath>

namespace orvane {

namespace {

constexpr std::size_t longestExtension = 10;
constexpr std::size_t sharesShown = 4;
constexpr double smallestShare = 0.03;

} // namespace

std::string ExtensionMix::extensionOf(std::string_view path) {
    const auto slash = path.rfind('/');
    const std::string_view name = slash == std::string_view::npos ? path : path.substr(slash + 1);
    const auto dot = name.rfind('.');
    if (dot == std::string_view::npos || dot == 0) {
        return "no extension";
    }
    const std::string_view extension = name.substr(dot + 1);
    // The limit counts characters, not bytes, so ten Cyrillic letters still pass. A name ending in
    // a dot has no extension.
    if (extension.empty() || UnicodeText::characterCount(extension) > longestExtension) {
        return "no extension";
    }
    return lowercased(extension);
}

void ExtensionMix::add(std::string_view path, std::int64_t bytes) {
    std::string ext = extensionOf(path);
    total_ += bytes;
    // The map holds each extension's index in totals_, so entries there must never be moved or
    // removed.
    const auto [position, inserted] = positions_.try_emplace(ext, totals_.size());
    if (inserted) {
        totals_.emplace_back(std::move(ext), bytes);
    } else {
        totals_[position->second].second += bytes;
    }
}

std::vector<ExtensionMix::Share> ExtensionMix::shares() const {
    std::vector<Share> result;
    if (total_ < 1) {
        return result;
    }
    auto sorted = totals_;
    std::stable_sort(sorted.begin(), sorted.end(),
                     [](const auto& a, const auto& b) { return a.second > b.second; });
    if (sorted.size() > sharesShown) {
        sorted.resize(sharesShown);
    }
    // Shares are taken of all bytes, including extensions cut off above, so they may add up to
    // less than 1. Of 1,000 bytes, 30 are kept and 29 dropped.
    for (const auto& [ext, sum] : sorted) {
        const double share = static_cast<double>(sum) / static_cast<double>(total_);
        if (share >= smallestShare) {
            result.push_back(Share{ext, share});
        }
    }
    return result;
}

std::string ExtensionMix::text(const std::vector<Share>& shares) {
    std::string result;
    for (const Share& share : shares) {
        if (!result.empty()) {
            result += ", ";
        }
        result += share.ext + " " + std::to_string(std::lround(share.share * 100)) + "%";
    }
    return result;
}

} // namespace orvane
