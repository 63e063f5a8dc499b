/*
 * Draws the step in which the user picks how the assistant runs: one card per choice, the chosen
 * one showing the model install row for local or the form for cloud. What is chosen lives in the
 * caller's AIStepState, which must outlive the step; the cards only picture it. A pick, or a model
 * state that alters the default or the offer, is written there first, then rebuild() discards the
 * old body and makes the cards again. When only the local card's detail may differ, its text is
 * changed in place.
 */
#include "OrvaneApp/Views/Onboarding/AIStep.hpp"

#include "OrvaneApp/Design/TokenLabel.hpp"
#include "OrvaneApp/Model/Assistant/AssistantModel.hpp"
#include "OrvaneApp/Model/Shell/AppModel.hpp"
#include "OrvaneApp/Views/AIEngine/ModelInstallRow.hpp"
#include "OrvaneApp/Views/Onboarding/CloudForm.hpp"
#include "OrvaneApp/Views/Onboarding/OnboardingBlocks.hpp"

#include <QHBoxLayout>
#include <QPainter>
#include <QPainterPath>
#include <QVBoxLayout>

namespace orvane {

using namespace design;
namespace Text = OnboardingText;

namespace {

// A plain button whose children are its label; the whole row is its hit area.
class PlainRowButton : public QAbstractButton {
public:
    using QAbstractButton::QAbstractButton;

protected:
    void paintEvent(QPaintEvent*) override {}
    QSize sizeHint() const override { return layout() ? layout()->sizeHint() : QSize(); }
};

// The card's radio symbol: a ring, filled with a dot in the accent colour while selected.
class RadioMark : public QWidget {
public:
    explicit RadioMark(bool selected) : selected_(selected) { setFixedSize(20, 20); }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        const QColor colour = (selected_ ? Theme::signal : Theme::inkTertiary).resolve(*this);
        // Inset so the ring is 14.5 wide in the 20 wide mark, with room for the pen's outer half.
        // The dot below is inset 3.5 more and comes to 7.5.
        const QRectF ring = QRectF(rect()).adjusted(2.75, 2.75, -2.75, -2.75);
        painter.setPen(QPen(colour, 1.5));
        painter.drawEllipse(ring);
        if (selected_) {
            painter.setPen(Qt::NoPen);
            painter.setBrush(colour);
            painter.drawEllipse(ring.adjusted(3.5, 3.5, -3.5, -3.5));
        }
    }

private:
    bool selected_;
};

} // namespace

ChoiceCard::ChoiceCard(Text::AIChoice choice, const QString& title, const QString& detail,
                       bool selected, QWidget* extra, QWidget* parent)
    : QWidget(parent), choice_(choice), selected_(selected), button_(new PlainRowButton(this)) {
    setObjectName(QStringLiteral("choice-") + QString::number(static_cast<int>(choice)));
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(14, 14, 14, 14);
    column->setSpacing(8);

    auto* row = new QHBoxLayout(button_);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(12);
    row->addWidget(new RadioMark(selected), 0, Qt::AlignTop);
    auto* texts = new QVBoxLayout;
    texts->setSpacing(2);
    texts->addWidget(new TokenLabel(title, uiFont(14, QFont::DemiBold), Theme::ink));
    auto* detailLabel = new TokenLabel(detail, uiFont(12), Theme::inkSecondary);
    detailLabel->setObjectName(QStringLiteral("choiceDetail"));
    detailLabel->setWordWrap(true);
    texts->addWidget(detailLabel);
    row->addLayout(texts, 1);
    // A click flips Qt's checked flag, even off on the card already chosen. That does not last:
    // picked makes AIStep rebuild, and the new card takes the flag from the state again. The radio
    // mark is drawn from its own selected_, not from this flag.
    button_->setCheckable(true);
    button_->setChecked(selected);
    button_->setCursor(Qt::PointingHandCursor);
    button_->setAccessibleName(title);
    connect(button_, &QAbstractButton::clicked, this, [this] { emit picked(choice_); });
    column->addWidget(button_);
    if (selected && extra) {
        auto* indented = new QHBoxLayout;
        indented->setContentsMargins(28, 0, 0, 0);
        indented->addWidget(extra);
        column->addLayout(indented);
    } else {
        // The card owns extra from the call on: it is put in the layout when selected and deleted
        // here when not, so the caller must not use it after passing it to an unselected card.
        // Null is fine.
        delete extra;
    }
}

void ChoiceCard::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    // Half the 1.2 pen is 0.6, so this inset keeps the outline inside the widget, where it is not
    // clipped.
    const QRectF area = QRectF(rect()).adjusted(0.6, 0.6, -0.6, -0.6);
    QPainterPath shape;
    shape.addRoundedRect(area, 18, 18);
    painter.fillPath(shape, (selected_ ? Theme::glassStrong : Theme::glass).resolve(*this));
    if (selected_) {
        painter.setPen(QPen(withOpacity(Theme::signal.resolve(*this), 0.45), 1.2));
        painter.drawPath(shape);
    }
}

AIStep::AIStep(AppModel& model, AIStepState& state, QWidget* parent)
    : QWidget(parent), model_(model), state_(state) {
    setObjectName(QStringLiteral("aiStep"));
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    // The local card's detail names the pinned model's size, and the card chosen until the
    // user picks one follows what can be installed.
    connect(&model_.assistant(), &AssistantModel::stateDidChange, this, [this] {
        const auto modelState = model_.assistant().state().modelState.stateCase;
        // As long as the user has not picked, a changed default becomes the choice. After a pick,
        // only the check below can move it.
        if (!state_.picked && state_.choice != Text::defaultAIChoice(modelState)) {
            state_.choice = Text::defaultAIChoice(modelState);
            rebuild();
            return;
        }
        const bool offersLocal = Text::localModelInstallable(modelState);
        // Compares what can be installed now with the card on screen. If the local model goes
        // while it is the choice, the default takes over, so that the choice does not name a card
        // that is gone.
        if (offersLocal != (card(Text::AIChoice::local) != nullptr)) {
            if (!offersLocal && state_.choice == Text::AIChoice::local) {
                state_.choice = Text::defaultAIChoice(modelState);
            }
            rebuild();
            return;
        }
        // Nothing to add or remove, so only the text changes; the cards stay, and with them an
        // install row or cloud form in use.
        if (auto* local = card(Text::AIChoice::local)) {
            const auto& pinned = model_.assistant().state().pinned;
            if (auto* detail = local->findChild<TokenLabel*>(QStringLiteral("choiceDetail"))) {
                detail->setText(QString::fromStdString(Text::choiceDetail(
                    Text::AIChoice::local,
                    pinned ? std::optional<std::int64_t>(pinned->sizeBytes) : std::nullopt,
                    Text::localModelInstallable(modelState))));
            }
        }
    });
    // A pick already in state_ is kept when the step is made again.
    if (!state_.picked) {
        state_.choice = Text::defaultAIChoice(model_.assistant().state().modelState.stateCase);
    }
    rebuild();
}

ChoiceCard* AIStep::card(Text::AIChoice choice) const {
    if (!body_) {
        return nullptr;
    }
    for (auto* card : body_->findChildren<ChoiceCard*>()) {
        if (card->choice() == choice) {
            return card;
        }
    }
    return nullptr;
}

void AIStep::rebuild() {
    if (body_) {
        // Deleted later: the click that asked for this rebuild is still being delivered.
        body_->hide();
        body_->deleteLater();
    }
    // Both pointed into the old body, which will be deleted; they stay null unless made again
    // below.
    note_ = nullptr;
    cloudForm_ = nullptr;
    body_ = new QWidget(this);
    auto* column = new QVBoxLayout(body_);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(20);
    column->addWidget(OnboardingBlocks::heading(Text::aiTitle, QString::fromUtf8(Text::aiText)));
    const auto& pinned = model_.assistant().state().pinned;
    const std::optional<std::int64_t> pinnedSize =
        pinned ? std::optional<std::int64_t>(pinned->sizeBytes) : std::nullopt;
    const bool installable =
        Text::localModelInstallable(model_.assistant().state().modelState.stateCase);
    for (const Text::AIChoice choice :
         Text::offeredAIChoices(model_.assistant().state().modelState.stateCase)) {
        const bool selected = state_.choice == choice;
        QWidget* extra = nullptr;
        // An extra is made only for the selected card, so cloudForm_ is set only while cloud is
        // the choice.
        if (selected && choice == Text::AIChoice::local) {
            extra = new ModelInstallRow(model_);
        } else if (selected && choice == Text::AIChoice::cloud) {
            cloudForm_ = new CloudForm(model_, state_.cloudKey);
            extra = cloudForm_;
        }
        auto* card = new ChoiceCard(
            choice, QString::fromStdString(Text::choiceTitle(choice)),
            QString::fromStdString(Text::choiceDetail(choice, pinnedSize, installable)), selected,
            extra);
        connect(card, &ChoiceCard::picked, this, [this](Text::AIChoice picked) {
            // The state is set before rebuild(), which reads it. state_.picked stops later
            // defaults from replacing the choice, and a note left from before is dropped.
            state_.choice = picked;
            state_.picked = true;
            state_.note.reset();
            rebuild();
        });
        column->addWidget(card);
    }
    if (state_.note) {
        note_ = new TokenLabel(*state_.note, uiFont(12), Theme::warn);
        note_->setObjectName(QStringLiteral("aiNote"));
        note_->setWordWrap(true);
        column->addWidget(note_);
    }
    layout()->addWidget(body_);
}

} // namespace orvane
