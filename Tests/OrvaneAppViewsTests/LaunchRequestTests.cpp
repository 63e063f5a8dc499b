/*
 * Checks how command-line arguments become a launch request, how that request travels between
 * processes as a list of strings, and how it is finally split into archives to open and files to
 * pack. Parsing throws on arguments it cannot accept, while decoding turns odd input into a
 * default request. The split caps the archives it opens and counts the rest, and the count feeds
 * the sentence shown to the user.
 */
#include "OrvaneApp/Views/Shell/ArchiveHandOffRules.hpp"
#include "OrvaneApp/Views/Shell/LaunchRequestRules.hpp"

#include <gtest/gtest.h>
#include <stdexcept>
#include <string>
#include <vector>

namespace orvane {
namespace {

using Kind = LaunchRequest::Kind;

TEST(LaunchRequest, ArgumentsBecomeAbsoluteRequests) {
    // Relative arguments are resolved against this folder and then tidied: ../x/./a.zrk becomes
    // /home/ada/x/a.zrk, and /tmp/b/ loses its trailing slash.
    const std::string folder = "/home/ada/work";
    const struct {
        std::vector<std::string> arguments;
        LaunchRequest request;
    } cases[] = {
        {{}, {Kind::show, {}}},
        {{"notes.zrk"}, {Kind::open, {"/home/ada/work/notes.zrk"}}},
        {{"../x/./a.zrk", "/tmp/b/"}, {Kind::open, {"/home/ada/x/a.zrk", "/tmp/b"}}},
        {{"--archive", "old", "/srv/y.ZRK"}, {Kind::archive, {"/home/ada/work/old", "/srv/y.ZRK"}}},
        // A name in no character set stays those bytes, apart from its sibling whose name
        // holds the replacement character.
        {{"--archive", "bad\xff", "bad\xef\xbf\xbd"},
         {Kind::archive, {"/home/ada/work/bad\xff", "/home/ada/work/bad\xef\xbf\xbd"}}},
        {{"/l\xe9gende.zrk"}, {Kind::open, {"/l\xe9gende.zrk"}}},
    };
    for (const auto& testCase : cases) {
        EXPECT_EQ(parseLaunchRequest(testCase.arguments, folder), testCase.request)
            << testCase.request.paths.size();
    }
}

TEST(LaunchRequest, ArchivingNothingIsRefused) {
    // Caught by hand because the message matters here as well as the type.
    try {
        parseLaunchRequest({"--archive"}, "/");
        FAIL() << "accepted";
    } catch (const ArchiveHandOffError& error) {
        EXPECT_STREQ(error.what(), "No files were passed to Kestrin.");
    }
    EXPECT_THROW(parseLaunchRequest({"--open", "x"}, "/"), std::invalid_argument);
    // The option counts only as the first argument; after a path it is refused.
    EXPECT_THROW(parseLaunchRequest({"x", "--archive"}, "/"), std::invalid_argument);
}

TEST(LaunchRequest, TheSocketFormRoundTripsAndRejectsOddInput) {
    const LaunchRequest requests[] = {
        {Kind::show, {}},
        {Kind::open, {"/a.zrk"}},
        {Kind::archive, {"/a", std::string("/b\xff\xfe name")}},
    };
    for (const auto& request : requests) {
        EXPECT_EQ(decodeLaunchRequest(encodeLaunchRequest(request)), request);
    }
    // An unknown verb, a relative path and an archive request without paths each decode to the
    // default request instead of throwing.
    EXPECT_EQ(decodeLaunchRequest({"delete", "/a"}), LaunchRequest{});
    EXPECT_EQ(decodeLaunchRequest({"archive", "relative"}), LaunchRequest{});
    EXPECT_EQ(decodeLaunchRequest({"archive"}), LaunchRequest{});
}

TEST(LaunchRequest, OpenedFilesKeepOnlyArchives) {
    // The name /.zrk is dropped along with /b.txt: an extension with nothing before it does not
    // make an archive.
    EXPECT_EQ(launchHandOff({Kind::open, {"/a.zrk", "/b.txt", "/.zrk"}}),
              (LaunchHandOff{{"/a.zrk"}, {}}));
    EXPECT_EQ(launchHandOff({Kind::archive, {"/a.zrk", "/b", "/c.zrk"}}),
              (LaunchHandOff{{"/a.zrk", "/c.zrk"}, {"/b"}}));
    EXPECT_EQ(launchHandOff({Kind::show, {}}), LaunchHandOff{});
}

TEST(LaunchRequest, AtMostAHandfulOfArchivesOpenAndTheRestAreCounted) {
    // The names are numbered in order, so archives(8) is also the start of any longer list and
    // shows that the first eight are kept.
    const auto archives = [](std::size_t count) {
        std::vector<std::string> paths;
        for (std::size_t index = 0; index < count; ++index) {
            paths.push_back("/a" + std::to_string(index) + ".zrk");
        }
        return paths;
    };
    const struct {
        LaunchRequest request;
        LaunchHandOff handOff;
    } cases[] = {
        {{Kind::open, archives(8)}, {archives(8), {}, 0}},
        {{Kind::open, archives(9)}, {archives(8), {}, 1}},
        {{Kind::open, archives(2000)}, {archives(8), {}, 1992}},
        {{Kind::archive,
          [&] {
              // Eleven paths: eight archives open, two are counted, and /b still reaches the files
              // to pack, although it comes after the cap was met.
              auto paths = archives(10);
              paths.push_back("/b");
              return paths;
          }()},
         {archives(8), {"/b"}, 2}},
    };
    for (const auto& testCase : cases) {
        EXPECT_EQ(launchHandOff(testCase.request), testCase.handOff)
            << testCase.request.paths.size();
    }
    // Each number picks its own singular or plural, the verb included.
    EXPECT_EQ(archivesLeftUnopenedText(8, 1992),
              "Opened 8 archives; 1992 more were not opened. Open them a few at a time.");
    EXPECT_EQ(archivesLeftUnopenedText(1, 1),
              "Opened 1 archive; 1 more was not opened. Open them a few at a time.");
}

} // namespace
} // namespace orvane
