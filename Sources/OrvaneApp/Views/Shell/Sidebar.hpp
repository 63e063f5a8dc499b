#pragma once
// The floating glass card at the window's leading side: the product mark, one row per section
// (grouped, Settings apart) with its badge, and a footer with the emergency action that lifts
// every process limit and the start-up disk's summary. Choosing a row sets the model's section.
// It keeps no state: everything it shows is rebuilt from the model.

#include "OrvaneApp/Design/GlassSurface.hpp"
#include "OrvaneApp/Model/Shell/AppSection.hpp"
#include "OrvaneApp/Views/Shell/SidebarRules.hpp"

#include <QAbstractButton>
#include <map>
#include <optional>

class QHBoxLayout;
class QLabel;
class QVBoxLayout;

namespace orvane::design {
class TokenLabel;
}

namespace orvane {

class AppModel;
class DiskBar;
class RefreshScheduler;

// One section's row: its symbol, title and badge; checked while it is the model's section.
class SidebarRow : public QAbstractButton {
    Q_OBJECT

public:
    SidebarRow(AppSection section, QWidget* parent = nullptr);

    AppSection section() const { return section_; }
    const SidebarBadge& badge() const { return badge_; }
    void setBadge(const SidebarBadge& badge);
    void setSelected(bool selected);

    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    AppSection section_;
    SidebarBadge badge_;
    QWidget* badgeView_ = nullptr;
    // The selection the title's weight shows.
    std::optional<bool> shownSelected_;
    QHBoxLayout* layout_;
    design::TokenLabel* title_;
};

class Sidebar : public design::GlassSurface {
    Q_OBJECT

public:
    static constexpr int sidebarWidth = 228;

    explicit Sidebar(AppModel& model, QWidget* parent = nullptr);

    // The row of `section`, or null while it is not shown (Battery on a machine without one).
    SidebarRow* row(AppSection section) const;

    // The figures the badges show, read from the model.
    static SidebarFigures figuresOf(const AppModel& model);

private:
    void rebuild();
    void rebuildRows();
    void rebuildFooter();
    void liftAllLimits();

    AppModel& model_;
    RefreshScheduler* refresh_;
    QVBoxLayout* list_;
    std::map<AppSection, SidebarRow*> rows_;
    std::vector<std::vector<AppSection>> shownBlocks_;
    QAbstractButton* liftButton_;
    QAbstractButton* diskButton_;
    QLabel* diskName_;
    QLabel* diskFree_;
    DiskBar* diskBar_;
};

} // namespace orvane
