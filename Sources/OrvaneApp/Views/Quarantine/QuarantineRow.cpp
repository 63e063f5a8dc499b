/*
 * Builds one row of the user quarantine, wholly in the constructor and from a copied snapshot of
 * its content, so a changed item or state needs a new row. The symbol, texts, time and size each
 * get an opacity effect, and one DimmingFade drives them together through applyOpacity.
 * Construction then ends in one of two ways: a busy label without buttons, or two buttons whose
 * clicks leave the row as signals. The row itself restores and deletes nothing. A row that
 * replaces another can take over its fade position, so the dimming goes on from where it stood.
 */
#include "OrvaneApp/Views/Quarantine/QuarantineRow.hpp"

#include "OrvaneApp/Design/BusyLabel.hpp"
#include "OrvaneApp/Design/ElidedLabel.hpp"
#include "OrvaneApp/Design/StyledButton.hpp"
#include "OrvaneApp/Design/SymbolView.hpp"
#include "OrvaneApp/Design/Theme.hpp"
#include "OrvaneApp/Design/TokenLabel.hpp"
#include "OrvaneApp/Views/QtText.hpp"
#include "OrvaneApp/Views/Quarantine/QuarantineRules.hpp"
#include "OrvaneApp/Views/Quarantine/QuarantineText.hpp"
#include "OrvaneCore/Paths/PathUtil.hpp"
#include "OrvaneCore/Text/Format.hpp"

#include <QGraphicsOpacityEffect>
#include <QHBoxLayout>
#include <QPainter>
#include <QVBoxLayout>
#include <algorithm>

namespace orvane {

using namespace design;

namespace {

// The symbol on its rounded well.
class SymbolTile : public QWidget {
public:
    explicit SymbolTile(const QString& symbol, QWidget* parent = nullptr) : QWidget(parent) {
        setFixedSize(30, 30);
        auto* layout = new QHBoxLayout(this);
        layout->setContentsMargins(0, 0, 0, 0);
        // Adding the view to the layout makes it a child of the tile, which then owns it.
        layout->addWidget(new SymbolView(symbol, 13, Theme::inkSecondary, QSize(30, 30)));
    }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setPen(Qt::NoPen);
        // The colour is resolved at each paint instead of being stored when the tile is made.
        painter.setBrush(Theme::well.resolve(*this));
        painter.drawRoundedRect(rect(), 8, 8);
    }
};

} // namespace

QuarantineRow::QuarantineRow(const QuarantineRowContent& content, std::optional<Fade> previous,
                             QWidget* parent)
    : QWidget(parent), content_(content) {
    setObjectName(QStringLiteral("quarantineRow"));
    const std::string name = PathUtil::lastComponent(content.item.originalPath);
    setAccessibleName(toQString(name));
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(0, 8, 0, 8);
    row->setSpacing(12);
    // Either flag makes the row busy; should both be set, the label further down says it is being
    // put back.
    const bool busy = content.restoring || content.purging;

    auto* tile = new SymbolTile(toQString(QuarantineRules::itemSymbol(content.item)));
    tile->setObjectName(QStringLiteral("itemSymbol"));
    row->addWidget(tile);
    auto* texts = new QWidget;
    auto* lines = new QVBoxLayout(texts);
    lines->setContentsMargins(0, 0, 0, 0);
    lines->setSpacing(2);
    // One line, cut at its end: a long name must leave the time, size and buttons in view.
    auto* title =
        new ElidedLabel(toQString(name), uiFont(13, QFont::DemiBold), Theme::ink, Qt::ElideRight);
    title->setObjectName(QStringLiteral("itemName"));
    lines->addWidget(title);
    auto* path = new ElidedLabel(toQString(content.path), uiFont(11.5), Theme::inkTertiary);
    path->setObjectName(QStringLiteral("itemPath"));
    lines->addWidget(path);
    // The only stretch in the row's own layout: the texts take the spare width, and what follows
    // stays at the right edge.
    row->addWidget(texts, 1);
    auto* time = new TokenLabel(toQString(content.time), uiFont(11.5),
                                content.expired ? Theme::warn : Theme::inkTertiary);
    time->setObjectName(QStringLiteral("itemTime"));
    row->addWidget(time);
    // A negative size is shown as zero: -5 becomes Format::bytes(0).
    auto* size = new TokenLabel(
        toQString(Format::bytes(std::max<std::int64_t>(content.item.allocatedSize, 0))),
        uiFont(12.5, QFont::DemiBold), Theme::ink);
    size->setObjectName(QStringLiteral("itemSize"));
    // One width for each row lines the sizes up as a column.
    size->setFixedWidth(76);
    size->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    row->addWidget(size);

    // Each part owns its effect, so the pointers in dimmed_ stay valid as long as the parts do.
    // The buttons and the busy label are left out and keep full strength.
    for (QWidget* part : std::initializer_list<QWidget*>{tile, texts, time, size}) {
        auto* effect = new QGraphicsOpacityEffect(part);
        part->setGraphicsEffect(effect);
        dimmed_.push_back(effect);
    }
    // The callback walks dimmed_, so the effects are collected before the fade gets its first
    // target.
    fade_ = new DimmingFade([this](double opacity) { applyOpacity(opacity); }, this);
    const double target = busy ? DimmingFade::dimmedOpacity : 1.0;
    if (previous) {
        fade_->takeOver(*previous, target);
    } else {
        fade_->rest(target);
    }

    if (busy) {
        auto* label = new BusyLabel(QString::fromUtf8(
            content.restoring ? QuarantineText::puttingBack : QuarantineText::deleting));
        label->setObjectName(QStringLiteral("itemBusy"));
        auto* frame = new QHBoxLayout;
        frame->addStretch(1);
        frame->addWidget(label);
        auto* holder = new QWidget;
        // A fixed width keeps the time and size in place whichever of the two labels is shown.
        holder->setFixedWidth(170);
        holder->setLayout(frame);
        frame->setContentsMargins(0, 0, 0, 0);
        row->addWidget(holder);
        // Mouse events now pass by the row and its children. Returning here leaves putBack_ and
        // delete_ null, which users of the two getters must check.
        setAttribute(Qt::WA_TransparentForMouseEvents);
        return;
    }
    auto* putBack = new QuietButton(QString::fromUtf8(QuarantineText::putBack));
    putBack->setSymbol(QStringLiteral("arrow.uturn.backward"));
    putBack->setButtonSize(ButtonSize::compact);
    putBack->setObjectName(QStringLiteral("putBack"));
    putBack->setEnabled(!content.actionsDisabled);
    connect(putBack, &QAbstractButton::clicked, this, &QuarantineRow::putBackRequested);
    auto* remove = new QuietButton(QString());
    remove->setSymbol(QStringLiteral("trash"));
    remove->setButtonSize(ButtonSize::compact);
    remove->setObjectName(QStringLiteral("deleteForGood"));
    remove->setToolTip(QString::fromUtf8(QuarantineText::deleteForGood));
    // The button shows a symbol without text, so the item's name goes into the accessible name to
    // tell one row's button from the next.
    remove->setAccessibleName(toQString(QuarantineText::deleteAccessibleName(name)));
    remove->setEnabled(!content.actionsDisabled);
    // Neither signal carries the item; the receiver finds it through content().
    connect(remove, &QAbstractButton::clicked, this, &QuarantineRow::deleteRequested);
    row->addWidget(putBack);
    row->addWidget(remove);
    putBack_ = putBack;
    delete_ = remove;
}

void QuarantineRow::applyOpacity(double opacity) {
    // Undimmed parts draw directly, exactly as without an effect.
    for (auto* effect : dimmed_) {
        effect->setOpacity(opacity);
        // At 0.99 the effect is on, at exactly 1 it is off, and a later fade turns it on again.
        effect->setEnabled(opacity < 1);
    }
}

} // namespace orvane
