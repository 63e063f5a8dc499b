/*
 * Places the daemon's files below a given root, reusing the locations the front ends use.
 */
#include "OrvaneCharge/Daemon/ChargeDaemonPaths.hpp"

#include "OrvaneCharge/ChargeControlPaths.hpp"

namespace orvane {
namespace {

std::filesystem::path below(const std::filesystem::path& root, const std::filesystem::path& path) {
    // Joining with an absolute right side would discard `root`, so the leading slash is dropped
    // first: "/tmp/t" and "/etc/x" give "/tmp/t/etc/x".
    return root / path.relative_path();
}

} // namespace

ChargeDaemonPaths ChargeDaemonPaths::under(const std::filesystem::path& root) {
    // The front ends' places are the daemon's too.
    const auto shared = ChargeControlPaths::standard({});
    return ChargeDaemonPaths{
        .systemRoot = root,
        .configDirectory = below(root, shared.configDirectory),
        .stateDirectory = below(root, shared.statusFile.parent_path()),
    };
}

std::filesystem::path ChargeDaemonPaths::nativeLimitRecord() const {
    return stateDirectory / ChargeControlPaths::nativeLimitRecordName;
}

} // namespace orvane
