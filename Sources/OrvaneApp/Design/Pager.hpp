#pragma once
// The control under a long list: which items are shown out of how many, previous and next
// arrows and a short row of page numbers. It holds no list; the page is the screen's, written
// through `pageChosen` and read back through `setPage`.

#include <QWidget>
#include <vector>

class QAbstractButton;
class QHBoxLayout;

namespace orvane::design {

class Pager : public QWidget {
    Q_OBJECT

public:
    Pager(int total, int pageSize, int page, QWidget* parent = nullptr);

    void setState(int total, int pageSize, int page);
    int pages() const { return pages_; }
    // The page shown: the screen's page, limited to the last one.
    int current() const { return current_; }
    QString rangeText() const;
    QAbstractButton* previousButton() const { return previous_; }
    QAbstractButton* nextButton() const { return next_; }
    // The page-number buttons in order (gaps are not buttons).
    const std::vector<QAbstractButton*>& numberButtons() const { return numbers_; }

signals:
    // The page the user chose, zero-based.
    void pageChosen(int page);

private:
    void rebuild();

    int total_ = 0;
    int pageSize_ = 1;
    int page_ = 0;
    int pages_ = 0;
    int current_ = 0;
    QHBoxLayout* row_;
    QAbstractButton* previous_ = nullptr;
    QAbstractButton* next_ = nullptr;
    std::vector<QAbstractButton*> numbers_;
};

} // namespace orvane::design
