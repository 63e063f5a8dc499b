#pragma once
// The disk summary card of the Home screen: the start-up volume's figures, the sentence that
// says where things stand, the buttons on offer, the legend of the disk bar and the bracket
// over the space a recommended cleanup would leave free.

#include "OrvaneApp/Model/Cleanup/CleanupTotals.hpp"
#include "OrvaneCore/Time/Date.hpp"
#include "OrvaneMetrics/Snapshots/SystemSnapshot.hpp"

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace orvane {

class CleanupModel;
class IndexModel;

namespace DiskHeroText {

inline constexpr const char* scanThisComputer = "Scan this computer";
inline constexpr const char* scanAgain = "Scan again";
inline constexpr const char* seeYourCall = "See what is your call";
inline constexpr const char* keycapGlyph = "⌫";

} // namespace DiskHeroText

// The byte figures of the volume that holds the home folder and the cleanup totals of the
// candidates on it; every figure fits a signed 64-bit count and none is negative.
struct DiskHeroFigures {
    std::string volumeName;
    // When the start-up volume is another one: its own line, since nothing on it changes.
    std::optional<std::string> startUpLine;
    std::int64_t total = 0;
    std::int64_t free = 0;
    std::int64_t recommended = 0;
    std::int64_t yourCall = 0;
    // Free space after the recommended cleanup.
    std::int64_t after = 0;
    // Used by everything but the cleanup candidates; never below 0.
    std::int64_t inUse = 0;

    friend bool operator==(const DiskHeroFigures&, const DiskHeroFigures&) = default;
};
// What the card draws of its figures: every amount as its text and the bar's parts in steps of
// a 8192th of the volume, finer than a bar is drawn. Free space moves by a few bytes at almost
// every snapshot; the card is built again only when what it draws would change.
struct DiskHeroLook {
    std::string volumeName;
    std::optional<std::string> startUpLine;
    std::vector<std::string> amounts;
    std::vector<std::int64_t> barSteps;

    friend bool operator==(const DiskHeroLook&, const DiskHeroLook&) = default;
};
DiskHeroLook diskHeroLook(const DiskHeroFigures& figures);
inline constexpr std::int64_t diskHeroBarSteps = 8192;

// None when the snapshot has no start-up volume (the card is not drawn then).
std::optional<DiskHeroFigures> diskHeroFigures(const SystemSnapshot& snapshot,
                                               const app::CleanupTotals& totals);
// The figures of `volume` (the home's), with `totals` counted on it alone, and the line of the
// start-up volume `root` when that is another volume; none without a volume.
std::optional<DiskHeroFigures> diskHeroFigures(const std::optional<VolumeInfo>& volume,
                                               const std::optional<VolumeInfo>& root,
                                               const app::CleanupTotals& totals);
// "Start-up volume “Debian” (/): 8.1 GB free of 30 GB."
std::string startUpVolumeLine(const VolumeInfo& root);

// What of the index and the Clean up list the sentence reads.
struct HeroStorage {
    bool scanning = false;
    bool loading = false;
    bool proposalsLoading = false;
    bool hasProposals = false;
    bool modelTaskRunning = false;
    std::int64_t modelJudged = 0;
    std::int64_t modelToJudge = 0;

    friend bool operator==(const HeroStorage&, const HeroStorage&) = default;
};
HeroStorage heroStorage(const IndexModel& index, const CleanupModel& cleanup);

// The sentence in three runs; `bold` (semibold in the ink colour) is empty for most cases.
struct HeroSentence {
    std::string before;
    std::string bold;
    std::string after;

    std::string plain() const { return before + bold + after; }
    friend bool operator==(const HeroSentence&, const HeroSentence&) = default;
};
HeroSentence heroSentence(const HeroStorage& storage, const app::CleanupTotals& totals,
                          std::int64_t after);

// The trailing column's button group.
enum class HeroAction { review, seeYourCall, scan, none };
HeroAction heroAction(const app::CleanupTotals& totals, bool scanning);
// "Review 12.4 GB" and "3 items. Each can be put back from the Quarantine."
std::string reviewLabel(std::int64_t recommended);
std::string reviewNote(std::int64_t recommendedCount);

// The scan line: "Scanned yesterday" when a scan is known and none runs; the link "Scan again"
// or "Scan this computer" unless a scan runs or the trailing button already offers the scan.
std::optional<std::string> lastScanText(const std::optional<Date>& lastScan, bool scanning,
                                        Date now);
std::optional<std::string> scanLinkLabel(const app::CleanupTotals& totals, bool scanning);

// When `then` was, said as a person would ("yesterday", "3 hours ago", "last week").
std::string relativeDate(Date then, Date now);

// One entry of the legend under the bar, in the bar's order.
enum class LegendSwatch { inUse, yourCall, recommended, free };
struct LegendEntry {
    LegendSwatch swatch;
    std::string label;
    std::string bytes;

    friend bool operator==(const LegendEntry&, const LegendEntry&) = default;
};
std::vector<LegendEntry> heroLegend(const DiskHeroFigures& figures);

// The bracket: its label ("62.1 GB after cleanup") and where it starts in a bar `width` wide;
// a total below 1 counts as 1, and the start stays within the bar.
std::string bracketLabel(std::int64_t after);
double bracketStart(double width, std::int64_t total, std::int64_t free, std::int64_t recommended);

} // namespace orvane
