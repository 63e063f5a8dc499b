/*
 * Checks the state kept by the Apps area and the notifications it sends. Changes are made through
 * the injection helper or the area's own methods, then counted as signals of the area or of the
 * storage side.
 */
#include "OrvaneApp/Model/Apps/AppsStateInjection.hpp"
#include "OrvaneApp/Model/Apps/GraphBox.hpp"
#include "Support/AppModelFixture.hpp"
#include "Support/StorageNotifications.hpp"

#include <QSignalSpy>
#include <functional>
#include <gtest/gtest.h>
#include <memory>
#include <string>

namespace orvane {
namespace {

TEST(AppsArea, StartsWithAnEmptyGraphBoxOfItsOwn) {
    testing::AppModelFixture first;
    testing::AppModelFixture second;
    EXPECT_EQ(first.model().apps().graphBox()->graph(), nullptr);
    // Compares the addresses, so two models must not share one box.
    EXPECT_NE(first.model().apps().graphBox(), second.model().apps().graphBox());
}

// A screen that still follows the storage side as a whole sees every change of the area.
TEST(AppsArea, EachChangeAlsoNotifiesTheStorageSide) {
    testing::AppModelFixture fixture;
    auto& model = fixture.model();
    auto& apps = model.apps();
    InstalledApp app;
    app.path = "/opt/editor";
    // The order matters: the dismissal needs the offer made just before it, and quitWaitEnded
    // needs the path added by quitAsked. Otherwise they would have nothing to change.
    const struct {
        const char* name;
        std::function<void()> change;
    } cases[] = {
        {"graph", [&] { inject(apps).setGraph(std::make_shared<const OwnershipGraph>()); }},
        {"pathSizes",
         [&] {
             inject(apps).setPathSizes({{app.path, 10}});
         }},
        {"leftoverAges",
         [&] {
             inject(apps).setLeftoverAges({{"/home/u/.cache/x", 3}});
         }},
        {"appWouldNotQuit",
         [&] {
             apps.wouldNotQuit({app, {}});
         }},
        {"dismissWouldNotQuit", [&] { apps.dismissWouldNotQuit(); }},
        {"quitAsked", [&] { apps.quitAsked(app.path); }},
        {"quitWaitEnded", [&] { apps.quitWaitEnded(app.path); }},
    };
    for (const auto& given : cases) {
        // A new counter for each case starts at zero, so exactly one notification must come from
        // this change alone.
        testing::StorageNotifications storage(model);
        given.change();
        EXPECT_EQ(storage.count(), 1) << given.name;
    }
    EXPECT_FALSE(apps.appWouldNotQuit().has_value());
    EXPECT_TRUE(apps.quittingApps().empty());
}

TEST(AppsArea, AnsweringTheOfferToForceClearsItOnce) {
    testing::AppModelFixture fixture;
    auto& apps = fixture.model().apps();
    InstalledApp app;
    app.path = "/opt/editor";
    apps.wouldNotQuit({app, {"/home/u/.config/editor"}});
    ASSERT_TRUE(apps.appWouldNotQuit().has_value());
    EXPECT_EQ(apps.appWouldNotQuit()->dataPaths,
              std::vector<std::string>{"/home/u/.config/editor"});

    // Made after the offer, so it counts just the dismissals. The second one finds nothing to
    // clear and stays silent.
    QSignalSpy spy(&apps, &AppsModel::appWouldNotQuitDidChange);
    apps.dismissWouldNotQuit();
    apps.dismissWouldNotQuit();
    EXPECT_EQ(spy.count(), 1);
    EXPECT_FALSE(apps.appWouldNotQuit().has_value());
}

} // namespace
} // namespace orvane
