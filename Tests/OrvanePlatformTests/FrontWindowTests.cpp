#include "Platform/FrontWindow.hpp"
#include "Support/PrivateXServer.hpp"
#include "Support/SleepingChild.hpp"

#include <gtest/gtest.h>
#include <optional>
#include <xcb/xcb.h>

namespace orvane::platform {
namespace {

using testing::Desktop;
using testing::EnvironmentValue;
using testing::PrivateXServer;

TEST(FrontWindow, TheActiveWindowOfAnX11DisplayNamesItsProcess) {
    PrivateXServer server;
    if (server.display().empty()) {
        GTEST_SKIP() << PrivateXServer::program << " could not start";
    }
    Desktop desktop(server.display());
    ASSERT_TRUE(desktop.connected());
    using Answer = FrontWindow::Answer;

    // No window manager has named an active window yet: nothing can be told.
    EXPECT_EQ(FrontWindow::queryDisplay(server.display()), (Answer{false, std::nullopt}));

    testing::SleepingChild child("/bin/sleep", "/");
    const auto front = desktop.window(static_cast<std::uint32_t>(child.pid()));
    desktop.activate(front);
    EXPECT_EQ(FrontWindow::queryDisplay(server.display()), (Answer{true, child.pid()}));

    // The process of the display's own session, as the session finds it.
    {
        const EnvironmentValue display("DISPLAY", server.display().c_str());
        const EnvironmentValue wayland("WAYLAND_DISPLAY", nullptr);
        const EnvironmentValue session("XDG_SESSION_TYPE", "x11");
        EXPECT_EQ(FrontWindow::query(), (Answer{true, child.pid()}));
    }
    // A Wayland session's X11 display shows only its X11 programs: the answer is unknowable.
    {
        const EnvironmentValue display("DISPLAY", server.display().c_str());
        const EnvironmentValue wayland("WAYLAND_DISPLAY", "wayland-0");
        EXPECT_EQ(FrontWindow::query(), (Answer{false, std::nullopt}));
    }

    // A window that names no process, and no window in front, leave the process unknown.
    desktop.activate(desktop.window(std::nullopt));
    EXPECT_EQ(FrontWindow::queryDisplay(server.display()), (Answer{true, std::nullopt}));
    desktop.activate(XCB_WINDOW_NONE);
    EXPECT_EQ(FrontWindow::queryDisplay(server.display()), (Answer{true, std::nullopt}));
}

TEST(FrontWindow, WithoutADisplayNothingCanBeKnown) {
    const EnvironmentValue display("DISPLAY", nullptr);
    const EnvironmentValue wayland("WAYLAND_DISPLAY", nullptr);
    EXPECT_EQ(FrontWindow::query(), (FrontWindow::Answer{false, std::nullopt}));
    // A display nobody serves.
    EXPECT_EQ(FrontWindow::queryDisplay(":65000"), (FrontWindow::Answer{false, std::nullopt}));
}

} // namespace
} // namespace orvane::platform
