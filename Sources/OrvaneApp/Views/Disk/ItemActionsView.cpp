/*
 * Turns a row of the storage browser into its trailing widget in two steps: the model is read once
 * into an ItemActionsLook, and the view is then built from that look alone. The look decides
 * between a busy label and the action buttons, never both. The view itself follows no signal, so a
 * row whose look has changed needs a new view.
 */
#include "OrvaneApp/Views/Disk/ItemActionsView.hpp"

#include "OrvaneApp/Design/BusyLabel.hpp"
#include "OrvaneApp/Model/Cleanup/CleanupRemovals.hpp"
#include "OrvaneApp/Model/Jobs/JobsModel.hpp"
#include "OrvaneApp/Model/Shell/AppModel.hpp"
#include "OrvaneApp/Views/Disk/FileActionButtons.hpp"
#include "OrvaneApp/Views/Disk/ItemActionRules.hpp"

#include <QHBoxLayout>

namespace orvane {

ItemRefusals itemRefusals(const BrowseRow& row, AppModel& model) {
    const auto& policy = model.removalPolicy();
    return {
        archiveRefusal(row, policy),
        compressRefusal(row, policy,
                        model.jobs().offersCompression(row.item.path, row.classification.category),
                        model.jobs().compressionVolumeRefusal(row.item.path)),
        deleteRefusal(row, policy)};
}

ItemActionsLook itemActionsLook(const BrowseRow& row, AppModel& model) {
    const auto& item = row.item;
    const auto& archive = model.jobs().archiveJob();
    const auto& compress = model.jobs().compressionJob();
    // Filled by position in the order of the fields: the empty braces stand for the refusals, and
    // the last two flags tell whether an archive or compression job runs at all, not whether it
    // holds this item.
    ItemActionsLook look{item.path,
                         item.name,
                         busyLabel(item.path, item.name, model.removals().removingPaths(), archive,
                                   compress,
                                   model.removals().isQueuedForRemoval(std::nullopt, item.path)),
                         {},
                         archive.working,
                         compress.working};
    // A busy row keeps three empty refusals. They mean not judged here, not allowed, so read busy
    // first.
    if (!look.busy) {
        look.refusals = itemRefusals(row, model);
    }
    return look;
}

ItemActionsView::ItemActionsView(AppModel& model, const BrowseRow& row,
                                 std::function<void()> onDelete, QWidget* parent)
    : ItemActionsView(model, itemActionsLook(row, model), std::move(onDelete), parent) {}

ItemActionsView::ItemActionsView(AppModel& model, ItemActionsLook look,
                                 std::function<void()> onDelete, QWidget* parent)
    : QWidget(parent), look_(std::move(look)) {
    setObjectName(QStringLiteral("itemActions"));
    auto* layout = new QHBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(6);
    layout->addStretch(1);
    // The early return leaves buttons_ null, which callers of buttons() have to expect for a busy
    // row.
    if (look_.busy) {
        layout->addWidget(new design::BusyLabel(QString::fromStdString(*look_.busy), this));
        return;
    }
    const auto& refusals = look_.refusals;
    buttons_ = new FileActionButtons(
        model,
        {look_.path, look_.name, refusals.archive, refusals.compress, refusals.remove, true, false},
        std::move(onDelete), this);
    layout->addWidget(buttons_);
}

} // namespace orvane
