#pragma once

#include <filesystem>
#include <fstream>
#include <string>

namespace orvane::testing {

// The configuration of a test's own message bus: the session policy's permissions, listening
// at `listen` (a D-Bus address such as "unix:path=…" or "unix:tmpdir=…"), and no service
// folders at all, so that a name nobody on the bus owns is never activated from the system's
// services (a real desktop portal, a keyring, a notification server installed here). A test
// that needs a stand-in registers it before the code under test asks. Written into `folder`;
// its path is what dbus-daemon's --config-file takes.
inline std::filesystem::path writeTestBusConfiguration(const std::filesystem::path& folder,
                                                       const std::string& listen) {
    const std::filesystem::path file = folder / "bus.conf";
    std::ofstream(file) << "<busconfig><type>session</type><listen>" << listen
                        << "</listen><auth>EXTERNAL</auth><policy context=\"default\"><allow "
                           "send_destination=\"*\" eavesdrop=\"true\"/><allow eavesdrop=\"true\"/>"
                           "<allow own=\"*\"/></policy></busconfig>";
    return file;
}

} // namespace orvane::testing
