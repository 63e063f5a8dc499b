#include "OrvaneCore/JSON/JSONValue.hpp"

#include <cmath>
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <limits>

namespace orvane {
namespace {

constexpr double nan = std::numeric_limits<double>::quiet_NaN();
constexpr double infinity = std::numeric_limits<double>::infinity();

TEST(JSONValue, SerializesParsedTextInCompactForm) {
    const std::pair<std::string, std::string> cases[] = {
        {"42", "42"},
        {"1.5", "1.5"},
        {"3.0", "3"},
        {"-0.0", "0"},
        {"0.25", "0.25"},
        {"1e2", "100"},
        {"8999999999999999", "8999999999999999"}, // largest integer below 9e15
        {"-8999999999999999", "-8999999999999999"},
        {"9000000000000000", "9000000000000000.0"},
        {"9007199254740993", "9007199254740992.0"},
        {"-9e15", "-9000000000000000.0"},
        {"1e16", "1e+16"},
        {"1e-7", "1e-07"},
        {"18446744073709551616", "1.8446744073709552e+19"},
        {"0.1", "0.1"},
        {"true", "true"},
        {"null", "null"},
        {R"("a/b")", R"("a/b")"},
        {R"("a\/b")", R"("a/b")"},
        {R"("q\"b\\n\n\t\u0001\u007f")", "\"q\\\"b\\\\n\\n\\t\\u0001\x7f\""},
        {R"("\u00e9\ud83d\ude00")", "\"\xC3\xA9\xF0\x9F\x98\x80\""},
        {R"( { "b" : [1, 2.5, {}], "a" : [] } )", R"({"a":[],"b":[1,2.5,{}]})"},
    };
    for (const auto& [text, expected] : cases) {
        EXPECT_EQ(JSONValue::parse(text).serialized(), expected) << text;
    }
}

TEST(JSONValue, ParsesEachKindOnlyAsItself) {
    const auto flag = JSONValue::parse("true");
    ASSERT_NE(flag.as<bool>(), nullptr);
    EXPECT_TRUE(*flag.as<bool>());
    EXPECT_EQ(flag.as<double>(), nullptr);

    const auto text = JSONValue::parse(R"("true")");
    ASSERT_NE(text.as<std::string>(), nullptr);
    EXPECT_EQ(*text.as<std::string>(), "true");
    EXPECT_FALSE(text.is<bool>());

    for (const char* number : {"1", "0"}) {
        EXPECT_TRUE(JSONValue::parse(number).is<double>()) << number;
        EXPECT_FALSE(JSONValue::parse(number).is<bool>()) << number;
    }
    EXPECT_TRUE(JSONValue::parse("null").isNull());
    EXPECT_FALSE(JSONValue::parse("false").isNull());
}

// Each value answers exactly one kind, through the accessor and the test alike; the older
// named accessors agree with them while they remain.
TEST(JSONValue, EachValueAnswersExactlyOneKind) {
    const JSONValue values[] = {JSONValue(true),
                                JSONValue(2.5),
                                JSONValue("x"),
                                JSONValue::array({1}),
                                JSONValue::object({{"k", 1}}),
                                JSONValue()};
    for (std::size_t index = 0; index < std::size(values); ++index) {
        const JSONValue& value = values[index];
        SCOPED_TRACE(value.serialized());
        const bool kinds[] = {value.as<bool>() != nullptr,
                              value.as<double>() != nullptr,
                              value.as<std::string>() != nullptr,
                              value.as<JSONValue::Array>() != nullptr,
                              value.as<JSONValue::Object>() != nullptr,
                              value.isNull()};
        const bool tests[] = {value.is<bool>(),
                              value.is<double>(),
                              value.is<std::string>(),
                              value.is<JSONValue::Array>(),
                              value.is<JSONValue::Object>(),
                              value.isNull()};
        for (std::size_t kind = 0; kind < std::size(kinds); ++kind) {
            EXPECT_EQ(kinds[kind], kind == index) << kind;
            EXPECT_EQ(tests[kind], kind == index) << kind;
        }
        EXPECT_EQ(value.boolValue().has_value(), value.is<bool>());
        EXPECT_EQ(value.numberValue().has_value(), value.is<double>());
        EXPECT_EQ(value.stringValue(), value.as<std::string>());
        EXPECT_EQ(value.arrayValue(), value.as<JSONValue::Array>());
        EXPECT_EQ(value.objectValue(), value.as<JSONValue::Object>());
    }
    // The pointer is into the value itself.
    EXPECT_EQ(values[3].as<JSONValue::Array>()->front(), JSONValue(1));
    EXPECT_EQ(*values[0].as<bool>(), true);
}

TEST(JSONValue, LiteralsGiveTheirOwnCase) {
    const JSONValue text("text");
    ASSERT_NE(text.as<std::string>(), nullptr);
    EXPECT_EQ(*text.as<std::string>(), "text");
    EXPECT_FALSE(text.is<bool>());
    EXPECT_EQ(JSONValue(std::string("s")), JSONValue("s"));
    EXPECT_EQ(JSONValue(3).decode<double>(), 3.0);
    EXPECT_EQ(JSONValue(std::uint64_t{7}).decode<double>(), 7.0);
    EXPECT_EQ(JSONValue(2.5f).decode<double>(), 2.5);
    EXPECT_TRUE(JSONValue(false).is<bool>());
    EXPECT_FALSE(JSONValue(false).decode<bool>());
    EXPECT_TRUE(JSONValue(nullptr).isNull());
    EXPECT_TRUE(JSONValue().isNull());

    const auto document = JSONValue::object({
        {"name", "disk"},
        {"tags", JSONValue::array({1, "two", true, nullptr})},
        {"name", "last"}, // a repeated key keeps the value given last
    });
    EXPECT_EQ(document.serialized(), R"({"name":"last","tags":[1,"two",true,null]})");
}

TEST(JSONValue, WritesNonFiniteNumbersAsZeroAtAnyDepth) {
    for (const double number : {nan, infinity, -infinity}) {
        EXPECT_EQ(JSONValue(number).serialized(), "0");
    }
    const auto nested = JSONValue::array(
        {JSONValue::array({JSONValue::object({{"x", nan}, {"y", -infinity}})}), infinity});
    EXPECT_EQ(nested.serialized(), R"([[{"x":0,"y":0}],0])");
    EXPECT_EQ(JSONValue::parse(nested.serialized(true)).serialized(), nested.serialized());
}

TEST(JSONValue, SortsKeysInBothForms) {
    const auto document = JSONValue::object({
        {"b", JSONValue::array({1, "x/y"})},
        {"a", JSONValue::object({})},
        {"c", JSONValue::array({})},
        {"d", JSONValue::object({{"z", false}, {"y", nullptr}})},
    });
    EXPECT_EQ(document.serialized(false),
              R"({"a":{},"b":[1,"x/y"],"c":[],"d":{"y":null,"z":false}})");
    EXPECT_EQ(document.serialized(true), "{\n"
                                         "  \"a\" : {},\n"
                                         "  \"b\" : [\n"
                                         "    1,\n"
                                         "    \"x/y\"\n"
                                         "  ],\n"
                                         "  \"c\" : [],\n"
                                         "  \"d\" : {\n"
                                         "    \"y\" : null,\n"
                                         "    \"z\" : false\n"
                                         "  }\n"
                                         "}");
}

TEST(JSONValue, MemberLookupIsAbsentUnlessObjectHasKey) {
    const auto document = JSONValue::object({{"a", 1}, {"n", nullptr}});
    ASSERT_NE(document["a"], nullptr);
    EXPECT_EQ(*document["a"]->as<double>(), 1.0);
    ASSERT_NE(document["n"], nullptr); // present, holding null
    EXPECT_TRUE(document["n"]->isNull());
    EXPECT_EQ(document["missing"], nullptr);

    const JSONValue others[] = {JSONValue::array({JSONValue::object({{"a", 1}})}), JSONValue("a"),
                                JSONValue(1), JSONValue(true), JSONValue()};
    for (const auto& other : others) {
        EXPECT_EQ(other["a"], nullptr) << other.serialized();
    }
}

TEST(JSONValue, Equality) {
    const std::string composedE = "\xC3\xA9";    // U+00E9
    const std::string decomposedE = "e\xCC\x81"; // e + U+0301
    struct Case {
        JSONValue lhs;
        JSONValue rhs;
        bool equal;
    };
    const Case cases[] = {
        {JSONValue::object({{"a", 1}, {"b", 2}}), JSONValue::object({{"b", 2}, {"a", 1}}), true},
        {JSONValue::object({{"a", 1}}), JSONValue::object({{"a", 1}, {"b", 2}}), false},
        {JSONValue::object({{"a", 1}}), JSONValue::object({{"b", 1}}), false},
        {JSONValue::array({1, 2}), JSONValue::array({2, 1}), false},
        {JSONValue::array({1, 2}), JSONValue::array({1, 2}), true},
        {JSONValue::array({1}), JSONValue::array({1, 1}), false},
        {JSONValue(nan), JSONValue(nan), false},
        {JSONValue::array({nan}), JSONValue::array({nan}), false},
        {JSONValue(0.0), JSONValue(-0.0), true},
        {JSONValue(1), JSONValue(true), false},
        {JSONValue("1"), JSONValue(1), false},
        {JSONValue(), JSONValue(false), false},
        {JSONValue(), JSONValue(nullptr), true},
        {JSONValue(composedE), JSONValue(decomposedE), true},
        {JSONValue("e"), JSONValue(composedE), false},
        {JSONValue::object({{composedE, "x"}}), JSONValue::object({{decomposedE, "x"}}), true},
        {JSONValue::object({{composedE, "x"}}), JSONValue::object({{decomposedE, "y"}}), false},
    };
    for (const auto& [lhs, rhs, equal] : cases) {
        EXPECT_EQ(lhs == rhs, equal) << lhs.serialized() << " vs " << rhs.serialized();
        EXPECT_EQ(rhs == lhs, equal) << rhs.serialized() << " vs " << lhs.serialized();
    }
}

TEST(JSONValue, RefusesNestingDeeperThan512) {
    const auto nested = [](std::size_t depth, const std::string& open, const std::string& close) {
        std::string text;
        for (std::size_t level = 0; level < depth; ++level) {
            text += open;
        }
        text += "1";
        for (std::size_t level = 0; level < depth; ++level) {
            text += close;
        }
        return text;
    };
    EXPECT_NO_THROW(JSONValue::parse(nested(512, "[", "]")));
    EXPECT_NO_THROW(JSONValue::parse(nested(512, R"({"a":)", "}")));
    EXPECT_THROW(JSONValue::parse(nested(513, "[", "]")), JSONParseError);
    EXPECT_THROW(JSONValue::parse(nested(513, R"({"a":)", "}")), JSONParseError);
    // Far deeper than any stack could take in a recursive reader, and unterminated too.
    EXPECT_THROW(JSONValue::parse(std::string(100000, '[')), JSONParseError);
    EXPECT_THROW(JSONValue::parse(nested(100000, "[", "]")), JSONParseError);

    const auto deepest = JSONValue::parse(nested(512, "[", "]"));
    EXPECT_EQ(JSONValue::parse(deepest.serialized(true)), deepest);
}

TEST(JSONValue, RefusesMalformedTextWithTheReadersError) {
    for (const char* text : {"", " ", "{", "[1,]", "{\"a\" 1}", "tru", "1 2", "'a'", "[1]x",
                             "{1:2}", "1e400", "\"\\ud800\"", "// note\n1", "NaN"}) {
        EXPECT_THROW(JSONValue::parse(text), JSONParseError) << text;
    }
    try {
        JSONValue::parse("[1,");
        FAIL();
    } catch (const JSONParseError& error) {
        EXPECT_THAT(error.what(), testing::StartsWith("The JSON text is malformed: "));
        EXPECT_THAT(error.what(), testing::Not(testing::HasSubstr("json.exception")));
    }
}

// A NUL byte is no end of the text: the whole length is read, and raw NUL is never JSON.
TEST(JSONValue, ReadsTheWholeTextAndRefusesARawNUL) {
    using namespace std::string_view_literals;
    for (const std::string_view text :
         {"[1,2]\0xyz"sv, "[1,2]\0"sv, "\0"sv, "1\0 "sv, "\"a\0b\""sv, "[1,\0 2]"sv, " \0[]"sv}) {
        EXPECT_THROW(JSONValue::parse(text), JSONParseError) << text.size();
    }
    const auto escaped = JSONValue::parse(R"("a\u0000b")");
    ASSERT_TRUE(escaped.is<std::string>());
    EXPECT_EQ(*escaped.as<std::string>(), "a\0b"sv);
    EXPECT_EQ(escaped.serialized(), R"("a\u0000b")");
}

// Values built in code have no nesting limit; writing and destroying them must still not
// recurse once per level.
TEST(JSONValue, WritesAndDestroysValuesNestedFarDeeperThanTheStack) {
    constexpr std::size_t depth = 200'000;
    for (const bool objects : {false, true}) {
        SCOPED_TRACE(objects ? "objects" : "arrays");
        JSONValue value(1);
        for (std::size_t level = 0; level < depth; ++level) {
            if (objects) {
                JSONValue::Object members;
                members.emplace("k", std::move(value));
                value = JSONValue(std::move(members));
            } else {
                JSONValue::Array elements;
                elements.push_back(std::move(value));
                value = JSONValue(std::move(elements));
            }
        }
        const std::string compact = value.serialized();
        const std::string open = objects ? "{\"k\":" : "[";
        ASSERT_EQ(compact.size(), depth * (open.size() + 1) + 1);
        EXPECT_EQ(compact.substr(0, 2 * open.size()), open + open);
        EXPECT_EQ(compact.substr(depth * open.size(), 3), objects ? "1}}" : "1]]");
        // Leaving the scope destroys the value.
    }
}

TEST(JSONValue, RepairsInvalidUTF8InsteadOfFailing) {
    const std::string replacement = "\xEF\xBF\xBD";
    const auto parsed = JSONValue::parse("{\"k\xFF\":\"a\xC3\"}");
    ASSERT_NE(parsed["k" + replacement], nullptr);
    EXPECT_EQ(*parsed["k" + replacement]->as<std::string>(), "a" + replacement);

    const auto built = JSONValue::object({{"k\xFF", JSONValue(std::string("a\xED\xA0\x80"))}});
    EXPECT_EQ(built.serialized(),
              "{\"k" + replacement + "\":\"a" + replacement + replacement + replacement + "\"}");
}

TEST(JSONValue, RoundTripsNestedDocuments) {
    const auto document = JSONValue::object({
        {"numbers", JSONValue::array({0, -1, 0.1, 1e-7, 123456.789, 8999999999999999.0, 9e15,
                                      1.7976931348623157e308, 5e-324, -2.5e-300})},
        {"text", JSONValue::array({"", "a/b", "tab\there", "quote\"", "\xF0\x9F\x98\x80", "\x01"})},
        {"nested", JSONValue::object({{"empty", JSONValue::object({})},
                                      {"list", JSONValue::array({JSONValue::array({})})},
                                      {"flags", JSONValue::array({true, false, nullptr})}})},
    });
    for (const bool pretty : {false, true}) {
        const auto text = document.serialized(pretty);
        EXPECT_EQ(JSONValue::parse(text), document) << text;
        EXPECT_EQ(JSONValue::parse(text).serialized(pretty), text);
    }
}

// A record as other components write them: fields by name, an absent optional left out.
struct Sample {
    std::string name;
    Date taken;
    double value = 0;
    std::optional<std::int64_t> count;
    std::vector<std::uint8_t> digest;
};

JSONValue toJSON(const Sample& sample) {
    JSONValue::Object members{{"name", JSONValue::from(sample.name)},
                              {"taken", JSONValue::from(sample.taken)},
                              {"value", JSONValue::from(sample.value)},
                              {"digest", JSONValue::from(sample.digest)}};
    if (sample.count) {
        members.emplace("count", JSONValue::from(*sample.count));
    }
    return members;
}

Sample fromJSON(const JSONValue& json, std::type_identity<Sample>) {
    return Sample{json.requiredMember<std::string>("name"), json.requiredMember<Date>("taken"),
                  json.requiredMember<double>("value"), json.optionalMember<std::int64_t>("count"),
                  json.requiredMember<std::vector<std::uint8_t>>("digest")};
}

struct Unencodable {};

JSONValue toJSON(const Unencodable&) {
    throw std::runtime_error("cannot encode");
}

TEST(JSONValue, FromEncodesRecordsAndBuiltInTypes) {
    const Sample sample{"disk", Date(1738315800.75), 2.5, std::nullopt, {0x66, 0x6f, 0x6f, 0x62}};
    const auto json = JSONValue::from(sample);
    EXPECT_EQ(json.serialized(),
              R"({"digest":"Zm9vYg==","name":"disk","taken":"2025-01-31T09:30:00Z","value":2.5})");

    // Non-finite numbers become 0 in place; the rest of the document is kept.
    for (const double value : {nan, infinity, -infinity}) {
        const auto withNonFinite = JSONValue::from(Sample{"x", Date(0), value, 3, {}});
        ASSERT_NE(withNonFinite["value"], nullptr);
        EXPECT_EQ(*withNonFinite["value"]->as<double>(), 0.0);
        EXPECT_EQ(*withNonFinite["count"]->as<double>(), 3.0);
    }

    EXPECT_EQ(JSONValue::from(std::vector<std::optional<int>>{1, std::nullopt}).serialized(),
              "[1,null]");
    EXPECT_EQ(JSONValue::from(std::map<std::string, std::vector<Sample>>{{"s", {sample}}}),
              JSONValue::object({{"s", JSONValue::array({json})}}));
    EXPECT_EQ(JSONValue::from(JSONValue::array({1})), JSONValue::array({1}));
    EXPECT_EQ(JSONValue::from("text"), JSONValue("text"));
    EXPECT_EQ(JSONValue::from(true), JSONValue(true));
    EXPECT_TRUE(JSONValue::from(Unencodable{}).isNull());
}

TEST(JSONValue, DecodesRecordsLeniently) {
    const auto sample = JSONValue::parse(R"({"name":"disk","taken":"2025-01-31T09:30:00Z",
        "value":2.5,"count":null,"digest":"Zm9vYg==","unknown":[1]})")
                            .decode<Sample>();
    EXPECT_EQ(sample.name, "disk");
    EXPECT_EQ(sample.taken, Date(1738315800));
    EXPECT_EQ(sample.count, std::nullopt);
    EXPECT_EQ(sample.digest, (std::vector<std::uint8_t>{0x66, 0x6f, 0x6f, 0x62}));

    const auto document = JSONValue::parse(R"({"n":1.5,"i":300,"s":"x","z":null,"d":1e3})");
    EXPECT_EQ(document.optionalMember<double>("missing"), std::nullopt);
    EXPECT_EQ(document.optionalMember<std::string>("z"), std::nullopt);
    EXPECT_EQ(document.optionalMember<int>("i"), 300);
    EXPECT_EQ(document.requiredMember<Date>("d"), Date(1000));
    EXPECT_THROW(document.requiredMember<double>("z"), JSONDecodingError);
    EXPECT_THROW(document.requiredMember<double>("missing"), JSONDecodingError);
    EXPECT_THROW(document.optionalMember<double>("s"), JSONDecodingError); // wrong kind
    EXPECT_THROW(document.optionalMember<int>("n"), JSONDecodingError);    // not whole
    EXPECT_THROW(document.optionalMember<std::uint8_t>("i"), JSONDecodingError);
    EXPECT_THROW(JSONValue(-1).decode<unsigned>(), JSONDecodingError);
    EXPECT_THROW(JSONValue(9223372036854775808.0).decode<std::int64_t>(), JSONDecodingError);
    EXPECT_EQ(JSONValue(-9223372036854775808.0).decode<std::int64_t>(),
              std::numeric_limits<std::int64_t>::min());
    EXPECT_THROW(JSONValue(nan).decode<int>(), JSONDecodingError);
    EXPECT_THROW(JSONValue(1e300).decode<float>(), JSONDecodingError);
    EXPECT_EQ(JSONValue(0.5).decode<float>(), 0.5f);
    EXPECT_THROW(JSONValue(1).requiredMember<int>("a"), JSONDecodingError);

    try {
        JSONValue::parse(R"({"outer":{"inner":"x"}})")
            .requiredMember<std::map<std::string, int>>("outer");
        FAIL();
    } catch (const JSONDecodingError& error) {
        EXPECT_STREQ(error.what(), "The member \"outer\" is invalid: The member \"inner\" is "
                                   "invalid: Expected a whole number in range but found text.");
    }
}

} // namespace
} // namespace orvane
