/*
 * Lays out the main window's content and keeps the backdrop's tint in step with the alerts. The
 * widgets are nested: the root holds the backdrop, and the backdrop holds the sidebar, the section
 * area and the activity strip. After construction only the tint is handled here, through
 * followAlerts.
 */
#include "OrvaneApp/Views/Shell/RootView.hpp"

#include "OrvaneApp/Design/WindowBackdrop.hpp"
#include "OrvaneApp/Model/Live/LiveModel.hpp"
#include "OrvaneApp/Model/Shell/AppModel.hpp"
#include "OrvaneApp/Views/Shell/ActivityStrip.hpp"
#include "OrvaneApp/Views/Shell/SectionView.hpp"
#include "OrvaneApp/Views/Shell/ShellColours.hpp"
#include "OrvaneApp/Views/Shell/Sidebar.hpp"

#include <QHBoxLayout>

namespace orvane {

using namespace design;

RootView::RootView(AppModel& model, QWidget* parent)
    : RootView(model, new SectionView(model), parent) {}

// tone_ is declared before backdrop_ and so is set first; the backdrop's starting colour is
// computed from it.
RootView::RootView(AppModel& model, SectionView* sectionView, QWidget* parent)
    : QWidget(parent), model_(model), tone_(orvane::stateTone(model.live().activeAlerts())),
      backdrop_(new WindowBackdrop(stateColour(tone_), this)), sidebar_(new Sidebar(model)),
      sectionView_(sectionView) {
    setObjectName(QStringLiteral("rootView"));
    auto* outer = new QHBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    outer->addWidget(backdrop_);

    auto* row = new QHBoxLayout(backdrop_);
    row->setSpacing(0);
    row->setContentsMargins(0, 0, 0, 0);
    auto* sidebarColumn = new QHBoxLayout;
    sidebarColumn->setContentsMargins(sidebarInset, sidebarInset, 0, sidebarInset);
    sidebar_->setParent(backdrop_);
    sidebarColumn->addWidget(sidebar_);
    row->addLayout(sidebarColumn);
    sectionView_->setParent(backdrop_);
    row->addWidget(sectionView_, 1);
    // Floats over whichever screen shows, outside the layout.
    activityStrip_ = new ActivityStrip(model_, *sectionView_, backdrop_);

    // The constructor has already applied the current alerts, so only later changes are needed.
    connect(&model_.live(), &LiveModel::activeAlertsDidChange, this, &RootView::followAlerts);
}

void RootView::followAlerts() {
    tone_ = orvane::stateTone(model_.live().activeAlerts());
    backdrop_->setState(stateColour(tone_));
}

} // namespace orvane
