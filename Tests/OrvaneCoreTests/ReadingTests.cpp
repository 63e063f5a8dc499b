#include "OrvaneCore/Records/Reading.hpp"

#include <gtest/gtest.h>
#include <limits>
#include <optional>
#include <string>

namespace orvane {
namespace {

TEST(MetricStatus, UsabilityReasonAndJSONForm) {
    struct Case {
        MetricStatus status;
        bool usable;
        std::optional<std::string> reason;
        std::string json;
    };
    const Case cases[] = {
        {MetricStatus::ok(), true, std::nullopt, R"({"ok":{}})"},
        {MetricStatus::estimated(), true, std::nullopt, R"({"estimated":{}})"},
        {MetricStatus::stale(), true, std::nullopt, R"({"stale":{}})"},
        {MetricStatus::unsupported("No fan on this machine."), false, "No fan on this machine.",
         R"({"unsupported":{"_0":"No fan on this machine."}})"},
        {MetricStatus::unavailable("Switched off in Settings."), false, "Switched off in Settings.",
         R"({"unavailable":{"_0":"Switched off in Settings."}})"},
        {MetricStatus::unavailable(""), false, "", R"({"unavailable":{"_0":""}})"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.json);
        EXPECT_EQ(c.status.isUsable(), c.usable);
        EXPECT_EQ(c.status.reason(), c.reason);
        EXPECT_EQ(JSONValue::from(c.status).serialized(false), c.json);
        EXPECT_EQ(JSONValue::parse(c.json).decode<MetricStatus>(), c.status);
    }
}

TEST(MetricStatus, DecodingIsLenientOnlyWhereTheFormAllows) {
    struct Case {
        const char* json;
        std::optional<MetricStatus> status;                        // when it reads
        std::optional<std::string_view> exactError = std::nullopt; // when the text is fixed
    };
    const std::string_view keyCount = "Invalid number of keys found, expected one.";
    const Case cases[] = {
        {R"({"ok":{},"other":1})", MetricStatus::ok()},
        {R"({"stale":{"ignored":true}})", MetricStatus::stale()},
        {R"({"unavailable":{"_0":"r","_1":"x"}})", MetricStatus::unavailable("r")},
        {R"({"ok":{},"stale":{}})", std::nullopt, keyCount},
        {R"({})", std::nullopt, keyCount},
        {R"({"OK":{}})", std::nullopt, keyCount},
        {R"({"ok":true})", std::nullopt},
        {R"({"ok":null})", std::nullopt},
        {R"({"unsupported":{}})", std::nullopt},
        {R"({"unsupported":{"_0":null}})", std::nullopt},
        {R"({"unavailable":{"_0":5}})", std::nullopt},
        {R"("ok")", std::nullopt},
        {R"(["ok"])", std::nullopt},
        {R"(null)", std::nullopt},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.json);
        const auto value = JSONValue::parse(c.json);
        if (c.status) {
            EXPECT_EQ(value.decode<MetricStatus>(), *c.status);
            continue;
        }
        try {
            (void)value.decode<MetricStatus>();
            ADD_FAILURE() << "decoded";
        } catch (const JSONDecodingError& error) {
            if (c.exactError) {
                EXPECT_EQ(error.what(), *c.exactError);
            }
        }
    }
}

TEST(MetricStatus, EqualityComparesCaseAndReason) {
    EXPECT_EQ(MetricStatus::unsupported("a"), MetricStatus::unsupported("a"));
    EXPECT_NE(MetricStatus::unsupported("a"), MetricStatus::unsupported("b"));
    EXPECT_NE(MetricStatus::unsupported("a"), MetricStatus::unavailable("a"));
    EXPECT_NE(MetricStatus::ok(), MetricStatus::stale());
}

const Date sampled(1700000000.5);

TEST(Reading, JSONFormLeavesAbsentFieldsOut) {
    const Clock fixedClock = [] { return sampled; };
    struct Case {
        const char* name;
        Reading reading;
        DateForm dates;
        std::string json;
    };
    const Case cases[] = {
        {"value and note",
         Reading(42.5, "°C", Provenance::undocumentedSMC, MetricStatus::ok(), sampled, "Die"),
         DateForm::secondsSince1970,
         R"({"note":"Die","provenance":"undocumentedSMC","sampledAt":1700000000.5,)"
         R"("status":{"ok":{}},"unit":"°C","value":42.5})"},
        {"stale value without note",
         Reading(3, "rpm", Provenance::derived, MetricStatus::stale(), sampled),
         DateForm::secondsSince1970,
         R"({"provenance":"derived","sampledAt":1700000000.5,"status":{"stale":{}},)"
         R"("unit":"rpm","value":3})"},
        {"unavailable",
         Reading::unavailable("Not read this time.", "%", Provenance::publicAPI, fixedClock),
         DateForm::secondsSince1970,
         R"({"provenance":"publicAPI","sampledAt":1700000000.5,)"
         R"("status":{"unavailable":{"_0":"Not read this time."}},"unit":"%"})"},
        {"printed with ISO dates",
         Reading::unsupported("No sensor.", "W", Provenance::cliTool, fixedClock),
         DateForm::iso8601,
         R"({"provenance":"cliTool","sampledAt":"2023-11-14T22:13:20Z",)"
         R"("status":{"unsupported":{"_0":"No sensor."}},"unit":"W"})"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const auto json = toJSON(c.reading, c.dates);
        EXPECT_EQ(json.serialized(false), c.json);
        auto back = json.decode<Reading>();
        if (c.dates == DateForm::iso8601) {
            back.sampledAt = c.reading.sampledAt; // the printed form has whole seconds
        }
        EXPECT_EQ(back, c.reading);
    }
}

TEST(Reading, MadeWithoutANumberHaveNoValueAndNoNote) {
    const Clock fixedClock = [] { return sampled; };
    for (const auto& reading :
         {Reading::unavailable("r", "%", Provenance::publicAPI, fixedClock),
          Reading::unsupported("r", "%", Provenance::publicAPI, fixedClock)}) {
        EXPECT_FALSE(reading.value);
        EXPECT_FALSE(reading.note);
        EXPECT_EQ(reading.sampledAt, sampled);
        EXPECT_EQ(reading.status.reason(), "r");
    }
}

TEST(Reading, NonFiniteValueIsLeftOutRatherThanWrittenAsZero) {
    const Reading reading(std::numeric_limits<double>::quiet_NaN(), "W", Provenance::derived,
                          MetricStatus::estimated(), sampled);
    const auto json = toJSON(reading);
    EXPECT_EQ(json["value"], nullptr);
    EXPECT_NE(json["unit"], nullptr);
}

TEST(Reading, DecodingReadsAbsentAsAbsentAndRefusesDamage) {
    const std::string rest =
        R"("provenance":"ioRegistry","sampledAt":10,"status":{"ok":{}},"unit":"V")";
    struct Case {
        const char* name;
        std::string json;
        bool reads;
    };
    const Case cases[] = {
        {"null value and note", R"({"value":null,"note":null,)" + rest + "}", true},
        {"other members ignored", R"({"extra":[1],"value":1,)" + rest + "}", true},
        {"ISO date",
         R"({"provenance":"ioRegistry","sampledAt":"1970-01-01T00:00:10Z",)"
         R"("status":{"ok":{}},"unit":"V"})",
         true},
        {"missing unit", R"({"provenance":"ioRegistry","sampledAt":10,"status":{"ok":{}}})", false},
        {"null unit",
         R"({"unit":null,"provenance":"ioRegistry","sampledAt":10,)"
         R"("status":{"ok":{}}})",
         false},
        {"provenance in other letter case",
         R"({"provenance":"IORegistry","sampledAt":10,"status":{"ok":{}},"unit":"V"})", false},
        {"unknown provenance",
         R"({"provenance":"guess","sampledAt":10,"status":{"ok":{}},"unit":"V"})", false},
        {"missing status", R"({"provenance":"ioRegistry","sampledAt":10,"unit":"V"})", false},
        {"bad status", R"({"provenance":"ioRegistry","sampledAt":10,"status":{},"unit":"V"})",
         false},
        {"missing date", R"({"provenance":"ioRegistry","status":{"ok":{}},"unit":"V"})", false},
        {"value as text", R"({"value":"1",)" + rest + "}", false},
        {"note as number", R"({"note":1,)" + rest + "}", false},
        {"not an object", "[]", false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const auto value = JSONValue::parse(c.json);
        if (c.reads) {
            const auto reading = value.decode<Reading>();
            EXPECT_EQ(reading.unit, "V");
            EXPECT_EQ(reading.provenance, Provenance::ioRegistry);
            EXPECT_EQ(reading.sampledAt, Date(10));
            EXPECT_FALSE(reading.note);
        } else {
            EXPECT_THROW(value.decode<Reading>(), JSONDecodingError);
        }
    }
}

TEST(Reading, EqualityCoversEveryField) {
    const Reading base(1, "%", Provenance::publicAPI, MetricStatus::ok(), sampled);
    auto withNote = base;
    withNote.note = "n";
    EXPECT_NE(base, withNote);
    auto otherValue = base;
    otherValue.value = 2;
    EXPECT_NE(base, otherValue);
    auto otherStatus = base;
    otherStatus.status = MetricStatus::stale();
    EXPECT_NE(base, otherStatus);
    auto otherTime = base;
    otherTime.sampledAt = sampled.addingSeconds(0.001);
    EXPECT_NE(base, otherTime);

    auto noValue = base;
    noValue.value.reset();
    auto alsoNoValue = base;
    alsoNoValue.value.reset();
    EXPECT_EQ(noValue, alsoNoValue);
    EXPECT_NE(noValue, base);
}

} // namespace
} // namespace orvane
