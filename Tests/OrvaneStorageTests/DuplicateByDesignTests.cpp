/*
 * Checks ByDesignTest, which tells whether a path lies in a folder whose copies are intended,
 * against a plain substring search for each fragment of DuplicateFinder::byDesign. A fixed table
 * covers the edges of folder names, random paths cover the rest, and malformed fragments must be
 * refused on construction.
 */
#include "OrvaneStorage/Duplicates/DuplicateFinder.hpp"
#include "OrvaneStorage/Duplicates/Internal/ByDesignTest.hpp"

#include <algorithm>
#include <gtest/gtest.h>
#include <random>
#include <string>
#include <vector>

namespace orvane {
namespace {

using duplicates_detail::ByDesignTest;

// The slow reference answer: a fragment carries its own slashes, so finding it anywhere in the
// path means a whole folder name matched.
bool containsAFragment(const std::string& path) {
    return std::any_of(
        DuplicateFinder::byDesign.begin(), DuplicateFinder::byDesign.end(),
        [&](std::string_view fragment) { return path.find(fragment) != std::string::npos; });
}

TEST(DuplicateByDesign, AFolderNamedAsAFragmentSaysSo) {
    const ByDesignTest test(DuplicateFinder::byDesign);
    const std::vector<std::pair<std::string, bool>> cases{
        {"/home/u/project/node_modules/left-pad/index.js", true},
        {"/home/u/project/node_modules", false},
        {"/home/u/project/my_node_modules/x.js", false},
        {"/home/u/project/node_modules2/x.js", false},
        {"/home/u/.git/objects/pack/a.pack", true},
        {"/home/u/.gitignore/x", false},
        {"/usr/lib/python3/dist-packages/six.py", true},
        {"venv/lib/x", false},
        {"/venv/lib/x", true},
        {"/home/u//Pods//x", true},
        // macOS's places mean nothing here: this system's own are read from it instead.
        {"/home/u/Apps/Tool.app/Contents/x", false},
        {"/home/u/Library/Frameworks/A.framework/A", false},
        {"/home/u/.Trash/old.txt", false},
        {"/home/u/Library/Photos.photoslibrary/originals/a.jpg", false},
        {"/home/u/Library/Developer/Xcode/DerivedData/x", false},
        {"/home/u/Documents/report.pdf", false},
        {"", false},
        {"/", false},
    };
    for (const auto& [path, expected] : cases) {
        EXPECT_EQ(test.matches(path), expected) << path;
        // Holds the table itself to the fragment list, so a changed list cannot leave stale
        // expectations unnoticed.
        EXPECT_EQ(test.matches(path), containsAFragment(path)) << path;
    }
}

// Paths put together from the fragments' own pieces, cut and joined at random, are judged as a
// search for each fragment judges them.
TEST(DuplicateByDesign, AgreesWithASearchForEachFragment) {
    const ByDesignTest test(DuplicateFinder::byDesign);
    std::vector<std::string> pieces{
        "/",    "a",    "x.",    "app",    "git", ".",        "node_modules",
        "Pods", "venv", ".venv", "target", "s",   "-packages"};
    // A fragment short of its first or last slash is a near miss alone, but becomes a match when a
    // neighbouring piece supplies the slash.
    for (const std::string_view fragment : DuplicateFinder::byDesign) {
        pieces.emplace_back(fragment);
        pieces.emplace_back(fragment.substr(1));
        pieces.emplace_back(fragment.substr(0, fragment.size() - 1));
    }
    std::mt19937 random(17);
    std::uniform_int_distribution<std::size_t> pick(0, pieces.size() - 1);
    std::uniform_int_distribution<int> length(1, 8);
    int matched = 0;
    for (int round = 0; round < 20000; ++round) {
        std::string path;
        for (int count = length(random); count > 0; --count) {
            path += pieces[pick(random)];
        }
        const bool expected = containsAFragment(path);
        matched += expected ? 1 : 0;
        ASSERT_EQ(test.matches(path), expected) << path;
    }
    // Of 20000 paths, between 5% and 95% must match; otherwise a test that gave one constant
    // answer could nearly pass.
    EXPECT_GT(matched, 1000) << "the paths reach both answers";
    EXPECT_LT(matched, 19000) << "the paths reach both answers";
}

TEST(DuplicateByDesign, RefusesAFragmentThatNamesNoSingleFolder) {
    // In turn: two folders, no slashes, no name at all (twice), and no leading slash.
    for (const std::string_view fragment : {"/a/b/", "node_modules", "/", "//", ".app/"}) {
        const std::vector<std::string_view> fragments{fragment};
        // The braces matter: with parentheses this statement would declare a variable named
        // fragments instead of constructing from the list.
        EXPECT_THROW(ByDesignTest{fragments}, std::invalid_argument) << fragment;
    }
}

} // namespace
} // namespace orvane
