#pragma once
// One row of the category sheet: a candidate of the category or a child of an opened folder,
// with its icon, name, change date, why it cannot be acted on, its size and, for a folder, a
// chevron; a click opens a folder. Beside it the reveal button and either what a job is doing
// to the item or its action buttons; under it the row's problem line.

#include "OrvaneCore/Time/Date.hpp"

#include <QWidget>
#include <functional>
#include <optional>
#include <string>

class QAbstractButton;

namespace orvane {

class AppModel;
class FileActionButtons;

struct ItemLineContent {
    std::string path;
    std::string title;
    std::optional<std::string> subtitle;
    std::int64_t bytes = 0;
    Date modified;
    std::optional<std::string> blockedBecause;
    bool isFolder = false;
    bool busy = false;
    bool canCompress = false;
    // Why the item's volume cannot compress, said instead of the advice.
    std::optional<std::string> compressRefusal;
    bool canDelete = false;
};

class ItemLine : public QWidget {
    Q_OBJECT

public:
    ItemLine(AppModel& model, ItemLineContent content, std::function<void()> onOpen,
             std::function<void()> onDelete, std::function<void(const std::string&)> reveal,
             QWidget* parent = nullptr);

    const ItemLineContent& content() const { return content_; }
    QAbstractButton& openButton() const { return *open_; }
    QAbstractButton& revealButton() const { return *reveal_; }
    // Null while a job works on the item.
    FileActionButtons* actions() const { return actions_; }
    const std::optional<std::string>& busyText() const { return busyText_; }

private:
    ItemLineContent content_;
    QAbstractButton* open_;
    QAbstractButton* reveal_;
    FileActionButtons* actions_ = nullptr;
    std::optional<std::string> busyText_;
};

} // namespace orvane
