#include "OrvaneApp/Views/Cleanup/CleanupReviewSheet.hpp"

#include "OrvaneApp/Design/BusyLabel.hpp"
#include "OrvaneApp/Design/Divider.hpp"
#include "OrvaneApp/Design/ElidedLabel.hpp"
#include "OrvaneApp/Design/StyledButton.hpp"
#include "OrvaneApp/Design/SymbolView.hpp"
#include "OrvaneApp/Design/Theme.hpp"
#include "OrvaneApp/Design/TokenLabel.hpp"
#include "OrvaneApp/Model/Cleanup/CleanupModel.hpp"
#include "OrvaneApp/Model/Cleanup/CleanupRemovals.hpp"
#include "OrvaneApp/Model/Shell/AppModel.hpp"
#include "OrvaneApp/Views/Cleanup/ReviewText.hpp"
#include "OrvaneApp/Views/QtText.hpp"

#include <QHBoxLayout>
#include <QPointer>
#include <QScrollArea>
#include <QVBoxLayout>
#include <algorithm>

namespace orvane {

using namespace design;

namespace {

constexpr int sheetWidth = 640;
constexpr int listHeight = 280;

DynamicColour toneColour(ReviewTone tone) {
    switch (tone) {
    case ReviewTone::bad:
        return Theme::bad;
    case ReviewTone::warn:
        return Theme::warn;
    case ReviewTone::good:
        return Theme::good;
    }
    return Theme::good;
}

QWidget* entryRow(const DryRunEntry& entry) {
    auto* row = new QWidget;
    row->setObjectName(QStringLiteral("reviewEntry"));
    auto* line = new QHBoxLayout(row);
    line->setContentsMargins(0, 0, 0, 0);
    line->setSpacing(8);
    const auto look = entryLook(entry.action);
    line->addWidget(new SymbolView(QString::fromUtf8(look.symbol.data(),
                                                     static_cast<qsizetype>(look.symbol.size())),
                                   13, toneColour(look.tone), QSize(16, 16)),
                    0, Qt::AlignTop);
    auto* texts = new QVBoxLayout;
    texts->setSpacing(1);
    auto* path = new ElidedLabel(toQString(entry.path), tokenFont(FontToken::micro), Theme::ink);
    path->setObjectName(QStringLiteral("path"));
    path->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    texts->addWidget(path);
    auto* sentence =
        new TokenLabel(toQString(entrySentence(entry.action)), uiFont(11), Theme::inkSecondary);
    sentence->setObjectName(QStringLiteral("sentence"));
    sentence->setWordWrap(true);
    texts->addWidget(sentence);
    line->addLayout(texts, 1);
    auto* amount = new TokenLabel(toQString(entryAmount(entry)), uiFont(11), Theme::ink);
    amount->setObjectName(QStringLiteral("amount"));
    line->addWidget(amount, 0, Qt::AlignTop);
    return row;
}

} // namespace

CleanupReviewSheet::CleanupReviewSheet(AppModel& model, QWidget* parent)
    : QDialog(parent), model_(model), body_(new QVBoxLayout),
      title_(new TokenLabel(QString(), uiFont(16, QFont::DemiBold), Theme::ink)),
      move_(new PrimaryButton(QString::fromUtf8(ReviewText::move))),
      cancel_(new QuietButton(QString::fromUtf8(ReviewText::cancel))) {
    setObjectName(QStringLiteral("cleanupReviewSheet"));
    setWindowTitle(QString::fromUtf8(ReviewText::move));
    setModal(true);
    setFixedWidth(sheetWidth);
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(22, 22, 22, 22);
    column->setSpacing(14);
    title_->setObjectName(QStringLiteral("title"));
    title_->setText(toQString(reviewTitle(0)));
    column->addWidget(title_);
    auto* note =
        new TokenLabel(QString::fromUtf8(ReviewText::dryRun), uiFont(12), Theme::inkSecondary);
    note->setWordWrap(true);
    column->addWidget(note);
    body_->setContentsMargins(0, 0, 0, 0);
    body_->setSpacing(14);
    auto* checking = new BusyLabel(QString::fromUtf8(ReviewText::checking));
    checking->setObjectName(QStringLiteral("checking"));
    body_->addWidget(checking);
    checking_ = checking;
    column->addLayout(body_);

    auto* buttons = new QHBoxLayout;
    buttons->addStretch(1);
    cancel_->setObjectName(QStringLiteral("cancel"));
    connect(cancel_, &QAbstractButton::clicked, this, &QDialog::reject);
    buttons->addWidget(cancel_);
    move_->setObjectName(QStringLiteral("move"));
    move_->setEnabled(false);
    connect(move_, &QAbstractButton::clicked, this, &CleanupReviewSheet::moveReviewed);
    buttons->addWidget(move_);
    column->addLayout(buttons);
}

void CleanupReviewSheet::showEvent(QShowEvent* event) {
    QDialog::showEvent(event);
    start();
}

void CleanupReviewSheet::start() {
    if (started_ || entries_) {
        return;
    }
    started_ = true;
    reviewed_.clear();
    for (auto& proposal : model_.cleanup().selectedProposals()) {
        if (!model_.removals().isGone(proposal)) {
            reviewed_.push_back(std::move(proposal));
        }
    }
    title_->setText(toQString(reviewTitle(reviewed_.size())));
    QPointer<CleanupReviewSheet> sheet(this);
    model_.removals().dryRun(reviewed_, [sheet](std::vector<DryRunEntry> entries) {
        if (sheet) {
            sheet->showEntries(std::move(entries));
        }
    });
}

void CleanupReviewSheet::showDryRun(std::vector<CleanupProposal> reviewed,
                                    std::vector<DryRunEntry> entries) {
    reviewed_ = std::move(reviewed);
    title_->setText(toQString(reviewTitle(reviewed_.size())));
    showEntries(std::move(entries));
}

void CleanupReviewSheet::showEntries(std::vector<DryRunEntry> entries) {
    if (entries_) {
        return; // the sheet shows one dry run
    }
    entries_ = std::move(entries);
    if (checking_ != nullptr) {
        checking_->hide();
        checking_->deleteLater();
        checking_ = nullptr;
    }
    auto* list = new QWidget;
    auto* rows = new QVBoxLayout(list);
    rows->setContentsMargins(0, 0, 0, 0);
    rows->setSpacing(6);
    for (const auto& entry : *entries_) {
        auto* row = entryRow(entry);
        rows->addWidget(row);
        entryRows_.push_back(row);
    }
    rows->addStretch(1);
    auto* scroll = new QScrollArea;
    scroll->setObjectName(QStringLiteral("entries"));
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    scroll->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    scroll->viewport()->setAutoFillBackground(false);
    list->setAutoFillBackground(false);
    scroll->setWidget(list);
    scroll->setMaximumHeight(listHeight);
    scroll->setMinimumHeight(std::min(listHeight, list->sizeHint().height()));
    body_->addWidget(scroll);
    body_->addWidget(new Divider(Qt::Horizontal));

    const auto summary = reviewSummary(*entries_);
    summary_ =
        new TokenLabel(toQString(summaryText(summary, model_.settings().quarantineRetentionDays)),
                       uiFont(12), Theme::ink);
    summary_->setObjectName(QStringLiteral("summary"));
    summary_->setWordWrap(true);
    body_->addWidget(summary_);
    if (summary.needsIrreversibleDelete) {
        auto* warning =
            new TokenLabel(QString::fromUtf8(ReviewText::otherVolume), uiFont(11), Theme::warn);
        warning->setObjectName(QStringLiteral("otherVolume"));
        warning->setWordWrap(true);
        body_->addWidget(warning);
        warning_ = warning;
    }
    move_->setEnabled(canMove(entries_));
    if (isWindow()) {
        adjustSize(); // the height follows the content
    }
}

void CleanupReviewSheet::moveReviewed() {
    // The sheet closes first; the model checks every item again as it moves it, including the
    // ones the dry run said it would skip.
    AppModel& model = model_;
    const auto reviewed = reviewed_;
    accept();
    model.removals().quarantineReviewed(reviewed);
}

} // namespace orvane
