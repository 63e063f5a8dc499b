/*
 * Builds the line that explains a row's last failed action, and a comparable snapshot of what such
 * a line would show. Both read the same two sources: the removals model for the problem text and
 * the held paths, and the archive job's state, through rowQuitPart, for the trailing part. The
 * widget reads them once, in its constructor, and does not follow later changes, so a changed look
 * calls for a new line.
 */
#include "OrvaneApp/Views/Disk/RowProblemLine.hpp"

#include "OrvaneApp/Design/BusyLabel.hpp"
#include "OrvaneApp/Design/StyledButton.hpp"
#include "OrvaneApp/Model/Cleanup/CleanupRemovals.hpp"
#include "OrvaneApp/Model/Jobs/JobsModel.hpp"
#include "OrvaneApp/Model/Shell/AppModel.hpp"
#include "OrvaneApp/Views/Cleanup/BlockersLine.hpp"
#include "OrvaneApp/Views/Cleanup/RowProblem.hpp"
#include "OrvaneApp/Views/Disk/RowProblemRules.hpp"

#include <QHBoxLayout>
#include <QVBoxLayout>

namespace orvane {

using namespace design;

// Without a problem the quit part and the held flag keep their defaults, so changes in the archive
// job do not make two looks of such a path differ.
RowProblemLook rowProblemLook(AppModel& model, const std::string& path, const std::string& name) {
    RowProblemLook look{path, name, std::nullopt, {}};
    const CleanupRemovals& removals = model.removals();
    if (const auto found = removals.rowProblems().find(path);
        found != removals.rowProblems().end()) {
        look.problem = found->second;
        look.quit = rowQuitPart(path, name, model.jobs().archiveJob());
        look.held = removals.heldPaths().contains(path);
    }
    return look;
}

RowProblemLine::RowProblemLine(AppModel& model, const std::string& path, const std::string& name,
                               Stops stops, QWidget* parent)
    : QWidget(parent) {
    setObjectName(QStringLiteral("rowProblemLine"));
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    auto* row = new QHBoxLayout;
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(10);
    column->addLayout(row);
    const CleanupRemovals& removals = model.removals();
    const auto found = removals.rowProblems().find(path);
    // A path without a problem gets a hidden, empty line, and all four accessors return null.
    if (found == removals.rowProblems().end()) {
        setVisible(false);
        return;
    }
    problem_ = new RowProblem(found->second, this);
    row->addWidget(problem_, 1);
    const auto part = rowQuitPart(path, name, model.jobs().archiveJob());
    switch (part.kind) {
    case RowQuitPart::Kind::nothing:
        break;
    case RowQuitPart::Kind::quitting:
        quitting_ = new BusyLabel(QString::fromUtf8(RowProblemText::quitting), this);
        row->addWidget(quitting_);
        break;
    case RowQuitPart::Kind::quit: {
        auto* button = new QuietButton(QString::fromStdString(part.title), this);
        button->setButtonSize(ButtonSize::mini);
        button->setObjectName(QStringLiteral("quitBlockers"));
        button->setToolTip(QString::fromStdString(part.tooltip));
        // The path and the force flag are copied because the constructor's arguments may be gone
        // by the time of the click; jobs is held by reference and must outlive the button.
        connect(
            button, &QAbstractButton::clicked, this,
            [&jobs = model.jobs(), path, force = part.force] { jobs.quitBlockers(path, force); });
        row->addWidget(button);
        quit_ = button;
        break;
    }
    }
    if (stops == Stops::here && removals.heldPaths().contains(path)) {
        // The programs that held it are looked for afresh: what was refused names them, and
        // they may have ended since.
        CleanupProposal held;
        // Only the id, path and title are filled in; the rest of the proposal keeps its defaults.
        held.id = "held:" + path;
        held.path = path;
        held.title = name;
        blockers_ = new BlockersLine(model, held, this);
        column->addWidget(blockers_);
    }
}

} // namespace orvane
