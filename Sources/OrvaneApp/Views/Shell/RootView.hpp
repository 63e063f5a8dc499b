#pragma once
// The content of the main window: the floating sidebar at the leading side, the selected
// section's screen filling the rest, and behind both the window backdrop, whose glow takes the
// colour of the worst active alert. Everything is derived from the model.

#include "OrvaneApp/Views/Shell/RootRules.hpp"

#include <QWidget>

namespace orvane {

class ActivityStrip;
class AppModel;
class SectionView;
class Sidebar;
namespace design {
class WindowBackdrop;
}

class RootView : public QWidget {
    Q_OBJECT

public:
    static constexpr int sidebarInset = 8;

    explicit RootView(AppModel& model, QWidget* parent = nullptr);
    // With `sectionView` (the root takes it) as the section area.
    RootView(AppModel& model, SectionView* sectionView, QWidget* parent = nullptr);

    Sidebar& sidebar() const { return *sidebar_; }
    SectionView& sectionView() const { return *sectionView_; }
    ActivityStrip& activityStrip() const { return *activityStrip_; }
    design::WindowBackdrop& backdrop() const { return *backdrop_; }
    StateTone stateTone() const { return tone_; }

private:
    void followAlerts();

    AppModel& model_;
    StateTone tone_;
    design::WindowBackdrop* backdrop_;
    Sidebar* sidebar_;
    SectionView* sectionView_;
    ActivityStrip* activityStrip_;
};

} // namespace orvane
