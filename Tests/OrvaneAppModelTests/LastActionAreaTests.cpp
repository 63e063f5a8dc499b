#include "OrvaneApp/Model/Assistant/AssistantModel.hpp"
#include "OrvaneApp/Model/Cleanup/CleanupRemovals.hpp"
#include "OrvaneApp/Model/Jobs/JobsModel.hpp"
#include "OrvaneApp/Model/Quarantine/QuarantineModel.hpp"
#include "OrvaneApp/Model/Shell/LastActions.hpp"
#include "OrvaneApp/Model/Shell/OutcomeLog.hpp"
#include "RemovalModelSupport.hpp"

#include <algorithm>
#include <functional>
#include <gtest/gtest.h>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace orvane::testing {
namespace {

constexpr ActionArea allAreas[] = {
    ActionArea::cleanup,  ActionArea::disk,    ActionArea::quarantine, ActionArea::apps,
    ActionArea::activity, ActionArea::battery, ActionArea::general,    ActionArea::archiveWindow};

// Each screen (or window) shows the last outcome of what was asked for on it only: real actions
// of the model, one area after another, on real files.
class LastActionAreas : public RemovalModelTest {
protected:
    // Items put in the quarantine from Disk for the restores, whose outcome the user has read.
    void SetUp() override {
        openedModel();
        for (int item = 0; item < 6; ++item) {
            model().removals().removePaths({freshFile("back")}, "Back");
            finish();
        }
        model().outcomes().dismiss(ActionArea::disk);
    }

    // What the screens of `area` show.
    std::optional<std::string> shown(ActionArea area) {
        return model().outcomes().lastActions().messageOf(area);
    }

    // One user action in an area, and the start of the sentence it is to leave there.
    struct Action {
        const char* name;
        ActionArea area;
        std::function<void(LastActionAreas&)> run;
        std::string said;
    };

    // A file of its own for each removal, so that the table can repeat an action.
    std::string freshFile(const std::string& stem) {
        const std::string relative = "Downloads/" + stem + std::to_string(++files) + ".log";
        writeFile(relative, 4096);
        return inHome(relative);
    }

    std::vector<Action> actions() {
        return {
            {"a file removed from the Disk screen", ActionArea::disk,
             [](LastActionAreas& test) {
                 test.model().removals().removePaths({test.freshFile("old")}, "Old log",
                                                     ActionArea::disk);
                 test.finish();
             },
             "Old log: 1 item moved"},
            {"a proposal removed from Clean up", ActionArea::cleanup,
             [](LastActionAreas& test) {
                 const std::string path = test.freshFile("proposal");
                 test.model().removals().removeNow(
                     test.proposalFor(path.substr(test.inHome("").size()), path), true);
                 test.finish();
             },
             "1 of 1 item"},
            {"a restore from the quarantine", ActionArea::quarantine,
             [](LastActionAreas& test) {
                 test.model().quarantine().restore(
                     {test.model().quarantine().quarantine().back().id});
                 test.finish();
             },
             "Restored 1 of 1 item."},
            {"a leftover removed from Apps", ActionArea::apps,
             [](LastActionAreas& test) {
                 test.model().removals().removePaths({test.freshFile("leftover")},
                                                     "Leftover of Sync", ActionArea::apps);
                 test.finish();
             },
             "Leftover of Sync: 1 item moved"},
            {"an app asked to quit from Activity", ActionArea::activity,
             [](LastActionAreas& test) {
                 test.model().quitApp("Nowhere");
                 test.finish();
             },
             "Nowhere has no app that can be asked to quit"},
            {"an app asked to quit from a Home alert", ActionArea::general,
             [](LastActionAreas& test) {
                 test.model().quitApp("Nowhere", ActionArea::general);
                 test.finish();
             },
             "Nowhere has no app that can be asked to quit"},
            {"a key saved without an endpoint", ActionArea::general,
             [](LastActionAreas& test) {
                 test.model().mutateSettings([](AppSettings& settings) {
                     settings.cloudProvider = "custom";
                     settings.cloudEndpoint.clear();
                 });
                 test.model().assistant().saveCloudKey(std::string("secret"));
                 test.finish();
             },
             "Enter the endpoint first"},
        };
    }

    void expectOnlyShown(const std::vector<std::pair<ActionArea, std::string>>& expected,
                         const std::string& context) {
        for (const ActionArea area : allAreas) {
            const auto said = shown(area);
            const auto wanted =
                std::find_if(expected.begin(), expected.end(),
                             [area](const auto& pair) { return pair.first == area; });
            if (wanted == expected.end()) {
                EXPECT_FALSE(said) << context << ": area " << static_cast<int>(area) << " shows "
                                   << said.value_or("");
            } else {
                ASSERT_TRUE(said) << context << ": area " << static_cast<int>(area);
                EXPECT_TRUE(said->starts_with(wanted->second))
                    << context << ": area " << static_cast<int>(area) << " shows " << *said;
            }
        }
    }

    int files = 0;
};

TEST_F(LastActionAreas, AFreshStartShowsNoOutcomeAnywhere) {
    for (const ActionArea area : allAreas) {
        EXPECT_FALSE(shown(area)) << static_cast<int>(area);
    }
    EXPECT_FALSE(model().outcomes().lastActionMessage());
}

TEST_F(LastActionAreas, EachAreaShowsItsOwnUntilANewerOneOrTheUsersDismissal) {
    const auto table = actions();
    const auto named = [&table](const char* name) -> const Action& {
        return *std::find_if(table.begin(), table.end(), [name](const Action& action) {
            return std::string_view(action.name) == name;
        });
    };
    // Each area once first and once second; a restore on the Quarantine screen then Apps,
    // whose screen must not show the restore; Clean up's removal never on Disk or Quarantine.
    const struct {
        const char* first;
        const char* second;
        const char* newer;
    } cases[] = {
        {"a restore from the quarantine", "a leftover removed from Apps",
         "a restore from the quarantine"},
        {"a leftover removed from Apps", "an app asked to quit from Activity",
         "a leftover removed from Apps"},
        {"an app asked to quit from Activity", "a key saved without an endpoint",
         "an app asked to quit from Activity"},
        {"a key saved without an endpoint", "a file removed from the Disk screen",
         "a key saved without an endpoint"},
        {"a proposal removed from Clean up", "a file removed from the Disk screen",
         "a proposal removed from Clean up"},
        {"a file removed from the Disk screen", "a restore from the quarantine",
         "a file removed from the Disk screen"},
        {"a restore from the quarantine", "a proposal removed from Clean up",
         "a restore from the quarantine"},
    };
    for (const auto& c : cases) {
        const Action& first = named(c.first);
        const Action& second = named(c.second);
        const Action& newer = named(c.newer);
        const std::string context = std::string(c.first) + ", then " + c.second;
        first.run(*this);
        second.run(*this);
        expectOnlyShown({{first.area, first.said}, {second.area, second.said}}, context);

        // A newer action of the first area replaces its outcome, and only there.
        newer.run(*this);
        expectOnlyShown({{first.area, newer.said}, {second.area, second.said}},
                        context + ", then " + c.newer);

        model().outcomes().dismiss(first.area);
        expectOnlyShown({{second.area, second.said}}, context + ", first dismissed");
        model().outcomes().dismiss(second.area);
        expectOnlyShown({}, context + ", both dismissed");
    }
}

// The archive and compression jobs keep their outcome in their own state, marked with where
// they were asked for, whose banner alone tells it: none of the areas' screens hears of them.
TEST_F(LastActionAreas, AnArchiveOutcomeStaysWithTheJob) {
    model().removals().removePaths({freshFile("before")}, "Before");
    finish();
    const struct {
        ActionArea area;
    } askers[] = {{ActionArea::cleanup}, {ActionArea::disk}, {ActionArea::archiveWindow}};
    for (const auto& [area] : askers) {
        model().jobs().archive({inHome("Downloads/does-not-exist")}, area);
        finish();
        ASSERT_TRUE(model().jobs().archiveJob().message);
        EXPECT_EQ(model().jobs().archiveJob().askedIn, area);
        EXPECT_EQ(model().jobs().archiveJob().outcome, OutcomeKind::notDone);
        model().jobs().compress({inHome("Downloads/does-not-exist")}, area);
        finish();
        ASSERT_TRUE(model().jobs().compressionJob().message);
        EXPECT_EQ(model().jobs().compressionJob().askedIn, area);
        EXPECT_EQ(model().jobs().compressionJob().outcome, OutcomeKind::notDone);
        expectOnlyShown({{ActionArea::disk, "Before: 1 item moved"}}, "after a job request");
    }
}

} // namespace
} // namespace orvane::testing
