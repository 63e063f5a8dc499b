#pragma once

#include "OrvaneCharge/ChargeControlManager.hpp"
#include "OrvaneCore/Database/Database.hpp"
#include "Platform/ChildProcess.hpp"
#include "Support/TemporaryFolder.hpp"

#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <sys/stat.h>
#include <utility>
#include <vector>

namespace orvane::testing {

// A runner that records what it was asked and does what the test says instead of prompting.
class RecordingRunner : public PrivilegedRunner {
public:
    std::vector<std::pair<std::string, std::string>> calls;
    std::function<void(const std::string&)> action;

    using PrivilegedRunner::runAsAdministrator;
    void runAsAdministrator(const std::string& script, const std::vector<std::string>&,
                            const std::string& prompt) override {
        calls.emplace_back(script, prompt);
        if (action) {
            action(script);
        }
    }
};

// A manager over a temporary folder with a real audit database and a settable clock.
struct ChargeControlFixture {
    TemporaryFolder folder;
    double time = 1'765'000'000;
    std::shared_ptr<RecordingRunner> runner = std::make_shared<RecordingRunner>();
    std::shared_ptr<AuditLog> audit =
        std::make_shared<AuditLog>(Database::open(folder.path() / "orvane.sqlite"));
    ChargeControlPaths paths{
        .bundledDaemon = folder.path() / "app" / "kestrin-charged",
        .installedDaemon = folder.path() / "libexec" / "kestrin" / "ltd.vorn.kestrin.charged",
        .launchDaemonPlist = folder.path() / "units" / "ltd.vorn.kestrin.charged.service",
        .statusFile = folder.path() / "lib" / "charge-status.json",
        .configDirectory = folder.path() / "lib" / "shared",
        .logFile = folder.path() / "log" / "kestrin-charged.log",
    };

    // Unless the test records its own, the digest recorded for the daemon is that of the
    // one beside the front end now, as a build records the daemon it made.
    ChargeControlManager manager(bool withAudit = true,
                                 ChargeControlManager::Settings settings = {}) {
        if (!settings.daemonDigest) {
            settings.daemonDigest = digestOf(paths.bundledDaemon);
        }
        return ChargeControlManager(
            paths, runner, withAudit ? audit : nullptr, true, true, [this] { return Date(time); },
            std::move(settings));
    }

    // The SHA-256 of a file as sha256sum prints it; nothing when there is no file.
    static std::optional<std::string> digestOf(const std::filesystem::path& path) {
        if (!std::filesystem::exists(path)) {
            return std::nullopt;
        }
        const auto result =
            platform::run("/usr/bin/sha256sum", {path.string()}, std::chrono::seconds(30));
        return result.standardOutput.substr(0, 64);
    }

    UserAuthorization grant(std::string scope, double offset = 0, bool suggested = false) const {
        return UserAuthorization(std::move(scope), suggested, Date(time + offset));
    }

    void writeDaemon(const std::string& body) const {
        std::filesystem::create_directories(paths.bundledDaemon.parent_path());
        std::ofstream(paths.bundledDaemon) << "#!/bin/sh\n" << body << "\n";
        ::chmod(paths.bundledDaemon.c_str(), 0755);
    }

    std::string configText() const {
        std::ifstream file(paths.configFile());
        return std::string(std::istreambuf_iterator<char>(file), {});
    }

    // Oldest first: action, outcome, target, detail.
    std::vector<std::vector<std::string>> auditRows() const {
        auto entries = audit->entries(-1);
        std::vector<std::vector<std::string>> rows;
        for (auto it = entries.rbegin(); it != entries.rend(); ++it) {
            rows.push_back(
                {it->action, std::string(rawValue(it->outcome)), it->target, it->detail});
        }
        return rows;
    }
};

} // namespace orvane::testing
