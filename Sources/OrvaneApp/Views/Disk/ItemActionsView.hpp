#pragma once
// The trailing part of an indexed item's row: what a job is doing to the item right now
// ("Archiving…", "Waiting…", "Moving to quarantine…", "Compressing…"), or its action buttons
// with the refusals of the item action rules.

#include "OrvaneApp/Model/BrowseRow.hpp"

#include <QWidget>
#include <functional>
#include <optional>
#include <string>

namespace orvane {

class AppModel;
class FileActionButtons;

// The three refusals of a row as the model judges them now.
struct ItemRefusals {
    std::optional<std::string> archive;
    std::optional<std::string> compress;
    std::optional<std::string> remove;
};
ItemRefusals itemRefusals(const BrowseRow& row, AppModel& model);

class ItemActionsView : public QWidget {
    Q_OBJECT

public:
    ItemActionsView(AppModel& model, const BrowseRow& row, std::function<void()> onDelete,
                    QWidget* parent = nullptr);

    // The busy label's text, or none while the buttons show.
    const std::optional<std::string>& busyText() const { return busy_; }
    FileActionButtons* buttons() const { return buttons_; }

private:
    std::optional<std::string> busy_;
    FileActionButtons* buttons_ = nullptr;
};

} // namespace orvane
