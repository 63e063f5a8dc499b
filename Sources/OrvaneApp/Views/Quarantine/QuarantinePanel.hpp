#pragma once
// The first tab of the Quarantine screen: the progress of a running delete-for-good, a notice
// about items that stayed longer than the retention, the user quarantine grouped by day
// (newest first, 100 a page, searchable from nine items on), each item to be put back or
// deleted for good after a confirmation, and the system quarantine's card below. Its search
// text, page and confirmations last as long as the tab.

#include "OrvaneStorage/Quarantine/QuarantinedItem.hpp"

#include <QMessageBox>
#include <QPointer>
#include <QWidget>
#include <vector>

class QVBoxLayout;

namespace orvane {

class AppModel;
class FoundItemsCard;
class PurgeProgressCard;
class QuarantineRow;
class RefreshScheduler;
class SystemQuarantineCard;
namespace design {
class Card;
class NoticeView;
class Pager;
class SearchField;
class TokenLabel;
} // namespace design

class QuarantinePanel : public QWidget {
    Q_OBJECT

public:
    explicit QuarantinePanel(AppModel& model, QWidget* parent = nullptr);

    const std::vector<QuarantineRow*>& rows() const { return rows_; }
    // The day headings of the shown page, in order.
    std::vector<QString> dayHeadings() const;
    design::SearchField& searchField() const { return *search_; }
    bool searchShown() const;
    QString searchCountText() const;
    design::Pager& pager() const { return *pager_; }
    // Null while absent.
    design::NoticeView* expiredNotice() const { return expired_; }
    design::NoticeView* emptyNotice() const { return empty_; }
    PurgeProgressCard* purgeCard() const { return purgeCard_; }
    bool listCardShown() const;
    SystemQuarantineCard& systemCard() const { return *systemCard_; }
    FoundItemsCard& foundCard() const { return *foundCard_; }
    // The open confirmation, or null.
    QMessageBox* dialog() const { return dialog_; }

    void rebuild();

private:
    void confirmRestore(const QuarantinedItem& item);
    void confirmPurge(const std::vector<QuarantinedItem>& items);

    AppModel& model_;
    RefreshScheduler* refresh_;
    QVBoxLayout* progressSlot_;
    QVBoxLayout* expiredSlot_;
    design::Card* listCard_;
    QVBoxLayout* emptySlot_;
    QWidget* searchRow_;
    design::SearchField* search_;
    design::TokenLabel* searchCount_;
    QVBoxLayout* daysLayout_;
    design::Pager* pager_;
    FoundItemsCard* foundCard_;
    SystemQuarantineCard* systemCard_;
    design::NoticeView* expired_ = nullptr;
    design::NoticeView* empty_ = nullptr;
    PurgeProgressCard* purgeCard_ = nullptr;
    std::vector<QuarantineRow*> rows_;
    std::vector<design::TokenLabel*> headings_;
    QString query_;
    int page_ = 0;
    QPointer<QMessageBox> dialog_;
};

} // namespace orvane
