#include "OrvaneStorage/Evidence/ItemEvidence.hpp"

#include <cstdint>
#include <gtest/gtest.h>
#include <sstream>
#include <vector>

namespace orvane {
namespace {

std::vector<std::string> keyFields(const ItemEvidence& evidence) {
    std::vector<std::string> fields;
    std::stringstream key(evidence.cacheKey());
    for (std::string field; std::getline(key, field, '\x01');) {
        fields.push_back(field);
    }
    if (!evidence.cacheKey().empty() && evidence.cacheKey().back() == '\x01') {
        fields.emplace_back();
    }
    return fields;
}

ItemEvidence bare() {
    ItemEvidence evidence;
    evidence.path = "~/Library/Caches/app";
    evidence.kind = "dir";
    return evidence;
}

TEST(ItemEvidenceKey, TenFieldsWithDashesForWhatIsAbsent) {
    const auto evidence = bare();
    EXPECT_EQ(evidence.cacheKey(), "~/Library/Caches/app\x01"
                                   "dir\x01"
                                   "0\x01"
                                   "0\x01-\x01-\x01"
                                   "false\x01-\x01\x01");

    auto full = bare();
    full.sizeBytes = 1'048'576;
    full.modifiedDays = 200;
    full.ownerApp = "com.example.app";
    full.ownerInstalled = false;
    full.inUse = true;
    full.rule = "dev.npm-cache";
    full.hints = {"stale", "large"};
    full.children = {"a", "b"};
    EXPECT_EQ(keyFields(full),
              (std::vector<std::string>{"~/Library/Caches/app", "dir", "20", "3", "com.example.app",
                                        "false", "true", "dev.npm-cache", "stale|large", "a|b"}));
}

TEST(ItemEvidenceKey, SizeAndAgeClasses) {
    const std::pair<std::int64_t, const char*> sizes[] = {
        {-5, "0"},    {0, "0"},          {1, "0"},          {1023, "9"},
        {1024, "10"}, {1'048'575, "19"}, {1'048'576, "20"}, {INT64_MAX, "63"},
    };
    for (const auto& [bytes, expected] : sizes) {
        auto evidence = bare();
        evidence.sizeBytes = bytes;
        EXPECT_EQ(keyFields(evidence)[2], expected) << bytes;
    }
    const std::pair<int, const char*> ages[] = {
        {-3, "0"},  {6, "0"},   {7, "1"},   {29, "1"},  {30, "2"},
        {179, "2"}, {180, "3"}, {364, "3"}, {365, "4"}, {10'000, "4"},
    };
    for (const auto& [days, expected] : ages) {
        auto evidence = bare();
        evidence.modifiedDays = days;
        EXPECT_EQ(keyFields(evidence)[3], expected) << days;
    }
}

TEST(ItemEvidenceKey, OnlyTheFactsThatChangeAVerdictChangeTheKey) {
    const auto base = [] {
        auto evidence = bare();
        evidence.hints = {"one", "two"};
        return evidence;
    }();
    auto same = base;
    same.ownerName = "App";
    same.fileCount = 12;
    same.content = "text";
    same.sample = "hello";
    same.sizeBytes = 1; // same power of two as 0 bytes
    EXPECT_EQ(same.cacheKey(), base.cacheKey());

    auto reordered = base;
    reordered.hints = {"two", "one"};
    EXPECT_NE(reordered.cacheKey(), base.cacheKey());
    auto installed = base;
    installed.ownerInstalled = true;
    EXPECT_NE(installed.cacheKey(), base.cacheKey());
}

} // namespace
} // namespace orvane
