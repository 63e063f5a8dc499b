/*
 * Draws one proposal as a row and keeps it in step with removals, archive and compression jobs,
 * the deciding model and the settings. The constructor builds the lasting widgets once; after
 * that, refresh brings them up to date, run by the scheduler for the followed signals and directly
 * by setProposal. A refresh first derives the state, then the busy text and the refusals, and only
 * then updates the parts, which read those members. Badges, problem line and buttons are rebuilt
 * only when what they show differs from last time. The evidence stands apart: it is built when the
 * row is expanded, and again when an expanded row's proposal changes.
 */
#include "OrvaneApp/Views/Cleanup/ProposalRow.hpp"

#include "OrvaneApp/Design/Badge.hpp"
#include "OrvaneApp/Design/BusyLabel.hpp"
#include "OrvaneApp/Design/DimmingFade.hpp"
#include "OrvaneApp/Design/ElidedLabel.hpp"
#include "OrvaneApp/Design/EvidenceList.hpp"
#include "OrvaneApp/Design/LayoutClearing.hpp"
#include "OrvaneApp/Design/LineLimitedText.hpp"
#include "OrvaneApp/Design/LinkButton.hpp"
#include "OrvaneApp/Design/RiskBadge.hpp"
#include "OrvaneApp/Design/StyledButton.hpp"
#include "OrvaneApp/Design/SymbolView.hpp"
#include "OrvaneApp/Design/Theme.hpp"
#include "OrvaneApp/Design/TokenLabel.hpp"
#include "OrvaneApp/Model/Cleanup/CleanupModel.hpp"
#include "OrvaneApp/Model/Cleanup/CleanupRemovals.hpp"
#include "OrvaneApp/Model/Cleanup/CleanupTools.hpp"
#include "OrvaneApp/Model/Jobs/JobsModel.hpp"
#include "OrvaneApp/Model/Shell/AppModel.hpp"
#include "OrvaneApp/Model/Text/ChangeText.hpp"
#include "OrvaneApp/Views/Cleanup/BlockersLine.hpp"
#include "OrvaneApp/Views/Cleanup/ConsequenceText.hpp"
#include "OrvaneApp/Views/Cleanup/ProposalRowText.hpp"
#include "OrvaneApp/Views/Disk/FileActionButtons.hpp"
#include "OrvaneApp/Views/Disk/RowProblemLine.hpp"
#include "OrvaneApp/Views/Disk/RowProblemRules.hpp"
#include "OrvaneApp/Views/QtText.hpp"
#include "OrvaneApp/Views/RefreshScheduler.hpp"
#include "OrvaneApp/Views/Revealer.hpp"
#include "OrvaneStorage/Archive/ArchiveCreation.hpp"
#include "OrvaneStorage/Compression/InPlaceCompression.hpp"
#include "OrvaneStorage/NativeCleanup/NativeCommandRunner.hpp"

#include <QGraphicsOpacityEffect>
#include <QHBoxLayout>
#include <QVBoxLayout>

namespace orvane {

using namespace design;

namespace {

DynamicColour toneColour(RowTone tone) {
    switch (tone) {
    case RowTone::tertiary:
        return Theme::inkTertiary;
    case RowTone::secondary:
        return Theme::inkSecondary;
    case RowTone::warn:
        return Theme::warn;
    case RowTone::signal:
        return Theme::signal;
    }
    // Reached only by a tone that no case names; it gives the function a result on every path.
    return Theme::inkTertiary;
}

// Empties a layout, its widgets going with it once the click that may have led here is over.
void clear(QLayout& layout) {
    design::clearLayout(layout, design::RowWidgets::deleteLater);
}

// The consequence (the model's, or the deciding rule's) after its lead-in: the head in
// semibold ink, the rest in the label's secondary ink.
std::vector<LineLimitedText::Run> consequenceRuns(const std::optional<std::string>& consequence) {
    std::vector<LineLimitedText::Run> runs;
    // No consequence and an empty one both give no runs.
    if (!consequence || consequence->empty()) {
        return runs;
    }
    for (const auto& run : Consequence::text(*consequence)) {
        if (run.role == Consequence::Run::Role::head) {
            runs.push_back({toQString(run.text), Theme::ink, QFont::DemiBold});
        } else {
            runs.push_back({toQString(run.text), std::nullopt});
        }
    }
    return runs;
}

// The vertical policy makes the wrapped text's own height its minimum, so a crowded layout cannot
// squeeze lines away. The label is made without a parent and belongs to nobody until the caller
// adds it to a layout.
TokenLabel* wrapping(const QString& text, const QFont& font, DynamicColour colour) {
    auto* label = new TokenLabel(text, font, colour);
    label->setWordWrap(true);
    label->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Minimum);
    return label;
}

} // namespace

ProposalRow::ProposalRow(AppModel& model, const CleanupProposal& proposal, QWidget* parent)
    : QWidget(parent), model_(model), proposal_(proposal),
      reveal_(revealer(model, ActionArea::cleanup)),
      refresh_(new RefreshScheduler([this] { refresh(); }, this)) {
    setObjectName(QStringLiteral("proposalRow"));
    // Must come before the first refresh, which writes into the widgets made here.
    buildSkeleton();
    // The developer tools' runner comes with the storage side's opening, which only the shell's
    // storage record tells.
    refresh_->follow(&model_, &AppModel::storageServicesDidChange);
    for (const auto change :
         {&CleanupRemovals::removingDidChange, &CleanupRemovals::removalQueueDidChange,
          &CleanupRemovals::rowProblemsDidChange, &CleanupRemovals::heldPathsDidChange}) {
        refresh_->follow(&model_.removals(), change);
    }
    refresh_->follow(&model_.jobs(), &JobsModel::archiveJobDidChange);
    refresh_->follow(&model_.jobs(), &JobsModel::compressionJobDidChange);
    refresh_->follow(&model_.cleanup(), &CleanupModel::decidingModelDidChange);
    refresh_->follow(&model_.removals(), &CleanupRemovals::unblockedDidChange);
    refresh_->follow(&model_, &AppModel::settingsDidChange);
    // Called directly, not through the scheduler, so that the row has its texts and buttons as
    // soon as it is constructed.
    refresh();
}

// Serves two cases: fresh data for the same item, where the expansion and the widgets built so far
// are kept, and a different item, where all that belonged to the earlier one is dropped first. An
// equal proposal costs one comparison and changes nothing.
void ProposalRow::setProposal(const CleanupProposal& proposal) {
    if (proposal == proposal_) {
        return;
    }
    // Compared before the assignment below, after which both ids would be the same.
    const bool another = proposal.id != proposal_.id;
    proposal_ = proposal;
    if (another) {
        forgetItem();
    } else if (blockers_ != nullptr) {
        // An existing blockers line has to be told here, because updateBlockersLine only creates
        // or removes it and leaves one that stays as it is.
        blockers_->setProposal(proposal_);
    }
    refresh();
    // updateBusy compares with the state that forgetItem reset, not with the opacity still on
    // screen, so it cannot be relied on to undo the dimming of the earlier item. Setting the
    // opacity outright settles both directions.
    if (another) {
        // A row made for the item would not fade in: it shows its state at once.
        fade_->rest(state_.busy() ? DimmingFade::dimmedOpacity : 1.0);
    }
    // refresh does not touch the evidence, so an open one is rebuilt here. For a different item
    // forgetItem has already collapsed the row, and this is skipped.
    if (expanded_) {
        updateEvidence();
    }
}

// Clears what was built for one item together with the key it was built from. The lasting widgets
// stay, since the refresh that follows fills them again; setProposal must therefore call this
// before refresh, not after.
void ProposalRow::forgetItem() {
    setExpanded(false);
    // The problem line, the blockers line and the buttons were built for the earlier item.
    problemKey_.clear();
    // The widgets are deleted later, so the pointer is set to null at once; left as it was, it
    // would soon point to a deleted line, and the update methods take a non-null pointer for a
    // living one.
    clear(*problemHolder_);
    problem_ = nullptr;
    clear(*blockersHolder_);
    blockers_ = nullptr;
    // Every key that updateActions builds has some text, so the empty key forces new buttons even
    // when the next item has the same refusals. Without this the old buttons would stay and act on
    // the earlier item's path.
    actionsKey_.clear();
    state_ = ProposalRowState();
}

// The early return keeps repeated calls from rebuilding the evidence, and lets forgetItem call
// this without asking whether the row is open.
void ProposalRow::setExpanded(bool expanded) {
    if (expanded == expanded_) {
        return;
    }
    expanded_ = expanded;
    evidenceLink_->setText(
        QString::fromUtf8(expanded_ ? ProposalRowText::hideEvidence : ProposalRowText::why));
    // The two link texts differ in length, so the layout is told to ask for the link's size again.
    evidenceLink_->updateGeometry();
    updateEvidence();
}

// Makes the widgets that live as long as the row, with their texts still empty. Parts that come
// and go, such as badges, the problem line, the blockers line and the buttons, get only an empty
// layout here, so that they can later be cleared and filled without disturbing their neighbours.
void ProposalRow::buildSkeleton() {
    stack_ = new QVBoxLayout(this);
    stack_->setContentsMargins(0, 4, 0, 4);
    stack_->setSpacing(8);

    auto* main = new QHBoxLayout;
    main->setSpacing(14);
    // The texts get a widget of their own, as the size does further down, because setOpacity dims
    // these two boxes. The action line stays outside both, so the busy label is drawn at full
    // strength while the rest of the row is dimmed.
    textBox_ = new QWidget;
    textBox_->setObjectName(QStringLiteral("texts"));
    textColumn_ = new QVBoxLayout(textBox_);
    textColumn_->setContentsMargins(0, 0, 0, 0);
    textColumn_->setSpacing(5);

    auto* titleLine = new QHBoxLayout;
    titleLine->setSpacing(7);
    // One line, cut at its end, so that a long name leaves the size and buttons in view.
    title_ = new ElidedLabel(QString(), uiFont(14, QFont::DemiBold), Theme::ink, Qt::ElideRight);
    title_->setObjectName(QStringLiteral("title"));
    titleLine->addWidget(title_);
    badgeLine_ = new QHBoxLayout;
    badgeLine_->setSpacing(7);
    titleLine->addLayout(badgeLine_);
    titleLine->addStretch(1);
    textColumn_->addLayout(titleLine);

    path_ = new ElidedLabel(QString(), uiFont(11.5), Theme::inkTertiary);
    path_->setObjectName(QStringLiteral("path"));
    // With the Ignored policy the layout disregards the width the path asks for, so a long path
    // cannot widen the row; it is cut to the room there is.
    path_->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    path_->setSelectable(true);
    textColumn_->addWidget(path_);

    // The model's words and the guard's warning are held to a few lines, so that one long
    // answer cannot stretch its row over the list.
    constexpr qreal lineSpacing = 2;
    reason_ = new LineLimitedText(uiFont(13), Theme::ink, 3, lineSpacing);
    reason_->setObjectName(QStringLiteral("reason"));
    reason_->setContentsMargins(0, 2, 0, 0);
    textColumn_->addWidget(reason_);
    consequence_ = new LineLimitedText(uiFont(12.5), Theme::inkSecondary, 3, lineSpacing);
    consequence_->setObjectName(QStringLiteral("consequence"));
    textColumn_->addWidget(consequence_);
    guard_ = new LineLimitedText(uiFont(12), Theme::warn, 2);
    guard_->setObjectName(QStringLiteral("guard"));
    textColumn_->addWidget(guard_);
    problemHolder_ = new QVBoxLayout;
    problemHolder_->setContentsMargins(0, 0, 0, 0);
    textColumn_->addLayout(problemHolder_);
    blockersHolder_ = new QVBoxLayout;
    blockersHolder_->setContentsMargins(0, 0, 0, 0);
    textColumn_->addLayout(blockersHolder_);

    auto* links = new QHBoxLayout;
    links->setSpacing(14);
    // The owner may be a long path: it gives up its middle before the links lose room.
    owner_ = new ElidedLabel(QString(), uiFont(11), Theme::inkTertiary);
    owner_->setObjectName(QStringLiteral("owner"));
    links->addWidget(owner_);
    changed_ = new TokenLabel(QString(), uiFont(11), Theme::inkTertiary);
    changed_->setObjectName(QStringLiteral("changed"));
    links->addWidget(changed_);
    evidenceLink_ =
        new LinkButton(QString::fromUtf8(ProposalRowText::why), uiFont(11, QFont::Medium));
    evidenceLink_->setObjectName(QStringLiteral("evidenceLink"));
    connect(evidenceLink_, &QAbstractButton::clicked, this, [this] { setExpanded(!expanded_); });
    links->addWidget(evidenceLink_);
    toolLink_ = new LinkButton(QString(), uiFont(10));
    toolLink_->setObjectName(QStringLiteral("toolLink"));
    connect(toolLink_, &QAbstractButton::clicked, this, [this] {
        // The command is read at the time of the click, since the row may have been given another
        // proposal after the link was made; without a command the click does nothing.
        if (proposal_.nativeCommand) {
            emit nativeRequested(*proposal_.nativeCommand);
        }
    });
    links->addWidget(toolLink_);
    links->addStretch(1);
    textColumn_->addLayout(links);
    main->addWidget(textBox_, 1);
    main->addSpacing(8);

    auto* actionColumn = new QVBoxLayout;
    actionColumn->setSpacing(10);
    sizeBox_ = new QWidget;
    sizeBox_->setObjectName(QStringLiteral("size"));
    auto* size = new QVBoxLayout(sizeBox_);
    size->setContentsMargins(0, 0, 0, 0);
    size->setSpacing(3);
    amount_ = new TokenLabel(QString(), uiFont(17, QFont::DemiBold), Theme::ink);
    amount_->setObjectName(QStringLiteral("amount"));
    size->addWidget(amount_, 0, Qt::AlignRight);
    certainty_ = new TokenLabel(QString(), uiFont(10), Theme::inkTertiary);
    certainty_->setObjectName(QStringLiteral("certainty"));
    size->addWidget(certainty_, 0, Qt::AlignRight);
    actionColumn->addWidget(sizeBox_, 0, Qt::AlignRight);
    actionLine_ = new QHBoxLayout;
    actionLine_->setSpacing(8);
    auto* reveal = new QuietButton(QString());
    reveal->setSymbol(QStringLiteral("magnifyingglass"));
    reveal->setObjectName(QStringLiteral("reveal"));
    reveal->setToolTip(QString::fromUtf8(ProposalRowText::showInFileManager));
    reveal->setAccessibleName(QString::fromUtf8(ProposalRowText::showInFileManager));
    // Reads the path from the member when clicked, so a row that was handed another proposal
    // reveals the present item. The callback may be empty, and then the button has no effect.
    connect(reveal, &QAbstractButton::clicked, this, [this] {
        if (reveal_) {
            reveal_(proposal_.path);
        }
    });
    revealButton_ = reveal;
    actionLine_->addWidget(revealButton_);
    actionColumn->addLayout(actionLine_);
    actionColumn->addStretch(1);
    main->addLayout(actionColumn);
    stack_->addLayout(main);

    // Made after the text and size boxes, as its callback goes through setOpacity, which uses
    // both.
    fade_ = new DimmingFade([this](double opacity) { setOpacity(opacity); }, this);
}

// Applies one opacity to both boxes. At 1.0 or above it removes their effects; below that it
// reuses the effect a box already has, so a running fade changes a value instead of making a new
// object for each step.
void ProposalRow::setOpacity(double opacity) {
    // The effect exists only while the row is dimmed or fading: an opaque row draws plainly.
    for (auto* dimmed : {textBox_, sizeBox_}) {
        if (opacity >= 1.0) {
            // Qt deletes the installed effect here, which is why the branch below must be ready to
            // make a new one at the next fade.
            dimmed->setGraphicsEffect(nullptr);
            continue;
        }
        // The cast holds only as long as nothing but this method installs an effect on the two
        // boxes.
        auto* effect = static_cast<QGraphicsOpacityEffect*>(dimmed->graphicsEffect());
        if (effect == nullptr) {
            effect = new QGraphicsOpacityEffect(dimmed);
            dimmed->setGraphicsEffect(effect);
        }
        effect->setOpacity(opacity);
    }
}

// The order of the steps is binding: the busy text and the refusals are derived from the new
// state, and each update method reads the members set before it. A new part that depends on the
// state belongs after the refusals.
void ProposalRow::refresh() {
    const auto& archive = model_.jobs().archiveJob();
    // Taken before the state is replaced; updateBusy needs the old value to tell whether the row
    // has just become busy or free.
    const bool wasBusy = state_.busy();
    const CleanupModel& cleanup = model_.cleanup();
    const CleanupRemovals& removals = model_.removals();
    state_ = proposalRowState(
        proposal_, removals.removing(),
        {cleanup.decidingModel().has_value(), removals.unblocked(), removals.heldPaths()}, archive,
        model_.jobs().compressionJob());
    // The removal queue is asked only while the item is being removed, which lets the text tell a
    // waiting removal from a running one.
    busyText_ = proposalBusyText(proposal_, state_, archive.current,
                                 state_.removing &&
                                     removals.isQueuedForRemoval(proposal_.id, std::nullopt));
    refusals_ = proposalRefusals(proposal_, state_, formatChecks());
    updateTexts();
    updateBadges();
    updateProblemLine();
    updateBlockersLine();
    updateActions();
    updateBusy(wasBusy);
}

// Hands out three checks that ask their question on first use and then answer from a cache, so a
// row that refreshes often does not repeat them. The cache holds for one path, one category and
// one state of the compression job; when any of these changes, all three answers are thrown away.
FormatChecks ProposalRow::formatChecks() {
    const bool compressing = model_.jobs().compressionJob().working;
    if (!placeChecks_ || placeChecks_->path != proposal_.path ||
        placeChecks_->category != proposal_.classification.category ||
        placeChecks_->compressing != compressing) {
        placeChecks_ = PlaceChecks{proposal_.path, proposal_.classification.category,
                                   compressing,    std::nullopt,
                                   std::nullopt,   std::nullopt};
    }
    // The checks refer to the cache itself and not to a copy, so they are meant for use at once,
    // as refresh does: a later call may fill the same cache for another path.
    auto& checks = *placeChecks_;
    return {
        [this, &checks] {
            // Two levels of optional: the outer one is empty until the question has been asked,
            // the inner one is empty when nothing is refused. “Asked, and allowed” is thus
            // remembered too and not asked again.
            if (!checks.archive) {
                const auto& policy = model_.removalPolicy();
                checks.archive =
                    ZrkArchive::refusal(checks.path, policy.home(), policy.refusalMessages());
            }
            return *checks.archive;
        },
        [this, &checks] {
            if (!checks.inPlace) {
                checks.inPlace =
                    InPlaceCompression::refusal(checks.path, model_.removalPolicy().home());
                // The volume is asked only when the path itself was not refused, so a refusal of
                // the path is the one that is kept and shown.
                if (!*checks.inPlace) {
                    checks.inPlace = model_.jobs().compressionVolumeRefusal(checks.path);
                }
            }
            return *checks.inPlace;
        },
        [this, &checks] {
            if (!checks.offers) {
                checks.offers = model_.jobs().offersCompression(checks.path, checks.category);
            }
            return *checks.offers;
        },
    };
}

// Fills the lasting widgets from the proposal and hides those that have nothing to show, since a
// reused row may still carry the texts of its earlier proposal.
void ProposalRow::updateTexts() {
    title_->setText(toQString(proposal_.title));
    setAccessibleName(toQString(proposal_.title));

    path_->setText(toQString(proposal_.displayPath));

    const bool hasReason = proposal_.modelReason && !proposal_.modelReason->empty();
    reason_->setText(hasReason ? toQString(*proposal_.modelReason) : QString());
    reason_->setVisible(hasReason);
    const std::optional<std::string> consequence = proposal_.consequence();
    consequence_->setRuns(consequenceRuns(consequence));
    consequence_->setVisible(consequence.has_value());
    const bool warns = showsGuardWarning(proposal_, state_);
    // The dereference needs showsGuardWarning to be true only for a proposal that has a guard
    // reason; whoever changes that rule must keep this.
    guard_->setText(warns ? toQString(*proposal_.guardReason) : QString());
    guard_->setVisible(warns);

    owner_->setText(toQString(proposal_.ownerName.value_or("")));
    owner_->setVisible(proposal_.ownerName.has_value());
    changed_->setText(toQString(changedText(ChangeText::dayName(
        proposal_.lastModified, true, ChangeText::Calendar{model_.clock().now()}))));
    // Whether the tool is installed is asked once per command and runner, not on every
    // change of the state (it looks through the tool folders).
    const std::shared_ptr<NativeCommandRunner> tools = model_.cleanupTools().toolRunner();
    const auto* runner = tools.get();
    // A runner that arrives once the storage has opened differs from the earlier null, so the
    // question is asked again then and the link can appear. Without a command or a runner the
    // answer is no, and the tool folders are not searched.
    if (!toolChecked_ || toolChecked_->runner != runner ||
        toolChecked_->command != proposal_.nativeCommand) {
        toolChecked_ = ToolCheck{runner, proposal_.nativeCommand,
                                 proposal_.nativeCommand && runner &&
                                     runner->isAvailable(*proposal_.nativeCommand)};
    }
    const bool tool = toolChecked_->available;
    // An available tool implies a command: the cached answer was found for this proposal's command
    // and is true only when there is one.
    toolLink_->setText(tool ? toQString(toolLinkText(*proposal_.nativeCommand)) : QString());
    toolLink_->updateGeometry();
    toolLink_->setVisible(tool);

    amount_->setText(toQString(reclaimAmount(proposal_.size.estimatedReclaimable)));
    certainty_->setText(toQString(certaintyText(proposal_.size.certainty)));
    certainty_->setColourToken(certaintyWarns(proposal_.size.certainty) ? Theme::warn
                                                                        : Theme::inkTertiary);
}

void ProposalRow::updateBadges() {
    const auto badges = titleBadges(proposal_, state_);
    // The number of widgets is compared along with the texts, so the early return is taken only
    // when the line really holds one widget for each badge.
    if (badges == badges_ && badgeLine_->count() == static_cast<int>(badges.size())) {
        return;
    }
    badges_ = badges;
    clear(*badgeLine_);
    for (const auto& badge : badges_) {
        auto* shown = new Badge(toQString(badge.text), toneColour(badge.tone));
        shown->setObjectName(QStringLiteral("badge"));
        shown->setToolTip(toQString(badge.tooltip));
        badgeLine_->addWidget(shown);
    }
}

// Rebuilds the problem line only when its contents change. All it depends on is joined into one
// key; an empty key means no line, which is the case for a busy row and for a path without a
// problem.
void ProposalRow::updateProblemLine() {
    // The line is drawn from the problem of the path and the quit offer of its blockers.
    std::string key;
    if (!state_.busy()) {
        const CleanupRemovals& removals = model_.removals();
        const auto found = removals.rowProblems().find(proposal_.path);
        if (found != removals.rowProblems().end()) {
            const auto part =
                rowQuitPart(proposal_.path, proposal_.title, model_.jobs().archiveJob());
            // The line breaks alone keep this from being empty, so a problem with an empty text
            // still gets its line. A problem “In use” with an offer of kind 1 starts as “In use”,
            // “1”, then the offer's title and tooltip, each on its own line, with “force” last if
            // it applies.
            key = found->second + '\n' + std::to_string(static_cast<int>(part.kind)) + '\n' +
                  part.title + '\n' + part.tooltip + (part.force ? "\nforce" : "");
        }
    }
    // Asks for two things: the same key, and a line that exists exactly when the key has text.
    if (key == problemKey_ && (problem_ != nullptr) == !key.empty()) {
        return;
    }
    problemKey_ = key;
    clear(*problemHolder_);
    problem_ = nullptr;
    if (!key.empty()) {
        problem_ = new RowProblemLine(model_, proposal_.path, proposal_.title,
                                      RowProblemLine::Stops::byTheRow);
        problemHolder_->addWidget(problem_);
    }
}

void ProposalRow::updateBlockersLine() {
    const bool shows = showsBlockersLine(proposal_, state_);
    if (shows && blockers_ == nullptr) {
        blockers_ = new BlockersLine(model_, proposal_);
        blockersHolder_->addWidget(blockers_);
    } else if (!shows && blockers_ != nullptr) {
        clear(*blockersHolder_);
        blockers_ = nullptr;
    }
}

// Shows either the busy label or the buttons, never both, and replaces them only when the key
// changes, so a refresh that alters nothing here leaves the button under the pointer in place.
void ProposalRow::updateActions() {
    const auto& jobs = model_.jobs();
    std::string key;
    if (busyText_) {
        key = "busy\n" + *busyText_;
    } else {
        // The sign keeps an empty refusal apart from none. If only compressing is refused, with
        // “Too small”, the three lines read “+”, “-Too small” and “+”.
        for (const auto& refusal : {refusals_.archive, refusals_.compress, refusals_.remove}) {
            key += refusal ? "-" + *refusal + "\n" : "+\n";
        }
        // These flags make the key change when an archive or compression job starts or ends, even
        // one for another item, so the buttons are built anew at that moment.
        key += jobs.archiveJob().working ? "a" : "";
        key += jobs.compressionJob().working ? "c" : "";
    }
    if (key == actionsKey_) {
        return;
    }
    actionsKey_ = key;
    if (busyLabel_ != nullptr) {
        // Deletion waits for the event loop, so the old widget is hidden first; otherwise it would
        // stand beside its successor for a moment. The buttons below need the delay as well,
        // because the click that led here may still be running inside one of them.
        busyLabel_->hide();
        busyLabel_->deleteLater();
        busyLabel_ = nullptr;
    }
    if (actions_ != nullptr) {
        actions_->hide();
        actions_->deleteLater();
        actions_ = nullptr;
    }
    // The reveal button lasts as long as the row and is only hidden while the busy label takes its
    // place.
    revealButton_->setVisible(!busyText_);
    if (busyText_) {
        busyLabel_ = new BusyLabel(toQString(*busyText_));
        busyLabel_->setObjectName(QStringLiteral("busy"));
        actionLine_->addWidget(busyLabel_);
        return;
    }
    actions_ = new FileActionButtons(model_,
                                     {proposal_.path, proposal_.title, refusals_.archive,
                                      refusals_.compress, refusals_.remove, false, true,
                                      ActionArea::cleanup},
                                     [this] { deleteAsked(); });
    actionLine_->addWidget(actions_);
}

void ProposalRow::updateBusy(bool wasBusy) {
    const bool busy = state_.busy();
    // Deaf to clicks and hovering while a job holds the item.
    setEnabled(!busy);
    // Only a change of the busy state starts a fade, so the many refreshes during one job do not
    // start it over.
    if (busy == wasBusy) {
        return;
    }
    const double target = busy ? DimmingFade::dimmedOpacity : 1.0;
    // A row that is not on screen takes the final opacity at once; a fade there would be seen by
    // nobody or be caught halfway when the row appears.
    if (isVisible()) {
        fade_->fadeTo(target);
    } else {
        fade_->rest(target);
    }
}

// Throws the old evidence away and builds it afresh from the present proposal; a collapsed row
// ends up with none. It goes last into the outer stack and so stands under the whole row, the
// buttons included.
void ProposalRow::updateEvidence() {
    if (evidence_ != nullptr) {
        evidence_->hide();
        evidence_->deleteLater();
        evidence_ = nullptr;
    }
    if (!expanded_) {
        return;
    }
    evidence_ = new QWidget;
    evidence_->setObjectName(QStringLiteral("evidence"));
    auto* column = new QVBoxLayout(evidence_);
    column->setContentsMargins(26, 4, 0, 4);
    column->setSpacing(4);
    auto* badges = new QHBoxLayout;
    badges->setSpacing(6);
    badges->addWidget(new RiskBadge(proposal_.classification.risk));
    for (const auto& badge : evidenceBadges(proposal_)) {
        auto* shown = new Badge(toQString(badge.text), toneColour(badge.tone));
        shown->setObjectName(QStringLiteral("evidenceBadge"));
        badges->addWidget(shown);
    }
    badges->addStretch(1);
    column->addLayout(badges);
    if (proposal_.scoreNote) {
        auto* note = wrapping(toQString(*proposal_.scoreNote), uiFont(11), Theme::inkTertiary);
        note->setObjectName(QStringLiteral("scoreNote"));
        column->addWidget(note);
    }
    column->addWidget(new EvidenceList(proposal_.classification.evidence));
    // Adds one line per text, so an empty list leaves no gap. The symbol's name also serves as the
    // label's object name, so changing a symbol changes the name by which its labels are found.
    const auto addLines = [column](const std::vector<std::string>& lines, const char* symbol,
                                   DynamicColour colour) {
        for (const auto& text : lines) {
            auto* line = new QHBoxLayout;
            line->setSpacing(6);
            // Aligned to the top, so the symbol stays beside the first line when the text wraps.
            line->addWidget(new SymbolView(QString::fromUtf8(symbol), 11, colour, QSize(13, 13)), 0,
                            Qt::AlignTop);
            auto* label = wrapping(toQString(text), uiFont(11), colour);
            label->setObjectName(QString::fromUtf8(symbol));
            line->addWidget(label, 1);
            column->addLayout(line);
        }
    };
    addLines(proposal_.risks, "exclamationmark.circle", Theme::inkSecondary);
    addLines(proposal_.dependencies, "link", Theme::inkSecondary);
    addLines(proposal_.size.caveats, "ruler", Theme::inkTertiary);
    auto* size = new TokenLabel(toQString(sizeLine(proposal_.size, proposal_.fileCount)),
                                tokenFont(FontToken::micro), Theme::inkTertiary);
    size->setObjectName(QStringLiteral("sizeLine"));
    column->addWidget(size);
    stack_->addWidget(evidence_);
}

// The buttons' delete action ends here. Either the removal is handed to the model at once, or a
// signal asks the row's owner to have it confirmed, in which case nothing is removed by this row.
void ProposalRow::deleteAsked() {
    switch (deleteRoute(proposal_)) {
    case DeleteRoute::removeAtOnce:
        model_.removals().removeNow(proposal_, false);
        break;
    case DeleteRoute::confirmFirst:
        emit needsConfirmation();
        break;
    }
}

} // namespace orvane
