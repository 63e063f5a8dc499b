#pragma once
// Items that lie in the quarantine folder without a row in its journal (a lost or emptied
// database): each with where it came from when that was recorded, "Put back" to that place
// and "Put back in…" to a folder the user picks. Hidden while there are none.

#include "OrvaneStorage/Quarantine/UnjournalledItem.hpp"

#include <QFileDialog>
#include <QPointer>
#include <QWidget>
#include <vector>

class QVBoxLayout;

namespace orvane {

class AppModel;
class RefreshScheduler;
namespace design {
class Card;
class TokenLabel;
} // namespace design

class FoundItemsCard : public QWidget {
    Q_OBJECT

public:
    explicit FoundItemsCard(AppModel& model, QWidget* parent = nullptr);

    const std::vector<UnjournalledItem>& items() const { return items_; }
    QString messageText() const;
    // Each row's widget, in order, found by object name "foundRow".
    std::vector<QWidget*> rows() const;
    // The open folder chooser, or null.
    QFileDialog* folderDialog() const { return folderDialog_; }

    void rebuild();

private:
    QWidget* makeRow(const UnjournalledItem& item);
    void chooseFolder(const UnjournalledItem& item);

    AppModel& model_;
    RefreshScheduler* refresh_;
    design::Card* card_;
    design::TokenLabel* message_;
    QVBoxLayout* rowsLayout_;
    std::vector<UnjournalledItem> items_;
    QPointer<QFileDialog> folderDialog_;
};

} // namespace orvane
