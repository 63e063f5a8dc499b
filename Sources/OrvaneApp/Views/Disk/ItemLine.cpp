/*
 * Builds one row of the category sheet from an ItemLineContent: a large open button made of
 * labels, the reveal button beside it, and then a busy label or the action buttons. Everything is
 * decided in the constructor from the content and the present state of the jobs and removals; the
 * row itself follows no later change. The callbacks are stored in the button connections, so a
 * click leads straight back to the owner of the row.
 */
#include "OrvaneApp/Views/Disk/ItemLine.hpp"

#include "OrvaneApp/Design/BusyLabel.hpp"
#include "OrvaneApp/Design/DimmingFade.hpp"
#include "OrvaneApp/Design/ElidedLabel.hpp"
#include "OrvaneApp/Design/PointerOnHover.hpp"
#include "OrvaneApp/Design/StyledButton.hpp"
#include "OrvaneApp/Design/SymbolView.hpp"
#include "OrvaneApp/Design/Theme.hpp"
#include "OrvaneApp/Design/TokenLabel.hpp"
#include "OrvaneApp/Model/Cleanup/CleanupRemovals.hpp"
#include "OrvaneApp/Model/Jobs/JobsModel.hpp"
#include "OrvaneApp/Model/Shell/AppModel.hpp"
#include "OrvaneApp/Text/TimeText.hpp"
#include "OrvaneApp/Views/Disk/DiskText.hpp"
#include "OrvaneApp/Views/Disk/FileActionButtons.hpp"
#include "OrvaneApp/Views/Disk/ItemLineRules.hpp"
#include "OrvaneApp/Views/Disk/RowProblemLine.hpp"
#include "OrvaneApp/Views/QtText.hpp"
#include "OrvaneCore/Text/Format.hpp"
#include "OrvaneStorage/Archive/ArchiveCreation.hpp"

#include <QGraphicsOpacityEffect>
#include <QHBoxLayout>
#include <QVBoxLayout>
#include <algorithm>

namespace orvane {

using namespace design;

namespace {

constexpr double busyOpacity = design::DimmingFade::dimmedOpacity;

// A widget holds one graphics effect at a time and owns it, so each dimmed widget needs an effect
// of its own.
void dim(QWidget* widget) {
    auto* effect = new QGraphicsOpacityEffect(widget);
    effect->setOpacity(busyOpacity);
    widget->setGraphicsEffect(effect);
}

// The open button: the whole row's rectangle takes clicks.
class OpenButton : public QAbstractButton {
public:
    using QAbstractButton::QAbstractButton;

protected:
    // QAbstractButton leaves painting to its subclasses. Nothing is drawn here, because the child
    // labels laid out inside the button are its whole face.
    void paintEvent(QPaintEvent*) override {}
};

} // namespace

ItemLine::ItemLine(AppModel& model, ItemLineContent content, std::function<void()> onOpen,
                   std::function<void()> onDelete, std::function<void(const std::string&)> reveal,
                   QWidget* parent)
    : QWidget(parent), content_(std::move(content)), open_(new OpenButton),
      reveal_(new QuietButton(QString())) {
    setObjectName(QStringLiteral("itemLine"));
    const auto& jobs = model.jobs();
    auto* stack = new QVBoxLayout(this);
    stack->setContentsMargins(0, 6, 0, 6);
    stack->setSpacing(4);
    auto* line = new QHBoxLayout;
    line->setSpacing(14);

    open_->setObjectName(QStringLiteral("open"));
    // Labels inside a button take its text role; these keep their own token colours.
    open_->setForegroundRole(QPalette::WindowText);
    auto* label = new QHBoxLayout(open_);
    label->setContentsMargins(0, 0, 0, 0);
    label->setSpacing(12);
    label->addWidget(
        new SymbolView(content_.isFolder ? QStringLiteral("folder") : QStringLiteral("doc"), 22,
                       Theme::inkSecondary, QSize(30, 30)));
    auto* texts = new QVBoxLayout;
    texts->setSpacing(3);
    auto* title = new ElidedLabel(toQString(content_.title), uiFont(14, QFont::DemiBold),
                                  Theme::ink, Qt::ElideRight);
    // Ignored lets the layout shrink the label below the width of its text. Otherwise a long title
    // would widen the row instead of being elided.
    title->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    title->setObjectName(QStringLiteral("title"));
    texts->addWidget(title);
    auto* detail = new ElidedLabel(
        toQString(itemLineDetail(content_.subtitle, TimeText::shortDate(content_.modified))),
        uiFont(11.5), Theme::inkTertiary);
    detail->setObjectName(QStringLiteral("detail"));
    detail->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    texts->addWidget(detail);
    if (content_.blockedBecause) {
        auto* blocked = new TokenLabel(toQString(*content_.blockedBecause),
                                       uiFont(11.5, QFont::Medium), Theme::warn);
        blocked->setObjectName(QStringLiteral("blocked"));
        texts->addWidget(blocked);
    }
    label->addLayout(texts, 1);
    label->addSpacing(10);
    label->addWidget(
        new TokenLabel(toQString(Format::bytes(std::max<std::int64_t>(content_.bytes, 0))),
                       uiFont(14, QFont::DemiBold), Theme::ink));
    // The chevron is made for files too, and made fully transparent there instead of being hidden.
    // A hidden widget would give up its place in the layout, and the sizes of files and folders
    // would no longer line up in one column.
    auto* chevron =
        new SymbolView(QStringLiteral("chevron.right"), 11, Theme::inkTertiary, QSize(12, 14));
    chevron->setVisible(true);
    if (!content_.isFolder) {
        auto* hide = new QGraphicsOpacityEffect(chevron);
        hide->setOpacity(0);
        chevron->setGraphicsEffect(hide);
    }
    label->addWidget(chevron);
    // Mouse events have to pass through the labels to reach the button beneath them. The search
    // covers the children present now, so a label added after this loop would not be included.
    for (auto* child : open_->findChildren<QWidget*>()) {
        child->setAttribute(Qt::WA_TransparentForMouseEvents);
    }
    open_->setToolTip(content_.isFolder ? QString::fromUtf8(ItemLineText::open)
                                        : toQString(content_.title));
    if (content_.isFolder) {
        PointerOnHover::attach(*open_);
    }
    // For a file the click does nothing, although the button stays enabled and shows the title as
    // its tooltip.
    connect(open_, &QAbstractButton::clicked, this, [onOpen, folder = content_.isFolder] {
        if (folder && onOpen) {
            onOpen();
        }
    });
    line->addWidget(open_, 1);

    // The member is declared as the base class, but the initialiser list created a QuietButton, so
    // the cast holds as long as that stays so.
    static_cast<QuietButton*>(reveal_)->setSymbol(QStringLiteral("magnifyingglass"));
    reveal_->setObjectName(QStringLiteral("reveal"));
    reveal_->setToolTip(QString::fromUtf8(ItemLineText::showInFinder));
    connect(reveal_, &QAbstractButton::clicked, this, [reveal, path = content_.path] {
        if (reveal) {
            reveal(path);
        }
    });
    line->addWidget(reveal_);

    // The text can be present even when content_.busy is false, since the rules look into the
    // archive job on their own.
    busyText_ =
        itemLineBusyLabel(content_.path, content_.busy, jobs.archiveJob(), jobs.compressionJob(),
                          model.removals().isQueuedForRemoval(std::nullopt, content_.path));
    if (busyText_) {
        line->addWidget(new BusyLabel(toQString(*busyText_)));
    } else {
        // The archive check is passed as a function and runs only if the item can be deleted. It
        // is called before itemLineRefusals returns, so holding the model by reference is enough.
        const auto refusals = itemLineRefusals(
            content_.canDelete, content_.canCompress, content_.blockedBecause,
            [&model, path = content_.path]() -> std::optional<std::string> {
                const auto& policy = model.removalPolicy();
                return ZrkArchive::refusal(path, policy.home(), policy.refusalMessages());
            },
            content_.compressRefusal);
        actions_ = new FileActionButtons(model,
                                         {content_.path, content_.title, refusals.archive,
                                          refusals.compress, refusals.remove, false, true},
                                         std::move(onDelete));
        line->addWidget(actions_);
    }
    // Adding the line to the stack makes this row the parent of the widgets in it; open_ and
    // reveal_ were created without one.
    stack->addLayout(line);

    // content_.busy decides here, not busyText_: a row held by an archive job alone shows its
    // label but is not dimmed or disabled, and it keeps its problem line.
    if (!content_.busy) {
        auto* problem = new RowProblemLine(model, content_.path, content_.title);
        auto* indented = new QHBoxLayout;
        // 42 is the icon's width of 30 plus the spacing of 12, so the problem starts right below
        // the title.
        indented->setContentsMargins(42, 0, 0, 0);
        indented->addWidget(problem);
        stack->addLayout(indented);
    } else {
        dim(open_);
        dim(reveal_);
        setEnabled(false);
    }
}

} // namespace orvane
