#pragma once

#include "OrvaneCore/Error.hpp"
#include "OrvaneCore/Stores/AuditLog.hpp"
#include "OrvaneCore/Stores/UserAuthorization.hpp"
#include "OrvaneMetrics/Health/LaunchItem.hpp"

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace orvane {

// Switches the user's own start-up jobs on and off through the user's service manager
// ("systemctl --user"), with a fresh confirmation and an audit trail; every other domain
// is refused. The job's unit file is never written: enabling or disabling sets the
// manager's persistent state, and the job is then started or stopped at once.
class LaunchItemController {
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

    // Without a runner, systemctl runs with a time-out of 10 seconds.
    LaunchItemController(std::shared_ptr<AuditLog> audit, std::uint32_t uid,
                         Runner runner = nullptr, Clock clock = systemClock());

    // "launch-item:enable:<label>" or "launch-item:disable:<label>".
    static std::string scope(const LaunchItem& item, bool enable);

    // Contract: refuses a stale or mismatched confirmation and any item outside the user's
    // own agents (each with a "refused" entry), and an unusual label (no entry, no
    // command). Otherwise writes "started" (its failure is thrown before anything runs),
    // enables or disables the unit, then starts or stops it, and writes "succeeded"; a
    // failed switch writes "failed" and throws commandFailed.
    void setEnabled(bool enable, const LaunchItem& item, const UserAuthorization& authorization);

private:
    std::shared_ptr<AuditLog> audit_;
    std::uint32_t uid_;
    Runner run_;
    Clock clock_;
};

} // namespace orvane
