#pragma once

#include "OrvaneCharge/Daemon/ChargeControllerTransport.hpp"

#include <filesystem>
#include <memory>

namespace orvane {

// The controller of this platform: the battery's "charge_behaviour" attribute in the
// kernel's power-supply class, answered as two controller keys so that the daemon's rules
// stay as they are. "CHTE" (4 bytes) reads 01 00 00 00 while charging is inhibited
// ("inhibit-charge", or "force-discharge", which charges neither) and is present when the
// attribute offers "inhibit-charge"; "CH0I" (1 byte) reads 01 while the battery is forced
// to discharge (the adapter is off) and is present when it offers "force-discharge".
// Every other key is unknown to it.
//
// Writing "CHTE" 0 means "auto" (which also ends a forced discharge, erring toward
// charging); writing "CH0I" 0 ends a forced discharge but keeps charging inhibited, as
// switching a Mac's adapter on does.
class PowerSupplyChargeController : public ChargeControllerTransport {
public:
    // The battery of the power-supply class under `root`; absent when there is none.
    static std::unique_ptr<PowerSupplyChargeController> open(const std::filesystem::path& root);

    explicit PowerSupplyChargeController(std::filesystem::path batteryFolder);

    std::uint32_t exchange(const Record& request, Record& response) override;

private:
    std::filesystem::path behaviour_;
};

} // namespace orvane
