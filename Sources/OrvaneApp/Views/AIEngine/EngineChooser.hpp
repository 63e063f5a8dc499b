#pragma once
// Who judges cleanup items: a capsule of three choices (rules, local model, cloud) that shows
// the chosen engine and which choices can be used now, explains each in its tooltip, and
// stores the choice itself (settings, then `settingsChanged`). `EngineRow` puts it beside a
// title and shows, below, why the chosen engine is not the one at work.

#include "OrvaneApp/Model/Cleanup/AITask.hpp"
#include "OrvaneCore/Records/AIEngine.hpp"

#include <QAbstractButton>
#include <QWidget>
#include <vector>

namespace orvane {

class AppModel;

namespace design {
class TokenLabel;
}

class EngineChooser : public QWidget {
    Q_OBJECT

public:
    EngineChooser(AppModel& model, AITask task, QWidget* parent = nullptr);

    QAbstractButton* choice(AIEngine engine) const;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    class Choice;
    void refresh();

    AppModel& model_;
    AITask task_;
    std::vector<Choice*> choices_;
};

class EngineRow : public QWidget {
    Q_OBJECT

public:
    EngineRow(AppModel& model, AITask task, const QString& title, const QString& detail,
              QWidget* parent = nullptr);

    EngineChooser* chooser() const { return chooser_; }
    // Hidden while the chosen engine is the one at work.
    QWidget* reasonRow() const { return reasonRow_; }
    design::TokenLabel* reasonLabel() const { return reason_; }

private:
    void refresh();

    AppModel& model_;
    AITask task_;
    EngineChooser* chooser_;
    QWidget* reasonRow_;
    design::TokenLabel* reason_;
};

} // namespace orvane
