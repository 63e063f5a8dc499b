#include "OrvaneCore/Records/ProcessIdentity.hpp"
#include "Platform/ChildProcess.hpp"

#include <chrono>
#include <gtest/gtest.h>
#include <limits>
#include <string>
#include <unistd.h>
#include <unordered_map>

namespace orvane {
namespace {

using namespace std::chrono_literals;

constexpr auto int32Max = std::numeric_limits<std::int32_t>::max();
constexpr auto int32Min = std::numeric_limits<std::int32_t>::min();
// The largest start time a JSON number (a double) carries exactly.
constexpr std::uint64_t exactLimit = std::uint64_t{1} << 53;

TEST(ProcessIdentity, KeyAndJSONForms) {
    struct Case {
        ProcessIdentity identity;
        std::string key;
        std::string json;
    };
    const Case cases[] = {
        {{812, 42}, "812:42", R"({"pid":812,"startTime":42})"},
        {{0, 0}, "0:0", R"({"pid":0,"startTime":0})"},
        {{-5, 7}, "-5:7", R"({"pid":-5,"startTime":7})"},
        {{1234, 1700000000123456},
         "1234:1700000000123456",
         R"({"pid":1234,"startTime":1700000000123456})"},
        {{int32Max, exactLimit},
         "2147483647:9007199254740992",
         R"({"pid":2147483647,"startTime":9007199254740992.0})"},
        {{int32Min, 1}, "-2147483648:1", R"({"pid":-2147483648,"startTime":1})"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.key);
        EXPECT_EQ(c.identity.key(), c.key);
        const auto json = JSONValue::from(c.identity);
        EXPECT_EQ(json.serialized(false), c.json);
        EXPECT_EQ(json.decode<ProcessIdentity>(), c.identity);
        EXPECT_EQ(JSONValue::parse(c.json).decode<ProcessIdentity>(), c.identity);
    }
    EXPECT_EQ(ProcessIdentity({1, std::numeric_limits<std::uint64_t>::max()}).key(),
              "1:18446744073709551615");
}

TEST(ProcessIdentity, DecodingRefusesNumbersThatDoNotFit) {
    for (const char* json : {
             R"({"pid":2147483648,"startTime":1})",
             R"({"pid":-2147483649,"startTime":1})",
             R"({"pid":1.5,"startTime":1})",
             R"({"pid":1,"startTime":-1})",
             R"({"pid":1,"startTime":0.5})",
             R"({"pid":1,"startTime":"1"})",
             R"({"pid":1})",
             R"({"startTime":1})",
             R"({"pid":null,"startTime":1})",
             // The largest 64-bit start time becomes 2^64 as a double: refused, not misread.
             R"({"pid":1,"startTime":18446744073709551615})",
         }) {
        SCOPED_TRACE(json);
        EXPECT_THROW(JSONValue::parse(json).decode<ProcessIdentity>(), JSONDecodingError);
    }
    EXPECT_EQ(JSONValue::parse(R"({"pid":1,"startTime":2,"name":"x"})").decode<ProcessIdentity>(),
              (ProcessIdentity{1, 2}));
}

TEST(ProcessIdentity, StartTimesOneMicrosecondApartAreTwoKeys) {
    std::unordered_map<ProcessIdentity, int> table;
    table[{812, 42}] = 1;
    table[{812, 43}] = 2;
    table[{812, 42}] = 3;
    EXPECT_EQ(table.size(), 2u);
    EXPECT_NE((ProcessIdentity{812, 42}), (ProcessIdentity{812, 43}));
    EXPECT_NE((ProcessIdentity{812, 42}), (ProcessIdentity{813, 42}));
    EXPECT_EQ(std::hash<ProcessIdentity>{}({812, 42}), std::hash<ProcessIdentity>{}({812, 42}));
}

TEST(ProcessIdentity, OfRealProcessesIsStableAndTellsLaterProcessesApart) {
    const auto self = ProcessIdentity::of(::getpid());
    ASSERT_TRUE(self);
    EXPECT_EQ(self->pid, ::getpid());
    EXPECT_EQ(ProcessIdentity::of(::getpid()), self);

    platform::ChildProcess first("/bin/sleep", {"30"});
    const auto firstIdentity = ProcessIdentity::of(first.pid());
    ASSERT_TRUE(firstIdentity);
    EXPECT_GE(firstIdentity->startTime, self->startTime);
    for (int call = 0; call < 10; ++call) {
        EXPECT_EQ(ProcessIdentity::of(first.pid()), firstIdentity);
    }
    first.kill();

    platform::ChildProcess second("/bin/sleep", {"30"});
    const auto secondIdentity = ProcessIdentity::of(second.pid());
    ASSERT_TRUE(secondIdentity);
    EXPECT_NE(secondIdentity, firstIdentity);
    EXPECT_GE(secondIdentity->startTime, firstIdentity->startTime);
    // The first child's id now names nothing, or a later process that is not taken for it.
    EXPECT_NE(ProcessIdentity::of(first.pid()), firstIdentity);
    second.kill();

    EXPECT_FALSE(ProcessIdentity::of(-1));
}

} // namespace
} // namespace orvane
