/*
 * Checks the sentences built from a RecoveryReport about quarantine work that was cut short. A
 * table pairs reports that set one counter with the exact line expected, once for a count of one
 * and once for a larger count.
 */
#include "OrvaneCLI/RecoveryText.hpp"

#include <gtest/gtest.h>

namespace orvane {
namespace {

// One of anything is counted in the singular, with its verb and pronoun; more in the plural.
TEST(RecoveryText, CountsOneInTheSingular) {
    struct Case {
        RecoveryReport report;
        std::string line;
    };
    // The members a row leaves out keep their defaults, so a row exercises one counter alone.
    const Case cases[] = {
        {{.completed = 1},
         "kestrin: 1 interrupted move into the quarantine had completed; the item is in the "
         "quarantine and can be restored."},
        {{.completed = 3},
         "kestrin: 3 interrupted moves into the quarantine had completed; the items are in the "
         "quarantine and can be restored."},
        {{.rolledBack = 1},
         "kestrin: 1 interrupted move into the quarantine had not happened; the item is where "
         "it was."},
        {{.rolledBack = 2},
         "kestrin: 2 interrupted moves into the quarantine had not happened; the items are "
         "where they were."},
        {{.restoreResolved = 1}, "kestrin: 1 interrupted restore settled."},
        {{.restoreResolved = 2}, "kestrin: 2 interrupted restores settled."},
        {{.purgeIncomplete = 1},
         "kestrin: 1 item in the quarantine is only partly deleted; quarantine empty --confirm "
         "finishes deleting it."},
        {{.purgeIncomplete = 4},
         "kestrin: 4 items in the quarantine are only partly deleted; quarantine empty "
         "--confirm finishes deleting them."},
    };
    for (const auto& test : cases) {
        // Comparing the whole vector also proves that the counters left at their defaults add no
        // line of their own.
        EXPECT_EQ(cli::recoveryLines(test.report), std::vector<std::string>{test.line});
    }
    // With nothing counted there is no line at all, not an empty one.
    EXPECT_TRUE(cli::recoveryLines({}).empty());
}

} // namespace
} // namespace orvane
