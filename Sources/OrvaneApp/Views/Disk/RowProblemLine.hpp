#pragma once
// The line under a row whose last action went wrong: the model's problem text for the path
// and, when applications held files of it open while it was being archived, the button that
// asks (or forces) them to quit and archives it again. When its removal was refused because
// running programs use it, the programs below, each with its Stop or Quit button. Nothing
// without a problem.

#include "OrvaneApp/Views/Disk/RowProblemRules.hpp"

#include <QWidget>
#include <optional>
#include <string>

class QAbstractButton;

namespace orvane {

class AppModel;
class BlockersLine;
class RowProblem;

// Everything the line shows for a path as the model has it now: two lines made from equal
// looks are alike.
struct RowProblemLook {
    std::string path;
    std::string name;
    std::optional<std::string> problem;
    // Only with a problem.
    RowQuitPart quit;
    // Only with a problem: its removal was refused because running programs use it.
    bool held = false;

    friend bool operator==(const RowProblemLook&, const RowProblemLook&) = default;
};
RowProblemLook rowProblemLook(AppModel& model, const std::string& path, const std::string& name);

class RowProblemLine : public QWidget {
    Q_OBJECT

public:
    // Where the programs that keep a held item in use are offered for stopping: on this line,
    // or by the row itself (a Clean up row has its own blockers line).
    enum class Stops { here, byTheRow };

    RowProblemLine(AppModel& model, const std::string& path, const std::string& name,
                   Stops stops = Stops::here, QWidget* parent = nullptr);

    // Null when not shown.
    RowProblem* problem() const { return problem_; }
    QAbstractButton* quitButton() const { return quit_; }
    QWidget* quittingLabel() const { return quitting_; }
    // Null unless the item is held and the stops are offered here.
    BlockersLine* blockers() const { return blockers_; }

private:
    RowProblem* problem_ = nullptr;
    QAbstractButton* quit_ = nullptr;
    QWidget* quitting_ = nullptr;
    BlockersLine* blockers_ = nullptr;
};

} // namespace orvane
