/*
 * Checks the hardware summary and the capability report, which gives every feature a support
 * level, a detail text and sometimes a provenance. A fake root folder is filled with the /proc,
 * /sys and /etc entries of a laptop and the probe is pointed at it; adding or removing entries and
 * probing again shows which file decides which row. A report is a snapshot, so a changed fixture
 * shows only in a new probe. A few rows depend on the running session or kernel even with a fake
 * root, and their expected values are worked out at run time. The last test probes the real
 * machine.
 */
#include "OrvaneMetrics/Capability/CapabilityProbe.hpp"
#include "OrvaneMetrics/Capability/FullDiskAccess.hpp"
#include "OrvaneMetrics/Policies/ProtectionContext.hpp"
#include "Platform/SocketDiagnostics.hpp"
#include "Support/TemporaryFolder.hpp"

#include <fstream>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

namespace orvane {
namespace {

void write(const testing::TemporaryFolder& root, const std::string& relative,
           const std::string& text) {
    // The relative path must not begin with a slash: joining an absolute path with / discards the
    // left side, and the file would land outside the fixture.
    auto path = root.path() / relative;
    std::filesystem::create_directories(path.parent_path());
    std::ofstream(path) << text << "\n";
}

// A laptop with two kinds of cores, sensors, a fan, a GPU with a busy counter, a battery
// held at 80 % by the kernel, and docker installed.
void writeLaptop(const testing::TemporaryFolder& root) {
    write(root, "proc/stat", "btime 1700000000");
    write(root, "proc/meminfo", "MemTotal: 1024 kB");
    write(root, "proc/cpuinfo", "model name\t: Example CPU");
    write(root, "etc/debian_version", "12.5");
    write(root, "sys/class/dmi/id/product_name", "Example 14");
    // The range is inclusive, so 0-2 means three logical cores. The next two files split them into
    // performance cores 0 and 1 and efficiency core 2, which gives the 3, 2 and 1 expected of
    // hardware().
    write(root, "sys/devices/system/cpu/online", "0-2");
    write(root, "sys/devices/cpu_core/cpus", "0-1");
    write(root, "sys/devices/cpu_atom/cpus", "2");
    // The chip's name decides which row a sensor serves: coretemp is for the CPU and nvme for the
    // SSD. No chip here belongs to the GPU, so GPU temperature stays unsupported although GPU
    // usage is readable. Values are in thousandths of a degree, so 50000 is 50 °C.
    write(root, "sys/class/hwmon/hwmon0/name", "coretemp");
    write(root, "sys/class/hwmon/hwmon0/temp1_input", "50000");
    write(root, "sys/class/hwmon/hwmon1/name", "nvme");
    write(root, "sys/class/hwmon/hwmon1/temp1_input", "40000");
    write(root, "sys/class/hwmon/hwmon2/name", "thinkpad");
    write(root, "sys/class/hwmon/hwmon2/fan1_input", "2000");
    std::filesystem::create_directories(root.path() / "sys/bus/pci/drivers/amdgpu");
    std::filesystem::create_directories(root.path() / "sys/class/drm/card0/device");
    // The kernel shows a device's driver as a link to the driver's folder. The fixture mentions
    // amdgpu only here, and the usage row is expected to name it.
    std::filesystem::create_symlink(root.path() / "sys/bus/pci/drivers/amdgpu",
                                    root.path() / "sys/class/drm/card0/device/driver");
    write(root, "sys/class/drm/card0/device/gpu_busy_percent", "3");
    write(root, "sys/class/power_supply/BAT0/type", "Battery");
    write(root, "sys/class/power_supply/BAT0/status", "Not charging");
    write(root, "sys/class/power_supply/BAT0/charge_full", "5000000");
    write(root, "sys/class/power_supply/BAT0/charge_full_design", "5000000");
    // Battery temperature is given in tenths of a degree, so this is 30 °C. It is the battery's
    // own gauge and not a hwmon sensor, which is why its row survives when sensor access is turned
    // off.
    write(root, "sys/class/power_supply/BAT0/temp", "300");
    write(root, "sys/class/power_supply/BAT0/charge_control_end_threshold", "80");
    // A new file written through a stream is not executable, so the mode is set in a step of its
    // own to make this look like an installed program.
    write(root, "usr/local/bin/docker", "#!/bin/sh");
    ::chmod((root.path() / "usr/local/bin/docker").c_str(), 0755);
}

TEST(CapabilityProbe, HardwareOfAFixtureMachine) {
    testing::TemporaryFolder root;
    writeLaptop(root);
    auto hardware = CapabilityProbe::hardware(root.path());
    EXPECT_EQ(hardware.model, "Example 14");
    EXPECT_EQ(hardware.chip, "Example CPU");
    EXPECT_EQ(hardware.logicalCores, 3);
    EXPECT_EQ(hardware.performanceCores, 2);
    EXPECT_EQ(hardware.efficiencyCores, 1);
    // The kernel's kB is 1024 bytes, so 1024 kB are 1048576 bytes.
    EXPECT_EQ(hardware.memoryBytes, 1024u * 1024);
    // The version has three parts; the one missing from 12.5 is filled with 0.
    EXPECT_EQ(hardware.osVersion, "12.5.0");
    EXPECT_FALSE(hardware.isAppleSilicon);
    EXPECT_TRUE(hardware.hasBattery);

    // With nothing to read, names become "Unknown" and the build is an empty string. The core
    // count still is at least 1, so callers may divide by it, and the performance cores are absent
    // instead of 0, because "not known" differs from "none".
    testing::TemporaryFolder empty;
    auto unknown = CapabilityProbe::hardware(empty.path());
    EXPECT_EQ(unknown.model, "Unknown");
    EXPECT_EQ(unknown.chip, "Unknown");
    EXPECT_GE(unknown.logicalCores, 1);
    EXPECT_EQ(unknown.performanceCores, std::nullopt);
    EXPECT_EQ(unknown.osBuild, "");
}

TEST(CapabilityProbe, RowsOfAFixtureMachine) {
    testing::TemporaryFolder root;
    writeLaptop(root);
    // The arguments are whether temperature sensors may be read, a charge-limit status if one is
    // already known, the root to probe and the home folder. Without a status the probe works it
    // out from the fixture.
    auto report = CapabilityProbe::probe(true, std::nullopt, root.path(), "/root");
    // The loop below indexes the report with positions from allCapabilityIDs, so the sizes must
    // agree before it starts. Rows come in exactly that order, one for each id.
    ASSERT_EQ(report.capabilities.size(), allCapabilityIDs.size());
    for (std::size_t index = 0; index < allCapabilityIDs.size(); ++index) {
        EXPECT_EQ(report.capabilities[index].id, allCapabilityIDs[index]);
    }
    using Level = SupportLevel;
    EXPECT_EQ(report[CapabilityID::perCoreCPU].detail,
              "Per logical core. 2 performance + 1 efficiency cores; core order is the kernel's, "
              "P/E labelling is not attached to individual cores.");
    EXPECT_EQ(report[CapabilityID::gpuUsage].level, Level::supported);
    EXPECT_NE(report[CapabilityID::gpuUsage].detail.find("(amdgpu)"), std::string::npos);
    EXPECT_EQ(report[CapabilityID::cpuTemperature].level, Level::supported);
    EXPECT_EQ(report[CapabilityID::ssdTemperature].level, Level::supported);
    EXPECT_EQ(report[CapabilityID::gpuTemperature].level, Level::unsupported);
    EXPECT_EQ(report[CapabilityID::batteryTemperature].level, Level::supported);
    EXPECT_EQ(report[CapabilityID::fanSpeed].detail,
              "1 fan(s) readable via hwmon (read-only; Kestrin never sets fan speed).");
    EXPECT_EQ(report[CapabilityID::fanSpeed].provenance, Provenance::publicAPI);
    const std::string thermalState =
        "Trip points of the kernel's thermal zones (nominal/fair/serious/critical): the "
        "documented, always-available thermal signal.";
    EXPECT_EQ(report[CapabilityID::thermalState].detail, thermalState);
    // A sensor hub's thermometer belongs to no row's group; the report names it as read.
    write(root, "sys/bus/iio/devices/iio:device0/name", "temperature");
    write(root, "sys/bus/iio/devices/iio:device0/in_temp_input", "24500");
    // A new probe is needed because report was taken before the sensor was written. The extra
    // sentence is appended and the fixed text in front of it stays unchanged.
    EXPECT_EQ(
        CapabilityProbe::probe(true, std::nullopt, root.path(), "/root")[CapabilityID::thermalState]
            .detail,
        thermalState + " Also read: 1 temperature sensor of the kernel's industrial-I/O "
                       "devices (temperature).");
    // With sensor access off, the same sensor is not read, so the sentence about it is missing
    // even though its files are still there.
    EXPECT_EQ(CapabilityProbe::probe(false, std::nullopt, root.path(),
                                     "/root")[CapabilityID::thermalState]
                  .detail,
              thermalState);
    // Taken away again so that the later probes see the plain laptop.
    std::filesystem::remove_all(root.path() / "sys/bus/iio");
    // No pressure stall information in the fixture: the level cannot be known.
    EXPECT_EQ(report[CapabilityID::memoryPressure].level, Level::partial);
    // Both lines are written in the kernel's format. All values are zero, which is still a valid
    // reading: the row's level depends on the information being there, not on actual pressure.
    write(root, "proc/pressure/memory",
          "some avg10=0.00 avg60=0.00 avg300=0.00 total=0\n"
          "full avg10=0.00 avg60=0.00 avg300=0.00 total=0");
    const auto withPressure = CapabilityProbe::probe(true, std::nullopt, root.path(), "/root");
    EXPECT_EQ(withPressure[CapabilityID::memoryPressure].level, Level::supported);
    EXPECT_NE(withPressure[CapabilityID::memoryPressure].detail.find("/proc/pressure/memory"),
              std::string::npos);
    EXPECT_EQ(report[CapabilityID::battery].level, Level::supported);
    EXPECT_EQ(report[CapabilityID::batteryHealth].level, Level::supported);
    EXPECT_EQ(report[CapabilityID::chargeLimitNative].level, Level::supported);
    // The 80 comes from the charge_control_end_threshold file of the fixture.
    EXPECT_NE(report[CapabilityID::chargeLimitNative].detail.find("80 %"), std::string::npos);
    EXPECT_EQ(report[CapabilityID::perProcessEnergy].level, Level::unsupported);
    // It promises only what is shown: processor time and wake-ups.
    EXPECT_EQ(report[CapabilityID::perProcessEnergy].detail,
              "The kernel does not populate per-process energy on this computer. CPU time and "
              "wake-ups (the voluntary context switches of each process's threads, "
              "/proc/<pid>/task/*/status) are shown instead.");
    // The throttle's detail says whether this session can tell the app in front.
    EXPECT_TRUE(report[CapabilityID::processThrottling].detail.ends_with(
        ProtectionContext::frontmostApplicationKnowable()
            ? " The app in front (the X11 display's active window) is never throttled."
            : " so it is throttled like any other."));
    // Per-process network follows the kernel's socket diagnostics, which the fixture root
    // does not stand in for.
    EXPECT_EQ(report[CapabilityID::perProcessNetwork].level,
              platform::tcpSocketBytes() ? Level::partial : Level::unsupported);
    EXPECT_EQ(report[CapabilityID::fullDiskAccess].detail,
              "Every folder this user may read is scanned; folders that permissions keep closed "
              "are reported as unreadable.");
    EXPECT_EQ(report[CapabilityID::localModelMetal].level, Level::unsupported);
    EXPECT_EQ(report[CapabilityID::docker].detail, "Docker CLI found at /usr/local/bin/docker.");

    // With the sensors off, the sensor rows are not probed; the battery's gauge still counts.
    auto off = CapabilityProbe::probe(false, std::nullopt, root.path(), "/root");
    for (auto id : {CapabilityID::cpuTemperature, CapabilityID::gpuTemperature,
                    CapabilityID::ssdTemperature}) {
        // Unknown differs from unsupported: nobody looked, so nothing is said about the hardware,
        // and there is no provenance to name.
        EXPECT_EQ(off[id].level, Level::unknown);
        EXPECT_EQ(off[id].provenance, std::nullopt);
        EXPECT_EQ(off[id].detail, "Not probed: temperature sensor access is turned off in "
                                  "Settings. The thermal state of the kernel's thermal zones is "
                                  "used instead.");
    }
    EXPECT_EQ(off[CapabilityID::batteryTemperature].level, Level::supported);

    // A status handed in is used as it is.
    ChargeLimitStatus given;
    given.native = {Level::partial, "Given."};
    given.controlDetail = "Given control.";
    auto withStatus = CapabilityProbe::probe(false, given, root.path(), "/root");
    EXPECT_EQ(withStatus[CapabilityID::chargeLimitNative].detail, "Given.");
    EXPECT_EQ(withStatus[CapabilityID::chargeLimitControl].detail, "Given control.");
}

TEST(CapabilityProbe, AMachineWithoutABattery) {
    // An empty folder is enough: without a battery entry under sys/class/power_supply, the battery
    // rows say so, and the control row has its own wording.
    testing::TemporaryFolder root;
    auto report = CapabilityProbe::probe(true, std::nullopt, root.path(), "/root");
    for (auto id : {CapabilityID::battery, CapabilityID::batteryHealth}) {
        EXPECT_EQ(report[id].level, SupportLevel::unsupported);
        EXPECT_EQ(report[id].detail, "This computer has no internal battery.");
    }
    EXPECT_EQ(report[CapabilityID::chargeLimitControl].detail,
              "This computer has no internal battery, so there is nothing to limit.");
    EXPECT_EQ(report[CapabilityID::gpuUsage].level, SupportLevel::unsupported);
    EXPECT_EQ(report[CapabilityID::docker].detail, "Docker CLI not found.");
}

TEST(CapabilityProbe, TheRealMachineIsReportedHonestly) {
    auto report = CapabilityProbe::probe(true, std::nullopt);
    // Fixes the number of rows as well. Adding or removing a capability means changing this count
    // along with allCapabilityIDs.
    ASSERT_EQ(report.capabilities.size(), 25u);
    EXPECT_EQ(report.hardware.logicalCores, ::sysconf(_SC_NPROCESSORS_ONLN));
    EXPECT_FALSE(report.hardware.isAppleSilicon);
    // Compares two truth values, so the test holds on machines with and without a battery. It asks
    // only that the report and the hardware summary agree.
    EXPECT_EQ(report[CapabilityID::battery].level == SupportLevel::supported,
              report.hardware.hasBattery);
    EXPECT_TRUE(FullDiskAccess::isGranted(CapabilityProbe::homeFolder()));
}

} // namespace
} // namespace orvane
