/*
 * Turns a total, a page size and a page into a row of range text, arrows and page numbers,
 * throwing the whole row away and building it again on each setState. A click changes nothing
 * here: it emits pageChosen, and the row stays as it is until setState is called with the new
 * page. Pages are zero-based in the code and shown one higher.
 */
#include "OrvaneApp/Design/Pager.hpp"

#include "OrvaneApp/Design/LayoutClearing.hpp"
#include "OrvaneApp/Design/Math/PagerWindow.hpp"
#include "OrvaneApp/Design/StyledButton.hpp"
#include "OrvaneApp/Design/TokenLabel.hpp"

#include <QHBoxLayout>

namespace orvane::design {
namespace {

StyledButton* compact(StyledButton* button) {
    button->setButtonSize(ButtonSize::compact);
    return button;
}

} // namespace

Pager::Pager(int total, int pageSize, int page, QWidget* parent)
    : QWidget(parent), row_(new QHBoxLayout(this)) {
    row_->setContentsMargins(0, 10, 0, 0);
    row_->setSpacing(8);
    setState(total, pageSize, page);
}

void Pager::setState(int total, int pageSize, int page) {
    total_ = total;
    pageSize_ = pageSize;
    page_ = page;
    rebuild();
}

QString Pager::rangeText() const {
    return PagerWindow::rangeText(current_, pageSize_, total_);
}

void Pager::rebuild() {
    // Later: the click that led here may still be running in one of these buttons.
    clearLayout(*row_, RowWidgets::deleteLater);
    // The old buttons are only queued for deletion, so the pointers to them are dropped now. With
    // fewer than two pages they stay null and empty, which callers of the accessors must expect.
    numbers_.clear();
    previous_ = nullptr;
    next_ = nullptr;
    // The page count comes first because current_ is limited by it, and the range text, arrows and
    // numbers below all read current_.
    pages_ = PagerWindow::pageCount(total_, pageSize_);
    current_ = PagerWindow::currentPage(page_, pages_);
    // A single page needs no pager: nothing is drawn and no space taken.
    setVisible(pages_ >= 2);
    if (pages_ < 2) {
        return;
    }
    row_->addWidget(new TokenLabel(rangeText(), uiFont(12), Theme::inkSecondary, this));
    row_->addStretch(1);

    auto* previous = compact(new QuietButton(QString(), this));
    previous->setSymbol(QStringLiteral("chevron.left"));
    previous->setToolTip(QStringLiteral("Previous page"));
    previous->setEnabled(current_ > 0);
    connect(previous, &QAbstractButton::clicked, this,
            [this] { emit pageChosen(std::max(current_ - 1, 0)); });
    row_->addWidget(previous);
    previous_ = previous;

    // A negative entry stands for a gap: it becomes an ellipsis and is left out of numbers_. Entry
    // 4 becomes a button labelled 5 that emits 4.
    for (const int entry : PagerWindow::numbers(current_, pages_)) {
        if (entry < 0) {
            row_->addWidget(
                new TokenLabel(QStringLiteral("\u2026"), uiFont(12), Theme::inkTertiary, this));
            continue;
        }
        const QString label = QString::number(entry + 1);
        StyledButton* button = entry == current_ ? compact(new PrimaryButton(label, this))
                                                 : compact(new QuietButton(label, this));
        // The current page's button is left unconnected, so clicking it emits nothing.
        if (entry != current_) {
            connect(button, &QAbstractButton::clicked, this,
                    [this, entry] { emit pageChosen(entry); });
        }
        row_->addWidget(button);
        numbers_.push_back(button);
    }

    auto* next = compact(new QuietButton(QString(), this));
    next->setSymbol(QStringLiteral("chevron.right"));
    next->setToolTip(QStringLiteral("Next page"));
    next->setEnabled(current_ < pages_ - 1);
    connect(next, &QAbstractButton::clicked, this,
            [this] { emit pageChosen(std::min(current_ + 1, pages_ - 1)); });
    row_->addWidget(next);
    next_ = next;
}

} // namespace orvane::design
