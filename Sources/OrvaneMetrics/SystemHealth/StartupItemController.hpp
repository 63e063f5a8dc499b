#pragma once

#include "OrvaneCore/Error.hpp"
#include "OrvaneCore/Stores/AuditLog.hpp"
#include "OrvaneCore/Stores/UserAuthorization.hpp"
#include "OrvaneMetrics/Health/StartupItem.hpp"

#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace orvane {

// Switches the user's own start-up items on and off, with a fresh confirmation and an audit
// trail; everything that needs administrator rights is refused. A unit of the user's service
// manager is switched through "systemctl --user" (its file is never written: enabling or
// disabling sets the manager's persistent state, and the unit is then started or stopped at
// once). A session start-up entry is switched through the user's own copy in the user's
// autostart folder (platform::AutostartSwitch), read back to confirm; no system file is
// written and no command runs.
class StartupItemController {
public:
    // Why a switch did not happen. what() is the sentence for the user.
    class Failure : public Error {
    public:
        enum class Kind { notManageable, commandFailed, notAuthorized };
        Failure(Kind kind, const std::string& message) : Error(message), kind_(kind) {}
        Kind kind() const { return kind_; }

    private:
        Kind kind_;
    };

    // Runs "/bin/systemctl" with the arguments; its exit status, or absent when it could not
    // run to an end.
    using Runner = std::function<std::optional<std::int32_t>(const std::vector<std::string>&)>;

    // Without a runner, systemctl runs with a time-out of 10 seconds. The user's autostart
    // folder lies in `home` (the user's home folder when empty) below `root`.
    StartupItemController(std::shared_ptr<AuditLog> audit, std::uint32_t uid,
                          Runner runner = nullptr, Clock clock = systemClock(),
                          std::string home = {}, std::filesystem::path root = "/");

    // "launch-item:enable:<label>" or "launch-item:disable:<label>".
    static std::string scope(const StartupItem& item, bool enable);

    // Contract: refuses a stale or mismatched confirmation and any item the user may not
    // switch (each with a "refused" entry), and an unusual label (no entry, no change).
    // Otherwise writes "started" (its failure is thrown before anything changes), switches
    // the item and writes "succeeded"; a failed switch writes "failed" and throws
    // commandFailed, saying what was left as it was.
    void setEnabled(bool enable, const StartupItem& item, const UserAuthorization& authorization);

private:
    // The session entry's switch; the failure's sentence when it did not happen.
    std::optional<std::string> switchSessionEntry(bool enable, const StartupItem& item) const;

    std::shared_ptr<AuditLog> audit_;
    std::uint32_t uid_;
    Runner run_;
    Clock clock_;
    std::string home_;
    std::filesystem::path root_;
};

} // namespace orvane
