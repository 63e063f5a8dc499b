/*
 * Checks how process ids with audio are gathered, from the parsing of tool output up to the cached
 * result. Canned PipeWire and PulseAudio text goes through the parsers first, then through a fake
 * tool runner that records the commands it is asked for. The last test joins such stream clients
 * with processes that hold a sound device open, using a temporary process folder and a clock it
 * moves by hand.
 */
#include "OrvaneMetrics/Policies/AudioActivity.hpp"
#include "OrvaneMetrics/Policies/AudioStreamClients.hpp"
#include "Support/TemporaryFolder.hpp"

#include <filesystem>
#include <gtest/gtest.h>
#include <map>

namespace orvane {
namespace {

namespace fs = std::filesystem;

// What "pw-dump" prints, cut down: a client (every connected program is one), a playback
// and a capture stream, a device node, and a stream without a process.
constexpr const char* pipeWireDump = R"([
  {"id": 30, "type": "PipeWire:Interface:Client",
   "info": {"props": {"application.process.id": 900}}},
  {"id": 31, "type": "PipeWire:Interface:Node",
   "info": {"state": "running",
            "props": {"media.class": "Stream/Output/Audio", "application.process.id": 1201}}},
  {"id": 32, "type": "PipeWire:Interface:Node",
   "info": {"state": "idle",
            "props": {"media.class": "Stream/Input/Audio", "application.process.id": "1202"}}},
  {"id": 33, "type": "PipeWire:Interface:Node",
   "info": {"props": {"media.class": "Audio/Sink", "application.process.id": 800}}},
  {"id": 34, "type": "PipeWire:Interface:Node",
   "info": {"props": {"media.class": "Stream/Output/Audio"}}},
  {"id": 35, "type": "PipeWire:Interface:Node",
   "info": {"props": {"media.class": "Stream/Output/Audio", "application.process.id": 1.5}}}
])";

// The first entry yields 1301. The second must yield nothing: its id is not a number, and its
// other key merely begins with the wanted name.
constexpr const char* pulseSinkInputs = R"(Sink Input #42
	Driver: protocol-native.c
	Corked: no
	Properties:
		application.name = "Music"
		application.process.id = "1301"
		application.process.binary = "music"

Sink Input #43
	Properties:
		application.process.id = "not a number"
		application.process.id.extra = "7"
)";

// Of the dump, 1201 and 1202 remain: an idle stream counts like a running one, and an id may be a
// number or digits in a string. The client 900, the sink 800, the stream without an id and the
// fractional 1.5 drop out.
TEST(AudioStreamClients, StreamNodesOfPipeWireAndStreamsOfPulseAudio) {
    EXPECT_EQ(AudioStreamClients::fromPipeWireDump(pipeWireDump),
              (std::set<std::int32_t>{1201, 1202}));
    // Text that is not JSON and JSON of the wrong shape both give an empty set.
    EXPECT_TRUE(AudioStreamClients::fromPipeWireDump("not json").empty());
    EXPECT_TRUE(AudioStreamClients::fromPipeWireDump("{}").empty());
    EXPECT_EQ(AudioStreamClients::fromPulseList(pulseSinkInputs), std::set<std::int32_t>{1301});
}

TEST(AudioStreamClients, AsksPipeWireFirstThenPulseAudioAndNothingWithoutAServer) {
    // Keyed by the whole command line. A command without an entry gives no result, as if the tool
    // could not be run.
    std::map<std::string, std::optional<Tool::Result>> answers;
    std::vector<std::string> asked;
    const PowerHistory::ToolRunner run = [&](const fs::path& tool,
                                             const std::vector<std::string>& arguments, double) {
        std::string call = tool.string();
        for (const auto& argument : arguments) {
            call += " " + argument;
        }
        asked.push_back(call);
        auto found = answers.find(call);
        return found == answers.end() ? std::nullopt : found->second;
    };
    EXPECT_TRUE(AudioStreamClients::list(run).empty());
    EXPECT_EQ(asked,
              (std::vector<std::string>{"/usr/bin/pw-dump", "/usr/bin/pactl list sink-inputs",
                                        "/usr/bin/pactl list source-outputs"}));

    // The two PulseAudio lists are merged: 1301 plays, 1400 records.
    answers["/usr/bin/pactl list sink-inputs"] = Tool::Result{0, pulseSinkInputs, false, false};
    answers["/usr/bin/pactl list source-outputs"] =
        Tool::Result{0, "Source Output #5\n\tapplication.process.id = \"1400\"\n", false, false};
    EXPECT_EQ(AudioStreamClients::list(run), (std::set<std::int32_t>{1301, 1400}));

    answers["/usr/bin/pw-dump"] = Tool::Result{0, pipeWireDump, false, false};
    asked.clear();
    // Once PipeWire answers, PulseAudio is not asked, though its answers are still in the map.
    EXPECT_EQ(AudioStreamClients::list(run), (std::set<std::int32_t>{1201, 1202}));
    EXPECT_EQ(asked.size(), 1U);

    // A failed run is no answer, whatever it printed.
    answers["/usr/bin/pw-dump"] = Tool::Result{1, pipeWireDump, false, false};
    answers.erase("/usr/bin/pactl list sink-inputs");
    // With PipeWire failing and the playback list gone, the recording list still counts by itself:
    // one missing list does not void the other.
    EXPECT_EQ(AudioStreamClients::list(run), std::set<std::int32_t>{1400});
}

TEST(AudioActivity, DeviceHoldersAndStreamClientsBothCountAndAreCached) {
    // Process 77 holds a sound device open and 78 holds something else, so 77 alone should be
    // found here. The links' targets need not exist on the machine running the test.
    testing::TemporaryFolder proc;
    fs::create_directories(proc.path() / "77" / "fd");
    fs::create_symlink("/dev/snd/pcmC0D0p", proc.path() / "77" / "fd" / "5");
    fs::create_directories(proc.path() / "78" / "fd");
    fs::create_symlink("/dev/null", proc.path() / "78" / "fd" / "0");

    Date now(1000);
    int asked = 0;
    // The clock captures the variable by reference, so assigning to it later moves time for this
    // object.
    AudioActivity activity([&] { return now; }, proc.path(),
                           [&] {
                               ++asked;
                               return std::set<std::int32_t>{1201};
                           });
    EXPECT_EQ(activity.activePIDs(), (std::set<std::int32_t>{77, 1201}));
    // At an age of 4.9 seconds the first answer is reused; at exactly 5 seconds, below, the
    // clients are asked for again.
    now = Date(1004.9);
    EXPECT_EQ(activity.activePIDs(), (std::set<std::int32_t>{77, 1201}));
    EXPECT_EQ(asked, 1);
    now = Date(1005);
    (void)activity.activePIDs();
    EXPECT_EQ(asked, 2);
}

} // namespace
} // namespace orvane
