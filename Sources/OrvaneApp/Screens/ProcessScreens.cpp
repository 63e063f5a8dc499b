/*
 * Builds the process renders by preparing a ScreenModel, moving it into a ScreenModelHost and
 * laying one widget on a WindowBackdrop. The table, the sheets and the cards differ in what the
 * callback given to onBackdrop makes, while processModel gives them one shared set of policies.
 * Changes to the model must come before onBackdrop, which takes the model over and runs the
 * callback at once.
 */
#include "OrvaneApp/Screens/ProcessScreens.hpp"

#include "OrvaneApp/Design/Page.hpp"
#include "OrvaneApp/Design/WindowBackdrop.hpp"
#include "OrvaneApp/Model/Live/LiveModel.hpp"
#include "OrvaneApp/Model/Policies/PolicyStateInjection.hpp"
#include "OrvaneApp/Screens/ScreenModel.hpp"
#include "OrvaneApp/Views/Activity/CPULimitsCard.hpp"
#include "OrvaneApp/Views/Activity/PolicyConfirmSheet.hpp"
#include "OrvaneApp/Views/Activity/PolicyPanel.hpp"
#include "OrvaneApp/Views/Activity/ProcessDetailSheet.hpp"
#include "OrvaneApp/Views/Activity/ProcessList.hpp"
#include "OrvaneApp/Views/Activity/ProcessTableModel.hpp"
#include "OrvaneMetrics/Policies/ProcessPolicyEngine.hpp"

#include <QCheckBox>
#include <QMenu>
#include <QTableView>
#include <QTimer>
#include <QVBoxLayout>

namespace orvane::screens {

using namespace design;

namespace {

// Searches the live snapshot by pid alone and returns a copy. A pid that is not there gives a
// default-made sample instead of an error, so the pids used below have to exist in the sample
// session.
ProcessSample processOf(const AppModel& model, std::int32_t pid) {
    for (const auto& process : model.live().snapshot().processes) {
        if (process.identity.pid == pid) {
            return process;
        }
    }
    return {};
}

// The fixture's session, the build throttled and the editor under a CPU limit.
std::unique_ptr<ScreenModel> processModel() {
    auto model = std::make_unique<ScreenModel>();
    AppModel& app = model->model();
    const auto cargo = processOf(app, 4510);
    ActivePolicy throttle;
    // The pid and the start time are copied together, since a pid can be reused and names one
    // particular process only along with its start.
    throttle.pid = cargo.identity.pid;
    throttle.startTime = cargo.identity.startTime;
    throttle.name = cargo.name;
    throttle.kind = PolicyKind::throttle;
    // Applied 300 s before the fixed moment and ending 1500 s after it: 5 minutes of a 30-minute
    // throttle are gone and 25 are left.
    throttle.appliedAt = ScreenModel::fixedNow.addingSeconds(-300);
    throttle.expiresAt = ScreenModel::fixedNow.addingSeconds(1500);
    throttle.runFraction = 0.3;
    inject(app.policies()).setActivePolicies({throttle});
    // "Code" is the appName shared by pids 3050, 3071 and 3090 in the sample session, not the name
    // of a single process.
    app.policies().setCPULimit("Code", 200);
    return model;
}

// The screen on the window's backdrop, as a page of its own.
std::unique_ptr<QWidget> onBackdrop(std::unique_ptr<ScreenModel> model,
                                    const std::function<QWidget*(AppModel&)>& screen) {
    // The host takes the model before the screen is made, because the callback needs a reference
    // that stays valid for as long as the returned widget lives.
    auto host = std::make_unique<ScreenModelHost>(std::move(model));
    auto* backdrop = new WindowBackdrop(Theme::signal);
    auto* layout = new QVBoxLayout(backdrop);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(screen(host->model()));
    host->setScreen(backdrop);
    return host;
}

std::unique_ptr<QWidget> table(bool tree, bool menu) {
    auto model = processModel();
    // The flat table is the one drawn with network figures, so the setting is switched on before
    // the list is made; the tree keeps the model's own setting.
    if (!tree) {
        model->model().setPerProcessNetworkEnabled(true);
    }
    return onBackdrop(std::move(model), [tree, menu](AppModel& app) {
        auto* page = new Page;
        auto* list = new ProcessList(app);
        list->treeBox()->setChecked(tree);
        page->sections().addWidget(list);
        page->sections().addStretch(1);
        if (menu) {
            // The menu of the build's row, drawn in place under its "…" once the table is laid
            // out.
            const auto key = processOf(app, 4510).identity.key();
            // The zero timer fires in the first event round that layOutScreen runs after showing
            // the screen. With list as its context object, the callback is dropped if the list is
            // destroyed first.
            QTimer::singleShot(0, list, [list, key] {
                // The row is looked up inside the callback, as its place depends on the order the
                // table has by then; the key stays the same.
                const int row = list->rows().rowOf(key);
                auto* shown = list->actionsMenu(row);
                // The plain widget flag takes the popup type away, so the menu is painted with its
                // parent and not in a window of its own.
                shown->setWindowFlags(Qt::Widget);
                const QRect cell =
                    list->table()->visualRect(list->rows().index(row, ProcessTableModel::actions));
                // visualRect answers in viewport coordinates, which mapTo turns into the list's.
                // The menu is then right-aligned to the cell: a corner at x 1000 and a menu 220
                // wide put its left edge at 780.
                const QPoint corner = list->table()->viewport()->mapTo(list, cell.bottomRight());
                shown->resize(shown->sizeHint());
                shown->move(corner.x() - shown->width(), corner.y());
                // Changing window flags hides a widget, so the show has to come after it; raise
                // then lifts the menu above the table.
                shown->show();
                shown->raise();
            });
        }
        return page;
    });
}

// A sheet drawn as the page's only content, at its own size.
std::unique_ptr<QWidget> sheet(const std::function<QDialog*(AppModel&)>& make) {
    return onBackdrop(processModel(), [make](AppModel& app) {
        auto* holder = new QWidget;
        auto* layout = new QVBoxLayout(holder);
        layout->setContentsMargins(40, 40, 40, 40);
        QDialog* dialog = make(app);
        // A sheet is a window of its own; here it is painted inside the render.
        dialog->setWindowFlags(Qt::Widget);
        // A child widget lets its parent show through where a window would fill its own
        // background, so filling is switched on by hand.
        dialog->setAutoFillBackground(true);
        layout->addWidget(dialog, 0, Qt::AlignHCenter | Qt::AlignTop);
        layout->addStretch(1);
        return holder;
    });
}

} // namespace

std::unique_ptr<QWidget> buildProcessScreen(ProcessScreen screen) {
    switch (screen) {
    case ProcessScreen::flat:
        return table(false, false);
    case ProcessScreen::tree:
        return table(true, false);
    case ProcessScreen::menu:
        return table(false, true);
    case ProcessScreen::throttleSheet:
        return sheet([](AppModel& app) {
            // Pid 3071 is the editor's helper at 112.4 % of a core. The callback is empty because
            // the sheet is only painted, never confirmed.
            return new PolicyConfirmSheet(PolicyKind::throttle, processOf(app, 3071),
                                          ProcessPolicyEngine::throttlingLimitations,
                                          [](double) {});
        });
    case ProcessScreen::throttleSheetWithoutFront:
        return sheet([](AppModel& app) {
            return new PolicyConfirmSheet(PolicyKind::throttle, processOf(app, 3071),
                                          ProcessPolicyEngine::throttlingLimitationsFor(false),
                                          [](double) {});
        });
    case ProcessScreen::backgroundSheet:
        return sheet([](AppModel& app) {
            return new PolicyConfirmSheet(PolicyKind::background, processOf(app, 2260),
                                          ProcessPolicyEngine::throttlingLimitations,
                                          [](double) {});
        });
    case ProcessScreen::limitsCard:
        return onBackdrop(processModel(), [](AppModel& app) {
            auto* page = new Page;
            page->sections().addWidget(new CPULimitsCard(app));
            page->sections().addStretch(1);
            return page;
        });
    case ProcessScreen::policyPanel: {
        auto model = processModel();
        AppModel& app = model->model();
        // The battery saver on battery suggests the busy processes; Thunderbird is niced.
        auto settings = app.settings();
        // The settings are a copy, so the new profile takes effect only with setSettings.
        settings.activeProfile = PerformanceProfileID::batterySaver;
        app.setSettings(settings);
        const auto mail = processOf(app, 4182);
        // The current list is read first and set back with the new entry at its end, which keeps
        // the build's throttle beside the nice policy.
        auto policies = app.policies().activePolicies();
        ActivePolicy nice;
        nice.pid = mail.identity.pid;
        nice.startTime = mail.identity.startTime;
        nice.name = mail.name;
        nice.kind = PolicyKind::nice;
        nice.niceValue = 10;
        nice.appliedAt = ScreenModel::fixedNow.addingSeconds(-1200);
        policies.push_back(nice);
        inject(app.policies()).setActivePolicies(policies);
        return onBackdrop(std::move(model), [](AppModel& made) {
            auto* page = new Page;
            page->sections().addWidget(new PolicyPanel(made));
            page->sections().addStretch(1);
            return page;
        });
    }
    case ProcessScreen::detailSheet:
        return sheet(
            [](AppModel& app) { return new ProcessDetailSheet(app, processOf(app, 2210)); });
    }
    // Each enumerator returns above, so this is reached only by a value outside the enum. Without
    // a default label the compiler can warn when an enumerator is added.
    return nullptr;
}

} // namespace orvane::screens
