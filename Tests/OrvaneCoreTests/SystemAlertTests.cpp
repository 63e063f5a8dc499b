/*
 * Checks the JSON form, decoding and equality of system alerts and of the evidence attached to
 * them. Most tests start from one sample alert and change a single thing, so a failure points at
 * that change. Written documents are compared as exact text, which fixes the member order, the
 * date form and the omission of absent members. Decoding then runs the other way: it ignores
 * unknown members but throws when a required one is missing or has the wrong type.
 */
#include "OrvaneCore/Records/SystemAlert.hpp"

#include <gtest/gtest.h>
#include <string>
#include <unordered_set>

namespace orvane {
namespace {

// Returns a fresh alert on each call, so a test can alter its copy. One piece of evidence has a
// source and the other has none, and the time has a quarter second, which lets the JSON tests show
// both cases of each.
SystemAlert sampleAlert() {
    return SystemAlert{"5D0F7C1A-1111-4A2B-9C3D-0123456789AB",
                       "memory-pressure",
                       AlertSeverity::warning,
                       "Memory is tight",
                       "Memory pressure has been high for 5 minutes.",
                       {{"measurement", "pressure 87 %", "/proc/pressure/memory"},
                        {"measurement", "swap 2 GB", std::nullopt}},
                       Date(1700000000.25)};
}

TEST(Evidence, SourceIsLeftOutWhenAbsentAndDistinctFromEmpty) {
    const Evidence without{"measurement", "load 4.2", std::nullopt};
    const Evidence empty{"measurement", "load 4.2", ""};
    EXPECT_EQ(JSONValue::from(without).serialized(false),
              R"({"detail":"load 4.2","kind":"measurement"})");
    EXPECT_EQ(JSONValue::from(empty).serialized(false),
              R"({"detail":"load 4.2","kind":"measurement","source":""})");
    EXPECT_EQ(JSONValue::from(without).decode<Evidence>(), without);
    EXPECT_EQ(JSONValue::from(empty).decode<Evidence>(), empty);
    EXPECT_NE(without, empty);
    // The set needs hash and equality to agree: the repeated value collapses into one, while an
    // absent and an empty source stay two entries.
    const std::unordered_set<Evidence> facts{without, empty, without};
    EXPECT_EQ(facts.size(), 2u);

    // A null source reads as absent, and the unknown member x is skipped.
    EXPECT_EQ(
        JSONValue::parse(R"({"kind":"k","detail":"d","source":null,"x":1})").decode<Evidence>(),
        (Evidence{"k", "d", std::nullopt}));
    // The source may be left out, but a source of the wrong type is an error and is not treated as
    // absent.
    for (const char* damaged :
         {R"({"kind":"k"})", R"({"detail":"d"})", R"({"kind":"k","detail":1})",
          R"({"kind":"k","detail":"d",)"
          R"("source":2})"}) {
        SCOPED_TRACE(damaged);
        EXPECT_THROW(JSONValue::parse(damaged).decode<Evidence>(), JSONDecodingError);
    }
}

TEST(SystemAlert, JSONForm) {
    auto noEvidence = sampleAlert();
    noEvidence.evidence.clear();
    struct Case {
        const char* name;
        SystemAlert alert;
        DateForm dates;
        std::string json;
    };
    // Members appear in alphabetical order whatever their order in the struct. The ISO form has
    // whole seconds, so 1700000000.25 is written as 22:13:20Z and loses its quarter; the numeric
    // form keeps it. Empty evidence is still written, as an empty array.
    const Case cases[] = {
        {"with evidence", sampleAlert(), DateForm::secondsSince1970,
         R"({"createdAt":1700000000.25,"evidence":[{"detail":"pressure 87 %",)"
         R"("kind":"measurement","source":"/proc/pressure/memory"},{"detail":"swap 2 GB",)"
         R"("kind":"measurement"}],"id":"5D0F7C1A-1111-4A2B-9C3D-0123456789AB",)"
         R"("kind":"memory-pressure","message":"Memory pressure has been high for 5 minutes.",)"
         R"("severity":"warning","title":"Memory is tight"})"},
        {"empty evidence, ISO date", noEvidence, DateForm::iso8601,
         R"({"createdAt":"2023-11-14T22:13:20Z","evidence":[],)"
         R"("id":"5D0F7C1A-1111-4A2B-9C3D-0123456789AB","kind":"memory-pressure",)"
         R"("message":"Memory pressure has been high for 5 minutes.","severity":"warning",)"
         R"("title":"Memory is tight"})"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(toJSON(c.alert, c.dates).serialized(false), c.json);
    }
    // Works as an exact round trip because the default date form keeps the fraction.
    EXPECT_EQ(JSONValue::from(sampleAlert()).decode<SystemAlert>(), sampleAlert());
}

TEST(SystemAlert, DecodingRequiresEveryMember) {
    const auto full = JSONValue::from(sampleAlert());
    for (const char* key :
         {"id", "kind", "severity", "title", "message", "evidence", "createdAt"}) {
        SCOPED_TRACE(key);
        // Copied anew on each pass, so that exactly one member is missing at a time.
        auto members = *full.as<JSONValue::Object>();
        members.erase(members.find(key));
        EXPECT_THROW(JSONValue(members).decode<SystemAlert>(), JSONDecodingError);
    }
    // An unknown severity throws; it does not fall back to some default level.
    for (const char* severity : {"Info", "error", "", "fatal"}) {
        SCOPED_TRACE(severity);
        auto members = *full.as<JSONValue::Object>();
        members.insert_or_assign("severity", severity);
        EXPECT_THROW(JSONValue(members).decode<SystemAlert>(), JSONDecodingError);
    }
    auto members = *full.as<JSONValue::Object>();
    members.insert_or_assign("unrelated", true);
    EXPECT_EQ(JSONValue(members).decode<SystemAlert>(), sampleAlert());
}

TEST(SystemAlert, EqualityComparesEvidenceInOrder) {
    auto swapped = sampleAlert();
    // Same two facts, other order: the evidence is compared as a list and not as a set.
    std::swap(swapped.evidence[0], swapped.evidence[1]);
    EXPECT_NE(swapped, sampleAlert());
    auto otherTitle = sampleAlert();
    otherTitle.title = "x";
    EXPECT_NE(otherTitle, sampleAlert());
    EXPECT_EQ(sampleAlert(), sampleAlert());
}

} // namespace
} // namespace orvane
