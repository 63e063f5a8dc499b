/*
 * Exercises the privileged helper at three levels: raw bytes over its Unix socket, the client's
 * send and installedVersion, and handle called directly with no socket. RunningHelper runs serve
 * on a thread over a scratch root, while FakeHelper plays a server whose answers the test chooses.
 * Tests that need a second user fork a child that drops to an unprivileged account, and those that
 * start RunningHelper fork first and use a pipe to tell the child when the socket is ready. Such
 * tests skip themselves unless run as root. The last tests check the text of the install and
 * removal scripts and where the bundled helper is looked for.
 */
#include "OrvaneStorage/SystemHelper/SystemHelperService.hpp"
#include "OrvaneStorage/SystemQuarantine/SystemQuarantine.hpp"
#include "Platform/FileDescriptor.hpp"
#include "Support/LinuxDesktopHome.hpp"
#include "Support/TemporaryFolder.hpp"

#include <atomic>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>
#include <vector>

namespace orvane::SystemHelperService {
namespace {

using orvane::testing::TemporaryFolder;

// What the helper did to the world outside the file system.
struct Recorded {
    std::vector<std::string> stopped;
    std::vector<std::string> started;

    // The callbacks capture this, so the Recorded must outlive the Actions made from it. They are
    // matched by position: the stop callback comes first, the start callback second.
    Actions actions() {
        return Actions{
            [this](const std::string& path) { stopped.push_back(path); },
            [this](const std::string& path) { started.push_back(path); },
        };
    }
};

// Gives back a descriptor of -1 when the connection fails, which callers test as false.
// RunningHelper relies on that to poll for a helper that is not listening yet.
platform::FileDescriptor connectTo(const std::string& path) {
    platform::FileDescriptor connection(::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0));
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    // copy adds no terminator. Stopping one byte short leaves the last byte of the zeroed address
    // to end the path.
    path.copy(address.sun_path, sizeof address.sun_path - 1);
    if (::connect(connection.get(), reinterpret_cast<const sockaddr*>(&address), sizeof address) !=
        0) {
        return platform::FileDescriptor(-1);
    }
    return connection;
}

// Returns when the peer closes, but also on a receive error or timeout, with whatever had arrived
// by then. A test that gets a complete answer here without a receive timeout has therefore also
// seen the helper close the connection.
std::string readToEnd(int descriptor) {
    std::string text;
    char piece[4096];
    ssize_t count = 0;
    while ((count = ::recv(descriptor, piece, sizeof piece, 0)) > 0) {
        text.append(piece, static_cast<std::size_t>(count));
    }
    return text;
}

// Loops because send may take only part of the bytes. A failure is dropped silently, as the tests
// judge by the answer they read afterwards.
void writeAll(int descriptor, std::string_view bytes) {
    while (!bytes.empty()) {
        // MSG_NOSIGNAL turns writing to a closed peer into an error return. Without it SIGPIPE
        // would end the whole test program.
        const ssize_t count = ::send(descriptor, bytes.data(), bytes.size(), MSG_NOSIGNAL);
        if (count <= 0) {
            return;
        }
        bytes.remove_prefix(static_cast<std::size_t>(count));
    }
}

// A raw exchange: the bytes as given, then the end of the stream, then the whole answer.
std::string rawExchange(const std::string& path, std::string_view bytes, bool endStream = true) {
    const auto connection = connectTo(path);
    writeAll(connection.get(), bytes);
    // Shuts the writing half alone, so the helper sees the end of the request while the answer can
    // still come back on the same connection.
    if (endStream) {
        ::shutdown(connection.get(), SHUT_WR);
    }
    return readToEnd(connection.get());
}

// The helper serving in a thread on a socket in a scratch folder, with a scratch system root.
class RunningHelper {
public:
    // Returns once a connection has succeeded, so a test may use the socket straight away. With
    // the default authorize, the user running the tests must count as an administrator for
    // requests to be answered.
    explicit RunningHelper(const TemporaryFolder& folder, Authorize authorize = &isAdministrator,
                           std::chrono::milliseconds timeout = std::chrono::seconds(10))
        : socket_(folder / "helper.sock"), root_(folder / "root") {
        std::filesystem::create_directories(root_);
        // Started in the body rather than the initialiser list, when the root folder exists and
        // the members the thread uses are constructed.
        thread_ = std::thread([this, authorize, timeout] {
            status_ = serve(
                socket_, root_, authorize, [this] { return stopping_.load(); }, recorded_.actions(),
                timeout);
        });
        // The socket file appears at bind, before the helper listens: wait for a connection.
        while (!connectTo(socket_)) {
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
    }
    // Destroying a std::thread that is still joinable terminates the program, so the helper is
    // stopped here even when a test returns early from a failed ASSERT.
    ~RunningHelper() { stop(); }

    // Can be called more than once: after the first join the thread is no longer joinable, and
    // later calls just return the stored status. The destructor relies on this when a test has
    // already stopped the helper itself.
    int stop() {
        if (thread_.joinable()) {
            // Set before the connection below, so that a helper woken by it finds the flag already
            // true. In the other order it could check too early and go back to waiting.
            stopping_ = true;
            connectTo(socket_); // wakes the accept
            thread_.join();
        }
        return status_;
    }

    const std::string& socket() const { return socket_; }
    const std::string& root() const { return root_; }

private:
    std::string socket_;
    std::string root_;
    Recorded recorded_;
    // Atomic because the test's thread writes it while the helper's thread reads it.
    std::atomic<bool> stopping_{false};
    // A plain int is enough: the helper's thread writes it once, and stop reads it after the join.
    // It stays -1 until serve has returned.
    int status_ = -1;
    std::thread thread_;
};

// Compares the whole text, so an added key, a different key order or a missing final newline would
// fail.
TEST(SystemHelperProtocol, PingAndAMissingArgumentAreAnsweredWithExactlyTheirKeys) {
    const TemporaryFolder folder;
    RunningHelper helper(folder);
    EXPECT_EQ(rawExchange(helper.socket(), "{\"cmd\":\"ping\"}\n"),
              "{\"ok\":true,\"version\":2}\n");
    EXPECT_EQ(rawExchange(helper.socket(), "{\"cmd\":\"purge\"}\n"),
              "{\"error\":\"purge needs a stamp and a path\",\"ok\":false}\n");
    // Without a newline the end of the stream ends the request.
    EXPECT_EQ(rawExchange(helper.socket(), "{\"cmd\":\"ping\"}"), "{\"ok\":true,\"version\":2}\n");
}

TEST(SystemHelperProtocol, UnreadableRequestsAreNamedSo) {
    const TemporaryFolder folder;
    RunningHelper helper(folder);
    const std::string unreadable = "{\"error\":\"unreadable request\",\"ok\":false}\n";
    // In turn: an empty stream, text that is not JSON, an object without cmd, a cmd of the wrong
    // type, paths given as a string instead of a list, two objects in one request, and an array at
    // the top level. The sixth shows that bytes after the first newline are not simply ignored
    // when they arrive with it.
    for (const std::string request : {
             "",
             "not json\n",
             "{\"stamp\":\"20260102-030405\"}\n",
             "{\"cmd\":7}\n",
             "{\"cmd\":\"ping\",\"paths\":\"/var/log/a\"}\n",
             "{\"cmd\":\"ping\"}\n{\"cmd\":\"ping\"}\n",
             "[\"ping\"]\n",
         }) {
        EXPECT_EQ(rawExchange(helper.socket(), request), unreadable) << request;
    }
}

TEST(SystemHelperProtocol, RequestsUpToTheLimitAreReadWholeAndLongerOnesCutShort) {
    const TemporaryFolder folder;
    RunningHelper helper(folder);
    // Builds a valid ping of exactly total bytes, newline included. The head is 22 bytes and the
    // tail 3, so padded(100) carries 75 x's. A total below 25 would wrap round in the unsigned
    // subtraction.
    auto padded = [](std::size_t total) {
        const std::string head = "{\"cmd\":\"ping\",\"name\":\"";
        const std::string tail = "\"}\n";
        return head + std::string(total - head.size() - tail.size(), 'x') + tail;
    };
    EXPECT_EQ(rawExchange(helper.socket(), padded(requestLimit)), "{\"ok\":true,\"version\":2}\n");
    // Goes over by one whole requestReadPiece, so the test claims nothing about lengths between
    // the limit and that point.
    EXPECT_EQ(rawExchange(helper.socket(), padded(requestLimit + requestReadPiece)),
              "{\"error\":\"unreadable request\",\"ok\":false}\n");
}

// The silent connection is made first, so a helper that handled callers strictly one after another
// would have to deal with it before the ping.
TEST(SystemHelperProtocol, ASilentCallerTimesOutWhileTheNextIsServed) {
    const TemporaryFolder folder;
    RunningHelper helper(folder, &isAdministrator, std::chrono::milliseconds(200));
    const auto silent = connectTo(helper.socket());
    std::string silentAnswer;
    // Reads on its own thread so that the silent connection's answer is awaited while the ping is
    // under way.
    std::thread waiting([&] { silentAnswer = readToEnd(silent.get()); });
    const auto answer = send(Request{.cmd = "ping"}, helper.socket(), 5, false);
    // Joined before any ASSERT: a failed ASSERT returns from the test, and a thread still joinable
    // at that point would terminate the program.
    waiting.join();
    ASSERT_TRUE(answer);
    EXPECT_EQ(answer->version, 2);
    // Running out of time gets the same answer as a malformed request, so a caller cannot tell the
    // two apart by the text.
    EXPECT_EQ(silentAnswer, "{\"error\":\"unreadable request\",\"ok\":false}\n");
}

// Refused peers that stay connected and silent are let go at once: a crowd of them never
// delays an administrator (the application's installed check waits 3 seconds).
TEST(SystemHelperServer, IdleRefusedPeersDoNotDelayAnAdministrator) {
    const TemporaryFolder folder;
    // Declared before the helper so that it is destroyed after it, since the helper's thread reads
    // it through a reference until it is joined.
    std::atomic<bool> refusing{false};
    RunningHelper helper(folder, [&refusing](uid_t) { return !refusing.load(); });
    refusing = true;
    std::vector<platform::FileDescriptor> idle;
    for (int index = 0; index < 30; ++index) {
        // Non-blocking so that connect fails at once when the listen queue is full, where a
        // blocking one would hang the loop. The flag is cleared after a successful connect so that
        // the later reads wait for data.
        platform::FileDescriptor connection(
            ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0));
        sockaddr_un address{};
        address.sun_family = AF_UNIX;
        helper.socket().copy(address.sun_path, sizeof address.sun_path - 1);
        // A full listen queue refuses the rest; those that got in are enough.
        if (::connect(connection.get(), reinterpret_cast<const sockaddr*>(&address),
                      sizeof address) == 0) {
            ::fcntl(connection.get(), F_SETFL, 0);
            // Keeping the descriptor in the vector holds the peer connected and silent. Left in
            // the loop it would close at the end of the pass, and the helper would be facing peers
            // that had already gone.
            idle.push_back(std::move(connection));
        }
    }
    ASSERT_FALSE(idle.empty());
    // Each is answered without the helper waiting for it to speak or leave.
    for (const auto& connection : idle) {
        // Two seconds is well under the helper's default timeout of ten. If the helper waited for
        // these peers to speak, the read would give up first and the comparison would fail on
        // missing text.
        const timeval patience{2, 0};
        ::setsockopt(connection.get(), SOL_SOCKET, SO_RCVTIMEO, &patience, sizeof patience);
        EXPECT_EQ(readToEnd(connection.get()),
                  "{\"error\":\"" + std::string(Text::notAdministrator) + "\",\"ok\":false}\n");
    }
    // Changed after the idle peers have had their answers, so none of them is let in by mistake.
    // They stay connected while the ping is sent.
    refusing = false;
    const auto answer = send(Request{.cmd = "ping"}, helper.socket(), 3, false);
    ASSERT_TRUE(answer);
    EXPECT_EQ(answer->version, 2);
}

// A peer that trickles its request is cut off at one deadline for the whole request, and
// meanwhile others are served.
TEST(SystemHelperServer, ATricklingPeerNeitherHoldsTheHelperNorOutlivesItsDeadline) {
    // The deadline of 500 ms leaves room for roughly ten bytes at 50 ms apart. A timer restarted
    // by each byte would never run out, and the trickle would reach its full 120.
    const TemporaryFolder folder;
    RunningHelper helper(folder, &isAdministrator, std::chrono::milliseconds(500));
    const auto slow = connectTo(helper.socket());
    ASSERT_TRUE(slow);
    std::atomic<int> trickled{0};
    std::atomic<bool> answered{false};
    std::thread trickle([&] {
        writeAll(slow.get(), "{");
        // One byte every 50 ms for up to 6 s: each read alone would be quick.
        for (int index = 0; index < 120 && !answered; ++index) {
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
            // Fails once the helper has closed the connection, which ends the trickle without
            // waiting for the flag.
            if (::send(slow.get(), " ", 1, MSG_NOSIGNAL) != 1) {
                break;
            }
            ++trickled;
        }
    });
    // Gives the slow peer time to connect and send its first bytes, so that the ping arrives while
    // its request is still unfinished.
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    const auto ping = send(Request{.cmd = "ping"}, helper.socket(), 2, false);
    // Reads while the other thread is still writing to the same socket. The two directions are
    // independent, so neither call waits for the other.
    const auto slowAnswer = readToEnd(slow.get());
    // Ends the trickle within one pause, so the join is quick even when sending still succeeds.
    answered = true;
    trickle.join();
    ASSERT_TRUE(ping);
    EXPECT_EQ(ping->version, 2);
    EXPECT_EQ(slowAnswer, "{\"error\":\"unreadable request\",\"ok\":false}\n");
    // Reaching 120 would mean the connection had stayed open and unanswered for the full six
    // seconds.
    EXPECT_LT(trickled.load(), 120);
}

// The peer sends nothing and keeps its writing side open. The answer names the refusal, not the
// unreadable request that a timed-out read would have given, so the decision rests on who
// connected.
TEST(SystemHelperServer, ARejectedPeerIsAnsweredWithoutBeingRead) {
    const TemporaryFolder folder;
    RunningHelper helper(folder, [](uid_t) { return false; });
    const auto connection = connectTo(helper.socket());
    EXPECT_EQ(readToEnd(connection.get()),
              "{\"error\":\"only an administrator account of this computer may use the helper\","
              "\"ok\":false}\n");
}

TEST(SystemHelperServer, ANonAdministratorIsRefused) {
    if (::geteuid() != 0) {
        GTEST_SKIP() << "needs root to drop to nobody";
    }
    const auto folder = TemporaryFolder::everyoneReaches();
    ::chmod(folder.string().c_str(), 0755);
    // The child blocks on this pipe until the parent writes a byte, which happens after the helper
    // is accepting connections. It closes its own writing end first, so if the parent dies its
    // read returns 0 instead of waiting for ever.
    int ready[2];
    ASSERT_EQ(::pipe(ready), 0);
    // Forked before the helper's thread exists, so the child holds no lock of it.
    const pid_t child = ::fork();
    if (child == 0) {
        ::close(ready[1]);
        char go = 0;
        // The group goes first, since a process that has given up root's user id may no longer
        // change its group. Exit code 2 means the set-up failed, 1 a wrong answer and 0 the
        // expected refusal.
        if (::setresgid(65534, 65534, 65534) != 0 || ::setresuid(65534, 65534, 65534) != 0 ||
            ::read(ready[0], &go, 1) != 1) {
            ::_exit(2);
        }
        // The child leaves through _exit, which skips destructors and exit handlers. The objects
        // it copied from the parent, the scratch folder among them, are the parent's to clean up.
        const auto answer = send(Request{.cmd = "ping"}, folder / "helper.sock", 5, false);
        ::_exit(answer && !answer->ok &&
                        answer->error ==
                            "only an administrator account of this computer may use the helper"
                    ? 0
                    : 1);
    }
    ::close(ready[0]);
    RunningHelper helper(folder);
    ASSERT_EQ(::write(ready[1], "g", 1), 1);
    ::close(ready[1]);
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    // False if a signal killed the child, in which case the exit code below would mean nothing.
    EXPECT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0);
    EXPECT_TRUE(isAdministrator(0));
    EXPECT_FALSE(isAdministrator(65534));
}

TEST(SystemHelperServer, SocketSetUpAndStopping) {
    const TemporaryFolder folder;
    // One character over the limit once the slash is counted. serve must report failure without
    // leaving a file under that name or a shortened one being taken for success.
    const std::string longPath = "/" + std::string(socketPathLimit, 'x');
    EXPECT_EQ(serve(longPath, "", &isAdministrator, [] { return true; }), 71);
    EXPECT_FALSE(std::filesystem::exists(longPath));

    const std::string path = folder / "stopped.sock";
    // With stopping true from the start, serve returns 0 at once and leaves no socket file behind.
    EXPECT_EQ(serve(path, folder.string(), &isAdministrator, [] { return true; }), 0);
    EXPECT_FALSE(std::filesystem::exists(path));

    RunningHelper helper(folder);
    struct stat status {};
    ASSERT_EQ(::stat(helper.socket().c_str(), &status), 0);
    // The mask drops the file type bits. Linux asks for write permission on a socket file to
    // connect, so 0666 lets any user who can reach it do so and leaves the choice of whom to serve
    // to authorize.
    EXPECT_EQ(status.st_mode & 0777, 0666u);
    EXPECT_EQ(helper.stop(), 0);
    EXPECT_FALSE(std::filesystem::exists(helper.socket()));
}

// A request and the exact error text that handle must give for it.
struct CheckCase {
    Request request;
    std::string error;
};

TEST(SystemHelperHandler, FailedChecksAnswerTheirCommandsText) {
    const TemporaryFolder folder;
    Recorded recorded;
    // Its stamp and its path are acceptable where it is used, so the refusal comes from the number
    // of paths alone.
    const std::vector<std::string> tooMany(501, "/var/log/a");
    const std::string stamp = "20260102-030405";
    const std::string quarantineText(Text::quarantineArguments);
    // The commands are case-sensitive, hence PING. The stamp 2026010-2030405 has the same 15
    // characters as a good one, but with the hyphen one place early, so checking the length alone
    // would let it through. The last case passes the argument checks and fails because nothing has
    // been quarantined in the fresh folder.
    const std::vector<CheckCase> cases = {
        {{.cmd = "PING"}, "unknown command"},
        {{.cmd = "quarantine", .paths = std::vector<std::string>{"/var/log/a"}}, quarantineText},
        {{.cmd = "quarantine", .stamp = "2026010-2030405", .paths = std::vector<std::string>{"/a"}},
         quarantineText},
        {{.cmd = "quarantine", .stamp = stamp}, quarantineText},
        {{.cmd = "quarantine", .stamp = stamp, .paths = std::vector<std::string>{}},
         quarantineText},
        {{.cmd = "quarantine", .stamp = stamp, .paths = tooMany}, quarantineText},
        {{.cmd = "restore", .stamp = stamp}, "restore needs a stamp and a path"},
        {{.cmd = "restore", .path = "/var/log/a"}, "restore needs a stamp and a path"},
        {{.cmd = "purge", .path = "/var/log/a"}, "purge needs a stamp and a path"},
        {{.cmd = "delete-snapshot"}, std::string(Text::snapshotName)},
        {{.cmd = "delete-snapshot", .name = "com.apple.os.update-ABC"},
         std::string(Text::snapshotName)},
        {{.cmd = "restore", .stamp = stamp, .path = "/var/log/a"},
         "this item is not in the system quarantine"},
    };
    for (const auto& check : cases) {
        EXPECT_EQ(handle(check.request, folder.string(), 0, recorded.actions()),
                  Response::failure(check.error))
            << encode(check.request);
    }
}

// The helper deletes no snapshot behind the back of the tool that keeps it: a name of
// Timeshift or snapper, bare or as the btrfs listing shows it, is answered with that tool's
// command, and any other name is refused as no snapshot's.
TEST(SystemHelperHandler, SnapshotNamesAreAnsweredWithTheToolThatDeletesThem) {
    const TemporaryFolder folder;
    Recorded recorded;
    const std::string timeshift =
        "this snapshot was created by Timeshift, which deletes it on its own schedule; delete it "
        "sooner in Timeshift (sudo timeshift --delete --snapshot '2026-12-14_10-00-01')";
    const std::string snapper =
        "this snapshot was created by snapper, whose cleanup deletes it on its own schedule; "
        "delete it sooner with snapper (sudo snapper delete 42, with -c and the configuration's "
        "name for a subvolume other than the root)";
    const std::string refused(Text::snapshotName);
    // A listing path must give the same answer as the bare name inside it:
    // @/.snapshots/42/snapshot yields 42, and the Timeshift paths yield their date whether they
    // end in @ or @home. The name goes into a quoted shell command in the answer, so one with
    // anything trailing after the date must be refused, not echoed. Ten digits are refused
    // although 42 is accepted, so the length of a number is bounded.
    const std::pair<std::string, std::string> cases[] = {
        {"2026-12-14_10-00-01", timeshift},
        {"timeshift-btrfs/snapshots/2026-12-14_10-00-01/@", timeshift},
        {"@/timeshift-btrfs/snapshots/2026-12-14_10-00-01/@home", timeshift},
        {"42", snapper},
        {"@/.snapshots/42/snapshot", snapper},
        {"com.apple.TimeMachine.2026-01-02-030405.local", std::string(Text::snapshotFailed)},
        {"com.apple.TimeMachine.2026-01-02-030405", std::string(Text::snapshotFailed)},
        {"2026-12-14 10-00-01", refused},
        {"2026-12-14_10-00-01'; rm -rf /", refused},
        {"1234567890", refused},
        {"-1", refused},
        {"timeshift-btrfs/snapshots/latest/@", refused},
        {"", refused},
    };
    for (const auto& [name, answer] : cases) {
        EXPECT_EQ(handle({.cmd = "delete-snapshot", .name = name}, folder.string(), 0,
                         recorded.actions()),
                  Response::failure(answer))
            << name;
    }
    // Deleting a snapshot must not touch services, whatever the name.
    EXPECT_TRUE(recorded.stopped.empty());
}

TEST(SystemHelperHandler, QuarantineAnswersEveryPathInOrderAndStopsServicesFirst) {
    const TemporaryFolder folder;
    Recorded recorded;
    const std::string root = folder.string();
    folder.makeFolder("etc/systemd/system");
    folder.makeFolder("var/log");
    folder.writeFile("etc/systemd/system/foo.service", 10);
    folder.writeFile("var/log/a.log", 10);
    // The paths are written as the system sees them, and handle finds them under root. One bad
    // path does not fail the request: results come back one for each path, at the same index, with
    // the reason where a path was refused.
    const std::vector<std::string> paths = {"/etc/systemd/system/foo.service", "/var/log/a.log",
                                            "/etc/systemd/system/Kestrin", "/var/log/gone.log",
                                            "relative"};
    const Response response =
        handle({.cmd = "quarantine", .stamp = "20260102-030405", .paths = paths}, root, 0,
               recorded.actions());
    ASSERT_TRUE(response.ok);
    ASSERT_TRUE(response.moved);
    ASSERT_EQ(response.moved->size(), paths.size());
    // The full original path is repeated below the stamp, so /var/log/a.log lands at
    // /var/log/a.log inside the stamp's folder. Items of the same name from different folders
    // therefore cannot collide.
    const std::string stampFolder = root + quarantineRoot() + "/20260102-030405";
    EXPECT_EQ((*response.moved)[0],
              (MoveResult{.path = paths[0], .movedTo = stampFolder + paths[0]}));
    EXPECT_EQ((*response.moved)[1],
              (MoveResult{.path = paths[1], .movedTo = stampFolder + paths[1]}));
    EXPECT_EQ((*response.moved)[3],
              (MoveResult{.path = paths[3], .refused = "the item no longer exists"}));
    EXPECT_EQ((*response.moved)[4],
              (MoveResult{.path = paths[4], .refused = "not a normalised absolute path"}));
    // The log file triggers no stop, and a move that succeeds leaves the service stopped.
    EXPECT_EQ(recorded.stopped, std::vector<std::string>{paths[0]});
    EXPECT_TRUE(recorded.started.empty());

    // A service stopped for a move that then fails is started again.
    folder.writeFile("etc/systemd/system/foo.service", 10);
    // Reuses the stamp, so the destination still holds the file from the first move and this one
    // cannot take its place.
    const Response again =
        handle({.cmd = "quarantine", .stamp = "20260102-030405", .paths = {{paths[0]}}}, root, 0,
               recorded.actions());
    ASSERT_TRUE(again.moved);
    EXPECT_TRUE((*again.moved)[0].refused);
    EXPECT_EQ(recorded.started, std::vector<std::string>{paths[0]});

    // A request of exactly maximumPaths is accepted, and ok stays true even when each of its paths
    // is refused. The actions can be left empty because no path here names a service.
    const std::vector<std::string> refusedAll(maximumPaths, "relative");
    const Response allRefused =
        handle({.cmd = "quarantine", .stamp = "20260102-030405", .paths = refusedAll}, root, 0, {});
    ASSERT_TRUE(allRefused.ok);
    ASSERT_EQ(allRefused.moved->size(), maximumPaths);
    // The movedTo that was not set is left out of the JSON altogether, not written as null.
    EXPECT_EQ(JSONValue::from(allRefused.moved->back()).serialized(),
              R"({"path":"relative","refused":"not a normalised absolute path"})");
}

TEST(SystemHelperService, RestorePurgeAndEmptyThroughTheSocket) {
    const TemporaryFolder folder;
    RunningHelper helper(folder);
    const std::string stamp = "20260102-030405";
    // Created under the helper's root because the requests name /var/log, which the helper looks
    // up there and not on the real system.
    std::filesystem::create_directories(helper.root() + "/var/log");
    for (const char* name : {"a.log", "b.log", "c.log"}) {
        std::ofstream(helper.root() + "/var/log/" + name) << std::string(4096, 'x');
    }
    auto exchange = [&](Request request) { return send(request, helper.socket(), 5, false); };
    const auto moved = exchange(
        {.cmd = "quarantine",
         .stamp = stamp,
         .paths = std::vector<std::string>{"/var/log/a.log", "/var/log/b.log", "/var/log/c.log"}});
    ASSERT_TRUE(moved && moved->ok);
    EXPECT_EQ(exchange({.cmd = "restore", .stamp = stamp, .path = "/var/log/a.log"}),
              Response::success());
    EXPECT_TRUE(std::filesystem::exists(helper.root() + "/var/log/a.log"));
    // A malformed stamp gets the same text as an item that is not there. It leaves b.log in
    // quarantine for the purge that follows.
    EXPECT_EQ(exchange({.cmd = "restore", .stamp = "2026-bad", .path = "/var/log/b.log"}),
              Response::failure("this item is not in the system quarantine"));
    const auto purged = exchange({.cmd = "purge", .stamp = stamp, .path = "/var/log/b.log"});
    ASSERT_TRUE(purged && purged->ok);
    // Each file is 4096 bytes. a.log has been restored and b.log is purged here, so c.log alone is
    // left for empty-quarantine to count, again 4096.
    EXPECT_EQ(purged->emptiedBytes, 4096);
    const auto emptied = exchange({.cmd = "empty-quarantine"});
    ASSERT_TRUE(emptied && emptied->ok);
    EXPECT_EQ(emptied->emptiedBytes, 4096);
    const auto emptyAgain = exchange({.cmd = "empty-quarantine"});
    // Emptying an empty quarantine succeeds and reports 0, which differs from leaving emptiedBytes
    // out.
    EXPECT_EQ(emptyAgain, (Response{.ok = true, .emptiedBytes = 0}));
    const auto scanned = exchange({.cmd = "scan"});
    ASSERT_TRUE(scanned && scanned->ok);
    // Tests that a list is present, which may be empty.
    EXPECT_TRUE(scanned->items);
}

// "path removable" or "path held" for each listed item, one a line, in the listing's order.
std::string listingLines(const std::vector<SystemData::Item>& items) {
    std::string lines;
    for (const auto& item : items) {
        lines += item.path + (item.removable ? " removable\n" : " held\n");
    }
    return lines;
}

// The helper reads everyone's temporary files as root, yet lists each user only their own,
// and those still being written not removable, as the user's own listing does. The user is
// the connection's peer, which the request's text cannot change.
TEST(SystemHelperService, TheTemporaryFoldersAreListedAsTheConnectedUserSeesThem) {
    if (::geteuid() != 0) {
        GTEST_SKIP() << "needs root to give entries to another user and to drop to nobody";
    }
    constexpr uid_t nobody = 65534;
    const auto folder = TemporaryFolder::everyoneReaches();
    ::chmod(folder.string().c_str(), 0755);
    // The root given here is the folder RunningHelper uses as its own root, so the helper scans
    // what is laid out below.
    const testing::LinuxDesktopHome system(folder / "home", folder / "root");
    // Each user gets one entry that is settled further down and one left fresh. The settled one
    // must be listed as removable and the fresh one as held.
    system.temporaryEntriesOf(0, {"root-venv", "root-new"});
    system.temporaryEntriesOf(nobody, {"nobody-build", "nobody-new"});
    system.settleTemporaryEntry("root-venv");
    system.settleTemporaryEntry("nobody-build");
    testing::LinuxDesktopHome::write(system.system("var/log/big.log"),
                                     std::string(testing::LinuxDesktopHome::blobBytes, 'l'));

    int ready[2];
    // A second pipe brings the child's listing back, since nothing the child stores in memory is
    // visible to the parent.
    int listed[2];
    ASSERT_EQ(::pipe(ready), 0);
    ASSERT_EQ(::pipe(listed), 0);
    // Forked before the helper's thread exists, so the child holds no lock of it.
    const pid_t child = ::fork();
    if (child == 0) {
        ::close(ready[1]);
        ::close(listed[0]);
        char go = 0;
        if (::setresgid(nobody, nobody, nobody) != 0 || ::setresuid(nobody, nobody, nobody) != 0 ||
            ::read(ready[0], &go, 1) != 1) {
            ::_exit(2);
        }
        const auto answer = send(Request{.cmd = "scan"}, folder / "helper.sock", 60, false);
        // Exit code 1 means no usable listing, 2 a failed set-up and 3 a listing not written in
        // full.
        if (!answer || !answer->ok || !answer->items) {
            ::_exit(1);
        }
        const std::string lines = listingLines(*answer->items);
        ::_exit(::write(listed[1], lines.data(), lines.size()) == static_cast<ssize_t>(lines.size())
                    ? 0
                    : 3);
    }
    ::close(ready[0]);
    ::close(listed[1]);
    // Every user may ask here: who asks is what the listing depends on.
    RunningHelper helper(folder, [](uid_t) { return true; });
    ASSERT_EQ(::write(ready[1], "g", 1), 1);
    ::close(ready[1]);
    std::string seenByNobody;
    char piece[4096];
    // Ends when no writing end is left open, which is why the parent closed its own copy of
    // listed[1] above. Reading comes before waitpid, so the child cannot block on a full pipe
    // while the parent waits for it.
    for (ssize_t count = 0; (count = ::read(listed[0], piece, sizeof piece)) > 0;) {
        seenByNobody.append(piece, static_cast<std::size_t>(count));
    }
    ::close(listed[0]);
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0);
    EXPECT_EQ(seenByNobody, "/var/log/big.log removable\n"
                            "/tmp/nobody-build removable\n"
                            "/tmp/nobody-new held\n");

    // Asks the same helper for the same scan as root. The peer is what differs, so the shared log
    // appears in both listings and the temporary entries change.
    const auto seenByRoot = send(Request{.cmd = "scan"}, helper.socket(), 60, false);
    ASSERT_TRUE(seenByRoot && seenByRoot->ok && seenByRoot->items);
    EXPECT_EQ(listingLines(*seenByRoot->items), "/var/log/big.log removable\n"
                                                "/tmp/root-new held\n"
                                                "/tmp/root-venv removable\n");
}

TEST(SystemHelperService, ANameThatIsNotUTF8TravelsTheSocketAndComesBack) {
    const TemporaryFolder folder;
    RunningHelper helper(folder);
    const std::string stamp = "20260102-030405";
    // The byte FF never occurs in valid UTF-8, while the messages are JSON text. The name must
    // survive encoding and decoding byte for byte, or the helper would look for a different
    // folder.
    const std::string bad = "/var/cache/bad\xFF";
    std::filesystem::create_directories(helper.root() + bad);
    std::ofstream(helper.root() + bad + "/blob") << std::string(4096, 'x');
    const auto destination = helper.root() + SystemData::quarantineRoot() + "/" + stamp + bad;

    auto exchange = [&](Request request) { return send(request, helper.socket(), 5, false); };
    const auto moved =
        exchange({.cmd = "quarantine", .stamp = stamp, .paths = std::vector<std::string>{bad}});
    ASSERT_TRUE(moved && moved->moved);
    EXPECT_EQ(*moved->moved, (std::vector<MoveResult>{{.path = bad, .movedTo = destination}}));
    EXPECT_TRUE(std::filesystem::exists(destination + "/blob"));
    // Reads the record from disk, not through the socket, to show that the original name was kept
    // unchanged there too.
    const auto listed = SystemData::manifest(helper.root(), SystemData::quarantineRoot());
    ASSERT_EQ(listed.size(), 1u);
    EXPECT_EQ(listed[0].original, bad);

    EXPECT_EQ(exchange({.cmd = "restore", .stamp = stamp, .path = bad}), Response::success());
    EXPECT_TRUE(std::filesystem::exists(helper.root() + bad + "/blob"));
    // Scanned items name it the same way.
    const SystemData::Item item{.path = bad,
                                .bytes = 4096,
                                .files = 1,
                                .modifiedDays = 0,
                                .ownerUID = 0,
                                .isDirectory = true,
                                .area = "system-wide cache folder",
                                .removable = true};
    const Response scanned{.ok = true, .items = std::vector<SystemData::Item>{item}};
    // A round trip through encode and decode with no helper involved, covering the item's path.
    EXPECT_EQ(decodeResponse(encode(scanned)), scanned);
}

// A stand-in helper that answers every connection with the same bytes, or holds it open.
class FakeHelper {
public:
    // Binds and listens before starting the thread, so a client can connect as soon as the
    // constructor returns, even if accept has not been reached.
    FakeHelper(const TemporaryFolder& folder, std::string answer, bool holdOpen = false)
        : path_(folder / "fake.sock"), answer_(std::move(answer)), holdOpen_(holdOpen) {
        listener_ = platform::FileDescriptor(::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0));
        sockaddr_un address{};
        address.sun_family = AF_UNIX;
        path_.copy(address.sun_path, sizeof address.sun_path - 1);
        ::bind(listener_.get(), reinterpret_cast<const sockaddr*>(&address), sizeof address);
        ::listen(listener_.get(), 8);
        thread_ = std::thread([this] {
            // Takes a single connection and then ends, so one object serves one client call. The
            // request is read once and its content ignored.
            platform::FileDescriptor connection(::accept(listener_.get(), nullptr, nullptr));
            char piece[4096];
            ::recv(connection.get(), piece, sizeof piece, 0);
            writeAll(connection.get(), answer_);
            if (holdOpen_) {
                // Until the client gives up and closes its end.
                readToEnd(connection.get());
            }
        });
    }
    // Waits for the thread, which sits in accept until a client has connected. A test that creates
    // a FakeHelper must therefore contact it, or it hangs here.
    ~FakeHelper() { thread_.join(); }
    const std::string& path() const { return path_; }

private:
    std::string path_;
    std::string answer_;
    bool holdOpen_;
    platform::FileDescriptor listener_;
    std::thread thread_;
};

TEST(SystemHelperClient, VersionsAndAbsentResponses) {
    const TemporaryFolder folder;
    EXPECT_EQ(send(Request{.cmd = "ping"}, folder / "nothing.sock", 1, false), std::nullopt);
    EXPECT_EQ(installedVersion(folder / "nothing.sock", false), std::nullopt);
    {
        // A success without a version is reported as version 1.
        FakeHelper fake(folder, "{\"ok\":true}\n");
        EXPECT_EQ(installedVersion(fake.path(), false), 1);
    }
    // Closing a Unix socket leaves its file behind, and bind fails on a name that exists. The next
    // FakeHelper uses the same name.
    std::filesystem::remove(folder / "fake.sock");
    {
        FakeHelper fake(folder, "{\"ok\":false,\"error\":\"x\"}\n");
        EXPECT_EQ(installedVersion(fake.path(), false), std::nullopt);
    }
    std::filesystem::remove(folder / "fake.sock");
    {
        // The answer breaks off in the middle and the connection stays open, so only the client's
        // own limit of one second ends the call. Its closing then lets the fake's thread finish.
        FakeHelper fake(folder, "{\"ok\":tr", true);
        EXPECT_EQ(send(Request{.cmd = "ping"}, fake.path(), 1, false), std::nullopt);
    }
    RunningHelper helper(folder);
    // The helper's thread runs as the user running the tests, so a server owned by root can be
    // demanded only when that user is root.
    EXPECT_EQ(installedVersion(helper.socket(), ::geteuid() == 0), 2);
}

TEST(SystemHelperClient, AServerNotRunningAsRootIsNotBelieved) {
    if (::geteuid() != 0) {
        GTEST_SKIP() << "needs root to drop to nobody";
    }
    const TemporaryFolder folder;
    ::chmod(folder.string().c_str(), 0777);
    const std::string path = folder / "impostor.sock";
    const pid_t child = ::fork();
    // The child serves as an unprivileged user, admits any caller and never asks to stop, so the
    // parent has to kill it. The folder was opened to everyone so that this user can create the
    // socket there.
    if (child == 0) {
        if (::setresgid(65534, 65534, 65534) != 0 || ::setresuid(65534, 65534, 65534) != 0) {
            ::_exit(2);
        }
        ::_exit(serve(
            path, "", [](uid_t) { return true; }, [] { return false; }, {}));
    }
    // The socket file appears at bind, before the server listens: wait for an answer.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    while (!send(Request{.cmd = "ping"}, path, 2, false) &&
           std::chrono::steady_clock::now() < deadline) {
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    // The last argument demands a server running as root. The same request without that demand
    // succeeds on the next line, which shows that the server is up and that its owner is the
    // reason for the missing answer.
    EXPECT_EQ(send(Request{.cmd = "ping"}, path, 2, true), std::nullopt);
    EXPECT_TRUE(send(Request{.cmd = "ping"}, path, 2, false));
    ::kill(child, SIGKILL);
    ::waitpid(child, nullptr, 0);
}

TEST(SystemHelperInstallation, ScriptsQuoteEveryPathAsOneWord) {
    const std::string script = installCommand("/opt/My Apps/it's/kestrin-syshelper");
    // Inside single quotes the shell treats nothing specially but the closing quote. An apostrophe
    // is therefore written by closing the quotes, adding an escaped one and opening them again:
    // it's becomes 'it'\''s'.
    EXPECT_NE(script.find(" '/opt/My Apps/it'\\''s/kestrin-syshelper' "), std::string::npos);
    const auto heredoc = script.find("<<'KESTRIN_UNIT'\n");
    // Cannot match the opening marker, where the word stands between quotes. Those quotes also
    // keep the shell from expanding anything in the unit's text.
    const auto end = script.find("\nKESTRIN_UNIT\n");
    ASSERT_NE(heredoc, std::string::npos);
    ASSERT_NE(end, std::string::npos);
    // 17 is the length of the opening marker: two for <<, fourteen for the quoted word and one for
    // the newline. What remains is the unit's text without its last newline.
    const std::string unit = script.substr(heredoc + 17, end - heredoc - 17);
    EXPECT_NE(unit.find("ExecStart=/usr/local/libexec/kestrin/kestrin-syshelper serve\n"),
              std::string::npos);
    EXPECT_NE(unit.find("RuntimeDirectory=kestrin\n"), std::string::npos);
    // Cuts out the unit's text and the newline after the opening marker, so the count below covers
    // the commands and not the unit's lines. The closing marker ends up joined to the line that
    // opened the text.
    const std::string outside = script.substr(0, heredoc) + script.substr(end + 1);
    EXPECT_EQ(std::count(outside.begin(), outside.end(), '\n'), 6);
    EXPECT_NE(script.back(), '\n');

    const std::string removal = uninstallCommand();
    // Two newlines make three lines, since the ending checked next has none after it.
    EXPECT_EQ(std::count(removal.begin(), removal.end(), '\n'), 2);
    // The unit file is gone only once systemd has reloaded.
    EXPECT_TRUE(removal.ends_with("\n/usr/bin/systemctl daemon-reload")) << removal;
    EXPECT_NE(removal.find("'/etc/systemd/system/ltd.vorn.kestrin.syshelper.service'"),
              std::string::npos);
    EXPECT_NE(removal.find("'/run/kestrin/ltd.vorn.kestrin.syshelper.sock'"), std::string::npos);
}

TEST(SystemHelperInstallation, TheBundledHelperIsTheOneBesideThisProgram) {
    // Every executable of the build lands in one folder, so the tests have the helper beside
    // them as the application does.
    const std::filesystem::path self = std::filesystem::read_symlink("/proc/self/exe");
    // Resolved through the running program's own link in /proc, so the result does not depend on
    // the working directory.
    EXPECT_EQ(bundledHelper(), (self.parent_path() / "kestrin-syshelper").string());
}

} // namespace
} // namespace orvane::SystemHelperService
