/*
 * Builds the diagnostics report a user can save, and wipes the locally stored data on request. The
 * export gathers live, charge, policy and history facts into one JSON document, passes it through
 * a redactor and writes it to the chosen path, returning a sentence for the user either way. The
 * wipe works through the stores one by one, collects what failed, and then resets the settings and
 * reports a single outcome.
 */
#include "OrvaneApp/Model/Assistant/AssistantModel.hpp"
#include "OrvaneApp/Model/Charge/ChargeModel.hpp"
#include "OrvaneApp/Model/Live/LiveModel.hpp"
#include "OrvaneApp/Model/Policies/PolicyModel.hpp"
#include "OrvaneApp/Model/Shell/AppModel.hpp"
#include "OrvaneApp/Model/Shell/AppModelServices.hpp"
#include "OrvaneApp/Model/Shell/LoginName.hpp"
#include "OrvaneApp/Model/Shell/OutcomeLog.hpp"
#include "OrvaneApp/Model/SystemFacts/SystemFactsModel.hpp"
#include "OrvaneCharge/ChargeStateText.hpp"
#include "OrvaneCore/Paths/AtomicFile.hpp"
#include "OrvaneCore/Text/Joined.hpp"
#include "OrvaneCore/Text/Redactor.hpp"

#include <QCoreApplication>
#include <QUuid>
#include <vector>

namespace orvane {

namespace {

// An unset version gives "dev", so the report's `app_version` is never blank.
std::string applicationVersion() {
    const auto version = QCoreApplication::applicationVersion().toStdString();
    return version.empty() ? "dev" : version;
}

} // namespace

JSONValue AppModel::diagnosticsDocument() const {
    // This is a copy, so clearing its processes keeps them out of the report without touching the
    // live model.
    auto snapshot = live_->snapshot();
    snapshot.processes.clear();
    const auto& capabilities = systemFacts_->capabilities();
    JSONValue::Array metrics;
    // A history that cannot be read costs the report only its metric names: the list is left empty
    // and the other fields are still filled in.
    try {
        for (const auto& metric : services_.timeSeries->metrics()) {
            metrics.emplace_back(metric);
        }
    } catch (const std::exception&) {
        metrics.clear();
    }
    return JSONValue::object({
        {"generated", clock_.now().iso8601()},
        {"app_version", applicationVersion()},
        {"capabilities", capabilities ? toJSON(*capabilities) : JSONValue()},
        {"snapshot", toJSON(snapshot)},
        {"charge_control", orvane::describe(charge_->chargeState())},
        {"active_policies", static_cast<std::int64_t>(policies_->activePolicies().size())},
        {"metrics_recorded", JSONValue(std::move(metrics))},
        {"self_overhead", toJSON(live_->snapshot().overhead)},
        {"startup_error",
         services_.startupError ? JSONValue(*services_.startupError) : JSONValue()},
    });
}

std::string AppModel::exportDiagnostics(const std::optional<std::filesystem::path>& chosen) {
    // No choice and an empty path both count as cancelling, and nothing is gathered or written.
    if (!chosen || chosen->empty()) {
        return "Export cancelled.";
    }
    // The random identifier is made anew for each export, so two reports do not share it.
    const Redactor redactor(services_.home, loginName(),
                            QUuid::createUuid().toString(QUuid::WithoutBraces).toStdString());
    // Redaction covers the whole document before it becomes text, so a field added to
    // `diagnosticsDocument` passes through it as well.
    const auto text =
        redactor.json(diagnosticsDocument(), Redactor::PathMode::structural).serialized(true);
    if (const auto error = AtomicFile::write(*chosen, text, 0644)) {
        return "Could not write the file: " + error.message() + ".";
    }
    return "Diagnostics written to " + chosen->filename().string() + ".";
}

void AppModel::deleteAllLocalData() {
    // Not wrapped in `attempt`: an exception here leaves the method before any store is emptied.
    policies_->revertAll(ActionArea::general);

    // Each store is emptied even when another failed; what failed is named afterwards.
    std::vector<std::string> failures;
    // Turns an exception into a named entry and lets the next step run. If emptying the alerts
    // throws "disk full", the entry is "the alerts (disk full)" and the final message ends with
    // "Could not delete the alerts (disk full)."
    const auto attempt = [&failures](const char* what, const auto& step) {
        try {
            step();
        } catch (const std::exception& error) {
            failures.push_back(std::string(what) + " (" + error.what() + ")");
        }
    };
    attempt("the history", [this] { services_.timeSeries->deleteAll(); });
    attempt("the alerts", [this] { services_.alertStore->deleteAll(); });
    attempt("the action log", [this] { services_.audit->deleteAll(); });
    // The index and scan history only: the quarantine's journal and folder stay.
    for (auto& failure : deleteStorageData()) {
        failures.push_back(std::move(failure));
    }
    assistant_->deleteAssistantData();
    // Every provider's key goes, not only the configured endpoint's; a key that stays is said.
    if (services_.deleteCloudKeys) {
        attempt("the cloud keys", [this] { services_.deleteCloudKeys(); });
    }
    // Asks what is still stored after the deletion instead of relying on that step, so a key is
    // also reported when no `deleteCloudKeys` is set. If the step threw and the key remains, both
    // entries appear.
    if (assistant_->cloudKeyStored()) {
        failures.push_back("the cloud key (it stays in the keyring)");
    }

    // The defaults must be in place before the save, which writes `settings_`. If the save fails,
    // the running app still uses the defaults and the message names the settings.
    setSettings(AppSettings());
    attempt("the settings", [this] { services_.settingsStore->save(settings_); });
    settingsChanged();
    services_.db->checkpoint();
    live_->refreshAlerts();

    std::string message = "Local data deleted. Items still in quarantine were kept.";
    if (!failures.empty()) {
        message += " Could not delete " + joined(failures, "; ") + ".";
    }
    // The rest was deleted all the same.
    outcomes_->tellOutcome(ActionArea::general, message, {},
                           failures.empty() ? OutcomeKind::done : OutcomeKind::partlyDone);
}

} // namespace orvane
