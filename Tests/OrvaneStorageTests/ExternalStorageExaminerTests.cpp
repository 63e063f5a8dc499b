/*
 * Checks how the output of docker and simctl becomes usage records, from single size texts up to
 * the records' JSON form. The parsers are first fed literal text; then dockerUsage and simulators
 * run small shell scripts, written into a ToolFolder, through a ToolRunner. The sample table is
 * shared by the parsing, running and JSON tests, and the JSON test relies on its third row being
 * the one without byte counts, so the order of its rows matters.
 */
#include "OrvaneStorage/NativeCleanup/ExternalStorageExaminer.hpp"
#include "ToolTestSupport.hpp"

#include <gtest/gtest.h>

namespace orvane::ExternalStorageExaminer {
namespace {

using orvane::testing::ToolFolder;

// What "docker system df --format '{{json .}}'" prints.
const char* const dockerUsageTable =
    R"J({"Active":"2","Reclaimable":"1.2GB (50%)","Size":"2.4GB","TotalCount":"12","Type":"Images"}
{"Active":"1","Reclaimable":"0B (0%)","Size":"512kB","TotalCount":3,"Type":"Containers"}
{"Active":"0","Reclaimable":"N/A","Size":"1.5GiB","Type":"Local Volumes"}
{"Active":"0","Reclaimable":"2.1GB","Size":"2.1GB","TotalCount":"+4","Type":"Build Cache"}
)J";

// The count comes as text, as a number, not at all and with a plus sign, giving 12, 3, 0 and 4. A
// size that cannot be read keeps its text and has no byte count.
TEST(ExternalStorageExaminer, ReadsDockersRowsInOrder) {
    const std::vector<DockerUsageRow> rows = parseDockerDF(dockerUsageTable);
    const std::vector<DockerUsageRow> expected = {
        {"Images", 12, "2.4GB", "1.2GB (50%)", 2'400'000'000, 1'200'000'000, true},
        {"Containers", 3, "512kB", "0B (0%)", 512'000, 0, false},
        {"Local Volumes", 0, "1.5GiB", "N/A", std::nullopt, std::nullopt, false},
        {"Build Cache", 4, "2.1GB", "2.1GB", 2'100'000'000, 2'100'000'000, true},
    };
    EXPECT_EQ(rows, expected);
}

TEST(ExternalStorageExaminer, SkipsLinesItCannotRead) {
    // A row needs a text "Type" to be kept. The first line has one, so it stays although its count
    // is no whole number and its size no text; {"Type":5} is dropped with the warning and the
    // array.
    const std::vector<DockerUsageRow> rows =
        parseDockerDF(R"({"Type":"Images","TotalCount":3.5,"Size":7})"
                      "\nWARNING: not json\n[1,2]\n"
                      R"({"Type":5})"
                      "\n"
                      R"({"Type":"Build Cache","TotalCount":"99999999999999999999"})"
                      "\n\n");
    ASSERT_EQ(rows.size(), 2u);
    EXPECT_EQ(rows[0], (DockerUsageRow{"Images", 0, "", "", std::nullopt, std::nullopt, true}));
    EXPECT_EQ(rows[1].type, "Build Cache");
    // The count is too large for a 64-bit integer and falls back to 0 instead of being cut to the
    // largest value.
    EXPECT_EQ(rows[1].totalCount, 0);
}

TEST(ExternalStorageExaminer, ReadsSizesInDecimalUnits) {
    // Units are powers of 1000, so 2.4GB is 2,400,000,000 bytes, and text after the size, such as
    // "(50%)", is ignored. Binary units are refused rather than converted. 99999999999TB would be
    // about 10^23 bytes, beyond the 64-bit limit of about 9.2 * 10^18, and gives no value instead
    // of a wrapped one.
    const std::pair<const char*, std::optional<std::int64_t>> cases[] = {
        {"0B", 0},
        {"2.4GB", 2'400'000'000},
        {"512kB", 512'000},
        {"512KB", 512'000},
        {"1.2GB (50%)", 1'200'000'000},
        {"3MB", 3'000'000},
        {"1TB", 1'000'000'000'000},
        {"17", 17},
        {"  5B", 5},
        {"1.5GiB", std::nullopt},
        {"N/A", std::nullopt},
        {"", std::nullopt},
        {"1.2.3GB", std::nullopt},
        {"99999999999TB", std::nullopt},
    };
    for (const auto& [text, bytes] : cases) {
        EXPECT_EQ(parseSize(text), bytes) << text;
    }
}

TEST(ExternalStorageExaminer, AsksTheDockerToolAndTellsWhyNot) {
    const ToolFolder tools;
    // The runner gets the test's own folder as its search path, so a docker installed on the
    // machine does not change the first answer.
    const ToolRunner runner({tools.path()});
    EXPECT_EQ(dockerUsage(runner), (DockerUsage{false, "Docker CLI is not installed", {}}));

    // The script exits with 9 unless its arguments are exactly the expected ones, so a changed
    // command line fails the test. The quoted END keeps the shell from expanding the table, and
    // the line sent to standard error must not turn up among the rows.
    tools.script("docker",
                 "[ \"$*\" = 'system df --format {{json .}}' ] || exit 9\n/bin/cat <<'END'\n" +
                     std::string(dockerUsageTable) + "END\necho 'progress' >&2");
    const DockerUsage usage = dockerUsage(runner);
    EXPECT_TRUE(usage.available);
    EXPECT_EQ(usage.reason, std::nullopt);
    EXPECT_EQ(usage.rows, parseDockerDF(dockerUsageTable));

    std::filesystem::remove(tools / "docker");
    // A readable row is printed before the failing exit: the exit status decides, and the row must
    // not reach the result.
    tools.script("docker",
                 "echo 'Cannot connect to the Docker daemon' >&2\necho '{\"Type\":\"Images\"}'\n"
                 "exit 1");
    EXPECT_EQ(dockerUsage(runner),
              (DockerUsage{false, "Docker is installed but the daemon did not answer", {}}));
}

TEST(ExternalStorageExaminer, CountsSimulatorDevices) {
    // Three devices in one runtime and two in the other make 5. Just one counts as unavailable,
    // since neither the text "false" nor an absent key is taken for a false value.
    const SimulatorSummary counted =
        parseSimctl(R"({"devices":{"iOS 17":[{"udid":"1"},{"udid":"2","isAvailable":true},)"
                    R"({"udid":"3","isAvailable":"false"}],"iOS 16":[{"isAvailable":false},{}]}})");
    EXPECT_EQ(counted, (SimulatorSummary{true, 5, 1, std::nullopt}));
    EXPECT_EQ(parseSimctl(R"({"devices":{}})"), (SimulatorSummary{true, 0, 0, std::nullopt}));
    // One part of the wrong shape spoils the whole answer: no partial count is reported, even
    // where "devices" itself is an object.
    for (const char* odd : {"", "[]", R"({"devices":[]})", R"({"devices":{"a":{}}})",
                            R"({"devices":{"a":[1]}})", R"({"other":{}})"}) {
        EXPECT_EQ(parseSimctl(odd), (SimulatorSummary{false, 0, 0, "Unexpected simctl output"}))
            << odd;
    }
}

TEST(ExternalStorageExaminer, TheSimulatorToolIsNotAvailableHere) {
    const ToolFolder tools;
    const SimulatorSummary missing = simulators(ToolRunner({tools.path()}), tools / "xcrun");
    EXPECT_EQ(missing, (SimulatorSummary{false, 0, 0,
                                         "simctl is not available (Xcode not installed or not "
                                         "selected)"}));
    // The script ignores its arguments, so this covers finding the tool at the given path and
    // reading its answer, not the command line.
    tools.script("xcrun", R"(echo '{"devices":{"r":[{"isAvailable":false}]}}')");
    EXPECT_EQ(simulators(ToolRunner({tools.path()}), tools / "xcrun"),
              (SimulatorSummary{true, 1, 1, std::nullopt}));
}

TEST(ExternalStorageExaminer, RecordsKeepTheirJSONForm) {
    const DockerUsage unavailable{false, "Docker CLI is not installed", {}};
    const DockerUsage available{true, std::nullopt, parseDockerDF(dockerUsageTable)};
    const JSONValue availableJSON = JSONValue::from(available);
    EXPECT_EQ(availableJSON["reason"], nullptr);
    EXPECT_EQ(JSONValue::from(available).decode<DockerUsage>(), available);
    EXPECT_EQ(JSONValue::from(unavailable).decode<DockerUsage>(), unavailable);
    const JSONValue rowJSON = JSONValue::from(available.rows[2]);
    EXPECT_EQ(rowJSON["sizeBytes"], nullptr);
    // A record may leave out "reason", but not "rows", as the next check shows.
    EXPECT_EQ(JSONValue::parse(R"({"available":true,"rows":[]})").decode<DockerUsage>(),
              (DockerUsage{true, std::nullopt, {}}));
    EXPECT_THROW(JSONValue::parse(R"({"available":true})").decode<DockerUsage>(),
                 JSONDecodingError);

    const SimulatorSummary summary{false, 0, 0, "Unexpected simctl output"};
    EXPECT_EQ(JSONValue::from(summary).decode<SimulatorSummary>(), summary);
    const JSONValue summaryJSON = JSONValue::from(SimulatorSummary{true, 2, 1, std::nullopt});
    EXPECT_EQ(summaryJSON["reason"], nullptr);
}

} // namespace
} // namespace orvane::ExternalStorageExaminer
