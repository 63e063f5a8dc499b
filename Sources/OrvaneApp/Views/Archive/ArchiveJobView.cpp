/*
 * Draws the archive job from the state JobsModel holds: a lasting heading above a body whose rows
 * are thrown away and built again by rebuild(). The model's change signal goes to the refresh
 * scheduler, whose callback is rebuild(), and that shows either the progress rows or the result
 * rows. Clicks travel the other way: Stop goes to the model, while Done and the reveal button call
 * the functions given to the constructor.
 */
#include "OrvaneApp/Views/Archive/ArchiveJobView.hpp"

#include "OrvaneApp/Design/LayoutClearing.hpp"
#include "OrvaneApp/Design/ProgressBar.hpp"
#include "OrvaneApp/Design/StyledButton.hpp"
#include "OrvaneApp/Design/SymbolView.hpp"
#include "OrvaneApp/Design/Theme.hpp"
#include "OrvaneApp/Design/TokenLabel.hpp"
#include "OrvaneApp/Design/WindowBackdrop.hpp"
#include "OrvaneApp/Model/Jobs/JobsModel.hpp"
#include "OrvaneApp/Views/Archive/ArchiveWindowText.hpp"
#include "OrvaneApp/Views/QtText.hpp"
#include "OrvaneApp/Views/RefreshScheduler.hpp"

#include <QHBoxLayout>
#include <QPointer>
#include <QStackedLayout>
#include <QVBoxLayout>
#include <filesystem>

namespace orvane {

using namespace design;

ArchiveJobView::ArchiveJobView(JobsModel& jobs, std::function<void()> close, RevealWith reveal,
                               QWidget* parent)
    : QWidget(parent), jobs_(jobs), close_(std::move(close)), revealPath_(std::move(reveal)),
      refresh_(new RefreshScheduler([this] { rebuild(); }, this)),
      title_(new TokenLabel(QString(), uiFont(15, QFont::DemiBold), Theme::ink)),
      body_(new QWidget) {
    setObjectName(QStringLiteral("archiveJobView"));
    setFixedWidth(520);
    auto* stack = new QStackedLayout(this);
    // StackAll keeps both pages visible and only raises the current one. The first page added
    // becomes current, so the column has to go in before the backdrop to lie over it.
    stack->setStackingMode(QStackedLayout::StackAll);
    auto* column = new QWidget;
    auto* layout = new QVBoxLayout(column);
    layout->setContentsMargins(22, 34, 22, 18);
    layout->setSpacing(14);
    auto* header = new QHBoxLayout;
    header->setSpacing(12);
    header->addWidget(
        new SymbolView(QStringLiteral("archivebox"), 20, Theme::signal, QSize(24, 24)));
    title_->setObjectName(QStringLiteral("jobTitle"));
    header->addWidget(title_, 1);
    layout->addLayout(header);
    new QVBoxLayout(body_);
    body_->layout()->setContentsMargins(0, 0, 0, 0);
    body_->layout()->setSpacing(14);
    layout->addWidget(body_);
    layout->addStretch(1);
    stack->addWidget(column);
    stack->addWidget(new WindowBackdrop(Theme::signal));
    refresh_->follow(&jobs_, &JobsModel::archiveJobDidChange);
    // A failure to show the archive belongs to the outcome it was asked of.
    connect(&jobs_, &JobsModel::archiveJobDidChange, this, [this] { revealFailure_.reset(); });
    // The signals tell only of later changes, so the state as it stands now is drawn here.
    rebuild();
}

// Reads everything afresh from the model, so it may run any number of times. Pointers taken from
// the accessors hold only until the next call, as the body's widgets are replaced.
void ArchiveJobView::rebuild() {
    const auto& state = jobs_.archiveJob();
    title_->setText(toQString(archiveJobTitle(state)));
    auto* layout = static_cast<QVBoxLayout*>(body_->layout());
    design::clearLayout(*layout, design::RowWidgets::deleteNow);
    // The old rows are gone, so each pointer stays null unless its widget is made again below.
    bar_ = nullptr;
    detail_ = nullptr;
    stop_ = nullptr;
    reveal_ = nullptr;
    done_ = nullptr;
    revealProblem_ = nullptr;

    if (state.working) {
        bar_ = new ProgressBar(archiveJobFraction(state), 8);
        layout->addWidget(bar_);
        auto* row = new QHBoxLayout;
        detail_ =
            new TokenLabel(toQString(archiveJobDetail(state)), uiFont(12), Theme::inkSecondary);
        detail_->setObjectName(QStringLiteral("jobDetail"));
        row->addWidget(detail_, 1);
        auto* stop = new QuietButton(
            toQString(state.stopping ? ArchiveWindowText::stopping : ArchiveWindowText::stop));
        stop->setButtonSize(ButtonSize::compact);
        stop->setObjectName(QStringLiteral("stop"));
        // Once a stop is asked for, the button stays in place but cannot send a second request.
        stop->setEnabled(!state.stopping);
        connect(stop, &QAbstractButton::clicked, this, [this] { jobs_.stopArchiving(); });
        row->addWidget(stop);
        stop_ = stop;
        layout->addLayout(row);
        return;
    }
    auto* message =
        new TokenLabel(toQString(state.message.value_or(std::string())), uiFont(12.5), Theme::ink);
    message->setObjectName(QStringLiteral("jobMessage"));
    message->setWordWrap(true);
    layout->addWidget(message);
    for (const auto& detail : state.details) {
        auto* line = new TokenLabel(toQString(detail), uiFont(11.5), Theme::inkSecondary);
        line->setWordWrap(true);
        // Room for two wrapped lines and two spare pixels: a line spacing of 15 gives 32. Longer
        // text is cut there.
        line->setMaximumHeight(line->fontMetrics().lineSpacing() * 2 + 2);
        layout->addWidget(line);
    }
    if (revealFailure_) {
        revealProblem_ =
            new TokenLabel(toQString(*revealFailure_), uiFont(12, QFont::Medium), Theme::warn);
        revealProblem_->setObjectName(QStringLiteral("revealProblem"));
        revealProblem_->setWordWrap(true);
        layout->addWidget(revealProblem_);
    }
    auto* row = new QHBoxLayout;
    row->addStretch(1);
    // With an error code, exists() answers false on a failed lookup instead of throwing, and the
    // button is left out.
    std::error_code error;
    if (state.lastArchive && std::filesystem::exists(*state.lastArchive, error)) {
        auto* reveal = new QuietButton(toQString(ArchiveWindowText::showInFinder));
        reveal->setObjectName(QStringLiteral("reveal"));
        // The path is copied, so a click shows the archive this row was built for even if the job
        // state has changed since.
        connect(reveal, &QAbstractButton::clicked, this, [this, path = *state.lastArchive] {
            if (revealPath_) {
                // Told in this window, which asked, not on a screen behind it.
                revealPath_(path,
                            [view = QPointer<ArchiveJobView>(this)](const std::string& sentence) {
                                // The answer may come after the window has closed; the QPointer is
                                // null by then and the sentence is dropped.
                                if (view) {
                                    view->revealFailure_ = sentence;
                                    // No model signal follows a failed reveal, so the view redraws
                                    // itself.
                                    view->rebuild();
                                }
                            });
            }
        });
        row->addWidget(reveal);
        reveal_ = reveal;
    }
    auto* done = new PrimaryButton(toQString(ArchiveWindowText::done));
    done->setObjectName(QStringLiteral("done"));
    connect(done, &QAbstractButton::clicked, this, [this] {
        // Calling an empty std::function would throw.
        if (close_) {
            close_();
        }
    });
    row->addWidget(done);
    done_ = done;
    layout->addLayout(row);
}

} // namespace orvane
