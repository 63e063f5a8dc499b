#include "OrvaneMetrics/ProcessSampler/NetTop.hpp"
#include "OrvaneMetrics/ProcessSampler/ProcessSampler.hpp"

#include <gtest/gtest.h>

namespace orvane {
namespace {

TEST(ProcessToolParsers, PSTimeTexts) {
    const std::pair<const char*, std::optional<double>> cases[] = {
        {"0:01.50", 1.5},
        {"1:02:03", 3723},
        {"2-03:00:00", 183600},
        {"1-", 86400},
        {"", 0},
        {"abc", std::nullopt},
        {"x-01:00", std::nullopt},
        {"00:00:09", 9},       // this system's ps
        {"1::5", 65},          // empty pieces are dropped
        {"1e3", std::nullopt}, // plain decimals only
        {"inf", std::nullopt},
        {"nan", std::nullopt},
        {"-5", std::nullopt},
    };
    for (const auto& [text, seconds] : cases) {
        EXPECT_EQ(ProcessSampler::parsePSTime(text), seconds) << '"' << text << '"';
    }
}

TEST(ProcessToolParsers, PSOutput) {
    auto map = ProcessSampler::parsePS("    1 00:00:09 19020\n"
                                       "  42   0:01.50     2048 extra\n"
                                       "\t7\t0:01\t10\n"               // tabs: skipped
                                       "  8 nonsense 10\n"             // bad time: skipped
                                       "  9 0:01\n"                    // too few pieces
                                       "  10 0:01 -4\n"                // negative size
                                       "  11 99999999999999999:00 1\n" // beyond 64 bits of ns
                                       "  12 0:01 18014398509481984\n" // beyond 64 bits of bytes
                                       "  42 0:02 4\n");               // a later line replaces
    EXPECT_EQ(map.size(), 2u);
    EXPECT_EQ(map.at(1), (ProcessSampler::PSEntry{9'000'000'000u, 19020u * 1024}));
    EXPECT_EQ(map.at(42), (ProcessSampler::PSEntry{2'000'000'000u, 4096u}));
    EXPECT_EQ(ProcessSampler::parsePS("  5 0:00 2048\n").at(5).rssBytes, 2'097'152u);
    EXPECT_TRUE(ProcessSampler::parsePS("").empty());
}

TEST(ProcessToolParsers, NetTopOutput) {
    auto map = NetTop::parse(",bytes_in,bytes_out,\n"  // column names: skipped
                             "Safari.812,100,200,\n"   // trailing comma: fields 2 and 3
                             "com.app.helper.77,5,6\n" // three fields; id after last dot
                             "nodot,1,2,\n"            // no dot: skipped
                             "empty.,1,2,\n"           // empty id: skipped
                             "Safari.812,1,2,\n"       // same process: adds up
                             "tool.9,x,7,1,2\n"        // of five fields, the two before the last
                             "short.3,1\n");           // too few fields
    EXPECT_EQ(map.size(), 3u);
    EXPECT_EQ(map.at(812), (NetworkBytes{101, 202}));
    EXPECT_EQ(map.at(77), (NetworkBytes{5, 6}));
    EXPECT_EQ(map.at(9), (NetworkBytes{7, 1}));

    auto saturated = NetTop::parse("a.1,18446744073709551615,0,\na.1,5,0,\n");
    EXPECT_EQ(saturated.at(1).rx, UINT64_MAX);
    // Not on this system: no tool, no snapshot.
    EXPECT_EQ(NetTop::isAvailable(), NetTop::snapshot().has_value());
}

} // namespace
} // namespace orvane
