#pragma once

#include <optional>
#include <string>

namespace orvane {

// The remote an installed flatpak was installed from, told by the installation's own
// repository: the remote under whose refs the application lies
// ("<installation>/repo/refs/remotes/<remote>/app/<id>"), and whether flatpak verifies what
// comes from it: the remote keeps a GPG key ("<installation>/repo/<remote>.trustedkeys.gpg")
// and its settings in "repo/config" do not turn "gpg-verify" off.
struct FlatpakRemote {
    std::string name;
    bool verified = false;

    // The remote of the flatpak `id` of the installation at `installation` ("/var/lib/flatpak"
    // or the user's "~/.local/share/flatpak"); absent when no remote holds it.
    static std::optional<FlatpakRemote> of(const std::string& installation, const std::string& id);

    friend bool operator==(const FlatpakRemote&, const FlatpakRemote&) = default;
};

} // namespace orvane
