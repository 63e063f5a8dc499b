#include "OrvaneApp/Views/Quarantine/QuarantineRow.hpp"

#include "OrvaneApp/Design/BusyLabel.hpp"
#include "OrvaneApp/Design/Motion.hpp"
#include "OrvaneApp/Design/StyledButton.hpp"
#include "OrvaneApp/Design/SymbolView.hpp"
#include "OrvaneApp/Design/Theme.hpp"
#include "OrvaneApp/Design/TokenLabel.hpp"
#include "OrvaneApp/Views/Applications/MiddleElidedLabel.hpp"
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

QString qs(const std::string& text) {
    return QString::fromStdString(text);
}

// The symbol on its rounded well.
class SymbolTile : public QWidget {
public:
    explicit SymbolTile(const QString& symbol, QWidget* parent = nullptr) : QWidget(parent) {
        setFixedSize(30, 30);
        auto* layout = new QHBoxLayout(this);
        layout->setContentsMargins(0, 0, 0, 0);
        layout->addWidget(new SymbolView(symbol, 13, Theme::inkSecondary, QSize(30, 30)));
    }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setPen(Qt::NoPen);
        painter.setBrush(Theme::well.resolve(*this));
        painter.drawRoundedRect(rect(), 8, 8);
    }
};

// The opacity a fade shows after `elapsed` of its milliseconds.
double shownOpacity(const QuarantineRow::Fade& fade) {
    const double progress =
        std::clamp(static_cast<double>(fade.elapsed) / QuarantineRow::fadeMilliseconds, 0.0, 1.0);
    return fade.from + (fade.to - fade.from) * easeOut().valueForProgress(progress);
}

} // namespace

QString QuarantineRow::symbolFor(const QuarantinedItem& item) {
    if (item.originalPath.ends_with(".app")) {
        // The catalogue's application symbol stands for the dashed application outline.
        return QStringLiteral("square.grid.2x2");
    }
    return item.category == DataCategory::unknown ? QStringLiteral("doc")
                                                  : QStringLiteral("folder");
}

QuarantineRow::QuarantineRow(const QuarantineRowContent& content, std::optional<Fade> previous,
                             QWidget* parent)
    : QWidget(parent), content_(content) {
    setObjectName(QStringLiteral("quarantineRow"));
    const std::string name = PathUtil::lastComponent(content.item.originalPath);
    setAccessibleName(qs(name));
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(0, 8, 0, 8);
    row->setSpacing(12);
    const bool busy = content.restoring || content.purging;

    auto* tile = new SymbolTile(symbolFor(content.item));
    tile->setObjectName(QStringLiteral("itemSymbol"));
    row->addWidget(tile);
    auto* texts = new QWidget;
    auto* lines = new QVBoxLayout(texts);
    lines->setContentsMargins(0, 0, 0, 0);
    lines->setSpacing(2);
    auto* title = new TokenLabel(qs(name), uiFont(13, QFont::DemiBold), Theme::ink);
    title->setObjectName(QStringLiteral("itemName"));
    lines->addWidget(title);
    auto* path = new MiddleElidedLabel(qs(content.path), uiFont(11.5), Theme::inkTertiary);
    path->setObjectName(QStringLiteral("itemPath"));
    lines->addWidget(path);
    row->addWidget(texts, 1);
    auto* time = new TokenLabel(qs(content.time), uiFont(11.5),
                                content.expired ? Theme::warn : Theme::inkTertiary);
    time->setObjectName(QStringLiteral("itemTime"));
    row->addWidget(time);
    auto* size =
        new TokenLabel(qs(Format::bytes(std::max<std::int64_t>(content.item.allocatedSize, 0))),
                       uiFont(12.5, QFont::DemiBold), Theme::ink);
    size->setObjectName(QStringLiteral("itemSize"));
    size->setFixedWidth(76);
    size->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    row->addWidget(size);

    for (QWidget* part : std::initializer_list<QWidget*>{tile, texts, time, size}) {
        auto* effect = new QGraphicsOpacityEffect(part);
        part->setGraphicsEffect(effect);
        dimmed_.push_back(effect);
    }
    startFade(previous);

    if (busy) {
        auto* label = new BusyLabel(QString::fromUtf8(
            content.restoring ? QuarantineText::puttingBack : QuarantineText::deleting));
        label->setObjectName(QStringLiteral("itemBusy"));
        auto* frame = new QHBoxLayout;
        frame->addStretch(1);
        frame->addWidget(label);
        auto* holder = new QWidget;
        holder->setFixedWidth(170);
        holder->setLayout(frame);
        frame->setContentsMargins(0, 0, 0, 0);
        row->addWidget(holder);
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
    remove->setAccessibleName(qs(QuarantineText::deleteAccessibleName(name)));
    remove->setEnabled(!content.actionsDisabled);
    connect(remove, &QAbstractButton::clicked, this, &QuarantineRow::deleteRequested);
    row->addWidget(putBack);
    row->addWidget(remove);
    putBack_ = putBack;
    delete_ = remove;
}

QuarantineRow::Fade QuarantineRow::fade() const {
    if (fade_.state() == QAbstractAnimation::Running) {
        return {fade_.startValue().toDouble(), fade_.endValue().toDouble(), fade_.currentTime()};
    }
    return {opacity_, opacity_, fadeMilliseconds};
}

void QuarantineRow::startFade(std::optional<Fade> previous) {
    const double target = content_.restoring || content_.purging ? busyOpacity : 1.0;
    fade_.setDuration(fadeMilliseconds);
    fade_.setEasingCurve(easeOut());
    connect(&fade_, &QVariantAnimation::valueChanged, this,
            [this](const QVariant& value) { applyOpacity(value.toDouble()); });
    // A fade to the same state goes on where it was; a new state eases from what shows now.
    Fade resumed{target, target, fadeMilliseconds};
    if (previous && previous->to == target) {
        resumed = *previous;
    } else if (previous) {
        resumed = {shownOpacity(*previous), target, 0};
    }
    if (!desktopAnimates() || resumed.elapsed >= fadeMilliseconds || resumed.from == target) {
        applyOpacity(target);
        return;
    }
    fade_.setStartValue(resumed.from);
    fade_.setEndValue(target);
    // Starting rewinds the animation, so the time it goes on from is set after.
    fade_.start();
    fade_.setCurrentTime(resumed.elapsed);
    applyOpacity(fade_.currentValue().toDouble());
}

void QuarantineRow::applyOpacity(double opacity) {
    opacity_ = opacity;
    // Undimmed parts draw directly, exactly as without an effect.
    for (auto* effect : dimmed_) {
        effect->setOpacity(opacity);
        effect->setEnabled(opacity < 1);
    }
}

} // namespace orvane
