#include "OrvaneCore/Paths/PathUtil.hpp"

#include <cerrno>
#include <gtest/gtest.h>

namespace orvane {
namespace {

struct NormalizeCase {
    std::string input;
    std::optional<std::string> expected;
};

TEST(PathUtil, Normalize) {
    const NormalizeCase cases[] = {
        {"/Users//me/./Library/", "/Users/me/Library"},
        {"//Users/./shared/", "/Users/shared"},
        {"/", "/"},
        {"//", "/"},
        {"/./.", "/"},
        {"/a/b", "/a/b"},
        {"/Caf\xc3\xa9/\xff", "/Caf\xc3\xa9/\xff"}, // bytes are kept as they are
        {"/CASE/kept", "/CASE/kept"},
        {"relative/path", std::nullopt},
        {"", std::nullopt},
        {"/a/../b", std::nullopt},
        {"/a/..", std::nullopt},
        {"/a/...", "/a/..."},
        {std::string("/a\0b", 4), std::nullopt},
    };
    for (const NormalizeCase& c : cases) {
        EXPECT_EQ(PathUtil::normalize(c.input), c.expected) << c.input;
    }
    // A list keeps the order of the paths that have a normal form and drops the others.
    EXPECT_EQ(PathUtil::normalizeAll({"/b/", "relative", "/a//c", "/a/../d"}),
              (std::vector<std::string>{"/b", "/a/c"}));
}

struct InsideCase {
    const char* path;
    const char* folder;
    bool inside;
};

TEST(PathUtil, IsSameOrInside) {
    const InsideCase cases[] = {
        {"/Users/me", "/Users/me", true},
        {"/Users/me/Library", "/Users/me", true},
        {"/Users/me/Library/Caches", "/Users/me", true},
        {"/Users/meme", "/Users/me", false},
        {"/Users/me-2/x", "/Users/me", false},
        {"/Users", "/Users/me", false},
        {"/anything/at/all", "/", true},
        {"/", "/", true},
        {"/Users/me/Library", "/Users/me/", false},
        {"/users/me", "/Users/me", false},
    };
    for (const InsideCase& c : cases) {
        EXPECT_EQ(PathUtil::isSameOrInside(c.path, c.folder), c.inside)
            << c.path << " in " << c.folder;
    }
}

TEST(PathUtil, Abbreviate) {
    EXPECT_EQ(PathUtil::abbreviate("/home/me", "/home/me"), "~");
    EXPECT_EQ(PathUtil::abbreviate("/home/me/Library", "/home/me"), "~/Library");
    EXPECT_EQ(PathUtil::abbreviate("/home/meme", "/home/me"), "/home/meme");
    EXPECT_EQ(PathUtil::abbreviate("/etc", "/home/me"), "/etc");
}

struct PartsCase {
    const char* path;
    std::optional<std::string> parent;
    const char* last;
};

TEST(PathUtil, ParentAndLastComponent) {
    const PartsCase cases[] = {
        {"/", std::nullopt, "/"},    {"/a", "/", "a"},      {"/a/b/c", "/a/b", "c"},
        {"/a b/c d", "/a b", "c d"}, {"name", "/", "name"},
    };
    for (const PartsCase& c : cases) {
        EXPECT_EQ(PathUtil::parent(c.path), c.parent) << c.path;
        EXPECT_EQ(PathUtil::lastComponent(c.path), c.last) << c.path;
    }
}

TEST(PathUtil, TheLastComponentLeavesTrailingSlashesOut) {
    const std::pair<const char*, const char*> cases[] = {
        {"/a/b/", "b"}, {"/a/b//", "b"}, {"name/", "name"}, {"//", "/"}};
    for (const auto& [path, last] : cases) {
        EXPECT_EQ(PathUtil::lastComponent(path), last) << path;
    }
}

TEST(PathUtil, JoinDoesNotDoubleTheRootSlash) {
    EXPECT_EQ(PathUtil::join("/", "a"), "/a");
    EXPECT_EQ(PathUtil::join("/a/b", "c"), "/a/b/c");
}

TEST(PathUtil, SubtreeRangeHoldsWhatLiesBelowAndNoSibling) {
    EXPECT_EQ(PathUtil::subtreeRange("/"), std::nullopt);
    const auto range = PathUtil::subtreeRange("/a/b");
    ASSERT_TRUE(range);
    const auto below = [&](const std::string& path) {
        return path > range->after && path < range->before;
    };
    EXPECT_TRUE(below("/a/b/c"));
    EXPECT_TRUE(below("/a/b/c/d"));
    for (const char* outside : {"/a/b", "/a/b c", "/a/b-old", "/a/b.d", "/a/bc", "/a/b0", "/a/a"}) {
        EXPECT_FALSE(below(outside)) << outside;
    }
}

} // namespace
} // namespace orvane
