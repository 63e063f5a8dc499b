/*
 * Builds the helper's own paths on first use and hands them out by reference. Function-local
 * statics make that first build thread-safe and keep the references valid until static destruction
 * at exit; the quarantine root is instead forwarded from SystemData.
 */
#include "OrvaneStorage/SystemHelper/SystemHelperService.hpp"
#include "OrvaneStorage/SystemQuarantine/SystemQuarantine.hpp"
#include "Platform/PlaceMap.hpp"

namespace orvane::SystemHelperService {

const std::string& installedBinary() {
    static const std::string path =
        platform::PlaceMap::systemPlace("/Library/PrivilegedHelperTools") + "/kestrin-syshelper";
    return path;
}

const std::string& daemonPlist() {
    static const std::string path = platform::PlaceMap::systemPlace("/Library/LaunchDaemons") +
                                    "/" + std::string(label) + ".service";
    return path;
}

const std::string& socketFolder() {
    static const std::string path = "/run/kestrin";
    return path;
}

const std::string& socketPath() {
    // Derived from socketFolder(), so a change of folder moves the socket with it.
    static const std::string path = socketFolder() + "/" + std::string(label) + ".sock";
    return path;
}

const std::string& quarantineRoot() {
    return SystemData::quarantineRoot();
}

} // namespace orvane::SystemHelperService
