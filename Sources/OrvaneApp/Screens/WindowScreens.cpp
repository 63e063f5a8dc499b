#include "OrvaneApp/Screens/WindowScreens.hpp"

#include "OrvaneApp/Design/WindowBackdrop.hpp"
#include "OrvaneApp/Model/Shell/AppModel.hpp"
#include "OrvaneApp/Screens/ScreenModel.hpp"
#include "OrvaneApp/Views/Shell/MainWindow.hpp"
#include "OrvaneApp/Views/Shell/RootView.hpp"
#include "OrvaneApp/Views/Shell/SectionView.hpp"

#include <QLayout>
#include <QPointer>

namespace orvane::screens {

namespace {

// Screens drawn alone stand on a backdrop of their own; the window has one already.
QWidget* withoutBackdrop(QWidget* screen) {
    auto* backdrop = dynamic_cast<design::WindowBackdrop*>(screen);
    if (backdrop == nullptr || backdrop->layout() == nullptr || backdrop->layout()->count() != 1) {
        return screen;
    }
    QWidget* inner = backdrop->layout()->itemAt(0)->widget();
    if (inner == nullptr) {
        return screen;
    }
    inner->setParent(nullptr);
    delete backdrop;
    return inner;
}

QSize measureSmallestWindowContent() {
    ScreenModel model;
    MainWindow window(model.model());
    // Activating the layout gives the window the minimum a window manager would enforce.
    window.layout()->activate();
    window.resize(window.minimumSize());
    window.layout()->activate();
    return window.root().size();
}

} // namespace

QSize smallestWindowContentSize() {
    static const QSize measured = measureSmallestWindowContent();
    return measured;
}

ScreenBuilder inWindow(ScreenBuilder build, AppSection section) {
    return [build = std::move(build), section]() -> std::unique_ptr<QWidget> {
        std::unique_ptr<QWidget> built = build();
        auto& host = dynamic_cast<ScreenModelHost&>(*built);
        QPointer<QWidget> screen = withoutBackdrop(host.takeScreen());
        host.model().setSection(section);
        // The fixture's screen the first time; a later change of section builds as the
        // window does.
        auto* sectionView = new SectionView(
            host.model(), [screen](AppSection shown, AppModel& model) mutable -> QWidget* {
                if (QWidget* fixture = screen.data()) {
                    screen.clear();
                    return fixture;
                }
                return SectionView::makeScreen(shown, model);
            });
        host.setScreen(new RootView(host.model(), sectionView));
        return built;
    };
}

} // namespace orvane::screens
