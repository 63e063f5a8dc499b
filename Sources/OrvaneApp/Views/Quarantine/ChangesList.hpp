#pragma once
// The "All changes" tab: the action log's changes, newest first, grouped by day, searchable,
// 100 a page. It reads the log when it is shown and again whenever a storage action reports,
// the number of quarantined items changes or a CPU-limit rule comes or goes; it changes
// nothing.

#include "OrvaneApp/Model/Text/ChangeText.hpp"

#include <QWidget>
#include <string>
#include <vector>

class QVBoxLayout;

namespace orvane {

class AppModel;
class RefreshScheduler;
namespace design {
class NoticeView;
class Pager;
class SearchField;
class TokenLabel;
} // namespace design

class ChangesList : public QWidget {
    Q_OBJECT

public:
    explicit ChangesList(AppModel& model, QWidget* parent = nullptr);

    design::SearchField& searchField() const { return *search_; }
    design::Pager& pager() const { return *pager_; }
    // Null while something is listed.
    design::NoticeView* notice() const { return notice_; }
    std::vector<QString> dayHeadings() const;
    // Each shown row's sentence, in order.
    std::vector<QString> sentences() const;
    std::vector<QWidget*> rows() const { return rows_; }

    void rebuild();

private:
    void reloadIfNeeded();
    QWidget* makeRow(const AuditEntry& entry, const ChangeText::AppNames& names);

    AppModel& model_;
    RefreshScheduler* refresh_;
    design::SearchField* search_;
    QVBoxLayout* noticeSlot_;
    QVBoxLayout* daysLayout_;
    design::Pager* pager_;
    design::NoticeView* notice_ = nullptr;
    std::vector<design::TokenLabel*> headings_;
    std::vector<QWidget*> rows_;
    std::vector<AuditEntry> entries_;
    std::optional<std::string> loadedKey_;
    QString query_;
    int page_ = 0;
};

} // namespace orvane
