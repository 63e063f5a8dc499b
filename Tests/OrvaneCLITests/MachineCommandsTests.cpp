/*
 * Runs the built tool as a child process and checks what its charge, capabilities, snapshot and
 * overhead commands print. Each run goes through launchTool, which sets the environment and the
 * working folder, and then through finish, which turns the child into a ToolRun with its status
 * and both outputs. The charge cases first lay out links and scripts in the fixture's temporary
 * folder and then start the tool in several ways. The other commands report on the machine itself,
 * so their output is mostly matched by form and not by value.
 */
#include "KestrinSession.hpp"
#include "OrvaneCore/JSON/JSONValue.hpp"
#include "Platform/ChildProcess.hpp"
#include "Support/TemporaryFolder.hpp"

#include <chrono>
#include <filesystem>
#include <fstream>
#include <functional>
#include <gtest/gtest.h>
#include <regex>
#include <sstream>
#include <string>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace orvane::testing {
namespace {

namespace fs = std::filesystem;

struct ToolRun {
    // Stays -1 unless the child ended by exiting, so a child killed by a signal also fails a check
    // for status 0.
    int status = -1;
    std::string out;
    std::string err;
};

// Starts `program` (argument zero as given) with `folder` as working and home folder.
platform::ChildProcess launchTool(const fs::path& folder, const fs::path& program,
                                  const std::vector<std::string>& arguments,
                                  const std::string& searchPath = "/usr/bin:/bin") {
    platform::LaunchOptions options;
    options.environment =
        std::vector<std::string>{"HOME=" + folder.string(), "PATH=" + searchPath, "LANG=C.UTF-8"};
    options.workingDirectory = folder;
    return platform::ChildProcess(program, arguments, options);
}

ToolRun finish(platform::ChildProcess& child) {
    // The output is read before the wait: a child that writes more than a pipe holds cannot exit
    // until somebody reads it.
    const auto output = child.readOutput(platform::deadlineAfter(std::chrono::minutes(4)));
    child.waitFor(std::chrono::minutes(1));
    ToolRun run{.out = output.standardOutput, .err = output.standardError};
    if (const auto ended = child.termination();
        ended && ended->reason == platform::Termination::Reason::exit) {
        run.status = ended->status;
    }
    return run;
}

// A folder beside the built tool, so that scripts in it may run wherever /tmp forbids it.
fs::path fixtureParent() {
    // Two levels up from the executable, then down again: a tool at /b/bin/kestrin gives
    // /b/cli-tests.
    const auto parent = fs::path(KESTRIN_EXECUTABLE).parent_path().parent_path() / "cli-tests";
    fs::create_directories(parent);
    return parent;
}

// GoogleTest makes a new fixture object for each test and each parameter, so the links, scripts
// and run notes of one charge case are not there for the next.
class MachineCommandTest : public ::testing::Test {
protected:
    MachineCommandTest() : folder(fixtureParent()) {}

    ToolRun run(const std::vector<std::string>& arguments) const {
        auto child = launchTool(folder.path(), KESTRIN_EXECUTABLE, arguments);
        return finish(child);
    }

    TemporaryFolder folder;
};

// --- charge ---------------------------------------------------------------------------------

constexpr const char* probeDocument =
    R"({"version":2,"model":"stand-in","percent":64,"charging_keys":true,"adapter_keys":false,)"
    R"("conflict":null,"charging_inhibited":0,"adapter_on":1,)"
    R"("keys":{"CHTE":{"present":true,"size":4,"value":"00000000"}}})";

// The probe above as the tool prints it.
const std::string printedProbe = R"({
  "adapter_keys" : false,
  "adapter_on" : 1,
  "charging_inhibited" : 0,
  "charging_keys" : true,
  "keys" : {
    "CHTE" : {
      "present" : true,
      "size" : 4,
      "value" : "00000000"
    }
  },
  "model" : "stand-in",
  "percent" : 64,
  "version" : 2
}
)";

// The whole text expected after the state line when no daemon is run. A daemon refused for its
// owner, its mode or being a link has to read the same as one that is absent.
const std::string unavailable = "probe unavailable (kestrin-charged not found next to this tool)\n";

// A stand-in daemon: it notes each run in the test folder and answers the probe.
void writeStandIn(const fs::path& path, const fs::path& runs, mode_t mode = 0755) {
    fs::create_directories(path.parent_path());
    // The script exits with 9 unless it is called with exactly `probe --json`, and it adds to the
    // runs file before it answers, so that file proves a run even if the answer is dropped. The
    // temporary stream closes the file at the end of this statement, before anything can start the
    // script. The chmod then sets the mode exactly; the umask would otherwise decide the bits that
    // the 0775 and 0757 cases depend on.
    std::ofstream(path) << "#!/bin/sh\n"
                           "[ \"$1 $2\" = 'probe --json' ] || exit 9\n"
                           "echo ran >> '"
                        << runs.string() << "'\necho '" << probeDocument << "'\n";
    ::chmod(path.c_str(), mode);
}

// Where the tool and the stand-in lie, and how the tool is started; the folder is also the
// working folder of the run.
struct ChargeCase {
    // What the tool prints after its state line.
    enum class Probe {
        standIns,
        unavailable,
        // The daemon built beside the tool's own file answers, or nothing does.
        notTheStandIns,
    };

    std::string name;
    // Fills the empty folder before the tool starts. It may skip the test, which the test body has
    // to look for itself.
    std::function<void(const fs::path& folder)> arrange;
    std::function<platform::ChildProcess(const fs::path& folder)> start;
    // The default fits the cases where the daemon is absent or refused, so those leave it out.
    Probe probe = Probe::unavailable;
};

// GoogleTest finds this overload through the namespace of ChargeCase and shows the name in its
// messages; without it the parameter would be printed as raw bytes.
void PrintTo(const ChargeCase& parameter, std::ostream* stream) {
    *stream << parameter.name;
}

void linkTool(const fs::path& folder) {
    fs::create_symlink(KESTRIN_EXECUTABLE, folder / "kestrin");
}

// The runs file lies directly in the folder, where the test looks for it afterwards. With the mode
// as a parameter, a case can spoil the daemon's permissions alone and keep the rest as in the
// cases that succeed.
void linkToolBesideStandIn(const fs::path& folder, mode_t mode = 0755) {
    linkTool(folder);
    writeStandIn(folder / "kestrin-charged", folder / "runs", mode);
}

platform::ChildProcess byLinkPath(const fs::path& folder) {
    return launchTool(folder, folder / "kestrin", {"charge"});
}

// The way a shell starts a command found on PATH: argument zero is the bare name.
platform::ChildProcess byName(const fs::path& folder, const std::string& searchPath) {
    // With exec the tool takes over the shell's process, so finish sees the tool's own end. The
    // shell is given by its full path, so searchPath matters only for finding kestrin.
    return launchTool(folder, "/bin/sh", {"-c", "exec kestrin charge"}, searchPath);
}

class ChargeCommandTest : public MachineCommandTest,
                          public ::testing::WithParamInterface<ChargeCase> {};

TEST_P(ChargeCommandTest, PrintsTheStateThenTheProbeOfTheDaemonBesideTheStartedPath) {
    const auto& parameter = GetParam();
    parameter.arrange(folder.path());
    // GTEST_SKIP inside arrange returns from that lambda only. Without this check the tool would
    // be started with a daemon whose owner was never changed.
    if (IsSkipped()) {
        return;
    }
    auto child = parameter.start(folder.path());
    const auto result = finish(child);
    ASSERT_EQ(result.status, 0) << result.err;
    EXPECT_EQ(result.err, "");
    const auto printed = linesOf(result.out);
    ASSERT_FALSE(printed.empty());
    EXPECT_TRUE(std::regex_match(printed[0], std::regex(R"(state: [a-zA-Z]+(\(.*\))?)")))
        << printed[0];
    // Skips the state line and its newline: "state: full" has 11 characters, so the rest starts at
    // 12. The comparisons below then cover everything that follows, including the last newline.
    const std::string probe = result.out.substr(printed[0].size() + 1);
    using Probe = ChargeCase::Probe;
    switch (parameter.probe) {
    case Probe::standIns:
        EXPECT_EQ(probe, printedProbe);
        break;
    case Probe::unavailable:
        EXPECT_EQ(probe, unavailable);
        break;
    case Probe::notTheStandIns:
        EXPECT_NE(probe, printedProbe);
        break;
    }
    EXPECT_EQ(fs::exists(folder.path() / "runs"), parameter.probe == Probe::standIns);
}

INSTANTIATE_TEST_SUITE_P(
    Daemons, ChargeCommandTest,
    ::testing::Values(
        // Beside the link, not beside the file it points to.
        ChargeCase{"StartedThroughALink", [](const fs::path& f) { linkToolBesideStandIn(f); },
                   byLinkPath, ChargeCase::Probe::standIns},
        ChargeCase{"StartedByARelativePath", [](const fs::path& f) { linkToolBesideStandIn(f); },
                   [](const fs::path& f) { return launchTool(f, "./kestrin", {"charge"}); },
                   ChargeCase::Probe::standIns},
        ChargeCase{"FoundOnPath",
                   [](const fs::path& f) {
                       fs::create_directories(f / "bin");
                       linkTool(f / "bin");
                       writeStandIn(f / "bin" / "kestrin-charged", f / "runs");
                   },
                   [](const fs::path& f) { return byName(f, (f / "bin").string() + ":/bin"); },
                   ChargeCase::Probe::standIns},
        ChargeCase{"NoDaemonBesideTheLink", linkTool, byLinkPath},
        // The shell found the tool through the empty entry, the current folder: the tool
        // never looks there.
        ChargeCase{"CurrentFolderOnPath", [](const fs::path& f) { linkToolBesideStandIn(f); },
                   [](const fs::path& f) { return byName(f, ":/usr/bin:/bin"); },
                   ChargeCase::Probe::notTheStandIns},
        // What nobody else may change is all the tool runs.
        ChargeCase{"DaemonWritableByTheGroup",
                   [](const fs::path& f) { linkToolBesideStandIn(f, 0775); }, byLinkPath},
        ChargeCase{"DaemonWritableByOthers",
                   [](const fs::path& f) { linkToolBesideStandIn(f, 0757); }, byLinkPath},
        ChargeCase{"DaemonOfAnotherUser",
                   [](const fs::path& f) {
                       linkToolBesideStandIn(f);
                       // As root, hand it to nobody; otherwise make it root's.
                       const uid_t owner = ::geteuid() == 0 ? 65534 : 0;
                       // The same number serves as user and group. An ordinary user may not
                       // normally give a file away, so the case is skipped there.
                       if (::lchown((f / "kestrin-charged").c_str(), owner, owner) != 0) {
                           GTEST_SKIP() << "cannot change the owner here";
                       }
                   },
                   byLinkPath},
        ChargeCase{"DaemonIsALink",
                   [](const fs::path& f) {
                       linkTool(f);
                       writeStandIn(f / "elsewhere" / "kestrin-charged", f / "runs");
                       // A relative link target is resolved from the link's own folder, so this
                       // reaches the script in elsewhere. That script has the usual owner and mode
                       // 0755, which leaves the link as the only reason for a refusal.
                       fs::create_symlink("elsewhere/kestrin-charged", f / "kestrin-charged");
                   },
                   byLinkPath},
        ChargeCase{"DaemonNotExecutable", [](const fs::path& f) { linkToolBesideStandIn(f, 0644); },
                   byLinkPath}),
    [](const ::testing::TestParamInfo<ChargeCase>& info) { return info.param.name; });

// --- capabilities ---------------------------------------------------------------------------

bool hasBatteryHere() {
    // With the error code, a machine without this folder yields an empty range instead of an
    // exception, and the answer is false.
    std::error_code error;
    for (const auto& supply : fs::directory_iterator("/sys/class/power_supply", error)) {
        std::ifstream type(supply.path() / "type");
        std::string text;
        // getline drops the newline, so the file's "Battery\n" compares equal below; a type file
        // that cannot be opened leaves the text empty.
        std::getline(type, text);
        if (text == "Battery") {
            return true;
        }
    }
    return false;
}

// The value must be an object, since objectValue() is dereferenced unchecked. The keys come in the
// object's own iteration order.
std::vector<std::string> keysOf(const JSONValue& value) {
    std::vector<std::string> keys;
    for (const auto& [key, member] : *value.objectValue()) {
        keys.push_back(key);
    }
    return keys;
}

TEST_F(MachineCommandTest, CapabilitiesPrintsTheReportOfThisMachine) {
    // Further words are ignored.
    for (const std::vector<std::string>& arguments :
         {std::vector<std::string>{"capabilities"},
          std::vector<std::string>{"capabilities", "--json", "extra"}}) {
        const auto result = run(arguments);
        ASSERT_EQ(result.status, 0) << result.err;
        EXPECT_EQ(result.err, "");
        const auto report = JSONValue::parse(result.out);
        // Pretty, keys in order, one newline.
        EXPECT_EQ(report.serialized(true) + "\n", result.out);
        EXPECT_EQ(keysOf(report),
                  (std::vector<std::string>{"capabilities", "generatedAt", "hardware"}));
        EXPECT_TRUE(std::regex_match(*report["generatedAt"]->stringValue(),
                                     std::regex(R"(\d{4}-\d\d-\d\dT\d\d:\d\d:\d\dZ)")));

        const auto& hardware = *report["hardware"];
        // These must be there on every machine. The loop after this one allows performanceCores
        // and efficiencyCores as well, which may be left out, and rejects any other key.
        for (const char* key : {"model", "chip", "isAppleSilicon", "logicalCores", "memoryBytes",
                                "osVersion", "osBuild", "hasBattery"}) {
            EXPECT_NE(hardware[key], nullptr) << key;
        }
        for (const auto& key : keysOf(hardware)) {
            EXPECT_TRUE(std::regex_match(
                key, std::regex("model|chip|isAppleSilicon|logicalCores|performanceCores|"
                                "efficiencyCores|memoryBytes|osVersion|osBuild|hasBattery")))
                << key;
        }
        // The expected value is read from the system by this test, independently of the tool.
        EXPECT_EQ(*hardware["hasBattery"]->boolValue(), hasBatteryHere());
        EXPECT_GE(*hardware["logicalCores"]->numberValue(), 1);
        EXPECT_GT(*hardware["memoryBytes"]->numberValue(), 0);

        const auto& capabilities = *report["capabilities"]->arrayValue();
        ASSERT_FALSE(capabilities.empty());
        for (const auto& capability : capabilities) {
            // provenance is the one key that may be missing: it is allowed here but not required
            // below.
            for (const auto& key : keysOf(capability)) {
                EXPECT_TRUE(std::regex_match(key, std::regex("id|level|provenance|detail"))) << key;
            }
            EXPECT_NE(capability["id"], nullptr);
            EXPECT_NE(capability["level"], nullptr);
            EXPECT_NE(capability["detail"], nullptr);
        }
    }
}

// --- snapshot and overhead ------------------------------------------------------------------

// The eight lines, each in its form; the figures are the machine's own.
void expectSnapshotLines(const ToolRun& result, const std::string& operand) {
    // A failed ASSERT leaves only this helper, so a caller that loops over several runs still
    // checks the others.
    ASSERT_EQ(result.status, 0) << operand << ": " << result.err;
    EXPECT_EQ(result.err, "") << operand;
    const auto printed = linesOf(result.out);
    // The count has to be settled first, because the loop below uses the line's index to pick from
    // the eight forms.
    ASSERT_EQ(printed.size(), 8u) << operand << ":\n" << result.out;
    // Each form must match its whole line, as "cpu 12% of 8 cores, load [0.52, 0.40]" does the
    // first. The load list and the list of top processes may also be empty.
    const char* const forms[] = {
        R"(cpu -?\d+% of \d+ cores, load \[(-?\d+\.\d+(e[-+]\d+)?(, )?)*\])",
        R"(memory \S+ \S+ / \S+ \S+, pressure (Unknown|Normal|Warning|Critical), swap \S+ \S+)",
        R"(thermal (Nominal|Fair|Serious|Critical), cpu avg .+ peak .+, gpu .+, ssd .+, power .+)",
        R"(fans: .+)",
        R"(gpu (-?\d+\.\d \S+ \[\w+\]|n/a \(.+\)))",
        R"(battery .+, cycles .+, health .+, state (charging|discharging|full|onACNotCharging|unknown))",
        R"(network down \S+ \S+/s up \S+ \S+/s)",
        R"(processes \d+, top: (.+ (-?\d+%|n/a)(, )?)*)",
    };
    for (std::size_t index = 0; index < printed.size(); ++index) {
        EXPECT_TRUE(std::regex_match(printed[index], std::regex(forms[index])))
            << operand << ": " << printed[index];
    }
    EXPECT_TRUE(result.out.ends_with("\n"));
}

class SnapshotOperandTest : public MachineCommandTest,
                            public ::testing::WithParamInterface<std::string> {};

// Zero and negative waits read the latest sample at once; a short wait reads a later one.
TEST_P(SnapshotOperandTest, PrintsEightLinesOfOneSample) {
    // The extra word shows that whatever follows the operand has no effect.
    expectSnapshotLines(run({"snapshot", GetParam(), "ignored"}), GetParam());
}

// Signs and exponents are part of a usable number: "-2.5e1" is -25 and "+1e-1" is a tenth of a
// second.
INSTANTIATE_TEST_SUITE_P(ShortWaits, SnapshotOperandTest,
                         ::testing::Values("0", "-3", "-2.5e1", "-0", "0.5", "+1e-1"));

// Operands that are no usable number take the six seconds of no operand. The runs share
// those seconds: they are started together.
TEST_F(MachineCommandTest, SnapshotWithoutAUsableOperandSamplesForItsDefault) {
    // Besides words and values that are not finite, a number must fill the whole operand: " 0"
    // fails for its leading space and "0s" for its unit, while 1e999 is beyond the range of a
    // double.
    const std::vector<std::vector<std::string>> runs = {
        {"snapshot"},         {"snapshot", "abc"},   {"snapshot", "nan"}, {"snapshot", "inf"},
        {"snapshot", "-inf"}, {"snapshot", "1e999"}, {"snapshot", " 0"},  {"snapshot", "0s"},
    };
    std::vector<platform::ChildProcess> children;
    for (const auto& arguments : runs) {
        // All are started before the first is finished, so eight runs of six seconds take about
        // six seconds and not 48.
        children.push_back(launchTool(folder.path(), KESTRIN_EXECUTABLE, arguments));
    }
    for (std::size_t index = 0; index < runs.size(); ++index) {
        const auto result = finish(children[index]);
        const std::string operand = runs[index].size() > 1 ? runs[index][1] : "(none)";
        expectSnapshotLines(result, operand);
        // After seconds of sampling the processor figures are there, and the busiest
        // application has a share of its own.
        EXPECT_FALSE(result.out.starts_with("cpu 0% of 0 cores")) << operand;
        // Stricter than the form in expectSnapshotLines, which also accepts an empty list or n/a:
        // the first entry must carry a percentage, as in ", top: editor 4%".
        EXPECT_TRUE(std::regex_search(result.out, std::regex(R"(, top: [^,\n]+ \d+%)")))
            << operand << ":\n"
            << result.out;
    }
}

TEST_F(MachineCommandTest, OverheadPrintsTheRequestedSecondsAndTheEnginesOwnCost) {
    // Each operand with the seconds the report must show: a negative one counts as 0, and -0 must
    // lose its sign.
    const std::pair<std::string, std::string> cases[] = {
        {"1", "1"},
        {"-5", "0"},
        {"-0", "0"},
    };
    for (const auto& [operand, shown] : cases) {
        const auto result = run({"overhead", operand});
        ASSERT_EQ(result.status, 0) << result.err;
        EXPECT_EQ(result.err, "");
        // Matches a line such as "engine ran 1 s: 0.42% of one core, 18 MB resident, last sample
        // 3.1 ms".
        EXPECT_TRUE(std::regex_match(result.out,
                                     std::regex("engine ran " + shown +
                                                R"( s: \d+\.\d\d% of one core, \S+ \S+ resident, )"
                                                R"(last sample \d+\.\d ms\n)")))
            << operand << ": " << result.out;
    }
}

} // namespace
} // namespace orvane::testing
