/*
 * Builds the clean-up list once and then adjusts it to the model and the view state. The
 * constructor creates the parts and wires their signals to the model or to the optional callbacks
 * in `actions_`; rebuild reads everything afresh, sets which parts show and works out the page of
 * proposals. It hands that page to placeRows, which reuses row widgets where it can. `order_`
 * holds the ids on the page from top to bottom and `entries_` the widgets for the same ids, so the
 * two have to change together.
 */
#include "OrvaneApp/Views/Cleanup/ProposalList.hpp"

#include "OrvaneApp/Design/Card.hpp"
#include "OrvaneApp/Design/Divider.hpp"
#include "OrvaneApp/Design/LayoutClearing.hpp"
#include "OrvaneApp/Design/LinkButton.hpp"
#include "OrvaneApp/Design/Math/ListSearch.hpp"
#include "OrvaneApp/Design/NoticeView.hpp"
#include "OrvaneApp/Design/Pager.hpp"
#include "OrvaneApp/Design/PointerOnHover.hpp"
#include "OrvaneApp/Design/ProgressPanel.hpp"
#include "OrvaneApp/Design/SearchField.hpp"
#include "OrvaneApp/Design/Theme.hpp"
#include "OrvaneApp/Design/TokenLabel.hpp"
#include "OrvaneApp/Model/Cleanup/CleanupModel.hpp"
#include "OrvaneApp/Model/Index/IndexModel.hpp"
#include "OrvaneApp/Model/Shell/ActionGate.hpp"
#include "OrvaneApp/Model/Shell/AppModel.hpp"
#include "OrvaneApp/Views/Cleanup/CategoryTabs.hpp"
#include "OrvaneApp/Views/Cleanup/PagingRules.hpp"
#include "OrvaneApp/Views/Cleanup/ProposalListRules.hpp"
#include "OrvaneApp/Views/Cleanup/ProposalRow.hpp"
#include "OrvaneApp/Views/Cleanup/RecommendedBar.hpp"
#include "OrvaneApp/Views/Cleanup/ToolCleanupsCard.hpp"
#include "OrvaneApp/Views/Disk/ScanControls.hpp"
#include "OrvaneApp/Views/QtText.hpp"
#include "OrvaneStorage/Planner/CleanupPlanner.hpp"

#include <QHBoxLayout>
#include <QVBoxLayout>
#include <initializer_list>
#include <span>

namespace orvane {

using namespace design;

namespace {

// The notice is made without a parent; adding it to a layout gives it one. Without an action title
// or action, both stay unset in the content.
NoticeView* notice(const char* name, NoticeKind kind, const char* title, const char* message,
                   std::optional<QString> actionTitle = std::nullopt,
                   std::function<void()> action = {}) {
    NoticeView::Content content;
    content.kind = kind;
    content.title = toQString(title);
    content.message = toQString(message);
    content.actionTitle = std::move(actionTitle);
    content.action = std::move(action);
    auto* made = new NoticeView(content);
    made->setObjectName(QString::fromLatin1(name));
    return made;
}

// Sets a label's text only when it changed, so that an unchanged rebuild lays out nothing.
void relabel(QLabel& label, const QString& text) {
    if (label.text() != text) {
        label.setText(text);
    }
}

} // namespace

// The parts are created in the initializer list and arranged in the body. `rowsLayout_` is built
// on `rowsBox_`, so the class has to declare the box first, since members are initialized in the
// order of declaration.
ProposalList::ProposalList(AppModel& model, const CleanupViewState& state, Actions actions,
                           QWidget* parent)
    : QWidget(parent), model_(model), state_(state), actions_(std::move(actions)),
      scanFirst_(new Card(std::nullopt, 22)),
      partial_(notice("partialScan", NoticeKind::warning, ProposalListText::partialTitle,
                      ProposalListText::partialMessage, toQString(ProposalListText::scanNow),
                      [this] {
                          // rebuild changes the button's text during a scan but does not disable
                          // it, so a click at that time has to do nothing here.
                          if (!model_.index().scanning()) {
                              model_.index().startScan(ScanKind::fullHome);
                          }
                      })),
      progress_(new ProgressPanel({}, new QWidget)),
      decider_(notice("deciderNotice", NoticeKind::info, "", "")),
      recommended_(new RecommendedBar([this] {
          // The selection is made before the review is asked for, so that the review finds it in
          // place.
          model_.cleanup().selectRecommended();
          if (actions_.review) {
              actions_.review();
          }
      })),
      attachments_(notice("attachments", NoticeKind::info, ProposalListText::attachmentsTitle,
                          ProposalListText::attachmentsMessage)),
      listCard_(new Card(std::nullopt, 18)),
      search_(new SearchField(toQString(ProposalListText::searchPrompt), 260)),
      rebuildButton_(new LinkButton(toQString(ProposalListText::rebuild), uiFont(12))),
      tabsSlot_(new QWidget), empty_(notice("emptyList", NoticeKind::empty, "", "")),
      rowsBox_(new QWidget), rowsLayout_(new QVBoxLayout(rowsBox_)),
      pager_(new Pager(0, ProposalListText::pageSize, 0)),
      caption_(new TokenLabel(QString(), uiFont(11.5), Theme::inkTertiary)),
      toolsSlot_(new QWidget), tools_(new ToolCleanupsCard(model_)) {
    setObjectName(QStringLiteral("proposalList"));
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(22);

    scanFirst_->setObjectName(QStringLiteral("scanFirst"));
    scanFirst_->content().setSpacing(14);
    scanFirst_->content().addWidget(notice("scanFirstNotice", NoticeKind::empty,
                                           ProposalListText::scanFirstTitle,
                                           ProposalListText::scanFirstMessage));
    scanFirst_->content().addWidget(new ScanControls(model_));
    layout->addWidget(scanFirst_);
    layout->addWidget(partial_);
    progress_->setObjectName(QStringLiteral("modelProgress"));
    layout->addWidget(progress_);
    layout->addWidget(decider_);
    layout->addWidget(recommended_);
    layout->addWidget(attachments_);

    listCard_->setObjectName(QStringLiteral("listCard"));
    auto& card = listCard_->content();
    card.setSpacing(10);
    auto* searchRow = new QHBoxLayout;
    search_->setObjectName(QStringLiteral("proposalSearch"));
    search_->setText(toQString(state_.query));
    searchRow->addWidget(search_);
    searchRow->addStretch(1);
    rebuildButton_->setObjectName(QStringLiteral("rebuildList"));
    rebuildButton_->setToolTip(toQString(ProposalListText::rebuildTip));
    PointerOnHover::attach(*rebuildButton_);
    searchRow->addWidget(rebuildButton_);
    card.addLayout(searchRow);
    // The slot holds the place of the tabs between the search row and the list. The tabs
    // themselves are made by rebuild, once there is something to list.
    auto* tabsLayout = new QVBoxLayout(tabsSlot_);
    tabsLayout->setContentsMargins(0, 0, 0, 0);
    card.addWidget(tabsSlot_);
    card.addWidget(empty_);
    rowsLayout_->setContentsMargins(0, 0, 0, 0);
    rowsLayout_->setSpacing(0);
    card.addWidget(rowsBox_);
    pager_->setObjectName(QStringLiteral("proposalPager"));
    card.addWidget(pager_);
    caption_->setObjectName(QStringLiteral("deciderCaption"));
    caption_->setWordWrap(true);
    caption_->setContentsMargins(0, 4, 0, 0);
    card.addWidget(caption_);
    layout->addWidget(listCard_);
    // The card hides itself while no tool is installed; the slot is what the list shows.
    auto* toolsLayout = new QVBoxLayout(toolsSlot_);
    toolsLayout->setContentsMargins(0, 0, 0, 0);
    tools_->setObjectName(QStringLiteral("toolCleanups"));
    toolsLayout->addWidget(tools_);
    layout->addWidget(toolsSlot_);

    // Connected after the preset text is in, so that it does not count as a change.
    connect(search_, &SearchField::textChanged, this, [this](const QString& text) {
        if (actions_.setQuery) {
            actions_.setQuery(text.toStdString());
        }
    });
    connect(rebuildButton_, &QAbstractButton::clicked, this,
            [this] { model_.cleanup().refreshProposals(true); });
    connect(pager_, &Pager::pageChosen, this, [this](int page) {
        if (actions_.setPage) {
            actions_.setPage(page);
        }
    });
    connect(tools_, &ToolCleanupsCard::runRequested, this, [this](NativeCommandID id) {
        if (actions_.runTool) {
            actions_.runTool(id);
        }
    });
    connect(tools_, &ToolCleanupsCard::packageCleanRequested, this, [this] {
        if (actions_.cleanPackageDownloads) {
            actions_.cleanPackageDownloads();
        }
    });
    // Comes last because rebuild uses the parts, the slot's layout and the rows' layout set up
    // above.
    rebuild();
}

// Follows `order_` because the map is sorted by id, not by place on the page. `at` throws if an id
// has no entry, which is why placeRows replaces both together.
std::vector<ProposalRow*> ProposalList::rows() const {
    std::vector<ProposalRow*> shown;
    for (const auto& id : order_) {
        shown.push_back(entries_.at(id).row);
    }
    return shown;
}

void ProposalList::rebuild() {
    const IndexModel& index = model_.index();
    const CleanupModel& cleanup = model_.cleanup();
    // Once this is true the overview is known to exist, and the code after the early return
    // dereferences it without asking again.
    const bool scanned = index.overview() && index.overview()->hasScanData;
    scanFirst_->setVisible(!scanned);
    // Shows all the parts first; the lines below then hide those that have nothing to say. This
    // has to stay ahead of them, or it would undo their choice.
    for (QWidget* part : std::initializer_list<QWidget*>{
             partial_, progress_, decider_, recommended_, attachments_, listCard_, toolsSlot_}) {
        part->setVisible(scanned);
    }
    if (!scanned) {
        // An empty page deletes the rows, so rows() returns none while there is no scan data.
        placeRows({});
        return;
    }

    std::vector<ScanKind> rootKinds;
    for (const auto& root : index.overview()->scannedRoots) {
        rootKinds.push_back(root.kind);
    }
    partial_->setVisible(onlyPartlyScanned(rootKinds));
    if (auto* action = partial_->actionButton()) {
        action->setText(
            toQString(index.scanning() ? ProposalListText::scanning : ProposalListText::scanNow));
        // The two texts differ in width, so the layout is told to ask for the button's size again.
        action->updateGeometry();
    }

    // No value means there is no progress to show; the panel is then hidden and keeps its former
    // content.
    const auto progress =
        modelProgress(cleanup.decidingModel(), cleanup.modelTask().has_value(),
                      cleanup.proposalsLoading(), cleanup.modelJudged(), cleanup.modelToJudge());
    progress_->setVisible(progress.has_value());
    if (progress) {
        progress_->setContent(
            {toQString(progress->title), toQString(progress->detail), std::nullopt,
             progress->fraction,
             progress->figure ? std::optional(toQString(*progress->figure)) : std::nullopt});
    }

    // The labels are filled even while the notice is hidden, with an empty message when there is
    // none.
    decider_->setVisible(cleanup.modelNotice().has_value());
    relabel(*decider_->titleLabel(), toQString(deciderNoticeTitle(cleanup.decidingModel())));
    relabel(*decider_->messageLabel(), toQString(cleanup.modelNotice().value_or(std::string())));

    const std::vector<const CleanupProposal*> visible = cleanup.visibleProposals();
    // Taken from all visible proposals, before the filter, the search and the category apply, so
    // the bar does not change as the user types a query.
    const auto recommended = recommendedProposals(visible);
    recommended_->setVisible(!recommended.empty());
    if (!recommended.empty()) {
        // The fourth value is true while the list loads or an action runs, the fifth only while an
        // action runs.
        recommended_->setContent({recommended.size(),
                                  CleanupPlanner::totals(recommended).estimatedReclaimable,
                                  model_.settings().quarantineEnabled,
                                  cleanup.proposalsLoading() || model_.actionGate().working(),
                                  model_.actionGate().working()});
    }
    attachments_->setVisible(cleanup.protectedFoldersLoading());

    // Keeps a second rebuild from being asked for here while one is loading.
    rebuildButton_->setEnabled(!cleanup.proposalsLoading());
    const QString query = toQString(state_.query);
    // Stays empty without a query, so proposalListing then gets no search test.
    std::function<bool(const CleanupProposal&)> matches;
    if (!state_.query.empty()) {
        // Holds `query` by reference, which is sound only because `matches` is used within this
        // call. It must not be stored.
        matches = [&query](const CleanupProposal& proposal) {
            std::vector<std::optional<QString>> fields;
            for (const auto& field : searchFields(proposal)) {
                // A missing field is passed on as missing, not as empty text.
                fields.push_back(field ? std::optional(toQString(*field)) : std::nullopt);
            }
            return ListSearch::matches(query, fields);
        };
    }
    const ProposalListing listing =
        proposalListing(visible, state_.filter, matches, state_.category);

    const bool listed = !listing.list.empty();
    if (listed) {
        // The tabs get copies: nothing of this evaluation's listing outlives the call.
        CategoryTabs::Content tabs{listing.order,
                                   listing.total,
                                   listing.count,
                                   [totals = listing.groupTotal](DataCategory category) {
                                       // A category without an entry counts as 0; looking it up
                                       // with find leaves the copied map unchanged.
                                       const auto found = totals.find(category);
                                       return found == totals.end() ? 0 : found->second;
                                   },
                                   [counts = listing.groupCount](DataCategory category) {
                                       const auto found = counts.find(category);
                                       return found == counts.end() ? 0 : found->second;
                                   },
                                   listing.effectiveCategory};
        // Made on the first listing that is not empty and given new content after that. When the
        // listing becomes empty the tabs are only hidden, so the same widget serves the next one.
        if (tabs_ == nullptr) {
            tabs_ = new CategoryTabs(std::move(tabs), [this](std::optional<DataCategory> choice) {
                if (actions_.chooseCategory) {
                    actions_.chooseCategory(choice);
                }
            });
            tabsSlot_->layout()->addWidget(tabs_);
        } else {
            tabs_->setContent(std::move(tabs));
        }
    }
    tabsSlot_->setVisible(listed);

    // The tabs and this notice depend on `listing.list`, while the page and the pager below take
    // `listing.rows`.
    empty_->setVisible(!listed);
    relabel(*empty_->titleLabel(),
            toQString(emptyListTitle(cleanup.proposalsLoading(), state_.query)));
    relabel(*empty_->messageLabel(),
            toQString(emptyListMessage(cleanup.proposalsLoading(), state_.filter)));

    // An index past the end gives the last page. With 45 rows and, say, 20 a page, index 5 is
    // limited to 2 and shows rows 40 to 44. The span points into `listing.rows`, so it is good
    // only as long as the listing.
    const auto shown = page(std::span<const CleanupProposal* const>(listing.rows), state_.page,
                            ProposalListText::pageSize);
    placeRows(shown);
    // The pager gets the number of rows on all pages, not of those just placed.
    pager_->setState(static_cast<int>(listing.rows.size()), ProposalListText::pageSize,
                     state_.page);

    // A caption needs a deciding model and no model task under way. The check also guards the
    // dereference below, which is made only when it holds.
    const bool captioned = cleanup.decidingModel().has_value() && !cleanup.modelTask().has_value();
    caption_->setVisible(captioned);
    relabel(*caption_,
            captioned ? toQString(orvane::deciderCaption(*cleanup.decidingModel())) : QString());
}

// Makes the page show exactly these proposals, in this order, with as few new widgets as possible.
// Rows whose id stays keep their widget, rows whose id left are given to newcomers, and only then
// are rows made or deleted. For example, A B C followed by B D E F keeps B, gives A's row to D and
// C's row to E, and makes one for F. The ids are expected to be distinct, as the map holds one
// entry for each.
void ProposalList::placeRows(std::span<const CleanupProposal* const> shown) {
    // Taken before the entries change, to compare with the new sequence of boxes at the end.
    std::vector<QWidget*> boxesBefore;
    for (const auto& id : order_) {
        boxesBefore.push_back(entries_.at(id).box);
    }
    std::vector<std::string> order;
    std::map<std::string, Entry> kept;
    std::vector<const CleanupProposal*> arrived;
    for (const CleanupProposal* proposal : shown) {
        order.push_back(proposal->id);
        if (auto found = entries_.find(proposal->id); found != entries_.end()) {
            // The row gets the proposal again even though its id is the same, since other details
            // may have changed. This must come before extract, which takes the entry out of
            // `entries_`; what remains there afterwards is what left the page.
            found->second.row->setProposal(*proposal);
            kept.insert(entries_.extract(found));
        } else {
            arrived.push_back(proposal);
        }
    }
    // What is left in entries_ left the page. Its rows, in the order they stood, are handed
    // the proposals that came onto it: a change of page fills the rows in where they are
    // rather than making them again. Rows are made only for what remains, and the rest go.
    std::vector<Entry> left;
    // Walks `order_` rather than the map so that the freed rows are handed out from top to bottom.
    for (const auto& id : order_) {
        if (const auto found = entries_.find(id); found != entries_.end()) {
            left.push_back(found->second);
        }
    }
    auto reused = left.begin();
    for (const CleanupProposal* proposal : arrived) {
        if (reused != left.end()) {
            reused->row->setProposal(*proposal);
            kept.emplace(proposal->id, *reused);
            ++reused;
            continue;
        }
        // Row and divider share a box, so they are moved, reused and deleted as one. The box has
        // no parent until it is added to the rows' layout below; a new box changes the sequence,
        // so that step is certain to run.
        auto* box = new QWidget;
        auto* boxLayout = new QVBoxLayout(box);
        boxLayout->setContentsMargins(0, 0, 0, 0);
        boxLayout->setSpacing(0);
        auto* row = new ProposalRow(model_, *proposal);
        row->setObjectName(QStringLiteral("proposalRow"));
        // Set once when the row is made; a reused row keeps it.
        if (actions_.reveal) {
            row->setReveal(actions_.reveal);
        }
        boxLayout->addWidget(row);
        boxLayout->addWidget(new Divider(Qt::Horizontal));
        // Asks the row for its proposal when the signal arrives. Capturing the proposal here would
        // go wrong once the row is reused for another one.
        connect(row, &ProposalRow::needsConfirmation, this, [this, row] {
            if (actions_.confirm) {
                actions_.confirm(row->proposal());
            }
        });
        connect(row, &ProposalRow::nativeRequested, this, [this](NativeCommandID command) {
            if (actions_.runTool) {
                actions_.runTool(command);
            }
        });
        kept.emplace(proposal->id, Entry{box, row});
    }
    // Runs only when there were more freed rows than newcomers, so one call does not both make and
    // delete rows. Deleting the box deletes its row and divider too.
    for (; reused != left.end(); ++reused) {
        delete reused->box;
    }
    // Drops the old map, which still lists the ids that left, with boxes that may now be deleted
    // or belong to another id. Nothing may read it between the loop above and this line.
    entries_ = std::move(kept);
    order_ = std::move(order);
    // The rows are laid out again only when their order changed.
    std::vector<QWidget*> boxes;
    for (const auto& id : order_) {
        boxes.push_back(entries_.at(id).box);
    }
    // Compares widgets, not ids. Going from A B C to D E F puts the new proposals into the same
    // three boxes, so nothing is laid out again; if only D followed, two boxes would go and the
    // layout would be refilled.
    if (boxes != boxesBefore) {
        // The boxes have to survive the clearing, because the same ones are put back in their new
        // order.
        design::clearLayout(*rowsLayout_, design::RowWidgets::keep);
        for (QWidget* box : boxes) {
            rowsLayout_->addWidget(box);
        }
    }
    rowsBox_->setVisible(!order_.empty());
}

} // namespace orvane
