#pragma once
// An X server of the test's own (Xvfb) and what a window manager and an application set on
// it, so that a test can put a window of a process of its own in front.

#include "Platform/ChildProcess.hpp"

#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <filesystem>
#include <memory>
#include <optional>
#include <poll.h>
#include <string>
#include <unistd.h>
#include <xcb/xcb.h>

namespace orvane::testing {

// An X server of the test's own (Xvfb), on the display number it picks itself; ended with
// the object.
class PrivateXServer {
public:
    PrivateXServer() {
        if (!std::filesystem::exists(program)) {
            return;
        }
        int ends[2];
        if (::pipe2(ends, O_CLOEXEC) != 0) {
            return;
        }
        platform::LaunchOptions options;
        options.standardOutput = platform::Redirection::fileDescriptor(ends[1]);
        options.standardError = platform::Redirection::nullDevice();
        server_.emplace(program,
                        std::vector<std::string>{"-displayfd", "1", "-nolisten", "tcp", "-screen",
                                                 "0", "64x64x24"},
                        options);
        ::close(ends[1]);
        // The server writes its display number once it accepts clients.
        std::string number;
        pollfd ready{ends[0], POLLIN, 0};
        char byte = 0;
        while (::poll(&ready, 1, 30'000) > 0 && ::read(ends[0], &byte, 1) == 1 && byte != '\n') {
            number.push_back(byte);
        }
        ::close(ends[0]);
        if (!number.empty()) {
            display_ = ":" + number;
        }
    }
    ~PrivateXServer() {
        if (server_) {
            server_->kill();
            server_->wait();
        }
    }
    PrivateXServer(const PrivateXServer&) = delete;
    PrivateXServer& operator=(const PrivateXServer&) = delete;

    // Empty when the server could not start.
    const std::string& display() const { return display_; }

    static constexpr const char* program = "/usr/bin/Xvfb";

private:
    std::optional<platform::ChildProcess> server_;
    std::string display_;
};

struct ConnectionCloser {
    void operator()(xcb_connection_t* connection) const noexcept { xcb_disconnect(connection); }
};

// What a window manager and an application would set: the application's window with its
// process, and the root's active window.
class Desktop {
public:
    explicit Desktop(const std::string& display)
        : connection_(xcb_connect(display.c_str(), nullptr)) {
        root_ = xcb_setup_roots_iterator(xcb_get_setup(connection_.get())).data->root;
    }

    bool connected() const { return xcb_connection_has_error(connection_.get()) == 0; }

    xcb_window_t window(std::optional<std::uint32_t> pid) {
        const xcb_window_t window = xcb_generate_id(connection_.get());
        xcb_create_window(connection_.get(), XCB_COPY_FROM_PARENT, window, root_, 0, 0, 10, 10, 0,
                          XCB_WINDOW_CLASS_INPUT_OUTPUT, XCB_COPY_FROM_PARENT, 0, nullptr);
        if (pid) {
            set(window, "_NET_WM_PID", XCB_ATOM_CARDINAL, *pid);
        }
        return window;
    }
    void activate(xcb_window_t window) {
        set(root_, "_NET_ACTIVE_WINDOW", XCB_ATOM_WINDOW, window);
    }

private:
    void set(xcb_window_t window, const char* name, xcb_atom_t type, std::uint32_t value) {
        const auto cookie = xcb_intern_atom(connection_.get(), 0,
                                            static_cast<std::uint16_t>(std::strlen(name)), name);
        std::unique_ptr<xcb_intern_atom_reply_t, decltype(&std::free)> reply(
            xcb_intern_atom_reply(connection_.get(), cookie, nullptr), &std::free);
        xcb_change_property(connection_.get(), XCB_PROP_MODE_REPLACE, window, reply->atom, type, 32,
                            1, &value);
        // The change is on the server before the reader asks.
        std::free(xcb_get_input_focus_reply(connection_.get(),
                                            xcb_get_input_focus(connection_.get()), nullptr));
    }

    std::unique_ptr<xcb_connection_t, ConnectionCloser> connection_;
    xcb_window_t root_ = 0;
};

// Sets an environment variable for one scope, restoring it afterwards.
class EnvironmentValue {
public:
    EnvironmentValue(const char* name, const char* value) : name_(name) {
        if (const char* old = std::getenv(name)) {
            previous_ = old;
        }
        if (value != nullptr) {
            ::setenv(name, value, 1);
        } else {
            ::unsetenv(name);
        }
    }
    ~EnvironmentValue() {
        if (previous_) {
            ::setenv(name_, previous_->c_str(), 1);
        } else {
            ::unsetenv(name_);
        }
    }
    EnvironmentValue(const EnvironmentValue&) = delete;
    EnvironmentValue& operator=(const EnvironmentValue&) = delete;

private:
    const char* name_;
    std::optional<std::string> previous_;
};

} // namespace orvane::testing
