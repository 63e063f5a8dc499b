/*
 * Groups candidates by maker and appends two hints to each member of a group of two or more.
 * annotate first gathers the installed makers, then widens them with the makers read from
 * candidate names, and only then asks vendorOf for the maker of each candidate. The resulting
 * groups hold positions in the candidate list, from which footprint computes one shared text. The
 * functions keep no state between calls, so annotating the same list twice appends the hints
 * twice.
 */
#include "OrvaneStorage/Evidence/VendorAnnotation.hpp"

#include "OrvaneCore/Paths/PathUtil.hpp"
#include "OrvaneCore/Text/Format.hpp"
#include "OrvaneCore/Text/UTF8.hpp"
#include "OrvaneStorage/Content/UnicodeText.hpp"
#include "OrvaneStorage/Evidence/NameShapes.hpp"
#include "OrvaneStorage/Planner/VendorLabel.hpp"

#include <algorithm>
#include <array>
#include <map>
#include <unicode/locid.h>
#include <unicode/uchar.h>
#include <unicode/unistr.h>
#include <unicode/utf8.h>

namespace orvane::VendorAnnotation {

namespace {

// Evidence kinds that stand for several things or for no file at all: never grouped.
constexpr std::array<std::string_view, 2> ungroupedKinds{"file set", "snapshot"};

// The files a plain-file candidate may be grouped by: a launch job's own file, named after
// its maker. Here jobs are systemd units and autostart entries besides property lists.
constexpr std::array<std::string_view, 3> launchJobSuffixes{".plist", ".service", ".desktop"};

// The non-empty pieces of `text` between any of the characters of `separators`.
std::vector<std::string> pieces(std::string_view text, std::string_view separators) {
    // Neighbouring separators produce empty pieces, which are dropped: "acme--tool" split at "-"
    // gives "acme" and "tool". Text made only of separators, or empty text, gives an empty list,
    // so callers must check before taking the front.
    std::vector<std::string> result;
    std::size_t start = 0;
    while (start <= text.size()) {
        const std::size_t end = text.find_first_of(separators, start);
        const std::string_view piece = text.substr(
            start, end == std::string_view::npos ? std::string_view::npos : end - start);
        if (!piece.empty()) {
            result.emplace_back(piece);
        }
        if (end == std::string_view::npos) {
            break;
        }
        start = end + 1;
    }
    return result;
}

bool hasUppercase(std::string_view text) {
    // Repairing first means U8_NEXT meets only well-formed text. The test covers capitals of every
    // script, not just A to Z.
    const std::string valid = repairedUTF8(text);
    std::int32_t at = 0;
    const auto length = static_cast<std::int32_t>(valid.size());
    while (at < length) {
        UChar32 scalar = 0;
        U8_NEXT(valid.data(), at, length, scalar);
        if (u_isUUppercase(scalar)) {
            return true;
        }
    }
    return false;
}

// The piece with its first character upper case, the rest as it is.
std::string capitalised(std::string_view piece) {
    // The first character may take several bytes, so the remainder starts at first.size() rather
    // than at 1. The root locale keeps the result the same under every user language; Turkish
    // rules, for one, would turn "i" into a dotted capital.
    const std::string first = UnicodeText::prefix(piece, 1);
    std::string upper;
    icu::UnicodeString::fromUTF8(first).toUpper(icu::Locale::getRoot()).toUTF8String(upper);
    return upper + std::string(piece.substr(std::min(first.size(), piece.size())));
}

std::string parentFolder(std::string_view path) {
    return PathUtil::parent(path).value_or("/");
}

// Whether `path` lies strictly inside another of `paths`: that other path is "/", or `path`
// continues it after a "/". Equal paths do not hide each other. Only the texts before each
// "/" of `path` can be such a path, so a group of thousands is not compared pairwise.
bool liesInsideAnother(const std::string& path, const std::set<std::string, std::less<>>& paths) {
    // The root needs its own test, because the text before a leading "/" is empty and would never
    // equal "/".
    if (path != "/" && paths.contains("/")) {
        return true;
    }
    // For "/a/b/c" the loop looks up "", "/a" and "/a/b". The full path is never looked up, which
    // is why equal paths do not hide each other.
    for (std::size_t slash = path.find('/'); slash != std::string::npos;
         slash = path.find('/', slash + 1)) {
        if (paths.contains(std::string_view(path).substr(0, slash))) {
            return true;
        }
    }
    return false;
}

bool isGrouped(const ModelCandidate& candidate) {
    return std::find(ungroupedKinds.begin(), ungroupedKinds.end(), candidate.evidence.kind) ==
           ungroupedKinds.end();
}

// The first application of each maker that is not the system's own.
std::map<std::string, std::string> installedVendors(const OwnershipGraph* graph) {
    std::map<std::string, std::string> vendors;
    if (graph == nullptr) {
        return vendors;
    }
    for (const auto& app : graph->apps) {
        if (app.isSystem) {
            continue;
        }
        if (auto vendor = VendorLabel::fromIdentifier(app.bundleID)) {
            // try_emplace leaves an existing entry alone, so the order of graph->apps decides
            // which application is named for a maker with several.
            vendors.try_emplace(std::move(*vendor), app.name);
        }
    }
    return vendors;
}

// Counts every position as an item but adds the size of outermost paths only. With "/a" at 100
// bytes and "/a/b" at 40, the result is 2 items, 2 places ("/" and "/a") and 100 bytes. Two
// candidates with the same path are both added. The positions must be valid indexes into
// `candidates`, and paths[i] belongs to positions[i].
std::string footprint(const std::vector<ModelCandidate>& candidates,
                      const std::vector<std::size_t>& positions, std::string_view vendor,
                      std::string_view home) {
    std::vector<std::string> paths;
    std::vector<std::string> names;
    for (const std::size_t position : positions) {
        paths.push_back(candidates[position].proposal.path);
        names.push_back(PathUtil::lastComponent(paths.back()));
    }
    const std::set<std::string, std::less<>> distinct(paths.begin(), paths.end());
    std::int64_t total = 0;
    std::set<std::string> places;
    for (std::size_t index = 0; index < paths.size(); ++index) {
        if (!liesInsideAnother(paths[index], distinct)) {
            total += candidates[positions[index]].proposal.size.allocated;
        }
        places.insert(PathUtil::abbreviate(parentFolder(paths[index]), home));
    }
    // A negative sum is written as zero bytes.
    return "vendor footprint: " + displayName(vendor, names) + ", " +
           std::to_string(positions.size()) + " items in " + std::to_string(places.size()) +
           " places, " + Format::bytes(std::max<std::int64_t>(total, 0)) + " in total";
}

} // namespace

// Tries the sources from the most direct to the loosest: the candidate's own name as an
// identifier, its owner's identifier, then the first word of the name. The first two may return a
// maker outside `knownVendors`; only the last is bound to that set, since a first word can be any
// ordinary word.
std::optional<std::string> vendorOf(const ModelCandidate& candidate,
                                    const std::set<std::string, std::less<>>& knownVendors) {
    if (!isGrouped(candidate)) {
        return std::nullopt;
    }
    const std::string& path = candidate.proposal.path;
    // The suffix test is on the full path and respects letter case. Folders and other evidence
    // kinds skip it.
    if (candidate.evidence.kind == "file" &&
        std::none_of(launchJobSuffixes.begin(), launchJobSuffixes.end(),
                     [&](std::string_view suffix) { return path.ends_with(suffix); })) {
        return std::nullopt;
    }
    const std::string name = PathUtil::lastComponent(path);
    if (auto vendor = VendorLabel::fromIdentifier(name)) {
        return vendor;
    }
    if (candidate.evidence.ownerApp) {
        if (auto vendor = VendorLabel::fromIdentifier(*candidate.evidence.ownerApp)) {
            return vendor;
        }
    }
    // "Acme Backups" gives the key "acme", which counts only if that maker is already known. A
    // name of separators alone has no words and gives an empty key.
    const auto words = pieces(name, " -_");
    std::string first = NameShapes::alnum(words.empty() ? std::string() : words.front());
    if (knownVendors.contains(first)) {
        return first;
    }
    return std::nullopt;
}

// Prefers a spelling found on disk to an invented one. For "big-vendor" the key is "bigvendor": a
// whole name "BigVendor" is returned as written, "BigVendor Tools" gives "BigVendor", and
// "bigvendor.cache" has no capital, so the label itself becomes "Big Vendor". All names are tried
// whole before any is split.
std::string displayName(std::string_view vendor, const std::vector<std::string>& names) {
    const std::string key = NameShapes::alnum(vendor);
    for (const auto& name : names) {
        if (NameShapes::alnum(name) == key) {
            return name;
        }
    }
    for (const auto& name : names) {
        for (const auto& piece : pieces(name, " -_.")) {
            if (NameShapes::alnum(piece) == key && hasUppercase(piece)) {
                return piece;
            }
        }
    }
    std::string written;
    for (const auto& piece : pieces(vendor, "-")) {
        written += (written.empty() ? "" : " ") + capitalised(piece);
    }
    return written;
}

void annotate(std::vector<ModelCandidate>& candidates, const OwnershipGraph* graph,
              std::string_view home) {
    auto installed = installedVendors(graph);
    // An installed owner of a candidate is that vendor's app, whatever its entry's id says
    // (Visual Studio Code's entry is plain "code").
    for (const auto& candidate : candidates) {
        const CleanupProposal& proposal = candidate.proposal;
        if (proposal.ownerInstalled == true && proposal.ownerBundleID && proposal.ownerName) {
            if (auto vendor = VendorLabel::fromIdentifier(*proposal.ownerBundleID)) {
                // An application already found through the graph keeps its name; this only adds
                // makers that the graph's identifiers did not yield.
                installed.try_emplace(std::move(*vendor), *proposal.ownerName);
            }
        }
    }
    // This set must be complete before the grouping below starts. Otherwise a folder early in the
    // list could not be matched by its first word to a maker that only a later candidate's
    // identifier reveals.
    std::set<std::string, std::less<>> known;
    for (const auto& [vendor, app] : installed) {
        known.insert(vendor);
    }
    for (const auto& candidate : candidates) {
        if (auto vendor =
                VendorLabel::fromIdentifier(PathUtil::lastComponent(candidate.proposal.path))) {
            known.insert(std::move(*vendor));
        }
    }
    std::map<std::string, std::vector<std::size_t>> groups;
    for (std::size_t position = 0; position < candidates.size(); ++position) {
        if (auto vendor = vendorOf(candidates[position], known)) {
            groups[std::move(*vendor)].push_back(position);
        }
    }
    // vendorOf gives a candidate at most one maker, so no candidate gets hints from two groups.
    // Appending hints leaves the vector of candidates unchanged in size, and the stored positions
    // stay valid.
    for (const auto& [vendor, positions] : groups) {
        if (positions.size() < 2) {
            continue;
        }
        const std::string size = footprint(candidates, positions, vendor, home);
        const auto app = installed.find(vendor);
        const std::string presence = app != installed.end()
                                         ? "an app of this vendor is installed: " + app->second
                                         : "no app of this vendor is installed";
        for (const std::size_t position : positions) {
            candidates[position].evidence.hints.push_back(size);
            candidates[position].evidence.hints.push_back(presence);
        }
    }
}

} // namespace orvane::VendorAnnotation
