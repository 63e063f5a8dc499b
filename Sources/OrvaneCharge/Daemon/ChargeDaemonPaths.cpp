#include "OrvaneCharge/Daemon/ChargeDaemonPaths.hpp"

#include "OrvaneCharge/ChargeControlPaths.hpp"
#include "Platform/PlaceMap.hpp"

namespace orvane {
namespace {

std::filesystem::path below(const std::filesystem::path& root, const std::filesystem::path& path) {
    return root / path.relative_path();
}

} // namespace

ChargeDaemonPaths ChargeDaemonPaths::under(const std::filesystem::path& root) {
    // The front ends' places are the daemon's too.
    const auto shared = ChargeControlPaths::standard({});
    // The launch-daemon folder of the other limiters' installers, where it lies here.
    const platform::PlaceMap places("/root", [](std::string_view) { return std::nullopt; });
    const auto limiter = [&](std::string name, const std::string& propertyList) {
        Limiter entry{std::move(name), {}};
        for (const auto& place : places.linuxPlaces("/Library/LaunchDaemons/" + propertyList)) {
            entry.files.push_back(below(root, place));
        }
        return entry;
    };
    return ChargeDaemonPaths{
        .systemRoot = root,
        .configDirectory = below(root, shared.configDirectory),
        .stateDirectory = below(root, shared.statusFile.parent_path()),
        .otherLimiters =
            {
                limiter("AlDente", "com.apphousekitchen.aldente-pro.helper.plist"),
                limiter("batt", "cc.chlc.batt.plist"),
                limiter("bclm", "com.zackelia.bclm.plist"),
            },
    };
}

} // namespace orvane
