/*
 * Builds home folders with messenger and mail data on disk and checks which files are offered as
 * attachments and which stay protected. The fixture writes files with a set age and records each
 * path as an attachment or a store; the tests then run the candidate sources and the rule engine
 * over that home and compare the results with the recorded paths. One test adds a folder between
 * two runs and another removes folders, to show that the offers and the store list follow what is
 * on disk at that moment.
 */
#include "OrvaneStorage/Evidence/ExtraCandidateSources.hpp"
#include "PlannerTestSupport.hpp"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>

namespace orvane {
namespace {

using testing::PlannerFixture;

// Seconds in a day, so an age of 40 days is 40 * 86400 = 3456000 seconds before the fixture's
// clock.
constexpr double day = 86400;
constexpr std::size_t mib = 1024 * 1024;

// The reason expected on every attachment group. This and the two titles below are compared word
// for word.
const std::string ownData = "Your own data: offered for your decision, never pre-selected.";
const std::string mail = "Mail, Messages, Notes, Calendar and Contacts";
const std::string telegram = "Telegram messages and session keys";

// A home with Telegram Desktop (native, flatpak and snap, and its download folder), Viber and
// Geary (also as a flatpak), every file 40 days old: their attachments and media beside the
// message stores and sessions that hold the conversations.
struct MessengerHome : PlannerFixture {
    // Paths in the order they were created. The first test picks them by index, so a new file
    // belongs at the end, or the indexes there must be changed too.
    std::vector<std::string> attachments;
    // Files that hold conversations, accounts or keys; the first test expects each of them to be
    // protected.
    std::vector<std::string> stores;

    // Writes a file of 6 MiB, dates it and records its full path in the given list. The date must
    // be set after the write, which would otherwise leave the current time on the file.
    void aged(const std::string& relative, std::vector<std::string>& into) {
        file(relative, 6 * mib);
        // Counted back from the fixture's clock, not the system's, because the same clock is
        // passed to the candidate sources. At 40 days the files fall into the group "1 to 6 months
        // old".
        const timespec when{static_cast<time_t>(now.secondsSince1970 - 40 * day), 0};
        // The first entry is the access time and the second the modification time; both get the
        // same age.
        const timespec times[2] = {when, when};
        ::utimensat(AT_FDCWD, at(relative).c_str(), times, AT_SYMLINK_NOFOLLOW);
        into.push_back(at(relative));
    }

    MessengerHome() {
        aged(".local/share/TelegramDesktop/tdata/user_data/media_cache/0/AB/1F2E", attachments);
        aged(".local/share/TelegramDesktop/tdata/user_data#2/cache/0/binlog", attachments);
        aged(".var/app/org.telegram.desktop/data/TelegramDesktop/tdata/user_data/media_cache/1",
             attachments);
        aged("snap/telegram-desktop/6011/.local/share/TelegramDesktop/tdata/user_data/cache/2",
             attachments);
        // A second way to the same snap data. The target is relative to the link's own folder, so
        // "current" leads to 6011 beside it. The tests expect the files and roots under 6011 only,
        // not once more through the link.
        std::filesystem::create_directory_symlink("6011", at("snap/telegram-desktop/current"));
        aged("Downloads/Telegram Desktop/talk.mp4", attachments);
        aged("Documents/ViberDownloads/photo.jpg", attachments);
        aged(".ViberPC/380991234567/Thumbnails/t.jpg", attachments);
        aged(".local/share/geary/ann@example.org/attachments/12/report.pdf", attachments);
        aged(".var/app/org.gnome.Geary/data/geary/work/attachments/3/plan.pdf", attachments);

        aged(".local/share/TelegramDesktop/tdata/key_datas", stores);
        aged(".local/share/TelegramDesktop/tdata/D877F783D5D3EF8C/maps", stores);
        aged("snap/telegram-desktop/6011/.local/share/TelegramDesktop/tdata/key_datas", stores);
        // This database lies in the account folder that is itself a root of the Viber store,
        // beside the thumbnails. The choice of root therefore cannot keep it out of the offers,
        // unlike Telegram's key_datas, which lies outside the user_data roots.
        aged(".ViberPC/380991234567/viber.db", stores);
        aged(".local/share/geary/ann@example.org/geary.db", stores);
        aged(".var/app/org.gnome.Geary/data/geary/work/geary.db", stores);
    }
};

// Their attachment folders are offered as age groups, for the user's decision; what holds the
// conversations is never among the files, and stays protected.
TEST(LinuxAttachments, MessengersAndGearyOfferTheirAttachmentsNeverTheirStores) {
    MessengerHome home;
    const auto planner = home.planner();
    const auto candidates =
        ExtraCandidateSources(planner).attachmentCandidates(std::nullopt, home.now);

    // Groups with the same title are merged here: Viber has one group for each of its two folders,
    // and their files come together under a single title.
    std::map<std::string, std::set<std::string>> membersByTitle;
    for (const ModelCandidate& candidate : candidates) {
        EXPECT_EQ(candidate.guardReason, std::optional(ownData)) << candidate.proposal.title;
        EXPECT_FALSE(candidate.proposal.autoSelectable) << candidate.proposal.title;
        // Must stop the test on failure, because the loop below dereferences the optional list.
        ASSERT_TRUE(candidate.proposal.members) << candidate.proposal.title;
        for (const FileMember& member : *candidate.proposal.members) {
            membersByTitle[candidate.proposal.title].insert(member.path);
        }
    }
    // Turns indexes into the recorded paths: 0 to 4 are Telegram's, 5 and 6 Viber's, 7 and 8
    // Geary's.
    const auto in = [&](std::initializer_list<int> indexes) {
        std::set<std::string> paths;
        for (const int index : indexes) {
            paths.insert(home.attachments[static_cast<std::size_t>(index)]);
        }
        return paths;
    };
    // Compares the whole map, so a store file in any group, an unexpected group or a missing
    // attachment fails the test.
    EXPECT_EQ(membersByTitle,
              (std::map<std::string, std::set<std::string>>{
                  {"Viber downloads and media, 1 to 6 months old", in({5, 6})},
                  {"Geary attachments stored locally, 1 to 6 months old", in({7, 8})},
                  {"Telegram media, 1 to 6 months old", in({0, 1, 2, 3, 4})},
              }));

    const RuleEngine& rules = planner.rules();
    for (const std::string& store : home.stores) {
        // The second argument is false for these files and true for the folders checked further
        // down.
        const Classification verdict = rules.classify(store, false);
        EXPECT_EQ(verdict.risk, RiskLevel::protected_) << store;
        // Telegram's session is named for what it holds; the other stores as mail and messages.
        EXPECT_EQ(verdict.title,
                  store.find("/TelegramDesktop/tdata") != std::string::npos ? telegram : mail)
            << store;
    }
    // The folders around the stores must be protected as well, even though the attachments inside
    // them are offered.
    for (const char* folder :
         {".local/share/TelegramDesktop/tdata", ".local/share/geary/ann@example.org",
          "snap/telegram-desktop/6011/.local/share/TelegramDesktop/tdata"}) {
        EXPECT_EQ(rules.classify(home.at(folder), true).risk, RiskLevel::protected_) << folder;
    }
    // The folder around a session or a database names what it holds.
    EXPECT_EQ(rules.protectedInside(home.at(".local/share/TelegramDesktop"), false, 0, 0)
                  .value_or("")
                  .rfind(telegram + " (~/.local/share/TelegramDesktop/tdata", 0),
              0U);
    // The counterpart of the loop over the stores: protection of the surrounding folder must not
    // reach down to the attachments, or they could not be offered.
    for (const std::string& attachment : home.attachments) {
        EXPECT_NE(rules.classify(attachment, false).risk, RiskLevel::protected_) << attachment;
    }
}

// Each of Viber's folders offers its own groups under its own name: an account's media
// without the downloads folder, and, once that exists, each folder's files apart.
TEST(LinuxAttachments, ViberGroupsStandOnTheFolderTheirFilesAreIn) {
    // The plain fixture, not MessengerHome, because the first check needs a home where
    // Documents/ViberDownloads does not exist yet.
    PlannerFixture home;
    const auto aged = [&](const std::string& relative) {
        home.file(relative, 6 * mib);
        const timespec when{static_cast<time_t>(home.now.secondsSince1970 - 40 * day), 0};
        const timespec times[2] = {when, when};
        ::utimensat(AT_FDCWD, home.at(relative).c_str(), times, AT_SYMLINK_NOFOLLOW);
    };
    aged(".ViberPC/380991234567/Thumbnails/t.jpg");
    // Lies in the same account folder as the thumbnail and has the same age and size, so only its
    // being a store keeps it out of the expected members.
    aged(".ViberPC/380991234567/viber.db");
    const auto planner = home.planner();
    // Collects Viber's groups anew at each call, as pairs of display path and member paths.
    // Calling it again after a file is added shows the new state, with the same planner. The order
    // of the groups is kept and is part of what is compared.
    const auto viber = [&] {
        std::vector<std::pair<std::string, std::vector<std::string>>> groups;
        for (const ModelCandidate& candidate :
             ExtraCandidateSources(planner).attachmentCandidates(std::nullopt, home.now)) {
            if (candidate.proposal.ownerName == std::optional<std::string>("Viber")) {
                std::vector<std::string> members;
                for (const FileMember& member : *candidate.proposal.members) {
                    members.push_back(member.path);
                }
                EXPECT_EQ(candidate.proposal.title, "Viber downloads and media, 1 to 6 months old");
                groups.emplace_back(candidate.proposal.displayPath, std::move(members));
            }
        }
        return groups;
    };
    using Groups = std::vector<std::pair<std::string, std::vector<std::string>>>;
    // With no downloads folder there is one group, and it is shown under the account folder its
    // file lies in.
    EXPECT_EQ(viber(), (Groups{{"~/.ViberPC/380991234567 \u2014 1 to 6 months old",
                                {home.at(".ViberPC/380991234567/Thumbnails/t.jpg")}}}));

    // The new file must form a group of its own, listed first, and leave the account's group as it
    // was.
    aged("Documents/ViberDownloads/photo.jpg");
    EXPECT_EQ(viber(), (Groups{{"~/Documents/ViberDownloads \u2014 1 to 6 months old",
                                {home.at("Documents/ViberDownloads/photo.jpg")}},
                               {"~/.ViberPC/380991234567 \u2014 1 to 6 months old",
                                {home.at(".ViberPC/380991234567/Thumbnails/t.jpg")}}}));
}

// The stores are listed in their places here, only where they are.
TEST(LinuxAttachments, StoresNameTheirLinuxFolders) {
    MessengerHome home;
    const auto stores = AttachmentStore::all(home.home);
    // Keyed by store id. Looking up an id that is not there gives an empty list, so the
    // comparisons below fail cleanly instead of stopping the program.
    std::map<std::string, std::vector<std::string>> roots;
    for (const AttachmentStore& store : stores) {
        roots[store.id] = store.roots;
    }
    // The order counts: native folders first, then flatpak, snap and the download folder. Each
    // account folder, user_data and user_data#2, is a root of its own.
    EXPECT_EQ(roots["telegram-desktop"],
              (std::vector<std::string>{
                  home.at(".local/share/TelegramDesktop/tdata/user_data"),
                  home.at(".local/share/TelegramDesktop/tdata/user_data#2"),
                  home.at(".var/app/org.telegram.desktop/data/TelegramDesktop/tdata/user_data"),
                  home.at("snap/telegram-desktop/6011/.local/share/TelegramDesktop/tdata/"
                          "user_data"),
                  home.at("Downloads/Telegram Desktop")}));
    // The roots are the attachments folders and not the account folders, which leaves geary.db
    // outside them.
    EXPECT_EQ(roots["geary"],
              (std::vector<std::string>{
                  home.at(".local/share/geary/ann@example.org/attachments"),
                  home.at(".var/app/org.gnome.Geary/data/geary/work/attachments")}));
    // The account folder comes last among Viber's roots.
    EXPECT_EQ(roots["viber"].back(), home.at(".ViberPC/380991234567"));

    // Takes away the snap, flatpak and download places, leaving the native folders.
    std::filesystem::remove_all(home.at("snap"));
    std::filesystem::remove_all(home.at(".var"));
    std::filesystem::remove_all(home.at("Downloads"));
    // The list is asked for again, as the roots depend on which folders exist. New roots replace
    // the old ones in the map; a store missing from the new list would keep its old roots, and the
    // counts below would show it.
    for (const AttachmentStore& store : AttachmentStore::all(home.home)) {
        roots[store.id] = store.roots;
    }
    // Telegram goes from five roots to its two native account folders, and Geary from two to one.
    EXPECT_EQ(roots["telegram-desktop"].size(), 2U);
    EXPECT_EQ(roots["geary"].size(), 1U);
}

} // namespace
} // namespace orvane
