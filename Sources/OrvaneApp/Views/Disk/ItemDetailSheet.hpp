#pragma once
// The sheet that tells everything the index and the rules know about one item of the folder
// browser (where it is, its sizes and dates, what the rules call it, what removing it would
// cost, whose it is and why it is classified so) and offers the actions allowed for it:
// reveal, archive, uncompress, compress and the move to the quarantine after a confirmation.
// Starting an action closes the sheet; refused actions are left out.

#include "OrvaneApp/Model/Index/BrowseRow.hpp"

#include <QDialog>
#include <QMessageBox>
#include <QPointer>
#include <functional>
#include <string>

class QAbstractButton;

namespace orvane {

class AppModel;
class RefreshScheduler;

class ItemDetailSheet : public QDialog {
    Q_OBJECT

public:
    // `reveal` shows one file selected in the file manager.
    ItemDetailSheet(AppModel& model, BrowseRow row, std::function<void(const std::string&)> reveal,
                    QWidget* parent = nullptr);

    const BrowseRow& row() const { return row_; }
    // Null when the action is not offered.
    QAbstractButton* revealButton() const { return reveal_; }
    QAbstractButton* archiveButton() const { return archive_; }
    QAbstractButton* uncompressButton() const { return uncompress_; }
    QAbstractButton* compressButton() const { return compress_; }
    QAbstractButton* deleteButton() const { return delete_; }
    // The open move-to-quarantine confirmation, or null.
    QMessageBox* confirmation() const { return confirmation_; }

private:
    void updateEnabled();
    void confirmDelete();

    AppModel& model_;
    BrowseRow row_;
    RefreshScheduler* refresh_;
    QAbstractButton* reveal_ = nullptr;
    QAbstractButton* archive_ = nullptr;
    QAbstractButton* uncompress_ = nullptr;
    QAbstractButton* compress_ = nullptr;
    QAbstractButton* delete_ = nullptr;
    QPointer<QMessageBox> confirmation_;
};

} // namespace orvane
