/*
 * Shows the engines for cleanup decisions as buttons in a capsule, and a row that adds a title and
 * a reason line. A click writes decisionsEngine to the settings; the new look comes back through
 * refresh, which runs on change signals from the settings and the assistant. There the cleanup
 * model says what is usable, EngineChooserText turns that into a look and a tooltip, and each
 * Choice paints its look. EngineRow listens to the same signals to update its own reason line.
 */
#include "OrvaneApp/Views/AIEngine/EngineChooser.hpp"

#include "OrvaneApp/Design/SymbolView.hpp"
#include "OrvaneApp/Design/Theme.hpp"
#include "OrvaneApp/Design/TokenLabel.hpp"
#include "OrvaneApp/Model/Assistant/AssistantModel.hpp"
#include "OrvaneApp/Model/Cleanup/CleanupModel.hpp"
#include "OrvaneApp/Model/Shell/AppModel.hpp"
#include "OrvaneApp/Views/AIEngine/EngineChooserText.hpp"
#include "OrvaneApp/Views/QtText.hpp"

#include <QHBoxLayout>
#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>
#include <QVBoxLayout>

namespace orvane {

using namespace design;
namespace Text = EngineChooserText;

// One choice: its label on a gradient capsule while selected.
class EngineChooser::Choice : public QAbstractButton {
public:
    Choice(AIEngine engine, QWidget* parent) : QAbstractButton(parent), engine_(engine) {
        setText(toQString(Text::label(engine)));
        // The raw value is copied by its length, so it need not end with a zero byte. The engine
        // in the name lets a single button be found.
        setObjectName(QStringLiteral("engine-") +
                      QString::fromLatin1(rawValue(engine).data(),
                                          static_cast<qsizetype>(rawValue(engine).size())));
    }

    AIEngine engine() const { return engine_; }

    // Keeps the look for painting and copies it to the button's own enabled and checked state,
    // which input handling and accessibility use. The geometry is updated too, because the
    // selected label has a heavier font and so may need another width.
    void setLook(const Text::ChoiceLook& look) {
        look_ = look;
        setEnabled(look.enabled);
        setCheckable(true);
        setChecked(look.selected);
        setCursor(look.pointer ? Qt::PointingHandCursor : Qt::ArrowCursor);
        updateGeometry();
        update();
    }
    const Text::ChoiceLook& look() const { return look_; }

    // Leaves 12 pixels on each side of the text and 5 above and below it: a label 40 wide and 15
    // high asks for 64 by 25. It measures with labelFont, the font that paintEvent uses, so that
    // the label fits.
    QSize sizeHint() const override {
        const QFontMetrics metrics(labelFont());
        return QSize(metrics.horizontalAdvance(text()) + 24, metrics.height() + 10);
    }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        // No opacity means no capsule, and the label then stands directly on the chooser's
        // background.
        if (look_.capsuleOpacity) {
            QPainterPath capsule;
            const QRectF area(rect());
            // A radius of half the height makes the ends full half circles.
            capsule.addRoundedRect(area, area.height() / 2, area.height() / 2);
            QLinearGradient fill(area.topLeft(), area.bottomLeft());
            fill.setColorAt(0, Theme::signal.resolve(*this));
            fill.setColorAt(1, Theme::signalDeep.resolve(*this));
            painter.setOpacity(*look_.capsuleOpacity);
            painter.fillPath(capsule, fill);
            // Back to full opacity, so that a dimmed capsule does not dim its label as well.
            painter.setOpacity(1);
        }
        const DynamicColour colour = look_.tone == Text::LabelTone::onSignal ? Theme::onSignal
                                     : look_.tone == Text::LabelTone::ink    ? Theme::ink
                                                                             : Theme::inkTertiary;
        painter.setPen(colour.resolve(*this));
        painter.setFont(labelFont());
        painter.drawText(rect(), Qt::AlignCenter, text());
    }

private:
    QFont labelFont() const { return uiFont(12, look_.selected ? QFont::DemiBold : QFont::Medium); }

    AIEngine engine_;
    Text::ChoiceLook look_;
};

// The buttons are children of this widget, so Qt deletes them and choices_ only points to them.
// The closing refresh gives them their first look, since no signal has arrived by then.
EngineChooser::EngineChooser(AppModel& model, AITask task, QWidget* parent)
    : QWidget(parent), model_(model), task_(task) {
    setObjectName(QStringLiteral("engineChooser"));
    setAccessibleName(QString::fromUtf8(Text::accessibleName));
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(2, 2, 2, 2);
    row->setSpacing(2);
    for (const AIEngine engine : allAIEngines) {
        auto* choice = new Choice(engine, this);
        // The engine is captured by value because the loop variable is gone when a click arrives.
        connect(choice, &QAbstractButton::clicked, this, [this, engine] {
            model_.changeSettings(
                [engine](AppSettings& settings) { settings.decisionsEngine = engine; });
        });
        row->addWidget(choice);
        choices_.push_back(choice);
    }
    connect(&model_, &AppModel::settingsDidChange, this, &EngineChooser::refresh);
    // The three signals can share one list because their pointers have the same type, which means
    // the same signature.
    for (auto signal : {&AssistantModel::stateDidChange, &AssistantModel::cloudKeyStoredDidChange,
                        &AssistantModel::cloudTokensUsedDidChange}) {
        connect(&model_.assistant(), signal, this, &EngineChooser::refresh);
    }
    refresh();
}

QAbstractButton* EngineChooser::choice(AIEngine engine) const {
    for (auto* choice : choices_) {
        if (choice->engine() == engine) {
            return choice;
        }
    }
    return nullptr;
}

void EngineChooser::refresh() {
    const AIEngine chosen = model_.settings().decisionsEngine;
    // `usable` starts as a placeholder and is set for each engine in the loop; the other facts are
    // the same for all choices and are read once.
    Text::TooltipFacts facts{false, model_.assistant().localModelReady(),
                             model_.assistant().cloudKeyStored(), Text::cloudDisplayName(model_)};
    for (auto* choice : choices_) {
        facts.usable = model_.cleanup().canUse(choice->engine(), task_);
        // The chosen engine is passed even when it cannot be used, so the chooser shows the stored
        // setting, not the engine at work.
        choice->setLook(Text::choiceLook(choice->engine() == chosen, facts.usable));
        choice->setToolTip(toQString(Text::tooltip(choice->engine(), facts)));
    }
}

void EngineChooser::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    // The outline is 0.5 wide and centred on its path, so an inset of 0.25 keeps its outer half
    // inside the widget.
    const QRectF area = QRectF(rect()).adjusted(0.25, 0.25, -0.25, -0.25);
    QPainterPath capsule;
    capsule.addRoundedRect(area, area.height() / 2, area.height() / 2);
    painter.fillPath(capsule, Theme::well.resolve(*this));
    painter.setPen(QPen(Theme::glassOutline.resolve(*this), 0.5));
    painter.drawPath(capsule);
}

// The chooser and the reason row are created without a parent and become children of this widget
// when their layouts are attached to it. The model is held by reference and has to outlive the
// row.
EngineRow::EngineRow(AppModel& model, AITask task, const QString& title, const QString& detail,
                     QWidget* parent)
    : QWidget(parent), model_(model), task_(task), chooser_(new EngineChooser(model, task)),
      reasonRow_(new QWidget), reason_(new TokenLabel({}, uiFont(11), Theme::warn)) {
    setObjectName(QStringLiteral("engineRow"));
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(6);
    auto* row = new QHBoxLayout;
    row->setSpacing(14);
    auto* texts = new QVBoxLayout;
    texts->setSpacing(2);
    texts->addWidget(new TokenLabel(title, uiFont(13, QFont::Medium), Theme::ink));
    auto* detailLabel = new TokenLabel(detail, uiFont(11), Theme::inkTertiary);
    detailLabel->setWordWrap(true);
    texts->addWidget(detailLabel);
    // The stretch of 1 gives spare width to the texts, so the detail can use it before wrapping,
    // while the chooser gets none.
    row->addLayout(texts, 1);
    row->addSpacing(8);
    row->addWidget(chooser_);
    column->addLayout(row);

    reasonRow_->setObjectName(QStringLiteral("fallbackReason"));
    auto* reason = new QHBoxLayout(reasonRow_);
    reason->setContentsMargins(0, 0, 0, 0);
    reason->setSpacing(6);
    reason->addWidget(
        new SymbolView(QStringLiteral("exclamationmark.circle"), 11, Theme::warn, QSize(14, 14)), 0,
        Qt::AlignTop);
    reason_->setWordWrap(true);
    reason->addWidget(reason_, 1);
    column->addWidget(reasonRow_);
    connect(&model_, &AppModel::settingsDidChange, this, &EngineRow::refresh);
    for (auto signal : {&AssistantModel::stateDidChange, &AssistantModel::cloudKeyStoredDidChange,
                        &AssistantModel::cloudTokensUsedDidChange}) {
        connect(&model_.assistant(), signal, this, &EngineRow::refresh);
    }
    // Has to follow the layout calls: refresh may show reasonRow_, and a widget without a parent
    // would open as a window of its own.
    refresh();
}

void EngineRow::refresh() {
    const auto sentence = model_.cleanup().fallbackReason(task_);
    // Hides the symbol together with the text, and a hidden row takes no height in the column.
    reasonRow_->setVisible(sentence.has_value());
    reason_->setText(sentence ? toQString(*sentence) : QString());
}

} // namespace orvane
