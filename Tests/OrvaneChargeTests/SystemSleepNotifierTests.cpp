/*
 * Runs SystemSleepNotifier against a fake logind on its own bus, found through an environment
 * variable. The main test walks one full cycle: connecting takes an inhibition, the sleep signal
 * arrives as an event, allowSleep releases the hold, and after the wake holdSleep takes a new one.
 */
#include "FakeLogind.hpp"
#include "Platform/SystemSleepNotifier.hpp"

#include <cstdlib>
#include <gtest/gtest.h>

namespace orvane {
namespace {

using Event = platform::SystemSleepNotifier::Event;

// Sets DBUS_SYSTEM_BUS_ADDRESS for one test.
class SystemBusAddress {
public:
    explicit SystemBusAddress(const std::string& address) {
        ::setenv("DBUS_SYSTEM_BUS_ADDRESS", address.c_str(), 1);
    }
    ~SystemBusAddress() { ::unsetenv("DBUS_SYSTEM_BUS_ADDRESS"); }
};

// Waits up to five seconds for the descriptor to become readable. A timeout or poll error gives an
// empty list, so the caller's comparison fails instead of hanging.
std::vector<Event> nextEvents(platform::SystemSleepNotifier& notifier) {
    pollfd watched{notifier.descriptor(), POLLIN, 0};
    if (::poll(&watched, 1, 5000) != 1) {
        return {};
    }
    return notifier.events();
}

TEST(SystemSleepNotifierTest, HoldsSleepUntilAllowedAndTellsOfTheWake) {
    testing::FakeLogind logind;
    ASSERT_TRUE(logind.ready());
    // The address must be in place before connect looks for the bus.
    const SystemBusAddress bus(logind.address());
    auto notifier = platform::SystemSleepNotifier::connect("kestrin-test");
    ASSERT_NE(notifier, nullptr);
    EXPECT_EQ(logind.inhibitions(), 1);
    EXPECT_FALSE(logind.released());

    logind.prepareForSleep(true);
    EXPECT_EQ(nextEvents(*notifier), std::vector<Event>{Event::willSleep});
    notifier->allowSleep();
    // The release is seen on the fake's side some time later, hence a wait rather than a direct
    // check.
    EXPECT_TRUE(logind.releasedWithin(std::chrono::seconds(5)));

    logind.prepareForSleep(false);
    EXPECT_EQ(nextEvents(*notifier), std::vector<Event>{Event::hasPoweredOn});
    EXPECT_TRUE(notifier->holdSleep());
    // The first hold ended with its release, so holding again is a second inhibition.
    EXPECT_EQ(logind.inhibitions(), 2);
}

TEST(SystemSleepNotifierTest, AbsentWhereNoBusAnswers) {
    testing::TemporaryFolder folder;
    // Nothing creates this socket path, so the connection attempt fails and connect returns null.
    const SystemBusAddress bus("unix:path=" + (folder.path() / "none").string());
    EXPECT_EQ(platform::SystemSleepNotifier::connect("kestrin-test"), nullptr);
}

} // namespace
} // namespace orvane
