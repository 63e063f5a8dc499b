/*
 * Works out what the disk card says and offers, as plain functions without widgets. Volume and
 * cleanup counts first become one set of signed, non-negative figures, from which the look and the
 * legend are derived. The sentence and the button depend instead on the scan state and the totals,
 * and each is a chain of tests in which the first match wins. An amount counts as present from 1
 * byte up.
 */
#include "OrvaneApp/Views/Home/DiskHeroText.hpp"

#include "OrvaneApp/Model/Cleanup/CleanupModel.hpp"
#include "OrvaneApp/Model/Index/IndexModel.hpp"
#include "OrvaneApp/Views/NumberText.hpp"
#include "OrvaneCore/Text/Format.hpp"

#include <algorithm>
#include <array>
#include <cmath>
#include <limits>

namespace orvane {

namespace {

constexpr std::int64_t maxCount = std::numeric_limits<std::int64_t>::max();

// Volume figures come unsigned; the card works with signed counts.
std::int64_t signedCount(std::uint64_t count) {
    return count > static_cast<std::uint64_t>(maxCount) ? maxCount
                                                        : static_cast<std::int64_t>(count);
}

std::int64_t notNegative(std::int64_t count) {
    return std::max<std::int64_t>(count, 0);
}

// Sums and differences of non-negative counts that stay within the type.
std::int64_t plus(std::int64_t a, std::int64_t b) {
    // The test subtracts because forming a + b first could itself overflow.
    return a > maxCount - b ? maxCount : a + b;
}

} // namespace

std::optional<DiskHeroFigures> diskHeroFigures(const SystemSnapshot& snapshot,
                                               const app::CleanupTotals& totals) {
    const auto root = snapshot.disk.root();
    return diskHeroFigures(root, root, totals);
}

std::string startUpVolumeLine(const VolumeInfo& root) {
    return "Start-up volume \u201c" + root.name + "\u201d (" + root.mountPoint +
           "): " + Format::bytes(signedCount(root.availableBytes)) + " free of " +
           Format::bytes(signedCount(root.totalBytes)) + ".";
}

std::optional<DiskHeroFigures> diskHeroFigures(const std::optional<VolumeInfo>& volume,
                                               const std::optional<VolumeInfo>& root,
                                               const app::CleanupTotals& totals) {
    if (!volume) {
        return std::nullopt;
    }
    DiskHeroFigures figures;
    figures.volumeName = volume->name;
    // Volumes are told apart by mount point, as two may share a name.
    if (root && root->mountPoint != volume->mountPoint) {
        figures.startUpLine = startUpVolumeLine(*root);
    }
    figures.total = signedCount(volume->totalBytes);
    figures.free = signedCount(volume->availableBytes);
    figures.recommended = notNegative(totals.recommended);
    figures.yourCall = notNegative(totals.yourCall);
    figures.after = plus(figures.free, figures.recommended);
    const std::int64_t candidates = plus(figures.recommended, figures.yourCall);
    // The administrator's reserve is not in use: used space is counted as everywhere else.
    const std::int64_t used = signedCount(volume->usedBytes());
    // Candidates are part of the used space and have their own parts in the bar. With 70 used and
    // 30 in candidates, 40 remains; if the candidates reach 80, the result stops at 0.
    figures.inUse = used - std::min(used, candidates);
    return figures;
}

// With a total of 1000, an amount of 250 gives step 2048 of 8192. A total of 0 is treated as 1,
// which avoids a division by zero.
DiskHeroLook diskHeroLook(const DiskHeroFigures& figures) {
    DiskHeroLook look{figures.volumeName, figures.startUpLine, {}, {}};
    const double whole = figures.total < 1 ? 1.0 : static_cast<double>(figures.total);
    for (const std::int64_t amount : {figures.total, figures.free, figures.recommended,
                                      figures.yourCall, figures.after, figures.inUse}) {
        look.amounts.push_back(Format::bytes(amount));
        look.barSteps.push_back(std::llround(static_cast<double>(amount) / whole *
                                             static_cast<double>(diskHeroBarSteps)));
    }
    return look;
}

HeroStorage heroStorage(const IndexModel& index, const CleanupModel& cleanup) {
    // Filled by position, so the order must match the fields of `HeroStorage`; two swapped flags
    // would still compile.
    return {index.scanning(),
            index.loading(),
            cleanup.proposalsLoading(),
            !cleanup.proposals().empty(),
            cleanup.modelTask().has_value(),
            cleanup.modelJudged(),
            cleanup.modelToJudge()};
}

// The order matters: a running scan hides all else, and a missing first scan is told before any
// talk of results. Totals are quoted only once the proposals have loaded.
HeroSentence heroSentence(const HeroStorage& storage, const app::CleanupTotals& totals,
                          std::int64_t after) {
    static constexpr const char* goingThrough = "Going through what the last scan found…";
    if (storage.scanning) {
        return {"Looking at what uses the space. This only reads, nothing is changed.", {}, {}};
    }
    if (!totals.scanned) {
        return {"Kestrin has not looked at this computer yet. A scan only reads; it takes a few "
                "minutes.",
                {},
                {}};
    }
    if (storage.proposalsLoading) {
        return {goingThrough, {}, {}};
    }
    // The number to judge must be above 0, or the sentence would read "0 of 0"; without one, the
    // totals below are told instead.
    if (storage.hasProposals && storage.modelTaskRunning && storage.modelToJudge > 0) {
        return {"The AI is going through what was found: " + std::to_string(storage.modelJudged) +
                    " of " + std::to_string(storage.modelToJudge) + " so far.",
                {},
                {}};
    }
    // With an empty list and work still going on, saying there is nothing to clean up would be
    // premature.
    if (!storage.hasProposals && (storage.loading || storage.modelTaskRunning)) {
        return {goingThrough, {}, {}};
    }
    if (totals.recommended >= 1) {
        return {"Deleting what is recommended takes it to ", Format::bytes(after),
                ". Nothing you use is lost."};
    }
    if (totals.yourCall >= 1) {
        return {"Nothing is recommended right now. ", Format::bytes(totals.yourCall),
                " could go if you decide so, each with what you would lose."};
    }
    return {"Nothing to clean up right now.", {}, {}};
}

// Candidates win even during a scan, so the review button stays while one runs. `none` remains for
// a first scan in progress and for a finished one that left nothing.
HeroAction heroAction(const app::CleanupTotals& totals, bool scanning) {
    if (totals.recommended >= 1) {
        return HeroAction::review;
    }
    if (totals.yourCall >= 1) {
        return HeroAction::seeYourCall;
    }
    if (!totals.scanned && !scanning) {
        return HeroAction::scan;
    }
    return HeroAction::none;
}

std::string reviewLabel(std::int64_t recommended) {
    return "Review " + Format::bytes(recommended);
}

std::string reviewNote(std::int64_t recommendedCount) {
    return std::to_string(recommendedCount) + " item" + (recommendedCount == 1 ? "" : "s") +
           ". Each can be put back from the Quarantine.";
}

std::optional<std::string> lastScanText(const std::optional<Date>& lastScan, bool scanning,
                                        Date now) {
    if (!lastScan || scanning) {
        return std::nullopt;
    }
    return "Scanned " + relativeDate(*lastScan, now);
}

std::optional<std::string> scanLinkLabel(const app::CleanupTotals& totals, bool scanning) {
    // While the trailing button offers the scan, a link saying the same would repeat it.
    if (scanning || heroAction(totals, scanning) == HeroAction::scan) {
        return std::nullopt;
    }
    // An unscanned computer gets this far only when the totals hold candidates; with none, the
    // guard above has already returned.
    return totals.scanned ? DiskHeroText::scanAgain : DiskHeroText::scanThisComputer;
}

// Units run from largest to smallest, and the first that fits at least once is used: 90000 seconds
// make 1 day, so "yesterday", and 7200 make "2 hours ago". Days are spans of 24 hours, not
// calendar days, and a gap too short for any unit is "now".
std::string relativeDate(Date then, Date now) {
    struct Unit {
        double seconds;
        const char* name;
        // The single unit in the past and in the future, when it has a name of its own.
        const char* last;
        const char* next;
    };
    static constexpr std::array<Unit, 7> units{{
        {365.0 * 86'400, "year", "last year", "next year"},
        {30.0 * 86'400, "month", "last month", "next month"},
        {7.0 * 86'400, "week", "last week", "next week"},
        {86'400, "day", "yesterday", "tomorrow"},
        {3'600, "hour", nullptr, nullptr},
        {60, "minute", nullptr, nullptr},
        {1, "second", nullptr, nullptr},
    }};
    const double difference = now.secondsSince1970 - then.secondsSince1970;
    // Infinite or NaN dates have no whole count, so they end here with a dash.
    if (!std::isfinite(difference)) {
        return "—";
    }
    const bool past = difference >= 0;
    const double span = std::abs(difference);
    for (const Unit& unit : units) {
        const long long count = wholePart(span / unit.seconds);
        if (count < 1) {
            continue;
        }
        if (count == 1 && unit.last) {
            return past ? unit.last : unit.next;
        }
        const std::string amount =
            std::to_string(count) + " " + unit.name + (count == 1 ? "" : "s");
        return past ? amount + " ago" : "in " + amount;
    }
    return "now";
}

// The used and free parts are always listed, even at 0, while the two candidate parts appear only
// when they hold something.
std::vector<LegendEntry> heroLegend(const DiskHeroFigures& figures) {
    std::vector<LegendEntry> entries{{LegendSwatch::inUse, "In use", Format::bytes(figures.inUse)}};
    if (figures.yourCall >= 1) {
        entries.push_back({LegendSwatch::yourCall, "Your call", Format::bytes(figures.yourCall)});
    }
    if (figures.recommended >= 1) {
        entries.push_back(
            {LegendSwatch::recommended, "Recommended", Format::bytes(figures.recommended)});
    }
    entries.push_back({LegendSwatch::free, "Free", Format::bytes(figures.free)});
    return entries;
}

std::string bracketLabel(std::int64_t after) {
    return Format::bytes(after) + " after cleanup";
}

// Free space lies at the bar's right end, so the start is measured from there: width 400, total
// 1000, free 200 and recommended 300 give a share of 0.5 and a start of 200. The sum is made in
// doubles, where two 64-bit counts cannot overflow. The upper bound is kept at 0 or more because
// `std::clamp` needs its bounds in order.
double bracketStart(double width, std::int64_t total, std::int64_t free, std::int64_t recommended) {
    const double whole = total < 1 ? 1.0 : static_cast<double>(total);
    const double share = (static_cast<double>(free) + static_cast<double>(recommended)) / whole;
    const double start = width * (1 - share);
    // More free space than the volume holds would start the bracket before the bar.
    return std::clamp(std::isfinite(start) ? start : 0.0, 0.0, std::max(width, 0.0));
}

} // namespace orvane
