/*
 * Turns the kernel's running byte counters for the network interfaces into rates. A pass reads
 * counters and flags from files, then compares them with the map kept from the previous pass and
 * the time between the two. Reading and computing are static and keep no state; `sample` alone
 * touches the stored map and time, under the lock, and replaces both before it returns. The first
 * call therefore gives byte totals but zero rates.
 */
#include "OrvaneMetrics/Samplers/NetworkSampler.hpp"

#include "Platform/SystemFiles.hpp"

#include <algorithm>
#include <utility>

namespace orvane {

namespace {

constexpr std::uint64_t upFlag = 0x1;       // IFF_UP
constexpr std::uint64_t loopbackFlag = 0x8; // IFF_LOOPBACK
constexpr std::uint64_t etherHardware = 1;  // ARPHRD_ETHER
constexpr std::uint64_t loopHardware = 772; // ARPHRD_LOOPBACK

// The order of the checks matters: loopback first, then the modem mark, then the hardware type. A
// virtual device can carry the Ethernet type number too, so without the "device" check a bridge
// would pass for an Ethernet port.
std::uint8_t interfaceType(const std::string& folder, bool isLoopback) {
    if (isLoopback || platform::SystemFiles::unsignedNumber(folder + "/type") == loopHardware) {
        return InterfaceCounters::loopbackType;
    }
    const bool hardware = platform::SystemFiles::exists(folder + "/device");
    if (hardware) {
        // An unreadable "uevent" only loses the modem mark; the hardware type still decides below.
        if (const auto uevent = platform::SystemFiles::read(folder + "/uevent", 4096)) {
            for (const auto line : platform::SystemFiles::lines(*uevent)) {
                if (line == "DEVTYPE=wwan") {
                    return InterfaceCounters::cellularType;
                }
            }
        }
    }
    if (hardware && platform::SystemFiles::unsignedNumber(folder + "/type") == etherHardware) {
        return InterfaceCounters::ethernetType;
    }
    return InterfaceCounters::otherType;
}

} // namespace

NetworkSampler::NetworkSampler(std::string root) : root_(std::move(root)) {}

std::vector<InterfaceCounters> NetworkSampler::readCounters(const std::string& root) {
    std::vector<InterfaceCounters> interfaces;
    const auto content =
        platform::SystemFiles::read(platform::SystemFiles::under(root, "/proc/net/dev"));
    if (!content) {
        return interfaces;
    }
    for (const auto line : platform::SystemFiles::lines(*content)) {
        // "  eth0: rxBytes rxPackets errs drop fifo frame compressed multicast txBytes ..."
        const auto colon = line.find(':');
        // The header lines at the top of the file have no colon and drop out here.
        if (colon == std::string_view::npos) {
            continue;
        }
        const auto nameFields = platform::SystemFiles::fields(line.substr(0, colon));
        const auto fields = platform::SystemFiles::fields(line.substr(colon + 1));
        // Index 8 is read below, after the eight receive columns, so a line needs at least nine
        // fields.
        if (nameFields.size() != 1 || fields.size() < 9) {
            continue;
        }
        const auto rx = platform::SystemFiles::parseUnsigned(fields[0]);
        const auto tx = platform::SystemFiles::parseUnsigned(fields[8]);
        if (!rx || !tx) {
            continue;
        }
        InterfaceCounters counters;
        counters.name = std::string(nameFields[0]);
        counters.rx = *rx;
        counters.tx = *tx;
        const auto folder = platform::SystemFiles::under(root, "/sys/class/net/") + counters.name;
        // Unreadable flags count as 0, which means down and not loopback. For 0x1003 the up bit is
        // set and the loopback bit is not; for 0x9 both are set.
        const auto flags = platform::SystemFiles::unsignedNumber(folder + "/flags").value_or(0);
        counters.isUp = (flags & upFlag) != 0;
        counters.isLoopback = (flags & loopbackFlag) != 0;
        counters.type = interfaceType(folder, counters.isLoopback);
        // A device without the flag still counts as loopback when its hardware type says so;
        // `compute` leaves interfaces out by this field.
        counters.isLoopback =
            counters.isLoopback || counters.type == InterfaceCounters::loopbackType;
        interfaces.push_back(std::move(counters));
    }
    return interfaces;
}

NetworkSnapshot NetworkSampler::compute(const std::map<std::string, InterfaceCounters>& previous,
                                        const std::vector<InterfaceCounters>& current,
                                        double seconds) {
    NetworkSnapshot snapshot;
    snapshot.intervalSeconds = seconds;
    for (const auto& counters : current) {
        if (counters.isLoopback) {
            continue;
        }
        InterfaceRate rate{counters.name,
                           0,
                           0,
                           counters.rx,
                           counters.tx,
                           counters.isUp,
                           counters.isPhysicalUplink()};
        const auto found = previous.find(counters.name);
        // A new interface, or a gap of 0.05 s or less, keeps both rates at 0. With 1,000 bytes
        // before, 5,000 now and 2 s between them, the rate is 2,000 bytes per second.
        if (found != previous.end() && seconds > 0.05) {
            // A counter that went down (a reset device) gives 0, never a negative rate.
            if (counters.rx >= found->second.rx) {
                // The subtraction is unsigned: without the test above, a smaller current value
                // would wrap to a huge one.
                rate.rxBytesPerSec = static_cast<double>(counters.rx - found->second.rx) / seconds;
            }
            if (counters.tx >= found->second.tx) {
                rate.txBytesPerSec = static_cast<double>(counters.tx - found->second.tx) / seconds;
            }
        }
        if (rate.countedInTotal) {
            snapshot.rxBytesPerSec += rate.rxBytesPerSec;
            snapshot.txBytesPerSec += rate.txBytesPerSec;
        }
        snapshot.interfaces.push_back(std::move(rate));
    }
    std::stable_sort(
        snapshot.interfaces.begin(), snapshot.interfaces.end(),
        [](const InterfaceRate& a, const InterfaceRate& b) { return a.name < b.name; });
    return snapshot;
}

NetworkSnapshot NetworkSampler::sample(Date now) {
    const auto current = readCounters(root_);
    std::lock_guard guard(lock_);
    // The interval of 0 on the first call makes `compute` leave the rates at 0.
    const double interval = prevTime_ ? now.secondsSince(*prevTime_) : 0;
    auto snapshot = compute(prev_, current, interval);
    // Rebuilt rather than merged, so an interface that vanished is forgotten and starts again
    // without a base if it returns.
    prev_.clear();
    for (const auto& counters : current) {
        prev_.emplace(counters.name, counters);
    }
    prevTime_ = now;
    return snapshot;
}

} // namespace orvane
