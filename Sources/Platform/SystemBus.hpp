#pragma once

#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace orvane::platform {

// A connection to the system's message bus, for the questions Kestrin asks its services:
// systemd about a unit, UPower about the batteries' charge thresholds. Every call waits a
// bounded time; a service that does not answer gives an empty answer, never an exception.
class SystemBus {
public:
    // The bus at `address` (a D-Bus address such as "unix:path=…"); the system's own bus
    // (DBUS_SYSTEM_BUS_ADDRESS, else its standard socket) when empty. Absent when no bus
    // answers there.
    static std::unique_ptr<SystemBus> connect(const std::string& address = {});

    ~SystemBus();
    SystemBus(const SystemBus&) = delete;
    SystemBus& operator=(const SystemBus&) = delete;

    // What systemd says of a unit such as "tlp.service".
    struct UnitState {
        // Its unit file's state: "enabled", "disabled", "masked", …; absent when systemd
        // does not know the unit file.
        std::optional<std::string> fileState;
        // "active", "inactive", "failed", …; absent while systemd has not loaded the unit.
        std::optional<std::string> activeState;
    };
    UnitState unitState(const std::string& unit);

    // A battery whose charge thresholds UPower manages (its "ChargeThresholdSupported").
    struct ChargeThreshold {
        std::string device; // UPower's object path of the battery
        bool enabled = false;
        unsigned start = 0;
        unsigned end = 100;
    };
    // Every such battery; empty when UPower does not answer or knows no thresholds.
    std::vector<ChargeThreshold> chargeThresholds();

    struct Connection;

private:
    explicit SystemBus(std::unique_ptr<Connection> connection);

    std::unique_ptr<Connection> connection_;
};

} // namespace orvane::platform
