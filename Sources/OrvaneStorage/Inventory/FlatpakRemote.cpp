/*
 * Finds the remote that holds an application by looking through the refs of the installation's
 * repository, then tells whether that remote is verified. The second answer joins two sources: the
 * presence of the remote's key file and its section in the repository's settings.
 */
#include "OrvaneStorage/Inventory/FlatpakRemote.hpp"

#include "Platform/SystemFiles.hpp"
#include "Platform/Trim.hpp"

namespace orvane {
namespace {

constexpr std::size_t configCap = 1024 * 1024;

// Whether the remote's section of the repository's settings turns verification off.
bool verificationOff(const std::string& config, const std::string& remote) {
    const std::string header = "[remote \"" + remote + "\"]";
    bool inSection = false;
    for (const std::string_view each : platform::SystemFiles::lines(config)) {
        const std::string_view line = platform::trimmed(each);
        if (line.starts_with('[')) {
            // Any section header ends the section before it. The whole line must match, so for
            // "flathub" a setting below [remote "flathub-beta"] is passed over.
            inSection = line == header;
            continue;
        }
        const auto equals = line.find('=');
        if (!inSection || equals == std::string_view::npos) {
            continue;
        }
        if (platform::trimmed(line.substr(0, equals)) == "gpg-verify") {
            // The first such line of the section decides, and only the exact text "false" turns
            // verification off.
            return platform::trimmed(line.substr(equals + 1)) == "false";
        }
    }
    return false;
}

} // namespace

std::optional<FlatpakRemote> FlatpakRemote::of(const std::string& installation,
                                               const std::string& id) {
    const std::string remotes = installation + "/repo/refs/remotes";
    // When several remotes hold the application, the first one listed is the answer.
    for (const std::string& remote : platform::SystemFiles::entries(remotes)) {
        if (!platform::SystemFiles::exists(remotes + "/" + remote + "/app/" + id)) {
            continue;
        }
        const auto config = platform::SystemFiles::read(
            installation + "/repo/config", platform::SystemFiles::placedFile(configCap));
        const bool keyed =
            platform::SystemFiles::exists(installation + "/repo/" + remote + ".trustedkeys.gpg");
        // Without settings that could be read, the key file alone decides.
        return FlatpakRemote{remote, keyed && !(config && verificationOff(*config, remote))};
    }
    return std::nullopt;
}

} // namespace orvane
