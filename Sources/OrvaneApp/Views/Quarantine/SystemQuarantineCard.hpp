#pragma once
// The system quarantine's card: what the system helper moved away with administrator rights,
// largest first, each entry with "Restore…" (the password prompt is its confirmation) and
// "Delete…", and one button that deletes them all; deleting asks first. Hidden while the
// system quarantine is empty.

#include "OrvaneStorage/SystemQuarantine/QuarantinedEntry.hpp"

#include <QMessageBox>
#include <QPointer>
#include <QWidget>
#include <optional>
#include <vector>

class QAbstractButton;
class QVBoxLayout;

namespace orvane {

class AppModel;
class RefreshScheduler;
namespace design {
class Card;
class TokenLabel;
} // namespace design

class SystemQuarantineCard : public QWidget {
    Q_OBJECT

public:
    explicit SystemQuarantineCard(AppModel& model, QWidget* parent = nullptr);

    // The entries shown, in their order.
    const std::vector<SystemData::QuarantinedEntry>& entries() const { return entries_; }
    QString summaryText() const;
    QAbstractButton* deleteAllButton() const { return deleteAll_; }
    // Each row's widget, in order, found by object name "systemRow".
    std::vector<QWidget*> rows() const;
    // The open confirmation, or null.
    QMessageBox* dialog() const { return dialog_; }

    void rebuild();

private:
    void confirmEntry(const SystemData::QuarantinedEntry& entry);
    void confirmAll();
    QWidget* makeRow(const SystemData::QuarantinedEntry& entry);

    AppModel& model_;
    RefreshScheduler* refresh_;
    design::Card* card_;
    design::TokenLabel* summary_;
    QAbstractButton* deleteAll_;
    QVBoxLayout* rowsLayout_;
    std::vector<SystemData::QuarantinedEntry> entries_;
    QPointer<QMessageBox> dialog_;
};

} // namespace orvane
