#pragma once
// The card that offers the developer tools' own clean-up commands (Homebrew, npm, pnpm, Yarn,
// pip, uv, the simulator tool, Docker) and the package manager's ("apt-get clean", as root
// through the system helper, while it has downloaded package files): for each what its
// command is and what it would free, and their total. These commands delete directly, outside the quarantine, so
// the card never runs one: "Run…" hands the command's id to the screen, which confirms it and
// has the model run it (as a fixed argument vector, never through a shell). With no tool
// installed the card shows nothing. Measuring starts when the card comes on screen.

#include "OrvaneApp/Views/Cleanup/ToolCleanupsText.hpp"
#include "OrvaneStorage/Rules/NativeCommandID.hpp"

#include <QWidget>
#include <functional>
#include <string>
#include <vector>

class QAbstractButton;
class QVBoxLayout;

namespace orvane {

class AppModel;
class NativeCommandRunner;
class RefreshScheduler;
namespace design {
class Card;
class TokenLabel;
} // namespace design

class ToolCleanupsCard : public QWidget {
    Q_OBJECT

public:
    explicit ToolCleanupsCard(AppModel& model, QWidget* parent = nullptr);

    bool expanded() const { return expanded_; }
    void setExpanded(bool expanded);
    // Shows the model's state as it is now.
    void rebuild();

    // --- Parts, for tests and renders --------------------------------------------------------
    const std::vector<NativeCommandID>& available() const { return available_; }
    // Null while no tool is available.
    design::Card* card() const { return card_; }
    design::TokenLabel* subtitle() const { return subtitle_; }
    // Null when no total shows.
    design::TokenLabel* total() const { return total_; }
    QWidget* measuring() const { return measuring_; }
    QAbstractButton* toggle() const { return toggle_; }
    // One per available tool while expanded; null where the tool's command runs.
    const std::vector<QAbstractButton*>& runButtons() const { return runButtons_; }
    const std::vector<design::TokenLabel*>& estimates() const { return estimates_; }
    // The package manager's row while expanded; null without one or while it runs.
    QAbstractButton* packageCleanButton() const { return packageCleanButton_; }
    design::TokenLabel* packageEstimate() const { return packageEstimate_; }

    Q_SIGNAL void runRequested(orvane::NativeCommandID command);
    Q_SIGNAL void packageCleanRequested();

protected:
    void showEvent(QShowEvent* event) override;

private:
    void findAvailable();
    std::string contentKey() const;
    bool offersPackageDownloads() const;
    void addRow(const QString& title, const QString& detail, const QString& commandLine,
                const ToolEstimate& estimate, bool running,
                const std::function<void()>& requested);

    AppModel& model_;
    RefreshScheduler* refresh_;
    bool expanded_ = false;
    std::vector<NativeCommandID> available_;
    // What `available_` was found with: the runner, and whether a measurement ran.
    const NativeCommandRunner* availableFrom_ = nullptr;
    bool availableWhileMeasuring_ = false;
    bool availableFound_ = false;
    std::string shownKey_;
    QVBoxLayout* layout_;
    design::Card* card_ = nullptr;
    design::TokenLabel* subtitle_ = nullptr;
    design::TokenLabel* total_ = nullptr;
    QWidget* measuring_ = nullptr;
    QAbstractButton* toggle_ = nullptr;
    std::vector<QAbstractButton*> runButtons_;
    std::vector<design::TokenLabel*> estimates_;
    QAbstractButton* packageCleanButton_ = nullptr;
    design::TokenLabel* packageEstimate_ = nullptr;
    // The run button and the figure of the row added last.
    QAbstractButton* lastRun_ = nullptr;
    design::TokenLabel* lastFigure_ = nullptr;
};

} // namespace orvane
