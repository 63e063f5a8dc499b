#pragma once
// What one row of the Clean up list shows and allows, worked out afresh from the proposal and
// the Clean up area's state every time the row is drawn: whether the item is blocked, cleared by a
// blockers check, or busy with a job; the refusals of its three file actions; the busy label;
// the badges; which of its optional lines show; and what "Delete" does.

#include "OrvaneApp/Model/Jobs/ArchiveState.hpp"
#include "OrvaneApp/Model/Jobs/CompressState.hpp"
#include "OrvaneStorage/Planner/CleanupProposal.hpp"

#include <functional>
#include <optional>
#include <set>
#include <string>
#include <vector>

namespace orvane {

struct ProposalRowState {
    // A language model, not the rules alone, decides the list.
    bool deciding = false;
    // The last blockers check found nothing holding the item.
    bool cleared = false;
    bool blocked = false;
    // Its latest removal was refused because running programs use it.
    bool held = false;
    bool removable = false;
    bool archiving = false;
    bool removing = false;
    bool compressing = false;

    bool busy() const { return archiving || removing || compressing; }
    friend bool operator==(const ProposalRowState&, const ProposalRowState&) = default;
};

// What the rows read of the Clean up list.
struct ProposalListFacts {
    // A language model decides the list.
    bool deciding = false;
    // The ids of the proposals the latest blockers check found free.
    std::set<std::string> unblocked;
    // The paths whose latest removal was refused because running programs use them.
    std::set<std::string> held;
};

// While a model decides, the guard's reason blocks when it forbids removal; while the rules
// decide, any use does. A cleared item is never blocked.
// `removing`: the ids of the proposals moving or waiting to move.
ProposalRowState proposalRowState(const CleanupProposal& proposal,
                                  const std::set<std::string>& removing,
                                  const ProposalListFacts& list, const ArchiveState& archive,
                                  const CompressState& compress);

// The checks of the item's place that only the last rule asks, each called at most once and
// only when no earlier rule refuses: the archive format's refusal, in-place compression's
// refusal, and whether compression is offered for the item's kind of data.
struct FormatChecks {
    std::function<std::optional<std::string>()> archive;
    std::function<std::optional<std::string>()> inPlace;
    std::function<bool()> offersCompression;
};

struct ProposalRefusals {
    std::optional<std::string> archive;
    std::optional<std::string> compress;
    std::optional<std::string> remove;

    friend bool operator==(const ProposalRefusals&, const ProposalRefusals&) = default;
};

// A group refuses archiving and compressing, a blocked item all three with the guard's reason,
// a protected one all three; otherwise the format checks decide archiving and compressing.
ProposalRefusals proposalRefusals(const CleanupProposal& proposal, const ProposalRowState& state,
                                  const FormatChecks& checks);

// What the row says in place of its buttons while busy, or none. `archivingNow`: the file name
// the archive job works on; `queued`: the proposal still waits in the removal queue.
std::optional<std::string> proposalBusyText(const CleanupProposal& proposal,
                                            const ProposalRowState& state,
                                            const std::optional<std::string>& archivingNow,
                                            bool queued);

enum class RowTone { tertiary, secondary, warn, signal };

struct RowBadge {
    std::string text;
    RowTone tone = RowTone::tertiary;
    std::string tooltip;

    friend bool operator==(const RowBadge&, const RowBadge&) = default;
};

// The title line's badges in order: waiting for the AI; at most one of in use, cannot be
// removed now and needs your password; app not installed; contains items below.
std::vector<RowBadge> titleBadges(const CleanupProposal& proposal, const ProposalRowState& state);
// The evidence section's badges after the risk badge: the score, the confidence, and "never
// recommended on its own" for a guarded item that is not pre-selected.
std::vector<RowBadge> evidenceBadges(const CleanupProposal& proposal);

// The guard's warning while the item is not cleared.
bool showsGuardWarning(const CleanupProposal& proposal, const ProposalRowState& state);
// The blockers line for a blocked or cleared item held by running software: it stays after a
// check cleared the item, and is not shown for the other blocking reasons. Whatever the item
// was built as, a removal refused because running programs use it shows the line, so that
// those programs can be stopped from the row.
bool showsBlockersLine(const CleanupProposal& proposal, const ProposalRowState& state);

enum class DeleteRoute { removeAtOnce, confirmFirst };
// A pre-selectable item that needs no confirmation of its own goes at once; any other asks.
DeleteRoute deleteRoute(const CleanupProposal& proposal);

} // namespace orvane
