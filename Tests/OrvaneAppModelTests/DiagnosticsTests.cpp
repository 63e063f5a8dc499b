/*
 * Covers two actions on the user's own records: exporting a diagnostics document and deleting
 * local data. The export tests build a model that failed to start, write the JSON file, parse it
 * again and check which details were kept out. The deletion tests fill or damage the stores of a
 * working model and read back both the stores and the message shown. Everything here is checked
 * directly after the call, with no waiting step.
 */
#include "OrvaneApp/Model/Live/LiveStateInjection.hpp"
#include "OrvaneApp/Model/Policies/PolicyModel.hpp"
#include "OrvaneApp/Model/Shell/OutcomeLog.hpp"
#include "OrvaneCore/Records/SystemAlert.hpp"
#include "Support/AppModelFixture.hpp"

#include <QCoreApplication>
#include <fstream>
#include <gtest/gtest.h>

namespace orvane {
namespace {

using testing::AppModelFixture;

// Reads the whole file into one string before parsing. A missing file is not reported here; it
// simply yields empty text for the parser.
JSONValue readDocument(const std::filesystem::path& file) {
    std::ifstream stream(file);
    return JSONValue::parse(std::string((std::istreambuf_iterator<char>(stream)), {}));
}

// `value` must be a JSON object, because the result of objectValue() is dereferenced unchecked.
// The keys keep the order in which the object iterates them.
std::vector<std::string> keysOf(const JSONValue& value) {
    std::vector<std::string> keys;
    for (const auto& [key, member] : *value.objectValue()) {
        keys.push_back(key);
    }
    return keys;
}

// A model whose start-up failed on a database below the home folder, with a live snapshot
// of many processes.
class DiagnosticsExport : public ::testing::Test {
protected:
    // The error has to be set before `services` is moved into the model, which is why the
    // fixture's ready-made model is not used. The message contains the home path and a folder
    // name, the two things the redaction must remove.
    DiagnosticsExport() {
        auto services = fixture.services();
        services.startupError = "Could not open " + services.home + "/Ledgers/kestrin.sqlite.";
        model = std::make_unique<AppModel>(std::move(services), fixture.clock);
        auto snapshot = SystemSnapshot::empty();
        // The first number of the identities runs from 2 to 301, so the 300 processes are all
        // distinct although they share one name.
        for (int index = 0; index < 300; ++index) {
            ProcessSample process;
            process.identity = {index + 2, 1};
            process.name = "worker";
            snapshot.processes.push_back(process);
        }
        inject(model->live()).setSnapshot(snapshot);
    }

    AppModelFixture fixture;
    // Declared after the fixture and therefore destroyed before it, while the clock and the folder
    // it was built with still exist.
    std::unique_ptr<AppModel> model;
};

TEST_F(DiagnosticsExport, WritesTheRedactedDocumentWithItsMembers) {
    const auto file = fixture.folder.path() / "out" / "Kestrin-diagnostics.json";
    std::filesystem::create_directories(file.parent_path());
    EXPECT_EQ(model->exportDiagnostics(file), "Diagnostics written to Kestrin-diagnostics.json.");
    const auto document = readDocument(file);
    // The full list of keys is compared, so a member added to the document fails this test until
    // someone has decided that it may be exported.
    EXPECT_EQ(keysOf(document),
              (std::vector<std::string>{"active_policies", "app_version", "capabilities",
                                        "charge_control", "generated", "metrics_recorded",
                                        "self_overhead", "snapshot", "startup_error"}));
    const auto& members = *document.objectValue();
    // A fixed time can be expected because the stamp comes from the fixture's clock and not from
    // the machine's.
    EXPECT_EQ(members.at("generated").serialized(), "\"2025-12-06T05:46:40Z\"");
    EXPECT_EQ(members.at("app_version").serialized(), "\"dev\"");
    EXPECT_TRUE(members.at("capabilities").isNull());
    EXPECT_EQ(members.at("active_policies").serialized(), "0");
    // The live snapshot holds 300 processes, yet the exported list is empty: process data is left
    // out of the document.
    EXPECT_EQ(members.at("snapshot").objectValue()->at("processes").serialized(), "[]");
    EXPECT_EQ(members.at("charge_control").serialized(),
              R"json("unsupported(reason: \"Checking…\")")json");
    const auto error = members.at("startup_error").serialized();
    EXPECT_EQ(error.find("Ledgers"), std::string::npos) << error;
    EXPECT_EQ(error.find(fixture.folder.path().string()), std::string::npos) << error;
}

// Both exports describe the same error. If the replacement were the same each time, two documents
// could be matched with each other by it.
TEST_F(DiagnosticsExport, EachExportHasItsOwnSalt) {
    const auto first = fixture.folder.path() / "first.json";
    const auto second = fixture.folder.path() / "second.json";
    model->exportDiagnostics(first);
    model->exportDiagnostics(second);
    const auto tokenOf = [](const std::filesystem::path& file) {
        const auto document = readDocument(file);
        return document.objectValue()->at("startup_error").serialized();
    };
    EXPECT_NE(tokenOf(first), tokenOf(second));
}

TEST_F(DiagnosticsExport, CancellingOrAFailedWriteSaysSo) {
    EXPECT_EQ(model->exportDiagnostics(std::nullopt), "Export cancelled.");
    const auto missing = fixture.folder.path() / "no-such-folder" / "d.json";
    const auto sentence = model->exportDiagnostics(missing);
    // Only the start is fixed; the reason after it comes from the failed write.
    EXPECT_EQ(sentence.rfind("Could not write the file: ", 0), 0u) << sentence;
    // The export does not create a missing parent folder, so a failed write leaves nothing behind.
    EXPECT_FALSE(std::filesystem::exists(missing.parent_path()));
}

TEST(DeleteAllLocalData, EmptiesTheRecordsAndKeepsTheQuarantine) {
    AppModelFixture fixture;
    auto& model = fixture.model();
    const auto kept = fixture.paths.quarantine() / "20251206-1" / "notes.txt";
    std::filesystem::create_directories(kept.parent_path());
    std::ofstream(kept) << "kept";
    // One record goes into each store that is checked below, so that an empty store afterwards is
    // the result of the deletion.
    model.timeSeries()->record({TimeSeriesStore::Sample("cpu.total", 12)}, fixture.clock.now());
    model.audit()->record({.actor = AuditActor::user,
                           .action = "cpu-limit-set",
                           .target = "Editor",
                           .outcome = AuditOutcome::succeeded});
    model.policies().setCPULimit("Editor", 50);
    // The settings are changed on a copy, set, and then announced, so they differ from the
    // defaults before the deletion. The onboarding flag is the one whose reset the user notices,
    // as showOnboarding() is true again afterwards.
    auto settings = model.settings();
    settings.onboardingCompleted = true;
    model.setSettings(settings);
    model.settingsChanged();

    model.deleteAllLocalData();
    EXPECT_EQ(model.outcomes().lastActionMessage(),
              "Local data deleted. Items still in quarantine were kept.");
    EXPECT_TRUE(model.audit()->entries(-1).empty());
    EXPECT_TRUE(model.timeSeries()->metrics().empty());
    // Checked in memory and in the store, since a reset in only one of them would bring the old
    // settings back at the next save or load.
    EXPECT_EQ(model.settings(), AppSettings());
    EXPECT_EQ(model.settingsStore()->load(), AppSettings());
    EXPECT_TRUE(model.showOnboarding());
    EXPECT_TRUE(std::filesystem::exists(kept));
    EXPECT_EQ(model.policies().cpuLimitStore()->all().size(), 1u) << "CPU-limit rules stay";
}

TEST(DeleteAllLocalData, NamesEachStoreThatCouldNotBeEmptied) {
    AppModelFixture fixture;
    auto& model = fixture.model();
    // Two stores are broken at once to show that the first failure does not end the deletion and
    // that both are named in one sentence, joined by a semicolon.
    model.db()->executeScript("DROP TABLE ts_raw; DROP TABLE audit;");
    model.deleteAllLocalData();
    ASSERT_TRUE(model.outcomes().lastActionMessage());
    const auto& message = *model.outcomes().lastActionMessage();
    EXPECT_EQ(message.rfind("Local data deleted. Items still in quarantine were kept. Could not "
                            "delete the history (",
                            0),
              0u)
        << message;
    EXPECT_NE(message.find("; the action log ("), std::string::npos) << message;
    // The alerts could be emptied, so they must not appear among the failures.
    EXPECT_EQ(message.find("the alerts"), std::string::npos) << message;
}

} // namespace
} // namespace orvane
