/*
 * Checks how alerts are put into groups and which alert of a group is shown. alertGroup derives
 * the key, onePerGroup keeps the first alert of each key in the order given, and newestOfEachGroup
 * gives the newest of each, newest first. The alerts are built by hand with small creation times,
 * so the order can be read from the numbers.
 */
#include "OrvaneApp/Model/Live/AlertGrouping.hpp"

#include <gtest/gtest.h>

namespace orvane {
namespace {

SystemAlert alert(std::string id, std::string kind, std::string title, double createdAt) {
    SystemAlert made;
    made.id = std::move(id);
    made.kind = std::move(kind);
    made.title = std::move(title);
    made.createdAt = Date(createdAt);
    return made;
}

// The leading space belongs to the ending, so cutting it from "node has been using a lot of CPU"
// leaves "node".
const std::string runaway = " has been using a lot of CPU";

TEST(AlertGrouping, GroupKeys) {
    const std::pair<SystemAlert, std::string> cases[] = {
        {alert("a", "runaway-cpu:812:42", "node" + runaway, 0), "runaway-cpu-name:node"},
        {alert("b", "runaway-cpu:913:7", "node" + runaway, 0), "runaway-cpu-name:node"},
        {alert("c", "runaway-cpu:913:7", " node " + runaway, 0), "runaway-cpu-name: node "},
        {alert("d", "runaway-cpu:913:7", "node is busy", 0), "runaway-cpu:913:7"},
        {alert("e", "runaway-cpu:913:7", runaway, 0), "runaway-cpu:913:7"},
        {alert("f", "disk-low", "node" + runaway, 0), "disk-low"},
        {alert("g", "Disk-Low", "Disk", 0), "Disk-Low"},
    };
    // A runaway-cpu alert whose title has this ending is keyed by the name before it, so processes
    // 812 and 913 share "node"; spaces in the name stay. With another title, an empty name or
    // another kind, the kind itself is the key, letter case included.
    for (const auto& [input, key] : cases) {
        EXPECT_EQ(alertGroup(input), key) << input.id;
    }
}

std::vector<std::string> ids(const std::vector<SystemAlert>& alerts) {
    std::vector<std::string> result;
    for (const auto& alert : alerts) {
        result.push_back(alert.id);
    }
    return result;
}

TEST(AlertGrouping, NewestOfEachGroupFirst) {
    struct Case {
        const char* name;
        std::vector<SystemAlert> input;
        std::vector<std::string> expected;
    };
    // In the third case disk-low alerts made at 1, 3 and 2 leave k3, which follows m1 made at 5.
    // In the last, x and z tie at 7 and the earlier one in the input stays.
    const Case cases[] = {
        {"empty", {}, {}},
        {"runaway processes of one name collapse to the newer",
         {alert("old", "runaway-cpu:1:1", "node" + runaway, 10),
          alert("new", "runaway-cpu:2:2", "node" + runaway, 20)},
         {"new"}},
        {"one kind keeps its newest, kinds keep their own",
         {alert("k1", "disk-low", "t", 1), alert("m1", "memory-pressure", "t", 5),
          alert("k3", "disk-low", "t", 3), alert("k2", "disk-low", "t", 2)},
         {"m1", "k3"}},
        {"ties keep the store's order",
         {alert("x", "thermal-sustained", "t", 7), alert("y", "disk-low", "t", 7),
          alert("z", "thermal-sustained", "t", 7)},
         {"x", "y"}},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(ids(newestOfEachGroup(c.input)), c.expected) << c.name;
    }
}

TEST(AlertGrouping, OnePerGroupKeepsTheFirstInTheGivenOrder) {
    // Alert b is newer (9 against 1) and still loses: creation times play no part here, so a
    // caller who wants the newest must sort first.
    EXPECT_EQ(ids(onePerGroup({alert("a", "k", "t", 1), alert("b", "k", "t", 9)})),
              (std::vector<std::string>{"a"}));
    // Equal times are not newer in either direction, as a sort's comparison requires.
    EXPECT_FALSE(newerThan(alert("a", "k", "t", 1), alert("b", "k", "t", 1)));
    EXPECT_TRUE(newerThan(alert("a", "k", "t", 2), alert("b", "k", "t", 1)));
}

} // namespace
} // namespace orvane
