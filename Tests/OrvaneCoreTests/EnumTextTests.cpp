#include "OrvaneCore/Records/AIEngine.hpp"
#include "OrvaneCore/Records/AlertSeverity.hpp"
#include "OrvaneCore/Records/AssistantToolName.hpp"
#include "OrvaneCore/Records/CapabilityID.hpp"
#include "OrvaneCore/Records/CloudLimitPeriod.hpp"
#include "OrvaneCore/Records/CloudProvider.hpp"
#include "OrvaneCore/Records/Confidence.hpp"
#include "OrvaneCore/Records/DataCategory.hpp"
#include "OrvaneCore/Records/PerformanceProfileID.hpp"
#include "OrvaneCore/Records/Provenance.hpp"
#include "OrvaneCore/Records/RegenerationCost.hpp"
#include "OrvaneCore/Records/RiskLevel.hpp"
#include "OrvaneCore/Records/SupportLevel.hpp"
#include "OrvaneCore/Stores/AuditActor.hpp"
#include "OrvaneCore/Stores/AuditOutcome.hpp"
#include "OrvaneCore/Stores/SeriesResolution.hpp"
#include "Support/EnumVocabulary.hpp"

#include <cctype>
#include <gtest/gtest.h>
#include <set>
#include <string>
#include <vector>

namespace orvane {

KESTRIN_VOCABULARY(AssistantToolName, assistantToolNameTexts, assistantToolName, 11,
                   "get_system_overview", "get_capabilities");
KESTRIN_VOCABULARY(Provenance, provenanceTexts, provenance, 7, "publicAPI", "estimated");
KESTRIN_VOCABULARY(CapabilityID, capabilityIDTexts, capabilityID, 25, "cpuUsage", "docker");
KESTRIN_VOCABULARY(SupportLevel, supportLevelTexts, supportLevel, 5, "supported", "unknown");
KESTRIN_VOCABULARY(DataCategory, dataCategoryTexts, dataCategory, 26, "cache", "unknown");
KESTRIN_VOCABULARY(RegenerationCost, regenerationCostTexts, regenerationCost, 5, "none",
                   "impossible");
KESTRIN_VOCABULARY(Confidence, confidenceTexts, confidence, 3, "low", "high");
KESTRIN_VOCABULARY(AlertSeverity, alertSeverityTexts, alertSeverity, 3, "info", "critical");
KESTRIN_VOCABULARY(AIEngine, aiEngineTexts, aiEngine, 3, "rules", "cloud");
KESTRIN_VOCABULARY(CloudLimitPeriod, cloudLimitPeriodTexts, cloudLimitPeriod, 2, "day", "month");
KESTRIN_VOCABULARY(CloudProvider, cloudProviderTexts, cloudProvider, 4, "anthropic", "custom");
KESTRIN_VOCABULARY(PerformanceProfileID, performanceProfileIDTexts, performanceProfileID, 6,
                   "balanced", "custom");
KESTRIN_VOCABULARY(AuditActor, auditActorTexts, auditActor, 2, "user", "system");
KESTRIN_VOCABULARY(AuditOutcome, auditOutcomeTexts, auditOutcome, 6, "started", "dryRun");

#undef KESTRIN_VOCABULARY

namespace {

using testing::Vocabulary;

template <typename Enum> class TextEnumeration : public ::testing::Test {};

using TextEnumerations =
    ::testing::Types<AssistantToolName, Provenance, CapabilityID, SupportLevel, DataCategory,
                     RegenerationCost, Confidence, AlertSeverity, AIEngine, CloudLimitPeriod,
                     CloudProvider, PerformanceProfileID, AuditActor, AuditOutcome>;
TYPED_TEST_SUITE(TextEnumeration, TextEnumerations);

TYPED_TEST(TextEnumeration, EveryCaseRoundTripsThroughItsTextAndJSON) {
    using V = Vocabulary<TypeParam>;
    std::set<std::string_view> seen;
    for (const auto& [value, text] : V::texts) {
        SCOPED_TRACE(std::string(text));
        EXPECT_TRUE(seen.insert(text).second) << "text repeats";
        EXPECT_EQ(rawValue(value), text);
        EXPECT_EQ(V::fromText(text), value);
        EXPECT_EQ(JSONValue::from(value), JSONValue(text));
        EXPECT_EQ(JSONValue(text).decode<TypeParam>(), value);
    }
}

TYPED_TEST(TextEnumeration, ListOfAllCasesHasTheTableOrder) {
    using V = Vocabulary<TypeParam>;
    ASSERT_EQ(V::texts.size(), V::size);
    EXPECT_EQ(rawValue(V::texts.front().first), V::firstText);
    EXPECT_EQ(rawValue(V::texts.back().first), V::lastText);
    const auto all = EnumText::cases(V::texts);
    for (std::size_t index = 0; index < all.size(); ++index) {
        EXPECT_EQ(all[index], V::texts[index].first);
        // The declaration order of the enumeration is the table order too.
        EXPECT_EQ(static_cast<std::size_t>(all[index]), index);
    }
}

TYPED_TEST(TextEnumeration, OtherTextsAndOtherJSONKindsNameNoCase) {
    using V = Vocabulary<TypeParam>;
    for (const auto& [value, text] : V::texts) {
        std::string upper(text);
        for (auto& c : upper) {
            c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
        }
        std::string capitalised(text);
        capitalised[0] = static_cast<char>(std::toupper(static_cast<unsigned char>(text[0])));
        for (const std::string& other :
             {upper, capitalised, std::string(text) + " ", " " + std::string(text)}) {
            SCOPED_TRACE(other);
            EXPECT_FALSE(V::fromText(other));
            EXPECT_THROW(JSONValue(other).decode<TypeParam>(), JSONDecodingError);
        }
    }
    EXPECT_FALSE(V::fromText(""));
    for (const JSONValue& wrongKind :
         {JSONValue(0), JSONValue(), JSONValue(true), JSONValue::array({V::firstText})}) {
        SCOPED_TRACE(wrongKind.serialized());
        EXPECT_THROW(wrongKind.decode<TypeParam>(), JSONDecodingError);
    }
}

// Every enumeration, text or number, says the same thing about a value that names no case.
TEST(EnumerationDecoding, UnknownValuesFailWithOneSentenceForm) {
    const auto message = [](auto decodeUnknown) -> std::string {
        try {
            decodeUnknown();
        } catch (const JSONDecodingError& error) {
            return error.what();
        }
        return "no error";
    };
    EXPECT_EQ(message([] { JSONValue("tepid").decode<Confidence>(); }),
              "\"tepid\" is not a valid confidence.");
    EXPECT_EQ(message([] { JSONValue("quantum").decode<AIEngine>(); }),
              "\"quantum\" is not a valid AI engine.");
    EXPECT_EQ(message([] { JSONValue("undone").decode<AuditOutcome>(); }),
              "\"undone\" is not a valid audit outcome.");
    EXPECT_EQ(message([] { JSONValue(5).decode<RiskLevel>(); }), "5 is not a valid risk level.");
    EXPECT_EQ(message([] { JSONValue(61).decode<SeriesResolution>(); }),
              "61 is not a valid series resolution.");
}

TEST(AssistantToolName, TextsAreTheToolsInTheirFixedOrder) {
    const std::vector<std::string_view> expected{
        "get_system_overview",    "get_process_metrics",  "get_temperature_history",
        "get_battery_health",     "get_storage_overview", "get_directory_details",
        "get_cleanup_candidates", "get_app_dependencies", "get_storage_history",
        "get_network_metrics",    "get_capabilities",
    };
    std::vector<std::string_view> actual;
    for (const auto name : allAssistantToolNames) {
        actual.push_back(rawValue(name));
    }
    EXPECT_EQ(actual, expected);
}

} // namespace
} // namespace orvane
