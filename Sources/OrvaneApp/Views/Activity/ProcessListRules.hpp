#pragma once
// The process table's rules: which processes are listed, in which order and at which depth,
// what each column sorts by, and what the header and the freshness line say.

#include "OrvaneMetrics/Snapshots/ProcessSample.hpp"
#include "OrvaneMetrics/Snapshots/SystemSnapshot.hpp"

#include <array>
#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace orvane {

// The column the flat list is sorted by; the raw value is also the column's title.
enum class ProcessSort { cpu, memory, power, disk, network, name };

inline constexpr std::array<ProcessSort, 6> allProcessSorts{
    ProcessSort::cpu,  ProcessSort::memory,  ProcessSort::power,
    ProcessSort::disk, ProcessSort::network, ProcessSort::name};

// "CPU", "Memory", "Wake-ups", "Disk", "Network", "Name".
std::string_view rawValue(ProcessSort sort);

// The table's view state that decides the rows.
struct ProcessListOptions {
    ProcessSort sort = ProcessSort::cpu;
    // The search field's text as typed.
    std::string query;
    bool tree = false;
    bool onlyMine = false;
};

// One listed process: its sample and its level in the tree (0 in the flat list).
struct ProcessRow {
    ProcessSample sample;
    int depth = 0;

    friend bool operator==(const ProcessRow&, const ProcessRow&) = default;
};

namespace ProcessListLimits {
inline constexpr std::size_t flatRows = 250;
inline constexpr std::size_t treeRows = 600;
inline constexpr int treeDepth = 32;
inline constexpr std::size_t pageSize = 100;
} // namespace ProcessListLimits

// The number a metric column orders by, largest first. A missing processor or power reading
// (or one that is not a finite number) is −1, so it sorts after every reading, 0 included; a
// missing or non-finite part of a disk or network sum counts as 0. The energy column orders by
// power, or by wake-ups where a process has no power reading.
double processSortKey(ProcessSort sort, const ProcessSample& process);

// The search term: the query without blanks and tabs at either end, in lower case.
std::string processSearchTerm(std::string_view query);
// Whether the process matches a non-empty term: its name, application name or executable path
// contains it regardless of case, or its process id is exactly the term.
bool matchesProcessSearch(const ProcessSample& process, std::string_view term);

// The rows of the table from the snapshot's processes: filtered to the user's own ones on
// request, searched, then sorted flat (at most 250) or, with "Show as tree" and no search,
// arranged parents above children (at most 600, expanded to depth 32).
std::vector<ProcessRow> visibleProcessRows(const std::vector<ProcessSample>& processes,
                                           const ProcessListOptions& options);

// A header cell is active (bold, with a chevron) when it is the sort column outside the tree.
bool processColumnActive(ProcessSort column, const ProcessListOptions& options);
// "chevron.up" for the name column, "chevron.down" for the others.
std::string_view processColumnChevron(ProcessSort column);
// "Sort by cpu", or the tree's reason why sorting is off.
std::string processColumnHelp(ProcessSort column, bool tree);

// "Measuring…" before the first process sample, else "312 processes, 14:02:09".
std::string processFreshness(const SystemSnapshot& snapshot);
// What the table says when it lists nothing.
struct ProcessListNotice {
    std::string title;
    std::string message;
};

// While a search term is typed, "No matching processes" and "Nothing matches “query”." with
// the query as typed. Without one the search hid nothing, so the notice says why the list is
// empty: the first sample is not in, "Only mine" hides every process, or the sample has none.
ProcessListNotice emptyProcessListNotice(const SystemSnapshot& snapshot,
                                         const ProcessListOptions& options);

namespace ProcessListText {
inline constexpr const char* searchPrompt = "Search name, path or PID";
inline constexpr const char* onlyMine = "Only mine";
inline constexpr const char* showAsTree = "Show as tree";
inline constexpr const char* noMatches = "No matching processes";
inline constexpr const char* noProcesses = "No processes";
inline constexpr const char* firstSampleComing =
    "The running processes are listed as soon as their first sample is taken.";
inline constexpr const char* noneOfMine =
    "None of the running processes is yours. Turn off “Only mine” to list them all.";
inline constexpr const char* noneSampled = "The last sample found no running process.";
inline constexpr const char* caption =
    "100% is one core. Click a process for its details; the … menu limits or slows it down.";
inline constexpr const char* treeHelp = "The tree keeps parents above their children";
inline constexpr const char* measuring = "Measuring…";
} // namespace ProcessListText

} // namespace orvane
