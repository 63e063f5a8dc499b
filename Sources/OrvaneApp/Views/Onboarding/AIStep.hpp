#pragma once
// The AI step of onboarding: three selectable cards (a local model, the user's own cloud
// model, the built-in rules for now), the selected one unfolding its extra view (the local
// model row or the cloud form), and the note left by the last Continue. Selecting a card only
// changes the flow's choice and clears the note; Continue applies it (OnboardingView).

#include "OrvaneApp/Views/Onboarding/OnboardingText.hpp"

#include <QAbstractButton>
#include <QWidget>
#include <optional>

namespace orvane {

class AppModel;
class CloudForm;

namespace design {
class TokenLabel;
}

// What the flow keeps of the AI step while the user moves between steps.
struct AIStepState {
    OnboardingText::AIChoice choice = OnboardingText::AIChoice::local;
    // Until the user picks a card, the choice follows what can be installed.
    bool picked = false;
    QString cloudKey;
    std::optional<QString> note;
};

// One selectable card: the radio symbol, the title and the detail as one plain button, and
// below it, while selected, the card's extra view.
class ChoiceCard : public QWidget {
    Q_OBJECT

public:
    ChoiceCard(OnboardingText::AIChoice choice, const QString& title, const QString& detail,
               bool selected, QWidget* extra, QWidget* parent = nullptr);

    OnboardingText::AIChoice choice() const { return choice_; }
    bool isSelected() const { return selected_; }
    QAbstractButton* button() const { return button_; }

signals:
    void picked(OnboardingText::AIChoice choice);

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    OnboardingText::AIChoice choice_;
    bool selected_;
    QAbstractButton* button_;
};

class AIStep : public QWidget {
    Q_OBJECT

public:
    AIStep(AppModel& model, AIStepState& state, QWidget* parent = nullptr);

    ChoiceCard* card(OnboardingText::AIChoice choice) const;
    // Null while the note is not shown.
    design::TokenLabel* noteLabel() const { return note_; }
    // Null while the cloud card is not selected.
    CloudForm* cloudForm() const { return cloudForm_; }

private:
    void rebuild();

    AppModel& model_;
    AIStepState& state_;
    QWidget* body_ = nullptr;
    design::TokenLabel* note_ = nullptr;
    CloudForm* cloudForm_ = nullptr;
};

} // namespace orvane
