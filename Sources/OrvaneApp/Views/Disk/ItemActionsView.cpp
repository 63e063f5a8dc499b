#include "OrvaneApp/Views/Disk/ItemActionsView.hpp"

#include "OrvaneApp/Design/BusyLabel.hpp"
#include "OrvaneApp/Model/AppModel.hpp"
#include "OrvaneApp/Views/Disk/FileActionButtons.hpp"
#include "OrvaneApp/Views/Disk/ItemActionRules.hpp"

#include <QHBoxLayout>

namespace orvane {

ItemRefusals itemRefusals(const BrowseRow& row, AppModel& model) {
    const auto& policy = model.removalPolicy();
    return {archiveRefusal(row, policy),
            compressRefusal(row, policy,
                            model.offersCompression(row.item.path, row.classification.category)),
            deleteRefusal(row, policy)};
}

ItemActionsView::ItemActionsView(AppModel& model, const BrowseRow& row,
                                 std::function<void()> onDelete, QWidget* parent)
    : QWidget(parent) {
    setObjectName(QStringLiteral("itemActions"));
    auto* layout = new QHBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(6);
    layout->addStretch(1);
    const auto& item = row.item;
    busy_ = busyLabel(item.path, item.name, model.storage(),
                      model.isQueuedForRemoval(std::nullopt, item.path));
    if (busy_) {
        layout->addWidget(new design::BusyLabel(QString::fromStdString(*busy_), this));
        return;
    }
    const auto refusals = itemRefusals(row, model);
    buttons_ = new FileActionButtons(
        model,
        {item.path, item.name, refusals.archive, refusals.compress, refusals.remove, true, false},
        std::move(onDelete), this);
    layout->addWidget(buttons_);
}

} // namespace orvane
