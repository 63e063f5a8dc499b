/*
 * Runs the scan command with different words and checks which kind of scan they select, then
 * checks that cleanup refuses to work before a scan. The expected kind is looked for twice, in the
 * notice on standard error and in the JSON document on standard output.
 */
#include "KestrinSession.hpp"
#include "Support/CaseName.hpp"

#include <gtest/gtest.h>

namespace orvane::testing {
namespace {

struct ScanCase {
    std::vector<std::string> arguments;
    std::string kind;
};

// Also the case's test name.
void PrintTo(const ScanCase& scan, std::ostream* stream) {
    *stream << caseName(scan.arguments, "NoArguments");
}

class ScanCommandTest : public ::testing::TestWithParam<ScanCase> {};

TEST_P(ScanCommandTest, ScansTheKindItsArgumentsNameAndSaysSoOnStandardError) {
    const KestrinSession session;
    // Skipped where the temporary folders are shared, since other programs' files there could then
    // affect the result.
    if (const auto shared = session.whyTemporaryFoldersAreShared()) {
        GTEST_SKIP() << *shared;
    }
    // A file of known size gives the byte count a lower bound; the test leaves room for more.
    session.writeFile(session.home() + "/.cache/tool/blob", std::string(2'000'000, 'x'));
    const auto result = session.run(GetParam().arguments);
    ASSERT_EQ(result.status, 0) << result.out << result.err;
    EXPECT_EQ(result.err, "scanning (" + GetParam().kind + "); this only reads…\n");
    const auto document = result.json();
    EXPECT_EQ(*document["kind"]->stringValue(), GetParam().kind);
    EXPECT_GT(*document["items"]->numberValue(), 0);
    EXPECT_GE(*document["bytes"]->numberValue(), 2'000'000);
    EXPECT_EQ(*document["unreadable_directories"]->numberValue(), 0);
    const double seconds = *document["seconds"]->numberValue();
    // The seconds are rounded to one decimal: 1.3 passes, while 1.34 gives 13.4 against a rounded
    // 13.
    EXPECT_EQ(seconds * 10, std::round(seconds * 10));
    // The five members are those read above, so a new one has to be added here too.
    EXPECT_EQ(document.objectValue()->size(), 5u);
}

// "quick" wins even after "home", and an unknown word falls back to the full scan instead of being
// an error.
INSTANTIATE_TEST_SUITE_P(Kinds, ScanCommandTest,
                         ::testing::Values(ScanCase{{"scan"}, "fullHome"},
                                           ScanCase{{"scan", "home"}, "fullHome"},
                                           ScanCase{{"scan", "quick"}, "quick"},
                                           ScanCase{{"scan", "home", "quick"}, "quick"},
                                           ScanCase{{"scan", "anything"}, "fullHome"}),
                         ::testing::PrintToStringParamName());

TEST(ScanCommandTest, CleanupBeforeAnyScanEndsWithStatus3) {
    const KestrinSession session;
    // Even an unknown subcommand ends with status 3, so the missing scan is reported ahead of a
    // wrong name.
    for (const auto& subcommand : {"list", "apply", "bogus"}) {
        const auto result = session.run({"cleanup", subcommand, "--confirm"});
        EXPECT_EQ(result.status, 3) << subcommand;
        EXPECT_EQ(result.json(),
                  JSONValue::object({{"error", "no scan yet"}, {"hint", "run: kestrin scan"}}));
    }
}

} // namespace
} // namespace orvane::testing
