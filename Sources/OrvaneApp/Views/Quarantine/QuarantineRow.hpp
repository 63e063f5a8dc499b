#pragma once
// One item of the user quarantine: its kind's symbol, name and path, when it was moved (or that
// it stayed too long), its size, and "Put back" and delete-for-good buttons; while it is put
// back or deleted, a busy label in their place, dimmed and taking no clicks.

#include "OrvaneStorage/Quarantine/QuarantinedItem.hpp"

#include <QWidget>

class QAbstractButton;

namespace orvane {

struct QuarantineRowContent {
    QuarantinedItem item;
    // The path with the home folder written as "~".
    std::string path;
    // The clock time, or "over … days" when it stayed too long.
    std::string time;
    bool expired = false;
    bool restoring = false;
    bool purging = false;
    bool actionsDisabled = false;
};

class QuarantineRow : public QWidget {
    Q_OBJECT

public:
    explicit QuarantineRow(const QuarantineRowContent& content, QWidget* parent = nullptr);

    const QuarantineRowContent& content() const { return content_; }
    // Null while the row is busy.
    QAbstractButton* putBackButton() const { return putBack_; }
    QAbstractButton* deleteButton() const { return delete_; }
    // The symbol of an item: an application, an unclassified file, or a folder.
    static QString symbolFor(const QuarantinedItem& item);

signals:
    void putBackRequested();
    void deleteRequested();

private:
    QuarantineRowContent content_;
    QAbstractButton* putBack_ = nullptr;
    QAbstractButton* delete_ = nullptr;
};

} // namespace orvane
