/*
 * Checks asking a running application to quit over D-Bus, on a private bus that each fixture test
 * starts for itself. A FakeApplication takes an id on that bus and records the actions it is asked
 * for, while the request under test comes in over a second, separately named connection. The last
 * test needs no bus, since it only checks how an id becomes an object path.
 */
#include "OrvaneApp/Desktop/ApplicationQuitRequest.hpp"
#include "OrvaneDesktopTests/FakeApplication.hpp"
#include "Support/TemporaryFolder.hpp"
#include "Support/TestBus.hpp"

#include <QDBusConnection>
#include <gtest/gtest.h>

namespace orvane {
namespace {

using testing::FakeApplication;

class ApplicationQuitRequestTest : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_TRUE(bus.listening()) << "dbus-daemon did not start"; }
    void TearDown() override { QDBusConnection::disconnectFromBus("quit-client"); }

    ApplicationQuitRequest request() {
        return ApplicationQuitRequest(QDBusConnection::connectToBus(QString::fromStdString(bus.address()), "quit-client"));
    }

    // The folder comes before the bus, which is built from its path and has to be gone before the
    // folder is.
    testing::TemporaryFolder busFolder;
    testing::TestBus bus{busFolder.path()};
};

TEST_F(ApplicationQuitRequestTest, ARunningApplicationIsAskedForItsQuitAction) {
    FakeApplication notes(QString::fromStdString(bus.address()), "org.example.Notes", "/org/example/Notes",
                          {"quit", "new-window"});
    ASSERT_TRUE(notes.registered());
    EXPECT_TRUE(request().ask("org.example.Notes"));
    EXPECT_EQ(notes.activated(), QStringList{"quit"});
}

TEST_F(ApplicationQuitRequestTest, WhatCannotBeAskedAnswersNo) {
    // An application without a quit action, one that is not running (never started for it),
    // and ids that are no bus names.
    FakeApplication viewer(QString::fromStdString(bus.address()), "org.example.Image-Viewer", "/org/example/Image_Viewer",
                           {"new-window"});
    ASSERT_TRUE(viewer.registered());
    const auto asked = request();
    EXPECT_FALSE(asked.ask("org.example.Image-Viewer"));
    EXPECT_TRUE(viewer.activated().isEmpty());
    EXPECT_FALSE(asked.ask("org.example.NotRunning"));
    EXPECT_FALSE(asked.ask("firefox"));
    // No element of a bus name may begin with a digit; "firefox" above fails for having a single
    // element.
    EXPECT_FALSE(asked.ask("org.example.2Bad"));
    EXPECT_FALSE(asked.ask(""));
}

TEST(ApplicationQuitRequest, TheObjectPathFollowsTheID) {
    EXPECT_EQ(ApplicationQuitRequest::objectPath("org.gnome.Nautilus"),
              QStringLiteral("/org/gnome/Nautilus"));
    // An object path allows no hyphen, so it becomes an underscore, the path the viewer above is
    // exported at.
    EXPECT_EQ(ApplicationQuitRequest::objectPath("org.example.Image-Viewer"),
              QStringLiteral("/org/example/Image_Viewer"));
}

} // namespace
} // namespace orvane
