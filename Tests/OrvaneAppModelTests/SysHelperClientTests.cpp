// The system helper client: its request and reply tables, which socket counts as the service,
// and the helper program run as the user or through pkexec, with every outcome's sentence.

#include "OrvaneApp/Model/SystemHelper/SysHelperClient.hpp"
#include "OrvaneApp/Model/SystemHelper/UserHelperRun.hpp"
#include "SystemHelperModelSupport.hpp"

#include <atomic>
#include <chrono>
#include <fstream>
#include <gtest/gtest.h>
#include <stop_token>
#include <string>
#include <thread>
#include <unistd.h>

namespace orvane::testing {
namespace {

using SystemHelperService::MoveResult;
using SystemHelperService::Request;
using SystemHelperService::Response;

TEST(SysHelperClientRequest, ArgumentsMapOntoTheSocketRequest) {
    const struct {
        std::vector<std::string> arguments;
        std::optional<Request> request;
    } cases[] = {
        {{}, std::nullopt},
        {{"scan"}, Request{.cmd = "scan"}},
        {{"empty-quarantine"}, Request{.cmd = "empty-quarantine"}},
        {{"quarantine", "20260102-030405"},
         Request{
             .cmd = "quarantine", .stamp = "20260102-030405", .paths = std::vector<std::string>{}}},
        {{"quarantine"}, Request{.cmd = "quarantine", .paths = std::vector<std::string>{}}},
        {{"quarantine", "s", "/a", "/b"},
         Request{.cmd = "quarantine", .stamp = "s", .paths = std::vector<std::string>{"/a", "/b"}}},
        {{"restore", "s", "/a"}, Request{.cmd = "restore", .stamp = "s", .path = "/a"}},
        {{"purge", "s"}, Request{.cmd = "purge", .stamp = "s"}},
        {{"delete-snapshot", "com.apple.TimeMachine.x.local"},
         Request{.cmd = "delete-snapshot", .name = "com.apple.TimeMachine.x.local"}},
        {{"delete-snapshot"}, Request{.cmd = "delete-snapshot"}},
        {{"scan", "ignored"}, Request{.cmd = "scan"}},
    };
    for (const auto& [arguments, request] : cases) {
        EXPECT_EQ(SysHelperClient::request(arguments), request)
            << (arguments.empty() ? "(none)" : arguments.front());
    }
}

TEST(SysHelperClientRequest, ASocketReplyBecomesWhatTheProgramPrints) {
    Response withItems = Response::success();
    SystemData::Item item;
    item.path = "/var/log/a";
    item.bytes = 5;
    withItems.items = std::vector<SystemData::Item>{item};
    Response withMoves = Response::success();
    withMoves.moved =
        std::vector<MoveResult>{{.path = "/a", .movedTo = "/q/a"}, {.path = "/b", .refused = "no"}};
    const struct {
        std::string verb;
        Response response;
        std::string bytes;
    } cases[] = {
        {"scan", Response::success(), "[]"},
        {"quarantine", Response::success(), "[]"},
        {"restore", withItems, "{}"},
        {"empty-quarantine", Response::success(), "{}"},
        {"quarantine", withMoves,
         R"([{"movedTo":"/q/a","path":"/a"},{"path":"/b","refused":"no"}])"},
    };
    for (const auto& [verb, response, bytes] : cases) {
        EXPECT_EQ(SysHelperClient::successBytes(verb, response), bytes) << verb;
    }
    const auto items = JSONValue::parse(SysHelperClient::successBytes("scan", withItems))
                           .decode<std::vector<SystemData::Item>>();
    EXPECT_EQ(items, *withItems.items);
}

class SysHelperClientTest : public ::testing::Test {
protected:
    SysHelperClientTest() { std::filesystem::create_directories(root()); }

    std::string root() const { return (folder.path() / "system").string(); }
    std::string socket() const { return (folder.path() / "run" / "helper.sock").string(); }

    SysHelperClient client(std::filesystem::path helper = KESTRIN_SYSHELPER_EXECUTABLE) const {
        return SysHelperClient({.socketPath = socket(),
                                .bundledHelper = std::move(helper),
                                .pkexec = pkexec.program(),
                                .systemRoot = root()});
    }

    // A helper program of the test's own that prints each argument on a line.
    std::filesystem::path echoingHelper() const {
        const auto path = folder.path() / "echo-helper";
        std::ofstream(path) << "#!/bin/sh\nfor a in \"$@\"; do printf '%s\\n' \"$a\"; done\n";
        std::filesystem::permissions(path, std::filesystem::perms(0755));
        return path;
    }

    TemporaryFolder folder;
    FakePkexec pkexec{folder.path() / "fake"};
};

TEST_F(SysHelperClientTest, OnlyARootOwnedSocketWithARootPeerIsTheService) {
    EXPECT_EQ(client().installedVersion(), std::nullopt);
    const ServingHelper helper(socket(), root());
    EXPECT_EQ(client().installedVersion(), SystemHelperService::protocolVersion);

    // The same listener behind a socket file that another user owns is no service.
    ASSERT_EQ(::lchown(socket().c_str(), 65534, 65534), 0);
    EXPECT_EQ(client().installedVersion(), std::nullopt);
    const auto outcome = client().run({"scan"}, true);
    // With no service the program runs instead, through pkexec.
    EXPECT_TRUE(std::holds_alternative<HelperReply>(outcome));
    ASSERT_EQ(pkexec.calls().size(), 1U);
    EXPECT_EQ(pkexec.calls()[0], (std::vector<std::string>{KESTRIN_SYSHELPER_EXECUTABLE, "scan"}));
}

TEST_F(SysHelperClientTest, ArgumentsReachTheProgramUnchangedOnEveryRoad) {
    const auto helper = echoingHelper();
    const std::vector<std::string> arguments = {"restore", "20260102-030405",
                                                "/var/log/it's \"quoted\" \\ and $HOME `x`;"};
    std::string printed;
    for (const auto& argument : arguments) {
        printed += argument + "\n";
    }
    for (const bool asAdministrator : {false, true}) {
        EXPECT_EQ(client(helper).run(arguments, asAdministrator),
                  HelperOutcome(HelperReply{printed}))
            << asAdministrator;
    }
    // Only the administrator road went through pkexec, as one argument vector.
    std::vector<std::string> expected{helper.string()};
    expected.insert(expected.end(), arguments.begin(), arguments.end());
    EXPECT_EQ(pkexec.calls(), (std::vector<std::vector<std::string>>{expected}));
}

TEST_F(SysHelperClientTest, EveryFailureHasItsSentence) {
    const auto helper = echoingHelper();
    using Mode = FakePkexec::Mode;
    const auto failure = [](const HelperOutcome& outcome) {
        const auto* failed = std::get_if<HelperFailure>(&outcome);
        return failed ? failed->message : std::string("(success)");
    };
    pkexec.setMode(Mode::dismiss);
    EXPECT_EQ(failure(client(helper).run({"scan"}, true)),
              "Cancelled at the administrator prompt.");
    EXPECT_EQ(client().runAdminShell("true"), "cancelled at the administrator prompt");
    pkexec.setMode(Mode::fail);
    EXPECT_EQ(failure(client(helper).run({"scan"}, true)), "The helper failed: it broke");
    EXPECT_EQ(client().runAdminShell("true"), "it broke");
    pkexec.setMode(Mode::succeed);
    EXPECT_EQ(client().runAdminShell("exit 3"), std::nullopt);
    pkexec.setMode(Mode::run);
    EXPECT_EQ(client().runAdminShell("echo out; echo '  why  ' >&2; exit 3"), "why");
    EXPECT_EQ(client().runAdminShell("exit 3"), "");

    // The program's own failure: its status and its error output.
    EXPECT_EQ(failure(client().run({"restore", "bad"}, false)),
              "The helper failed: usage: restore <stamp> <original path>");

    // A program that is missing, writable by others, or not executable is not run.
    EXPECT_EQ(failure(client(folder.path() / "none").run({"scan"}, false)),
              "The System Data helper is missing from this build.");
    std::filesystem::permissions(helper, std::filesystem::perms(0775));
    EXPECT_EQ(failure(client(helper).run({"scan"}, false)),
              "The System Data helper is missing from this build.");
    std::filesystem::permissions(helper, std::filesystem::perms(0644));
    EXPECT_EQ(failure(client(helper).run({"scan"}, false)),
              "The System Data helper is missing from this build.");

    const SysHelperClient noPkexec({.socketPath = socket(),
                                    .bundledHelper = KESTRIN_SYSHELPER_EXECUTABLE,
                                    .pkexec = folder.path() / "no-pkexec",
                                    .systemRoot = root()});
    EXPECT_EQ(failure(noPkexec.run({"scan"}, true)),
              "The administrator prompt (pkexec) is not installed.");
    EXPECT_EQ(noPkexec.runAdminShell("true"),
              std::optional<std::string>("The administrator prompt (pkexec) is not installed."));
}

// A run as the user that may be stopped: untouched it answers as the client does; stopped
// while the program walks, the program and what it started end and the run says so, without
// waiting for the walk.
TEST_F(SysHelperClientTest, AStoppedRunAsTheUserEndsTheProgramAndWhatItStarted) {
    const auto started = folder.path() / "started";
    const auto helper = folder.path() / "walking-helper";
    // The walk itself is a second process in the program's group: both must end.
    std::ofstream(helper) << "#!/bin/sh\nsleep 600 &\necho $! > '" << started.string()
                          << ".tmp'\nmv '" << started.string() << ".tmp' '" << started.string()
                          << "'\nwait\n";
    std::filesystem::permissions(helper, std::filesystem::perms(0755));

    std::stop_source untouched;
    EXPECT_EQ(runHelperAsUser(client(echoingHelper()), {"scan"}, root(), untouched.get_token()),
              HelperOutcome(HelperReply{"scan\n"}));

    std::stop_source stop;
    std::atomic<bool> returned = false;
    std::jthread stopper([&] {
        while (!std::filesystem::exists(started) && !returned) {
            std::this_thread::yield();
        }
        stop.request_stop();
    });
    const HelperOutcome outcome =
        runHelperAsUser(client(helper), {"scan"}, root(), stop.get_token());
    returned = true;
    const auto* failed = std::get_if<HelperFailure>(&outcome);
    ASSERT_NE(failed, nullptr);
    EXPECT_EQ(failed->message, "Stopped as Kestrin quit.");
    pid_t walk = 0;
    std::ifstream(started) >> walk;
    ASSERT_GT(walk, 0);
    // The walk was killed with its group: it goes (or stays a zombie where nothing reaps it)
    // as soon as the signal lands; the bound only keeps a broken stop from hanging the test.
    const auto running = [walk] {
        std::ifstream stat("/proc/" + std::to_string(walk) + "/stat");
        std::string pidField;
        std::string name;
        std::string state;
        return static_cast<bool>(stat >> pidField >> name >> state) && state != "Z" && state != "X";
    };
    const auto bound = std::chrono::steady_clock::now() + std::chrono::minutes(1);
    while (running() && std::chrono::steady_clock::now() < bound) {
        std::this_thread::yield();
    }
    EXPECT_FALSE(running()) << "the walk still runs";
}

TEST_F(SysHelperClientTest, AServiceTooOldForTheVerbLeavesItToTheProgram) {
    const ServingHelper helper(socket(), root());
    const auto helperProgram = echoingHelper();
    // "ping" is the service's, so it answers "unknown command" for it as a verb.
    EXPECT_EQ(client(helperProgram).run({"bogus-verb"}, true),
              HelperOutcome(HelperReply{"bogus-verb\n"}));
    EXPECT_EQ(pkexec.calls().size(), 1U);
    // A verb the service knows is answered there, and nothing is run.
    EXPECT_EQ(client(helperProgram).run({"restore", "20260102-030405", "/var/log/x"}, true),
              HelperOutcome(HelperFailure{"this item is not in the system quarantine"}));
    EXPECT_EQ(pkexec.calls().size(), 1U);
}

} // namespace
} // namespace orvane::testing
