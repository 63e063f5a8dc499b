#pragma once
// One row of the Clean up list: the proposal's title with its badges, its path, the model's
// reason and consequence, the guard's warning, the problem line, the programs that hold it,
// and a line with its owner, its change date and the links to its evidence and to its tool's
// own cleanup; on the right what it frees, the reveal button and the archive, compress and
// delete buttons. "Why?" opens the evidence below. While a job works on the item the row is
// dimmed, takes no input and names the job in place of its buttons.
//
// The list keeps a row by its proposal's id across rebuilds and hands it the fresh proposal
// (a row whose item left the page is handed one that came onto it);
// the row follows the storage state itself and updates its parts in place, so a change of the
// state rebuilds no row and starts no new check of the programs holding an item. What it
// shows and allows comes from ProposalRowRules; it changes nothing itself but asks the model
// (archive, compress, an immediate removal) or its list (the two signals).

#include "OrvaneApp/Views/Cleanup/ProposalRowRules.hpp"
#include "OrvaneStorage/Planner/CleanupProposal.hpp"

#include <QWidget>
#include <functional>
#include <optional>
#include <string>

class QAbstractButton;
class QHBoxLayout;
class QVBoxLayout;

namespace orvane {

namespace design {
class DimmingFade;
class ElidedLabel;
class LineLimitedText;
} // namespace design

class AppModel;
class BlockersLine;
class NativeCommandRunner;
class FileActionButtons;
class RefreshScheduler;
class RowProblemLine;
namespace design {
class TokenLabel;
}

class ProposalRow : public QWidget {
    Q_OBJECT

public:
    ProposalRow(AppModel& model, const CleanupProposal& proposal, QWidget* parent = nullptr);

    const std::string& proposalId() const { return proposal_.id; }
    const CleanupProposal& proposal() const { return proposal_; }
    // The fresh proposal of the same id; the row updates in place. A proposal of another id
    // makes the row that item's, as a row newly made for it would be: folded, undimmed, with
    // no part left of the earlier item.
    void setProposal(const CleanupProposal& proposal);

    bool expanded() const { return expanded_; }
    void setExpanded(bool expanded);
    // Shows the item in the file manager (replaceable for tests and renders).
    void setReveal(std::function<void(const std::string&)> reveal) { reveal_ = std::move(reveal); }
    // Brings the row up to date with the model now rather than on the next turn.
    void refresh();

    // --- State and parts, for tests and renders --------------------------------------------
    const ProposalRowState& state() const { return state_; }
    const ProposalRefusals& refusals() const { return refusals_; }
    const std::optional<std::string>& busyText() const { return busyText_; }
    const std::vector<RowBadge>& badges() const { return badges_; }
    // Null while busy or while every action is refused.
    FileActionButtons* actions() const { return actions_; }
    // Null when not shown.
    BlockersLine* blockersLine() const { return blockers_; }
    RowProblemLine* problemLine() const { return problem_; }
    QWidget* evidence() const { return evidence_; }
    QAbstractButton* toolLink() const { return toolLink_; }
    QAbstractButton& evidenceLink() const { return *evidenceLink_; }
    QAbstractButton& revealButton() const { return *revealButton_; }
    design::LineLimitedText& reasonLabel() const { return *reason_; }
    design::LineLimitedText& consequenceLabel() const { return *consequence_; }
    design::LineLimitedText& guardLabel() const { return *guard_; }
    design::ElidedLabel& pathLabel() const { return *path_; }

    // The row asks its screen to confirm removing this proposal.
    Q_SIGNAL void needsConfirmation();
    // The row asks its screen to confirm and run a tool's own cleanup.
    Q_SIGNAL void nativeRequested(orvane::NativeCommandID command);

private:
    void buildSkeleton();
    void forgetItem();
    void updateTexts();
    void updateBadges();
    void updateProblemLine();
    void updateBlockersLine();
    void updateActions();
    void updateEvidence();
    void updateBusy(bool wasBusy);
    void setOpacity(double opacity);
    void deleteAsked();
    FormatChecks formatChecks();

    AppModel& model_;
    CleanupProposal proposal_;
    bool expanded_ = false;
    std::function<void(const std::string&)> reveal_;
    RefreshScheduler* refresh_;

    ProposalRowState state_;
    ProposalRefusals refusals_;
    std::optional<std::string> busyText_;
    std::vector<RowBadge> badges_;
    // What the problem line and the action buttons were last built from.
    std::optional<std::string> problemShown_;
    std::string problemKey_;
    std::string actionsKey_;
    // The place checks of the file actions, asked again when the path, the category or the
    // compression job changes (the declined list grows when a job ends).
    struct PlaceChecks {
        std::string path;
        DataCategory category;
        bool compressing;
        std::optional<std::optional<std::string>> archive;
        std::optional<std::optional<std::string>> inPlace;
        std::optional<bool> offers;
    };
    std::optional<PlaceChecks> placeChecks_;
    struct ToolCheck {
        const NativeCommandRunner* runner;
        std::optional<NativeCommandID> command;
        bool available;
    };
    std::optional<ToolCheck> toolChecked_;

    QVBoxLayout* textColumn_ = nullptr;
    QWidget* textBox_ = nullptr;
    QWidget* sizeBox_ = nullptr;
    design::ElidedLabel* title_ = nullptr;
    QHBoxLayout* badgeLine_ = nullptr;
    design::ElidedLabel* path_ = nullptr;
    design::LineLimitedText* reason_ = nullptr;
    design::LineLimitedText* consequence_ = nullptr;
    design::LineLimitedText* guard_ = nullptr;
    QVBoxLayout* problemHolder_ = nullptr;
    QVBoxLayout* blockersHolder_ = nullptr;
    design::ElidedLabel* owner_ = nullptr;
    design::TokenLabel* changed_ = nullptr;
    QAbstractButton* evidenceLink_ = nullptr;
    QAbstractButton* toolLink_ = nullptr;
    design::TokenLabel* amount_ = nullptr;
    design::TokenLabel* certainty_ = nullptr;
    QHBoxLayout* actionLine_ = nullptr;
    QAbstractButton* revealButton_ = nullptr;
    QWidget* busyLabel_ = nullptr;
    FileActionButtons* actions_ = nullptr;
    RowProblemLine* problem_ = nullptr;
    BlockersLine* blockers_ = nullptr;
    QWidget* evidence_ = nullptr;
    QVBoxLayout* stack_ = nullptr;
    design::DimmingFade* fade_ = nullptr;
};

} // namespace orvane
