/*
 * Gives each time series one shared text key, so that writing and reading code cannot drift apart
 * through a mistyped string. A key has a group and a quantity joined by a dot, and related series
 * share the group. Changing a text means that points stored under the old one are no longer found
 * by the new one, whereas renaming only the constant leaves stored data reachable.
 */
#pragma once

// The names of the series the engine writes into the time-series store, which screens and
// the command-line tool read back.
namespace orvane::MetricSeries {

// These are plain character pointers, so == between two of them compares addresses; compare the
// text through std::string or std::string_view.
inline constexpr const char* cpuTotal = "cpu.total";
inline constexpr const char* cpuUser = "cpu.user";
inline constexpr const char* cpuSystem = "cpu.system";
// Here the constant and its text differ: the text also spells out the one-minute span.
inline constexpr const char* load1 = "load.1m";
inline constexpr const char* memUsed = "mem.used";
inline constexpr const char* memApp = "mem.app";
inline constexpr const char* memWired = "mem.wired";
inline constexpr const char* memCompressed = "mem.compressed";
inline constexpr const char* memCached = "mem.cached";
inline constexpr const char* memPressure = "mem.pressure";
inline constexpr const char* swapUsed = "swap.used";
inline constexpr const char* swapIn = "swap.in";
inline constexpr const char* swapOut = "swap.out";
inline constexpr const char* diskUsed = "disk.used";
inline constexpr const char* diskAvailable = "disk.available";
inline constexpr const char* diskRead = "disk.read";
inline constexpr const char* diskWrite = "disk.write";
inline constexpr const char* netRx = "net.rx";
inline constexpr const char* netTx = "net.tx";
inline constexpr const char* gpuUtil = "gpu.util";
inline constexpr const char* thermalState = "thermal.state";
inline constexpr const char* tempCPU = "temp.cpu";
inline constexpr const char* tempGPU = "temp.gpu";
inline constexpr const char* tempSSD = "temp.ssd";
inline constexpr const char* tempBattery = "temp.battery";
// Entity: the fan's index in decimal.
inline constexpr const char* fanRPM = "fan.rpm";
inline constexpr const char* powerSystem = "power.system";
inline constexpr const char* batteryPercent = "battery.percent";
inline constexpr const char* batteryPower = "battery.power";
inline constexpr const char* batteryHealth = "battery.health";
inline constexpr const char* batteryCycles = "battery.cycles";
// Entity: the application's name.
inline constexpr const char* appCPU = "app.cpu";
inline constexpr const char* appMemory = "app.memory";
inline constexpr const char* appPower = "app.power";

} // namespace orvane::MetricSeries
