/*
 * Checks the JSON form of the health records and the small rules attached to them. Records are
 * built in code or decoded from literal JSON, then sent through JSONValue and compared with where
 * they started. Required fields and enum spelling are checked by expecting JSONDecodingError. The
 * remaining checks cover event identities, the folder of each startup scope tested and which items
 * can be managed.
 */
#include "OrvaneMetrics/Health/ChargeLimitStatus.hpp"
#include "OrvaneMetrics/Health/PowerEvent.hpp"
#include "OrvaneMetrics/Health/PowerSummary.hpp"
#include "OrvaneMetrics/Health/StartupItem.hpp"
#include "OrvaneMetrics/Health/StorageHealthReport.hpp"

#include <gtest/gtest.h>

namespace orvane {
namespace {

TEST(HealthRecords, StorageHealthNeedsVerdictTimeAndNoteOnly) {
    const auto minimal = JSONValue::parse(R"({"verdict":"verified","checkedAt":5,"note":"ok"})");
    const auto report = minimal.decode<StorageHealthReport>();
    EXPECT_EQ(report.verdict, StorageHealthReport::Verdict::verified);
    EXPECT_FALSE(report.device);
    EXPECT_FALSE(report.temperatureCelsius);
    // Equality with the minimal input means that absent optional fields are left out when writing,
    // not written as null.
    EXPECT_EQ(JSONValue::from(report), minimal);
    EXPECT_THROW(
        JSONValue::parse(R"({"verdict":"verified","checkedAt":5})").decode<StorageHealthReport>(),
        JSONDecodingError);
    EXPECT_THROW(
        JSONValue::parse(R"({"verdict":"verified","note":"ok"})").decode<StorageHealthReport>(),
        JSONDecodingError);
    // Verdict names match by exact case, so a capital letter fails the whole decode.
    EXPECT_THROW(JSONValue::parse(R"({"verdict":"Verified","checkedAt":5,"note":"ok"})")
                     .decode<StorageHealthReport>(),
                 JSONDecodingError);
}

TEST(HealthRecords, PowerEventKindsAreCaseSensitiveAndIdentitiesShareASecond) {
    EXPECT_THROW(JSONValue::parse(R"({"time":60,"kind":"Sleep","reason":""})").decode<PowerEvent>(),
                 JSONDecodingError);
    const PowerEvent sleep{Date(60), PowerEvent::Kind::sleep, "Idle", 76, false};
    // The identity is the time in seconds, a dash and the kind. A whole second keeps one decimal,
    // "60.0", and a fraction is kept as it is, so 60 and 60.25 give different identities.
    EXPECT_EQ(sleep.id(), "60.0-sleep");
    EXPECT_EQ((PowerEvent{Date(60.25), PowerEvent::Kind::darkWake, "", {}, {}}).id(),
              "60.25-darkWake");
    EXPECT_EQ(JSONValue::from(sleep).decode<PowerEvent>(), sleep);
}

TEST(HealthRecords, SummaryAndChargeLimitRoundTrip) {
    const PowerSummary empty;
    EXPECT_EQ(JSONValue::from(empty).serialized(), "{}");
    EXPECT_EQ(JSONValue::parse("{}").decode<PowerSummary>(), empty);
    const PowerSummary summary{Date(1), std::nullopt, Date(3), 4, std::nullopt, 6};
    // Dates are written as ISO 8601 text here, yet decode is not told so: it has to recognise that
    // form as well as plain numbers.
    EXPECT_EQ(toJSON(summary, DateForm::iso8601).decode<PowerSummary>(), summary);

    const ChargeLimitStatus status{
        {SupportLevel::partial, "Kernel threshold"},
        {ExternalChargeLimiter{"AlDente", 80, {"/Applications/AlDente.app"}}},
        "Kestrin holds the charge at 80 %.",
        std::nullopt};
    const auto json = JSONValue::from(status);
    // Indexing gives a pointer to the member, hence the two dereferences; a missing key gives
    // null, so a check is needed where a key may be absent.
    EXPECT_EQ(*(*json["native"])["level"], JSONValue("partial"));
    EXPECT_EQ(json.decode<ChargeLimitStatus>(), status);
}

TEST(HealthRecords, StartupScopesAndManageability) {
    // The home folder matters for the user scope only; the other two ignore the second argument.
    EXPECT_EQ(directory(StartupScope::userAgent, "/Users/ann"), "/Users/ann/Library/LaunchAgents");
    EXPECT_EQ(directory(StartupScope::globalAgent, "/Users/ann"), "/Library/LaunchAgents");
    EXPECT_EQ(directory(StartupScope::systemDaemon, "/x"), "/System/Library/LaunchDaemons");
    StartupItem item;
    item.label = "com.example.agent";
    item.plistPath = "/Library/LaunchAgents/com.example.agent.plist";
    item.domain = StartupScope::globalAgent;
    EXPECT_FALSE(item.isManageable());
    item.domain = StartupScope::userAgent;
    // The path still points to the global folder, so it is the domain that decides, not the path.
    EXPECT_TRUE(item.isManageable());
    item.programExists = true;
    EXPECT_EQ(JSONValue::from(item).decode<StartupItem>(), item);
    const auto json = JSONValue::from(item);
    // An unset team is left out of the object altogether, so the lookup finds nothing.
    EXPECT_EQ(json["teamID"], nullptr);
}

} // namespace
} // namespace orvane
