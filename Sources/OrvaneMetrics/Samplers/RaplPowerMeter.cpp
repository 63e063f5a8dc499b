/*
 * Finds the energy counters once, in the constructor, and turns their growth between two readings
 * into watts. A call to `read` adds up the joules the chosen domains used since the last reading
 * and divides them by the elapsed seconds. The stored energies and their time change together
 * under the lock, while the list of domains stays fixed after construction.
 */
#include "OrvaneMetrics/Samplers/RaplPowerMeter.hpp"

#include "Platform/SystemFiles.hpp"

#include <algorithm>
#include <utility>

namespace orvane {
namespace {

constexpr const char* powercap = "/sys/class/powercap";

// "intel-rapl:0", not the zone of a part of it ("intel-rapl:0:1") nor the control type.
bool isTopLevelZone(const std::string& name) {
    constexpr std::string_view prefix = "intel-rapl:";
    if (!name.starts_with(prefix)) {
        return false;
    }
    const auto number = std::string_view(name).substr(prefix.size());
    return !number.empty() && number.find_first_not_of("0123456789") == std::string_view::npos;
}

} // namespace

RaplPowerMeter::RaplPowerMeter(std::string root) {
    const auto folder = platform::SystemFiles::under(root, powercap);
    std::vector<Domain> packages;
    for (const auto& name : platform::SystemFiles::entries(folder)) {
        if (!isTopLevelZone(name)) {
            continue;
        }
        Domain domain{folder + "/" + name,
                      platform::SystemFiles::firstLine(folder + "/" + name + "/name").value_or("")};
        if (!platform::SystemFiles::exists(domain.folder + "/energy_uj")) {
            continue;
        }
        if (domain.name == "psys") {
            // Replaces the packages collected so far, so the order of the entries does not matter.
            // Adding both would count the processor twice.
            domains_ = {std::move(domain)};
            return;
        }
        if (domain.name.starts_with("package")) {
            packages.push_back(std::move(domain));
        }
    }
    domains_ = std::move(packages);
}

std::optional<std::string> RaplPowerMeter::absenceReason() const {
    // A readable counter gives no reason, so the missing figure of a first reading is not blamed
    // on permissions.
    if (!domains_.empty() &&
        !platform::SystemFiles::unsignedNumber(domains_.front().folder + "/energy_uj")) {
        return "The processor's energy counters (RAPL) are readable only by root on this "
               "computer";
    }
    return std::nullopt;
}

std::optional<SystemPowerMeter::Measure> RaplPowerMeter::read(Date now) {
    std::lock_guard lock(mutex_);
    std::map<std::string, double> energy;
    // Joules used by every domain since the last reading, while each one could say.
    double joules = 0.0;
    bool complete = true;
    for (const auto& domain : domains_) {
        const auto microjoules =
            platform::SystemFiles::unsignedNumber(domain.folder + "/energy_uj");
        if (!microjoules) {
            // A sum without one domain would be too low, so a single unreadable counter drops the
            // whole base. The next complete reading only sets a new base and gives no figure
            // either.
            previousEnergy_.clear();
            previousAt_.reset();
            return std::nullopt;
        }
        const auto current = static_cast<double>(*microjoules);
        energy[domain.folder] = current;
        const auto previous = previousEnergy_.find(domain.folder);
        // Once a domain lacks a usable difference the sum is worthless, but the loop goes on so
        // that `energy` holds all the domains for the next reading.
        if (!complete || previous == previousEnergy_.end()) {
            complete = false;
            continue;
        }
        double used = current - previous->second;
        if (used < 0) {
            // The counter wrapped at the end of its range.
            const auto range =
                platform::SystemFiles::unsignedNumber(domain.folder + "/max_energy_range_uj");
            // With a range of 1,000, a previous value of 900 and a current one of 50, the use is
            // 1,000 - 900 + 50 = 150. If the range is unreadable or below the previous value, -1
            // marks the use as unknown.
            used = range && static_cast<double>(*range) >= previous->second
                       ? static_cast<double>(*range) - previous->second + current
                       : -1;
        }
        if (used < 0) {
            complete = false;
        } else {
            joules += used / 1e6;
        }
    }
    // The old time is copied before it is overwritten. The new base is stored ahead of the checks
    // below, so energies and time stay a pair even when this reading gives no figure.
    const auto previousAt = previousAt_;
    previousEnergy_ = std::move(energy);
    previousAt_ = now;
    if (!complete || !previousAt || domains_.empty()) {
        return std::nullopt;
    }
    const double seconds = now.secondsSince(*previousAt);
    if (!(seconds > 0.05)) {
        return std::nullopt;
    }
    const bool platform = domains_.front().name == "psys";
    return Measure{joules / seconds,
                   platform ? "The platform's energy counter (RAPL psys)"
                            : "The processor's energy counters (RAPL); the rest of the "
                              "computer is not included"};
}

} // namespace orvane
