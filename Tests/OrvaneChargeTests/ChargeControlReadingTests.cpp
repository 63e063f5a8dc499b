/*
 * Checks what the charge manager reads from outside: the output of the daemon's probe verb, the
 * status file, the configuration file and the presence of the installed files. Each test builds
 * its own fixture, puts a shell script or plain text at the fixture's paths and then asks a
 * manager for the result. Bad input shows as an absent value, or as the default for the
 * configuration, and not as an exception. The probe document is shared, so its model and key
 * values reappear in the expected states.
 */
#include "ChargeControlFixture.hpp"
#include "Support/FixtureFile.hpp"

#include <gtest/gtest.h>

namespace orvane {
namespace {

using testing::ChargeControlFixture;

// Has no "mechanism" and no "native" member, and carries an unknown "extra" one, so a successful
// decode shows that the first two are optional and the last is ignored.
constexpr const char* probeDocument =
    R"({"version":2,"model":"Mac16,12","percent":64,"charging_keys":true,"adapter_keys":false,)"
    R"("conflict":null,"charging_inhibited":0,"adapter_on":1,"extra":[1],)"
    R"("keys":{"CHTE":{"present":true,"size":4,"value":"00000000"}}})";

using testing::writeFixtureFile;

TEST(ChargeControlReading, ProbeRunsTheBundledDaemon) {
    ChargeControlFixture fixture;
    // The script exits with 9 unless its first two arguments are exactly probe and --json, so a
    // wrong command line would show as an absent probe.
    fixture.writeDaemon(std::string("[ \"$1 $2\" = 'probe --json' ] || exit 9\necho '") +
                        probeDocument + "'");
    const auto probe = fixture.manager().probe();
    ASSERT_TRUE(probe);
    EXPECT_EQ(probe->model, "Mac16,12");
    EXPECT_FALSE(probe->conflict);
    EXPECT_FALSE(probe->mechanism);
    EXPECT_EQ(probe->keys.at("CHTE").value, "00000000");
    // Encoding and decoding again must lose nothing, the absent members included.
    EXPECT_EQ(JSONValue::from(*probe).decode<ChargeProbe>(), *probe);
    const JSONValue encoded = JSONValue::from(*probe);
    EXPECT_EQ(encoded["conflict"], nullptr);
}

TEST(ChargeControlReading, ProbeIsAbsentForEveryFailure) {
    // The "native" object is optional as a whole, but once present it must have its "limits";
    // without them the whole probe is dropped.
    const std::string nativeWithoutLimits =
        R"({"version":2,"model":"m","percent":1,"charging_keys":false,"adapter_keys":false,)"
        R"("charging_inhibited":0,"adapter_on":1,"keys":{},)"
        R"("native":{"supported":true,"enabled":true,"limit":80}})";
    // The first and fourth cases print the complete valid document, so they fail only through the
    // exit status and the text after the JSON.
    const std::pair<const char*, std::string> cases[] = {
        {"non-zero exit", std::string("echo '") + probeDocument + "'; exit 1"},
        {"killed", "kill -9 $$"},
        {"not JSON", "echo hello"},
        {"trailing text", std::string("echo '") + probeDocument + " x'"},
        {"native without limits", "echo '" + nativeWithoutLimits + "'"},
    };
    for (const auto& [name, body] : cases) {
        ChargeControlFixture fixture;
        fixture.writeDaemon(body);
        EXPECT_FALSE(fixture.manager().probe()) << name;
    }
}

TEST(ChargeControlReading, NonExecutableDaemonIsNotStarted) {
    ChargeControlFixture fixture;
    // The script would create this file as its first act, which tells a daemon that never ran from
    // one that ran and failed.
    const auto marker = fixture.folder.path() / "started";
    fixture.writeDaemon("touch '" + marker.string() + "'");
    ::chmod(fixture.paths.bundledDaemon.c_str(), 0644);
    EXPECT_FALSE(fixture.manager().probe());
    EXPECT_FALSE(std::filesystem::exists(marker));
}

// A daemon that hangs, with a child of its own holding the pipes, is given up on in time.
TEST(ChargeControlReading, HungProbeIsKilledAtItsTimeOut) {
    ChargeControlFixture fixture;
    // Killing the shell alone would leave the background sleep with the write ends open, and a
    // reader waiting for end of file would stay for 600 s.
    fixture.writeDaemon("sleep 600 & sleep 600");
    ChargeControlManager::Settings settings;
    settings.probeTimeout = std::chrono::milliseconds(200);
    EXPECT_FALSE(fixture.manager(true, settings).probe());
}

TEST(ChargeControlReading, FloodedErrorOutputDoesNotBlockTheProbe) {
    ChargeControlFixture fixture;
    // The flood comes before the JSON and is far larger than a pipe holds, so the script reaches
    // its echo only if error output is drained meanwhile.
    fixture.writeDaemon(std::string("head -c 8000000 /dev/zero >&2\necho '") + probeDocument + "'");
    ChargeControlManager::Settings settings;
    // 65,536 bytes against 8,000,000 written: going over the limit on error output must not cost
    // the short answer on standard output.
    settings.probeOutputLimit = 64 * 1024;
    EXPECT_TRUE(fixture.manager(true, settings).probe());
}

TEST(ChargeControlReading, StatusDecodesWithOptionalMembersAbsent) {
    ChargeControlFixture fixture;
    // Left without its closing brace so that each case below can append its own last members.
    const std::string base =
        R"({"version":2,"pid":41,"updated":1765000000,"state":"holding","reason":"at limit",)"
        R"("limit":80,"discharge":false,"travel_until":0,"percent":80,"charging_inhibited":1,)"
        R"("adapter_on":1,"charging_keys":true)";
    writeFixtureFile(fixture.paths.statusFile, base + R"(,"last_error":""})");
    const auto status = fixture.manager().daemonStatus();
    ASSERT_TRUE(status);
    EXPECT_FALSE(status->mechanism);
    EXPECT_FALSE(status->nativeLimit);
    EXPECT_FALSE(status->usesBuiltInLimit());
    EXPECT_EQ(JSONValue::from(*status).decode<ChargeDaemonStatus>(), *status);

    // Without "last_error" the whole status is absent: that member is required even when it is
    // empty.
    writeFixtureFile(fixture.paths.statusFile, base + "}");
    EXPECT_FALSE(fixture.manager().daemonStatus());
    writeFixtureFile(fixture.paths.statusFile, base + R"(,"last_error":"","mechanism":"native"})");
    EXPECT_TRUE(fixture.manager().daemonStatus()->usesBuiltInLimit());
}

TEST(ChargeControlReading, CurrentConfigFallsBackToTheDefault) {
    ChargeControlFixture fixture;
    EXPECT_EQ(fixture.manager().currentConfig(), ChargeConfig());
    // The byte 0xff cannot occur in UTF-8, and the result is the plain default for the file as a
    // whole.
    writeFixtureFile(fixture.paths.configFile(), "limit=80\n\xff\n");
    EXPECT_EQ(fixture.manager().currentConfig(), ChargeConfig());
    writeFixtureFile(fixture.paths.configFile(), "limit=80\ndischarge=1\n");
    EXPECT_EQ(fixture.manager().currentConfig(), ChargeConfig(80, true, std::nullopt));
}

TEST(ChargeControlReading, StateNeedsBothInstalledFiles) {
    ChargeControlFixture fixture;
    fixture.writeDaemon(std::string("echo '") + probeDocument + "'");
    const auto verified = ChargeHardwareVerification{ChargeHardwareVerification::Verified{
        ChargeControlManager::verifiedModels().at("Mac16,12")}};
    EXPECT_EQ(fixture.manager().state(),
              (ChargeControlState{ChargeControlState::NotInstalled{verified}}));
    // The content does not matter here, but the daemon alone is not enough: the launch plist must
    // exist too.
    writeFixtureFile(fixture.paths.installedDaemon, "x");
    EXPECT_EQ(fixture.manager().state(),
              (ChargeControlState{ChargeControlState::NotInstalled{verified}}));
    // Both files are now there, but no status file was written, so the daemon counts as installed
    // and not running.
    writeFixtureFile(fixture.paths.launchDaemonPlist, "x");
    EXPECT_EQ(fixture.manager().state(),
              (ChargeControlState{ChargeControlState::InstalledNotRunning{verified}}));
    // The reverse half: a plist left without its daemon is again not installed.
    std::filesystem::remove(fixture.paths.installedDaemon);
    EXPECT_EQ(fixture.manager().state(),
              (ChargeControlState{ChargeControlState::NotInstalled{verified}}));
}

} // namespace
} // namespace orvane
