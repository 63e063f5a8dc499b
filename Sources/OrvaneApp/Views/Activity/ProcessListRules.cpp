/*
 * Turns a snapshot's processes into the rows the process table shows, and words its column titles,
 * sort help, freshness line and empty notice. A row passes the ownership filter, then the search,
 * and is then placed by a flat sort or by a walk of the parent-child tree. The search term is
 * normalised in one function that both the filter and the empty notice call, so they agree on
 * whether a search is on. The functions keep no state between calls.
 */
#include "OrvaneApp/Views/Activity/ProcessListRules.hpp"

#include "OrvaneApp/Text/TimeText.hpp"
#include "OrvaneApp/Views/QtText.hpp"
#include "OrvaneCore/Text/LetterCase.hpp"

#include <QCollator>
#include <QString>
#include <algorithm>
#include <cmath>
#include <map>
#include <set>

namespace orvane {

namespace {

// A reading that is missing or not a finite number counts as `missing`.
double reading(const std::optional<double>& value, double missing) {
    // A NaN must not reach the sort: it compares false with everything, which breaks the ordering
    // std::stable_sort requires.
    return value && std::isfinite(*value) ? *value : missing;
}

// Lowers only `text`, so `term` must already be in lower case, as processSearchTerm returns it. An
// empty term is contained in any text.
bool contains(std::string_view text, std::string_view term) {
    return toQString(text).toLower().contains(toQString(term));
}

bool byPID(const ProcessSample& lhs, const ProcessSample& rhs) {
    return lhs.identity.pid < rhs.identity.pid;
}

// Takes the list by value so that it can sort it in place and move the samples into the rows.
std::vector<ProcessRow> flatRows(std::vector<ProcessSample> processes, ProcessSort sort) {
    if (sort == ProcessSort::name) {
        QCollator collator;
        collator.setCaseSensitivity(Qt::CaseInsensitive);
        std::stable_sort(processes.begin(), processes.end(),
                         [&collator](const ProcessSample& lhs, const ProcessSample& rhs) {
                             return collator.compare(toQString(lhs.name), toQString(rhs.name)) < 0;
                         });
    } else {
        std::stable_sort(processes.begin(), processes.end(),
                         [sort](const ProcessSample& lhs, const ProcessSample& rhs) {
                             // Largest first, with ties left in sample order. For CPU readings of
                             // 5, none and 0 the keys are 5, -1 and 0, so the missing one comes
                             // last.
                             return processSortKey(sort, lhs) > processSortKey(sort, rhs);
                         });
    }
    // Cut only after sorting, so that the rows dropped are the last in the chosen order and not
    // the last sampled.
    if (processes.size() > ProcessListLimits::flatRows) {
        processes.resize(ProcessListLimits::flatRows);
    }
    std::vector<ProcessRow> rows;
    rows.reserve(processes.size());
    for (auto& process : processes) {
        rows.push_back({std::move(process), 0});
    }
    return rows;
}

// Parents above their children, roots and siblings by ascending process id. A process whose
// parent is not listed, or is itself, is a root; a cycle with no root above it is not reached.
std::vector<ProcessRow> treeRows(const std::vector<ProcessSample>& processes) {
    std::set<std::int32_t> present;
    // Keyed by parent id, including parents that are not listed, which is why `present` is kept
    // apart. The pointers refer into `processes`, which must stay unchanged during the walk.
    std::map<std::int32_t, std::vector<const ProcessSample*>> children;
    for (const auto& process : processes) {
        present.insert(process.identity.pid);
        children[process.parentPID].push_back(&process);
    }
    std::vector<const ProcessSample*> roots;
    for (const auto& process : processes) {
        // With pids 1 (parent 0), 5 (parent 1) and 9 (parent 9), the roots are 1 and 9, and 5 goes
        // below 1.
        if (!present.contains(process.parentPID) || process.parentPID == process.identity.pid) {
            roots.push_back(&process);
        }
    }
    const auto ascending = [](std::vector<const ProcessSample*>& list) {
        std::stable_sort(list.begin(), list.end(),
                         [](const auto* lhs, const auto* rhs) { return byPID(*lhs, *rhs); });
    };
    ascending(roots);

    std::vector<ProcessRow> rows;
    // An explicit stack keeps a deep chain of parents off the call stack; children are pushed
    // in reverse so that they come off in ascending order.
    std::vector<std::pair<const ProcessSample*, int>> stack;
    for (auto root = roots.rbegin(); root != roots.rend(); ++root) {
        stack.emplace_back(*root, 0);
    }
    // Depth first: if 1 has children 5 and 8, and 5 has child 6, the rows are 1, 5, 6, 8. A parent
    // is listed before its children are pushed, so stopping at the row limit never leaves a child
    // without its parent above it.
    while (!stack.empty() && rows.size() < ProcessListLimits::treeRows) {
        // Copied, not referenced, because the pop and the later pushes would leave a reference
        // into the stack dangling.
        const auto [process, depth] = stack.back();
        stack.pop_back();
        rows.push_back({*process, depth});
        // The process at the depth limit is still listed, but nothing below it is, as its children
        // are not roots either.
        if (depth >= ProcessListLimits::treeDepth) {
            continue;
        }
        const auto found = children.find(process->identity.pid);
        if (found == children.end()) {
            continue;
        }
        auto below = found->second;
        ascending(below);
        for (auto child = below.rbegin(); child != below.rend(); ++child) {
            // A process that is its own parent is also in its own child list. Without this test a
            // root like that would be listed 33 times, at depths 0 to 32.
            if ((*child)->identity.pid != process->identity.pid) {
                stack.emplace_back(*child, depth + 1);
            }
        }
    }
    return rows;
}

} // namespace

std::string_view rawValue(ProcessSort sort) {
    switch (sort) {
    case ProcessSort::cpu:
        return "CPU";
    case ProcessSort::memory:
        return "Memory";
    case ProcessSort::power:
        // This kernel keeps no per-process energy count, so the column shows how often each
        // process wakes up and is titled for that.
        return "Wake-ups";
    case ProcessSort::disk:
        return "Disk";
    case ProcessSort::network:
        return "Network";
    case ProcessSort::name:
        return "Name";
    }
    return "CPU";
}

double processSortKey(ProcessSort sort, const ProcessSample& process) {
    switch (sort) {
    case ProcessSort::cpu:
        return reading(process.cpuPercent, -1);
    case ProcessSort::memory:
        // A missing size ties with a real 0 here, unlike a missing CPU reading, which sorts below
        // 0.
        return process.memoryBytes ? static_cast<double>(*process.memoryBytes) : 0;
    // The choice depends on whether a power reading is present, not on whether it is finite: a NaN
    // power gives -1 even if wake-ups are known.
    case ProcessSort::power:
        // The column shows wake-ups where the kernel keeps no energy count.
        return process.powerMilliwatts ? reading(process.powerMilliwatts, -1)
                                       : reading(process.wakeupsPerSec, -1);
    case ProcessSort::disk:
        // One known direction is enough: 300 read with no write figure gives 300.
        return reading(process.diskReadBytesPerSec, 0) + reading(process.diskWriteBytesPerSec, 0);
    case ProcessSort::network:
        return reading(process.networkRxBytesPerSec, 0) + reading(process.networkTxBytesPerSec, 0);
    // Names have no numeric key; flatRows compares them with a collator and does not come here for
    // them.
    case ProcessSort::name:
        return 0;
    }
    return 0;
}

std::string processSearchTerm(std::string_view query) {
    const QString text = toQString(query);
    // Blanks and tabs only: a line break is part of the term.
    const auto blank = [](QChar ch) {
        // The category covers the no-break space as well as the ordinary one.
        return ch == QLatin1Char('\t') || ch.category() == QChar::Separator_Space;
    };
    qsizetype first = 0;
    qsizetype last = text.size();
    while (first < last && blank(text[first])) {
        ++first;
    }
    // For a query of blanks alone the first loop has already reached the end, so this one stops at
    // once and the term is empty, which means no search.
    while (last > first && blank(text[last - 1])) {
        --last;
    }
    return text.mid(first, last - first).toLower().toStdString();
}

// The id has to match whole: "12" does not find pid 123 by its id, though it does find a path with
// "12" in it.
bool matchesProcessSearch(const ProcessSample& process, std::string_view term) {
    return contains(process.name, term) || contains(process.appName, term) ||
           (process.executablePath && contains(*process.executablePath, term)) ||
           std::to_string(process.identity.pid) == term;
}

std::vector<ProcessRow> visibleProcessRows(const std::vector<ProcessSample>& processes,
                                           const ProcessListOptions& options) {
    const auto term = processSearchTerm(options.query);
    std::vector<ProcessSample> kept;
    for (const auto& process : processes) {
        if (options.onlyMine && !process.isOwnedByCurrentUser) {
            continue;
        }
        if (!term.empty() && !matchesProcessSearch(process, term)) {
            continue;
        }
        kept.push_back(process);
    }
    // A search gives a flat list even with the tree on, since a match's parents may have been
    // filtered out.
    if (!term.empty() || !options.tree) {
        return flatRows(std::move(kept), options.sort);
    }
    // Built from the kept processes only, so with `onlyMine` a process whose parent belongs to
    // someone else becomes a root at depth 0.
    return treeRows(kept);
}

bool processColumnActive(ProcessSort column, const ProcessListOptions& options) {
    return options.sort == column && !options.tree;
}

std::string_view processColumnChevron(ProcessSort column) {
    return column == ProcessSort::name ? "chevron.up" : "chevron.down";
}

std::string processColumnHelp(ProcessSort column, bool tree) {
    if (tree) {
        return ProcessListText::treeHelp;
    }
    return "Sort by " + lowercased(rawValue(column));
}

std::string processFreshness(const SystemSnapshot& snapshot) {
    if (!snapshot.processesSampledAt) {
        return ProcessListText::measuring;
    }
    // Counts the whole snapshot, so neither the search nor `onlyMine` changes the number.
    return std::to_string(snapshot.processes.size()) + " processes, " +
           TimeText::longTime(*snapshot.processesSampledAt);
}

ProcessListNotice emptyProcessListNotice(const SystemSnapshot& snapshot,
                                         const ProcessListOptions& options) {
    // Tested on the trimmed term, so a query of blanks falls through to the other reasons. This
    // comes first, so a typed term gets this notice even before the first sample.
    if (!processSearchTerm(options.query).empty()) {
        return {ProcessListText::noMatches, "Nothing matches “" + options.query + "”."};
    }
    if (!snapshot.processesSampledAt) {
        return {ProcessListText::noProcesses, ProcessListText::firstSampleComing};
    }
    const bool anyMine =
        std::any_of(snapshot.processes.begin(), snapshot.processes.end(),
                    [](const ProcessSample& process) { return process.isOwnedByCurrentUser; });
    // An empty sample has no process of the user's either; the emptiness test sends that case to
    // the last notice instead.
    if (options.onlyMine && !snapshot.processes.empty() && !anyMine) {
        return {ProcessListText::noProcesses, ProcessListText::noneOfMine};
    }
    return {ProcessListText::noProcesses, ProcessListText::noneSampled};
}

} // namespace orvane
