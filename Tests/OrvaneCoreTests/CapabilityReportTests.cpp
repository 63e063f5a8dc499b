/*
 * Covers the capability report as a value and as JSON. Two hardware samples, one with all optional
 * fields and one without the core counts, feed lookup, equality, encoding and decoding. Encoding
 * is compared with exact text and then decoded again. Decoding is also given altered JSON, where
 * an absent optional value is accepted and a wrong one throws JSONDecodingError.
 */
#include "OrvaneCore/Records/CapabilityReport.hpp"

#include <gtest/gtest.h>
#include <string>

namespace orvane {
namespace {

// The values are positional: after the chip come isAppleSilicon, 8 logical, 2 performance and 6
// efficiency cores, then 16 GiB as 17179869184 bytes. The expected JSON texts below repeat them,
// so a change here must be made there too.
HardwareInfo laptop() {
    return HardwareInfo{"ThinkPad X1",         "Intel(R) Core(TM) i7", false, 8, 2, 6, 17179869184,
                        "Debian GNU/Linux 12", "6.1.0-13-amd64",       true};
}

// With the two optional counts reset, their keys are left out of the JSON altogether instead of
// being written as null.
HardwareInfo desktopWithoutCoreKinds() {
    auto hardware = laptop();
    hardware.performanceCores.reset();
    hardware.efficiencyCores.reset();
    hardware.hasBattery = false;
    return hardware;
}

TEST(CapabilityReport, LookupGivesTheFirstEntryOrNotProbed) {
    const CapabilityReport empty{laptop(), {}, Date(0)};
    for (const auto id : allCapabilityIDs) {
        SCOPED_TRACE(std::string(rawValue(id)));
        // The placeholder carries the identifier that was asked for, so a caller can use the
        // result without checking whether the probe ran.
        EXPECT_EQ(empty[id], (Capability{id, SupportLevel::unknown, std::nullopt, "Not probed"}));
    }

    const Capability first{CapabilityID::fanSpeed, SupportLevel::supported, Provenance::publicAPI,
                           "Read from hwmon."};
    const Capability second{CapabilityID::fanSpeed, SupportLevel::unsupported, std::nullopt,
                            "No fans."};
    // Two entries share one identifier, and the order in the list decides: the supported one
    // stands first and is the one returned.
    const CapabilityReport report{laptop(), {first, second}, Date(0)};
    EXPECT_EQ(report[CapabilityID::fanSpeed], first);
    EXPECT_EQ(report[CapabilityID::docker].detail, "Not probed");
    EXPECT_EQ(report.capabilities.size(), 2u); // lookup adds nothing
}

// A later probe that found the same is no change; different findings are.
TEST(CapabilityReport, EqualityLeavesOutWhenTheReportWasMade) {
    const Capability fans{CapabilityID::fanSpeed, SupportLevel::supported, Provenance::publicAPI,
                          "Read from hwmon."};
    const CapabilityReport first{laptop(), {fans}, Date(1'700'000'000)};
    EXPECT_EQ(first, (CapabilityReport{laptop(), {fans}, Date(1'700'000'030)}));
    // Both of these reports carry the date of the first, so only the hardware or the missing
    // capability can make them unequal.
    EXPECT_NE(first, (CapabilityReport{desktopWithoutCoreKinds(), {fans}, Date(1'700'000'000)}));
    EXPECT_NE(first, (CapabilityReport{laptop(), {}, Date(1'700'000'000)}));
}

// The expected texts list the keys in alphabetical order, so a new field belongs at its sorted
// place and not at the end.
TEST(CapabilityReport, JSONFormsOfEachRecord) {
    struct Case {
        const char* name;
        JSONValue json;
        std::string text;
    };
    const Capability withoutProvenance{CapabilityID::smartHealth, SupportLevel::needsPermission,
                                       std::nullopt, "Needs smartctl."};
    const Capability withProvenance{CapabilityID::perCoreCPU, SupportLevel::partial,
                                    Provenance::publicAPI, "From /proc/stat."};
    // The date becomes a plain number in this form, 1700000000, while the printed form further
    // down writes it as text.
    const CapabilityReport report{desktopWithoutCoreKinds(), {withProvenance}, Date(1700000000)};
    const Case cases[] = {
        {"capability without provenance", JSONValue::from(withoutProvenance),
         R"({"detail":"Needs smartctl.","id":"smartHealth","level":"needsPermission"})"},
        {"capability with provenance", JSONValue::from(withProvenance),
         R"({"detail":"From /proc/stat.","id":"perCoreCPU","level":"partial",)"
         R"("provenance":"publicAPI"})"},
        {"hardware with core kinds", JSONValue::from(laptop()),
         R"({"chip":"Intel(R) Core(TM) i7","efficiencyCores":6,"hasBattery":true,)"
         R"("isAppleSilicon":false,"logicalCores":8,"memoryBytes":17179869184,)"
         R"("model":"ThinkPad X1","osBuild":"6.1.0-13-amd64","osVersion":"Debian GNU/Linux 12",)"
         R"("performanceCores":2})"},
        {"hardware without core kinds", JSONValue::from(desktopWithoutCoreKinds()),
         R"({"chip":"Intel(R) Core(TM) i7","hasBattery":false,"isAppleSilicon":false,)"
         R"("logicalCores":8,"memoryBytes":17179869184,"model":"ThinkPad X1",)"
         R"("osBuild":"6.1.0-13-amd64","osVersion":"Debian GNU/Linux 12"})"},
        {"report", JSONValue::from(report),
         R"({"capabilities":[{"detail":"From /proc/stat.","id":"perCoreCPU","level":"partial",)"
         R"("provenance":"publicAPI"}],"generatedAt":1700000000,"hardware":{"chip":"Intel(R) )"
         R"(Core(TM) i7","hasBattery":false,"isAppleSilicon":false,"logicalCores":8,)"
         R"("memoryBytes":17179869184,"model":"ThinkPad X1","osBuild":"6.1.0-13-amd64",)"
         R"("osVersion":"Debian GNU/Linux 12"}})"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(c.json.serialized(false), c.text);
    }
    // Date(0) is the start of 1970 in UTC, so the ISO form of this report has a text that is known
    // in advance.
    const auto printed = toJSON(CapabilityReport{laptop(), {}, Date(0)}, DateForm::iso8601);
    // The result is dereferenced on the next line, so a missing key has to end the test here.
    ASSERT_NE(printed["generatedAt"], nullptr);
    EXPECT_EQ(printed["generatedAt"]->serialized(), R"("1970-01-01T00:00:00Z")");

    // Report equality ignores generatedAt, so the last of these round trips speaks for the
    // hardware and the capabilities.
    EXPECT_EQ(JSONValue::from(withoutProvenance).decode<Capability>(), withoutProvenance);
    EXPECT_EQ(JSONValue::from(laptop()).decode<HardwareInfo>(), laptop());
    EXPECT_EQ(JSONValue::from(report).decode<CapabilityReport>(), report);
}

TEST(CapabilityReport, DecodingReadsAbsentAsAbsentAndRefusesDamage) {
    struct Case {
        const char* name;
        std::string capability;
        bool reads;
    };
    // The order matters: the third entry, with the wrongly cased level, is used again at the end
    // of the test.
    const Case cases[] = {
        {"null provenance", R"({"id":"swap","level":"supported","provenance":null,"detail":""})",
         true},
        {"other members", R"({"id":"swap","level":"supported","detail":"","x":{}})", true},
        {"level in other letter case", R"({"id":"swap","level":"Supported","detail":""})", false},
        {"unknown identifier", R"({"id":"warpDrive","level":"supported","detail":""})", false},
        {"unknown provenance",
         R"({"id":"swap","level":"supported","provenance":"rumour","detail":""})", false},
        {"missing detail", R"({"id":"swap","level":"supported"})", false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Each text is valid JSON, so parsing stands outside the expectation and the refusal has
        // to come from decode.
        const auto value = JSONValue::parse(c.capability);
        if (c.reads) {
            EXPECT_EQ(value.decode<Capability>(),
                      (Capability{CapabilityID::swap, SupportLevel::supported, std::nullopt, ""}));
        } else {
            EXPECT_THROW(value.decode<Capability>(), JSONDecodingError);
        }
    }

    auto hardware = JSONValue::from(laptop());
    const auto withMember = [&](const char* key, JSONValue member) {
        // Works on a copy of the members, so hardware stays intact and each result differs from it
        // in one field only.
        auto members = *hardware.as<JSONValue::Object>();
        members.insert_or_assign(key, std::move(member));
        return JSONValue(std::move(members));
    };
    EXPECT_EQ(withMember("performanceCores", nullptr).decode<HardwareInfo>().performanceCores,
              std::nullopt);
    // A byte count may be neither negative nor fractional, the text "8" is not read as a number, 1
    // is not read as true, and null is refused where the field is not optional.
    for (const auto& damaged : {withMember("memoryBytes", -1), withMember("memoryBytes", 1.5),
                                withMember("logicalCores", "8"), withMember("hasBattery", 1),
                                withMember("osBuild", nullptr)}) {
        SCOPED_TRACE(damaged.serialized());
        EXPECT_THROW(damaged.decode<HardwareInfo>(), JSONDecodingError);
    }

    // A report with one damaged capability is refused as a whole.
    auto report = JSONValue::object(
        {{"hardware", hardware},
         {"capabilities", JSONValue::array({JSONValue::parse(cases[2].capability)})},
         {"generatedAt", 0}});
    // The hardware and the date are good here, so the one bad level is the sole reason for the
    // throw.
    EXPECT_THROW(report.decode<CapabilityReport>(), JSONDecodingError);
}

} // namespace
} // namespace orvane
