/*
 * Keeps exactly one screen alive, the one for the model's section. The constructor shows the
 * current section, and sectionDidChange then leads to show, which deletes the old screen before it
 * asks the maker for the new one. The maker is a stored function, by default makeScreen, so a
 * caller can supply other screens without touching the switching.
 */
#include "OrvaneApp/Views/Shell/SectionView.hpp"

#include "OrvaneApp/Design/Page.hpp"
#include "OrvaneApp/Design/PageHeader.hpp"
#include "OrvaneApp/Model/Shell/AppModel.hpp"
#include "OrvaneApp/Views/Activity/ActivityView.hpp"
#include "OrvaneApp/Views/Applications/ApplicationsView.hpp"
#include "OrvaneApp/Views/Battery/BatteryView.hpp"
#include "OrvaneApp/Views/Cleanup/CleanupView.hpp"
#include "OrvaneApp/Views/Disk/StorageView.hpp"
#include "OrvaneApp/Views/Health/HealthView.hpp"
#include "OrvaneApp/Views/Home/HomeView.hpp"
#include "OrvaneApp/Views/QtText.hpp"
#include "OrvaneApp/Views/Quarantine/QuarantineView.hpp"
#include "OrvaneApp/Views/Settings/SettingsView.hpp"
#include "OrvaneApp/Views/Shell/ShellText.hpp"
#include "Platform/HeapRelease.hpp"

#include <QVBoxLayout>

namespace orvane {

using namespace design;

namespace {

// A page with the section's title and a fixed notice; the stretch keeps the header at the top.
QWidget* placeholder(AppSection section) {
    auto* page = new Page;
    const auto name = title(section);
    page->sections().addWidget(
        new PageHeader(toQString(name), QString::fromLatin1(ShellText::placeholder)));
    page->sections().addStretch(1);
    return page;
}

} // namespace

SectionView::SectionView(AppModel& model, QWidget* parent)
    : SectionView(model, &SectionView::makeScreen, parent) {}

SectionView::SectionView(AppModel& model, ScreenMaker makeScreen, QWidget* parent)
    : QWidget(parent), model_(model), makeScreen_(std::move(makeScreen)),
      section_(model.section()) {
    setObjectName(QStringLiteral("sectionView"));
    setMinimumSize(760, 560);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    // Comes after the layout is installed, since show adds the screen to layout().
    show(section_);
    // The section is read from the model when the signal is handled, so the model stays the only
    // source of the choice.
    connect(&model_, &AppModel::sectionDidChange, this, [this] { show(model_.section()); });
}

QWidget* SectionView::makeScreen(AppSection section, AppModel& model) {
    // One branch per section; each screen replaces its placeholder as it is built.
    switch (section) {
    case AppSection::apps:
        return new ApplicationsView(model);
    case AppSection::activity:
        return new ActivityView(model);
    case AppSection::battery:
        return new BatteryView(model);
    case AppSection::health:
        return new HealthView(model);
    case AppSection::settings:
        return new SettingsView(model);
    case AppSection::disk:
        return new StorageView(model);
    case AppSection::quarantine:
        return new QuarantineView(model);
    case AppSection::home:
        return new HomeView(model);
    case AppSection::cleanup:
        return new CleanupView(model);
    }
    // Only a section without a branch above gets here.
    return placeholder(section);
}

void SectionView::show(AppSection section) {
    section_ = section;
    // Empty on the first call. The pointer is a QPointer, so it also reads as null if the screen
    // was destroyed elsewhere, and nothing is deleted twice.
    if (screen_) {
        // Gone at once, so that nothing of the old screen reacts to the model any more.
        delete screen_.data();
        // What the old screen held goes back to the system, so that no visit of a screen
        // leaves the process larger.
        platform::releaseFreeHeap();
    }
    // The old screen is gone by now, so two screens never exist side by side and view state cannot
    // carry over.
    QWidget* screen = makeScreen_(section, model_);
    // The length is passed along, so the raw name need not end in a null character.
    screen->setObjectName(QStringLiteral("screen-") +
                          QString::fromLatin1(rawValue(section).data(),
                                              static_cast<qsizetype>(rawValue(section).size())));
    layout()->addWidget(screen);
    screen_ = screen;
}

} // namespace orvane
