/*
 * Exercises how settings are read from JSON, written back and forced into range. Most tests hold a
 * table of cases, each pairing an input with an expected value or a predicate, and a loop that
 * names the failing case in its message. Decoding and range limits are separate steps: the
 * decoding tests go through decoded(), while the range tests set fields directly and then call
 * sanitized(). The last tests pin the texts and the order of the enumerations, because those texts
 * are what the JSON holds.
 */
#include "OrvaneCore/Records/AppSettings.hpp"
#include "OrvaneCore/Records/CloudProvider.hpp"

#include <functional>
#include <gtest/gtest.h>
#include <limits>

namespace orvane {
namespace {

// NaN compares false with any bound, so a plain clamp would let it through; the cases that use it
// expect the field's default instead.
constexpr double nan = std::numeric_limits<double>::quiet_NaN();
constexpr double infinity = std::numeric_limits<double>::infinity();

// Parses first and decodes second. The texts passed to it in these tests are well-formed JSON, so
// an expected failure concerns the shape of the value and not its syntax.
AppSettings decoded(const std::string& text) {
    return JSONValue::parse(text).decode<AppSettings>();
}

TEST(AppSettings, EmptyObjectDecodesToDefaultsAndDefaultsRoundTrip) {
    const AppSettings defaults;
    EXPECT_EQ(decoded("{}"), defaults);
    EXPECT_EQ(defaults.menuBarMetrics, (std::vector<std::string>{"cpu", "memory"}));
    // In seconds, these are 6 hours, 7 days, 90 days and 730 days, from the finest level to the
    // coarsest.
    EXPECT_EQ(defaults.retention, (RetentionPolicy{21600, 604800, 7776000, 63072000}));

    const auto encoded = JSONValue::from(defaults);
    ASSERT_TRUE(encoded.is<JSONValue::Object>());
    // The count catches a field that the encoder gained or lost, so it has to change together with
    // the set of stored settings.
    EXPECT_EQ(encoded.as<JSONValue::Object>()->size(), 30u);
    // Looking up a key gives a pointer that is null when the key is absent, which is why the
    // checks on present keys dereference it.
    EXPECT_EQ(encoded["localModelEnabled"], nullptr);
    EXPECT_EQ(encoded["cloudDecisions"], nullptr);
    EXPECT_EQ(*encoded["retention"], JSONValue::parse(R"({"rawSeconds":21600,)"
                                                      R"("minuteSeconds":604800,)"
                                                      R"("hourSeconds":7776000,)"
                                                      R"("daySeconds":63072000})"));
    EXPECT_EQ(*encoded["activeProfile"], JSONValue("balanced"));
    EXPECT_EQ(*encoded["cloudLimitPeriod"], JSONValue("month"));
    // This round trip goes through text, so number formatting and parsing are covered as well as
    // the decoder.
    EXPECT_EQ(JSONValue::parse(encoded.serialized()).decode<AppSettings>(), defaults);

    // Decoding legacy keys and writing back drops them.
    const auto legacy = decoded(R"({"localModelEnabled":false})");
    // By now the old false has become the rules engine in both engine fields, so dropping the key
    // loses no choice.
    const auto rewritten = JSONValue::from(legacy);
    EXPECT_EQ(rewritten["localModelEnabled"], nullptr);
}

// The outermost value is the one place where a wrong type throws; inside an object, an unreadable
// setting falls back to its default.
TEST(AppSettings, OnlyAnObjectDecodes) {
    for (const char* text : {"[]", "\"settings\"", "3", "null", "true"}) {
        EXPECT_THROW(decoded(text), JSONDecodingError) << text;
    }
}

// Several cases put a bad key beside a good one to show that the fallback stays local: "turbo"
// gives balanced while scanEveryDays in the same object still becomes 3.
TEST(AppSettings, AnUnreadableKeyTakesItsDefaultAndAffectsNoOther) {
    const AppSettings defaults;
    struct Case {
        const char* json;
        // A std::function is needed because some predicates capture a copy of the defaults, which
        // a plain function pointer could not hold.
        std::function<bool(const AppSettings&)> holds;
    };
    // Lists and retention are taken whole or not at all: ["gpu",3] gives the default list, not
    // ["gpu"], and one missing or non-numeric level discards the other three. An empty list is a
    // readable choice and stays empty. Numbers do not stand in for booleans, so a menuBarEnabled
    // of 0 leaves it true.
    const Case cases[] = {
        {R"({"activeProfile":"turbo","scanEveryDays":3})",
         [](const AppSettings& s) {
             return s.activeProfile == PerformanceProfileID::balanced && s.scanEveryDays == 3;
         }},
        {R"({"activeProfile":"quietCool"})",
         [](const AppSettings& s) { return s.activeProfile == PerformanceProfileID::quietCool; }},
        {R"({"activeProfile":"QuietCool"})",
         [](const AppSettings& s) { return s.activeProfile == PerformanceProfileID::balanced; }},
        {R"({"quarantineRetentionDays":14.5})",
         [](const AppSettings& s) { return s.quarantineRetentionDays == 14; }},
        {R"({"quarantineRetentionDays":30})",
         [](const AppSettings& s) { return s.quarantineRetentionDays == 30; }},
        {R"({"menuBarMetrics":[]})", [](const AppSettings& s) { return s.menuBarMetrics.empty(); }},
        {R"({"menuBarMetrics":"cpu"})",
         [d = defaults](const AppSettings& s) { return s.menuBarMetrics == d.menuBarMetrics; }},
        {R"({"menuBarMetrics":null})",
         [d = defaults](const AppSettings& s) { return s.menuBarMetrics == d.menuBarMetrics; }},
        {R"({"menuBarMetrics":["gpu",3]})",
         [d = defaults](const AppSettings& s) { return s.menuBarMetrics == d.menuBarMetrics; }},
        {R"({"menuBarEnabled":0,"notificationsEnabled":false})",
         [](const AppSettings& s) { return s.menuBarEnabled && !s.notificationsEnabled; }},
        {R"({"foregroundSampleSeconds":"3","backgroundSampleSeconds":12.5})",
         [](const AppSettings& s) {
             // The quoted "3" is not converted to a number, so the default of 2 stays, while the
             // fractional 12.5 next to it is kept.
             return s.foregroundSampleSeconds == 2 && s.backgroundSampleSeconds == 12.5;
         }},
        {R"({"cloudLimitPeriod":"week","cloudTokenLimit":5000})",
         [](const AppSettings& s) {
             return s.cloudLimitPeriod == CloudLimitPeriod::month && s.cloudTokenLimit == 5000;
         }},
        {R"({"retention":{"rawSeconds":60,"minuteSeconds":3600,"hourSeconds":86400}})",
         [d = defaults](const AppSettings& s) { return s.retention == d.retention; }},
        {R"({"retention":{"rawSeconds":60,"minuteSeconds":3600,"hourSeconds":86400,)"
         R"("daySeconds":"forever"}})",
         [d = defaults](const AppSettings& s) { return s.retention == d.retention; }},
        {R"({"retention":{"rawSeconds":600,"minuteSeconds":7200,"hourSeconds":90000,)"
         R"("daySeconds":100000,"extra":1}})",
         [](const AppSettings& s) {
             // With all four levels present and numeric, the given values replace the defaults,
             // and the extra key inside the object is ignored.
             return s.retention == RetentionPolicy{600, 7200, 90000, 100000};
         }},
        {R"({"cloudProvider":7,"cloudModel":"m","unknownKey":{"a":1}})",
         [](const AppSettings& s) {
             // The number 7 is not a text, so the provider takes its default. An unknown text such
             // as "mistral" is kept as it stands, unlike an unknown profile or period, because
             // this field is a string and not an enumeration.
             return s.cloudProvider == "anthropic" && s.cloudModel == "m";
         }},
        {R"({"cloudProvider":"mistral"})",
         [](const AppSettings& s) { return s.cloudProvider == "mistral"; }},
    };
    for (const auto& c : cases) {
        EXPECT_TRUE(c.holds(decoded(c.json))) << c.json;
    }
    // JSON text cannot hold a non-finite number, but a value built in code can.
    const auto built = JSONValue::object({{"foregroundSampleSeconds", infinity},
                                          {"notifyWhenJunkGB", nan},
                                          {"backgroundSampleSeconds", 30}})
                           .decode<AppSettings>();
    // Infinity and NaN have the right JSON type yet count as unreadable, giving 2 and 5, while the
    // finite 30 beside them passes.
    EXPECT_EQ(built.foregroundSampleSeconds, 2);
    EXPECT_EQ(built.notifyWhenJunkGB, 5);
    EXPECT_EQ(built.backgroundSampleSeconds, 30);
}

// The old keys only choose what a missing engine key defaults to. A localModelEnabled of false
// moves both engines to rules, then a cloudDecisions of true moves the decisions engine alone to
// cloud, and a readable engine key overrides either. With false and true together the result is
// rules for the assistant and cloud for decisions.
TEST(AppSettings, LegacyKeysSetTheEngineDefaultsOnly) {
    struct Case {
        const char* json;
        AIEngine assistant;
        AIEngine decisions;
    };
    // In the last two cases, "no" and 1 are not booleans and act as if absent, and "Cloud" with a
    // capital is unreadable, so the decisions engine takes the rules default that the old key set,
    // not local.
    const Case cases[] = {
        {"{}", AIEngine::local, AIEngine::local},
        {R"({"localModelEnabled":false})", AIEngine::rules, AIEngine::rules},
        {R"({"localModelEnabled":true})", AIEngine::local, AIEngine::local},
        {R"({"localModelEnabled":false,"cloudDecisions":true})", AIEngine::rules, AIEngine::cloud},
        {R"({"cloudDecisions":true})", AIEngine::local, AIEngine::cloud},
        {R"({"cloudDecisions":true,"decisionsEngine":"local"})", AIEngine::local, AIEngine::local},
        {R"({"localModelEnabled":false,"assistantEngine":"cloud"})", AIEngine::cloud,
         AIEngine::rules},
        {R"({"localModelEnabled":"no","cloudDecisions":1})", AIEngine::local, AIEngine::local},
        {R"({"localModelEnabled":false,"decisionsEngine":"Cloud"})", AIEngine::rules,
         AIEngine::rules},
    };
    for (const auto& c : cases) {
        const auto settings = decoded(c.json);
        EXPECT_EQ(settings.assistantEngine, c.assistant) << c.json;
        EXPECT_EQ(settings.decisionsEngine, c.decisions) << c.json;
    }
}

// The default of one key depends on another here: a non-empty endpoint text turns the provider
// default into "custom", but a provider given in the document still wins.
TEST(AppSettings, ProviderDefaultFollowsTheEndpoint) {
    struct Case {
        const char* json;
        const char* provider;
    };
    // An endpoint of 5 is unreadable and therefore counts like an empty one, leaving the provider
    // at "anthropic".
    const Case cases[] = {
        {R"({"cloudEndpoint":"https://llm.example/v1"})", "custom"},
        {R"({"cloudEndpoint":""})", "anthropic"},
        {R"({"cloudEndpoint":5})", "anthropic"},
        {R"({"cloudEndpoint":"https://llm.example/v1","cloudProvider":"anthropic"})", "anthropic"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(decoded(c.json).cloudProvider, c.provider) << c.json;
    }
    // The two lookups differ on unknown texts: cloudProviderForSetting answers custom, so a stored
    // "mistral" remains usable, while cloudProvider answers nullopt and matches case exactly.
    EXPECT_EQ(cloudProviderForSetting("openai"), CloudProvider::openai);
    EXPECT_EQ(cloudProviderForSetting("mistral"), CloudProvider::custom);
    EXPECT_EQ(cloudProvider("Gemini"), std::nullopt);
}

// Finite numbers move to the nearer limit, but NaN and the infinities take the field's default: a
// junk threshold of -3 becomes 0, whereas -infinity becomes 5.
TEST(AppSettings, SanitizedForcesNumbersIntoTheirRanges) {
    struct Case {
        const char* name;
        std::function<void(AppSettings&)> set;
        std::function<bool(const AppSettings&)> holds;
    };
    // The charge ceiling also lands on a step: 87 gives 85, inside the limits 50 and 95 that 42
    // and 100 run into. The lowest 64-bit value is included because arithmetic on it before the
    // clamp could overflow. A scanEveryDays of -3 passes unchanged, so code that reads it must
    // cope with negative values.
    const Case cases[] = {
        {"charge 87", [](auto& s) { s.chargeCeilingPercent = 87; },
         [](auto& s) { return s.chargeCeilingPercent == 85; }},
        {"charge 42", [](auto& s) { s.chargeCeilingPercent = 42; },
         [](auto& s) { return s.chargeCeilingPercent == 50; }},
        {"charge 100", [](auto& s) { s.chargeCeilingPercent = 100; },
         [](auto& s) { return s.chargeCeilingPercent == 95; }},
        {"charge -7", [](auto& s) { s.chargeCeilingPercent = -7; },
         [](auto& s) { return s.chargeCeilingPercent == 50; }},
        {"charge lowest", [](auto& s) { s.chargeCeilingPercent = INT64_MIN; },
         [](auto& s) { return s.chargeCeilingPercent == 50; }},
        {"foreground 0.5", [](auto& s) { s.foregroundSampleSeconds = 0.5; },
         [](auto& s) { return s.foregroundSampleSeconds == 1; }},
        {"foreground 61", [](auto& s) { s.foregroundSampleSeconds = 61; },
         [](auto& s) { return s.foregroundSampleSeconds == 60; }},
        {"foreground NaN", [](auto& s) { s.foregroundSampleSeconds = nan; },
         [](auto& s) { return s.foregroundSampleSeconds == 2; }},
        {"background 1000", [](auto& s) { s.backgroundSampleSeconds = 1000; },
         [](auto& s) { return s.backgroundSampleSeconds == 600; }},
        {"background infinite", [](auto& s) { s.backgroundSampleSeconds = infinity; },
         [](auto& s) { return s.backgroundSampleSeconds == 10; }},
        {"process 1", [](auto& s) { s.processSampleSeconds = 1; },
         [](auto& s) { return s.processSampleSeconds == 2; }},
        {"process 200", [](auto& s) { s.processSampleSeconds = 200; },
         [](auto& s) { return s.processSampleSeconds == 120; }},
        {"disk low 0", [](auto& s) { s.alertOnDiskLowPercent = 0; },
         [](auto& s) { return s.alertOnDiskLowPercent == 1; }},
        {"disk low 80", [](auto& s) { s.alertOnDiskLowPercent = 80; },
         [](auto& s) { return s.alertOnDiskLowPercent == 50; }},
        {"quarantine days 0", [](auto& s) { s.quarantineRetentionDays = 0; },
         [](auto& s) { return s.quarantineRetentionDays == 1; }},
        {"quarantine days 400", [](auto& s) { s.quarantineRetentionDays = 400; },
         [](auto& s) { return s.quarantineRetentionDays == 365; }},
        {"token limit -5", [](auto& s) { s.cloudTokenLimit = -5; },
         [](auto& s) { return s.cloudTokenLimit == 0; }},
        {"scan every -3 stays", [](auto& s) { s.scanEveryDays = -3; },
         [](auto& s) { return s.scanEveryDays == -3; }},
        {"runaway minutes 100000", [](auto& s) { s.alertOnRunawayCPUMinutes = 100000; },
         [](auto& s) { return s.alertOnRunawayCPUMinutes == 60; }},
        {"runaway minutes -5", [](auto& s) { s.alertOnRunawayCPUMinutes = -5; },
         [](auto& s) { return s.alertOnRunawayCPUMinutes == 2; }},
        {"runaway minutes 25 stays", [](auto& s) { s.alertOnRunawayCPUMinutes = 25; },
         [](auto& s) { return s.alertOnRunawayCPUMinutes == 25; }},
        {"runaway minutes NaN", [](auto& s) { s.alertOnRunawayCPUMinutes = nan; },
         [](auto& s) { return s.alertOnRunawayCPUMinutes == 10; }},
        {"junk -infinity", [](auto& s) { s.notifyWhenJunkGB = -infinity; },
         [](auto& s) { return s.notifyWhenJunkGB == 5; }},
        {"junk -3", [](auto& s) { s.notifyWhenJunkGB = -3; },
         [](auto& s) { return s.notifyWhenJunkGB == 0; }},
        {"junk 500", [](auto& s) { s.notifyWhenJunkGB = 500; },
         [](auto& s) { return s.notifyWhenJunkGB == 20; }},
    };
    for (const auto& c : cases) {
        // Fresh defaults for each case keep one setter from affecting the next.
        AppSettings settings;
        c.set(settings);
        // The outcome is read from the value that sanitized() returns, not from the object the
        // setter changed.
        EXPECT_TRUE(c.holds(settings.sanitized())) << c.name;
    }
}

// The lowest accepted values are 60, 3600, 86400 and 86400 seconds: a minute, an hour, a day and a
// day. Positive values below these are raised to them, so {1, 60, 3600, 3600} becomes {60, 3600,
// 86400, 86400}, whereas zero, negative and non-finite values take the default rather than the
// minimum. No upper limit applies to the long values tried here.
TEST(AppSettings, RetentionIsNeverShorterThanItsRollUpNeeds) {
    const RetentionPolicy standard;
    struct Case {
        const char* name;
        RetentionPolicy given;
        RetentionPolicy expected;
    };
    const Case cases[] = {
        {"defaults stay", standard, standard},
        {"zero takes the default", {0, 0, 0, 0}, standard},
        {"negative takes the default", {-1, -60, -3600, -86400}, standard},
        {"non-finite takes the default", {nan, infinity, -infinity, nan}, standard},
        {"short raised to what the next level needs",
         {1, 60, 3600, 3600},
         {60, 3600, 86400, 86400}},
        {"exact minimums stay", {60, 3600, 86400, 86400}, {60, 3600, 86400, 86400}},
        {"long stays", {1e9, 1e10, 1e11, 1e12}, {1e9, 1e10, 1e11, 1e12}},
    };
    for (const auto& c : cases) {
        AppSettings settings;
        settings.retention = c.given;
        EXPECT_EQ(settings.sanitized().retention, c.expected) << c.name;
    }
}

// Decoded on its own, a policy throws where the same fault inside the settings would give the
// default policy.
TEST(RetentionPolicy, JSONFormRequiresAllFourLevels) {
    // The 30 and 90 are below the minimums that sanitized() applies, yet they survive the round
    // trip, so encoding and decoding do not adjust ranges.
    const RetentionPolicy policy{30, 90, 7200, 1e8};
    // Keys come out in alphabetical order, and 1e8 is written as a whole number without an
    // exponent.
    EXPECT_EQ(JSONValue::from(policy).serialized(),
              R"({"daySeconds":100000000,"hourSeconds":7200,"minuteSeconds":90,"rawSeconds":30})");
    EXPECT_EQ(JSONValue::from(policy).decode<RetentionPolicy>(), policy);
    for (const char* text :
         {R"({"rawSeconds":1,"minuteSeconds":2,"hourSeconds":3})",
          R"({"rawSeconds":1,"minuteSeconds":2,"hourSeconds":3,"daySeconds":null})",
          R"({"rawSeconds":1,"minuteSeconds":2,"hourSeconds":"3","daySeconds":4})", "[]"}) {
        EXPECT_THROW(JSONValue::parse(text).decode<RetentionPolicy>(), JSONDecodingError) << text;
    }
}

// A changed spelling here would make stored documents unreadable for that key and silently return
// it to its default.
TEST(SettingsVocabulary, RawValuesInTableOrder) {
    std::vector<std::string> profiles;
    for (const auto profile : allPerformanceProfileIDs) {
        profiles.emplace_back(rawValue(profile));
        // Looking up a raw value must lead back to the same enumerator, or a saved profile would
        // not load again.
        EXPECT_EQ(performanceProfileID(rawValue(profile)), profile);
    }
    EXPECT_EQ(profiles, (std::vector<std::string>{"balanced", "batterySaver", "quietCool",
                                                  "performance", "developer", "custom"}));
    EXPECT_EQ(rawValue(allAIEngines[0]), "rules");
    EXPECT_EQ(rawValue(allAIEngines[2]), "cloud");
    EXPECT_EQ(rawValue(allCloudLimitPeriods[0]), "day");
    EXPECT_EQ(aiEngine("Local"), std::nullopt);
    EXPECT_EQ(cloudLimitPeriod("month"), CloudLimitPeriod::month);
    std::vector<std::string> providers;
    for (const auto provider : allCloudProviders) {
        providers.emplace_back(rawValue(provider));
    }
    // The order is part of the check, since the tables are also read by index above.
    EXPECT_EQ(providers, (std::vector<std::string>{"anthropic", "openai", "gemini", "custom"}));
}

} // namespace
} // namespace orvane
