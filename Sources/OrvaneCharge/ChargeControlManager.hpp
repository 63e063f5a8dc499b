#pragma once

#include "OrvaneCharge/ChargeConfig.hpp"
#include "OrvaneCharge/ChargeControlPaths.hpp"
#include "OrvaneCharge/ChargeControlSettings.hpp"
#include "OrvaneCharge/ChargeControlState.hpp"
#include "OrvaneCharge/ChargeDaemonStatus.hpp"
#include "OrvaneCharge/ChargeProbe.hpp"
#include "OrvaneCharge/PrivilegedRunner.hpp"
#include "OrvaneCore/Stores/AuditLog.hpp"
#include "OrvaneCore/Stores/UserAuthorization.hpp"
#include "OrvaneCore/Time/Date.hpp"

#include <chrono>
#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

namespace orvane {

// The front ends' side of charge control: it probes the daemon shipped beside the front end,
// reads its status file, derives the state, writes the configuration the root daemon obeys,
// and installs or removes the daemon as a systemd service behind one administrator prompt.
//
// Every member is fixed at construction and nothing is cached, so one instance may be used
// from any thread. `state` and `probe` block while the probe process runs (bounded by
// `Settings::probeTimeout`); call them off the thread that draws the interface.
//
// `isAppleSilicon` keeps its name: here it says that the machine's battery offers a control
// the daemon drives, a charge-control threshold or a charge behaviour in the kernel's
// power-supply class (`PowerSupplyTable::offersChargeControl`); the daemon's probe then says
// which.
class ChargeControlManager {
public:
    using Settings = ChargeControlSettings;

    ChargeControlManager(ChargeControlPaths paths, std::shared_ptr<PrivilegedRunner> runner,
                         std::shared_ptr<AuditLog> audit, bool isAppleSilicon, bool hasBattery,
                         Clock now = systemClock(), Settings settings = {});

    const ChargeControlPaths& paths() const { return paths_; }

    // Reading never fails: what cannot be obtained is absent (the default configuration).
    // The probe runs the bundled daemon only when it is a regular file of root or this user
    // that nobody else can write, since the front end may itself run as root.
    std::optional<ChargeProbe> probe() const;
    // Whether `probe` would run the program at `path` (see above).
    static bool isTrustedProgram(const std::filesystem::path& path);
    std::optional<ChargeDaemonStatus> daemonStatus() const;
    ChargeConfig currentConfig() const;

    // The probe, the status, whether both installed files exist, and the clock, derived.
    ChargeControlState state() const;

    static ChargeControlState deriveState(bool isAppleSilicon, bool hasBattery,
                                          const std::optional<ChargeProbe>& probe,
                                          const std::optional<ChargeDaemonStatus>& status,
                                          bool installed, Date now);

    // Model identifier to what was verified on it.
    static const std::map<std::string, std::string, std::less<>>& verifiedModels();

    // Confirmation scopes.
    static std::string scope(std::int64_t limit);
    static std::string travelScope(double hours);
    static constexpr std::string_view installScope = "charge-daemon:install";
    static constexpr std::string_view uninstallScope = "charge-daemon:uninstall";

    // Contract: refused (audited, file untouched) unless `authorization` names exactly
    // "charge-limit:<sanitised limit>" and is fresh; "started" is recorded before anything
    // changes and its failure is thrown with nothing written; a write failure is audited as
    // "failed" and thrown, leaving the previous file whole.
    // `actor` is the system when nobody asked for the change (a put-back of a removed limit).
    void setLimit(std::int64_t limit, bool dischargeToLimit, const UserAuthorization& authorization,
                  AuditActor actor = AuditActor::user) const;

    // Contract: as setLimit, for "charge-travel:<whole hours>"; hours are kept within 0 to 72.
    void setTravelMode(double hours, const UserAuthorization& authorization) const;

    // The service's unit file text.
    std::string launchdPlistXML() const;
    std::string installCommand() const;
    std::string uninstallCommand() const;

    // Contract: nothing on disk changes before the prompt is answered; every refusal and
    // outcome is audited; the runner's error reaches the caller unchanged.
    void install(bool allowUnverifiedHardware, const UserAuthorization& authorization) const;
    void uninstall(const UserAuthorization& authorization) const;

private:
    bool isConfirmed(const UserAuthorization& authorization, std::string_view scope) const;
    void writeConfig(const ChargeConfig& config) const;
    std::string expectedDaemonDigest() const;
    std::string installScript(const std::string& digest) const;
    void audit(std::string_view action, std::string_view target, AuditOutcome outcome,
               std::string_view detail, AuditActor actor = AuditActor::user) const;
    void auditStarted(std::string_view action, std::string_view target, std::string_view detail,
                      bool suggestedByAssistant, AuditActor actor = AuditActor::user) const;

    ChargeControlPaths paths_;
    std::shared_ptr<PrivilegedRunner> runner_;
    std::shared_ptr<AuditLog> audit_;
    bool isAppleSilicon_;
    bool hasBattery_;
    Clock now_;
    Settings settings_;
};

} // namespace orvane
