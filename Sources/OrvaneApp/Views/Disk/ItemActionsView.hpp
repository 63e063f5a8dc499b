#pragma once
// The trailing part of an indexed item's row: what a job is doing to the item right now
// ("Archiving…", "Waiting…", "Moving to quarantine…", "Compressing…"), or its action buttons
// with the refusals of the item action rules.

#include "OrvaneApp/Model/Index/BrowseRow.hpp"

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

    friend bool operator==(const ItemRefusals&, const ItemRefusals&) = default;
};
ItemRefusals itemRefusals(const BrowseRow& row, AppModel& model);

// Everything the view shows of a row as the model judges it now: two views made from equal
// looks are alike, so a row that keeps its look keeps its view.
struct ItemActionsLook {
    std::string path;
    std::string name;
    // The busy label's text, or none while the buttons show.
    std::optional<std::string> busy;
    // Judged only while the buttons show.
    ItemRefusals refusals;
    bool archiving = false;
    bool compressing = false;

    friend bool operator==(const ItemActionsLook&, const ItemActionsLook&) = default;
};
ItemActionsLook itemActionsLook(const BrowseRow& row, AppModel& model);

class ItemActionsView : public QWidget {
    Q_OBJECT

public:
    ItemActionsView(AppModel& model, const BrowseRow& row, std::function<void()> onDelete,
                    QWidget* parent = nullptr);
    ItemActionsView(AppModel& model, ItemActionsLook look, std::function<void()> onDelete,
                    QWidget* parent = nullptr);

    const ItemActionsLook& look() const { return look_; }
    // The busy label's text, or none while the buttons show.
    const std::optional<std::string>& busyText() const { return look_.busy; }
    FileActionButtons* buttons() const { return buttons_; }

private:
    ItemActionsLook look_;
    FileActionButtons* buttons_ = nullptr;
};

} // namespace orvane
