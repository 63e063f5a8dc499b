/*
 * Checks when an updater gets a controller and how the controller's reports reach it. The updater
 * is given a feed, an environment and a factory, and a fake controller takes the place of a real
 * one. Reports travel as posted events, so a test has to call sendPostedEvents before it can see
 * their effect.
 */
#include "OrvaneApp/Model/Updates/AppUpdater.hpp"

#include <QCoreApplication>
#include <QSignalSpy>
#include <gtest/gtest.h>
#include <mutex>
#include <thread>

namespace orvane {
namespace {

// A controller standing in for an update framework, which this system does not have.
class FakeController : public UpdateController {
public:
    explicit FakeController(bool canCheck) : canCheck_(canCheck) {}

    bool canCheckForUpdates() const override { return canCheck_; }
    void checkForUpdates() override { ++checks; }
    // The lock is needed because the observer is stored on one thread and called on another.
    void observeCanCheck(std::function<void(bool)> changed) override {
        const std::lock_guard lock(mutex_);
        observer_ = std::move(changed);
    }
    bool automaticallyChecksForUpdates() const override { return automatic_; }
    void setAutomaticallyChecksForUpdates(bool on) override { automatic_ = on; }

    // Reports a change from a thread of the framework's own.
    void reportFromAnotherThread(bool canCheck) {
        canCheck_ = canCheck;
        // The join makes the call synchronous: when it returns, the observer has run. It runs with
        // the mutex held, so it must not call observeCanCheck itself.
        std::thread([this, canCheck] {
            const std::lock_guard lock(mutex_);
            if (observer_) {
                observer_(canCheck);
            }
        }).join();
    }

    int checks = 0;

private:
    std::mutex mutex_;
    std::function<void(bool)> observer_;
    bool canCheck_;
    bool automatic_ = true;
};

TEST(AppUpdater, MakesAControllerOnlyForAFeedOutsideUserInterfaceTests) {
    struct Case {
        const char* name;
        std::optional<std::string> feed;
        std::map<std::string, std::string> environment;
        bool controller;
    };
    // What counts is that a variable is present, not its value: an empty KESTRIN_UITEST already
    // prevents the controller, and a switch set to "0" still allows it. Without a feed the switch
    // has no effect.
    const Case cases[] = {
        {"no feed", std::nullopt, {}, false},
        {"no feed, updater switch",
         std::nullopt,
         {{"KESTRIN_UITEST", "1"}, {"KESTRIN_UITEST_UPDATER", ""}},
         false},
        {"feed", "https://updates.example/feed.xml", {}, true},
        {"feed under a test", "https://updates.example/feed.xml", {{"KESTRIN_UITEST", ""}}, false},
        {"feed under a test with the switch",
         "https://updates.example/feed.xml",
         {{"KESTRIN_UITEST", "0"}, {"KESTRIN_UITEST_UPDATER", "0"}},
         true},
        {"the switch alone",
         "https://updates.example/feed.xml",
         {{"KESTRIN_UITEST_UPDATER", "1"}},
         true},
    };
    for (const auto& c : cases) {
        int made = 0;
        AppUpdater updater(c.feed, c.environment, [&] {
            ++made;
            return std::make_unique<FakeController>(true);
        });
        EXPECT_EQ(updater.controller() != nullptr, c.controller) << c.name;
        // The count shows that the factory is not even called when no controller is wanted.
        EXPECT_EQ(made, c.controller ? 1 : 0) << c.name;
        QCoreApplication::sendPostedEvents();
        EXPECT_EQ(updater.canCheck(), c.controller) << c.name;
    }
}

TEST(AppUpdater, FollowsTheControllersReportsOnTheGuiThread) {
    // Borrowed from the factory; the updater owns the controller, so the pointer is good as long
    // as the updater lives.
    FakeController* controller = nullptr;
    AppUpdater updater("https://updates.example/feed.xml", {}, [&] {
        auto made = std::make_unique<FakeController>(false);
        controller = made.get();
        return made;
    });
    QSignalSpy spy(&updater, &AppUpdater::canCheckDidChange);
    QCoreApplication::sendPostedEvents();
    EXPECT_FALSE(updater.canCheck());
    // The controller starts with false, which equals the updater's own value, so delivering it
    // emits no signal.
    EXPECT_EQ(spy.count(), 0) << "an equal initial value notifies nobody";

    controller->reportFromAnotherThread(true);
    EXPECT_FALSE(updater.canCheck()) << "carried over to the GUI thread, not set on the other";
    QCoreApplication::sendPostedEvents();
    EXPECT_TRUE(updater.canCheck());
    EXPECT_EQ(spy.count(), 1);
}

TEST(AppUpdater, AReportForAnUpdaterThatIsGoneIsDropped) {
    auto updater = std::make_unique<AppUpdater>(
        "https://updates.example/feed.xml", std::map<std::string, std::string>{},
        [] { return std::make_unique<FakeController>(true); });
    // Destroys the updater before any posted report is delivered. The test has no expectation of
    // its own: it passes if handling the events does not reach the destroyed object.
    updater.reset();
    QCoreApplication::sendPostedEvents();
}

} // namespace
} // namespace orvane
