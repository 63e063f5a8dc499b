/*
 * Runs model downloads of the ModelManager end to end against servers on the loopback interface,
 * and checks the file, the state and the requests afterwards. A fixture supplies the expected
 * bytes and a pinned model whose URL points at its own server; a handler decides for each request
 * how the server answers, by whole body, range, early close, redirect or pause. Handlers read the
 * content through a pointer or reference, because it is generated by the fixture that they are
 * passed to, so it has to be filled in before the first download. The last test repeats a download
 * over HTTPS with an openssl server process.
 */
#include "LoopbackHTTPServer.hpp"
#include "ModelTestSupport.hpp"
#include "OrvaneAI/Models/ModelError.hpp"
#include "Platform/ChildProcess.hpp"

#include <future>
#include <gtest/gtest.h>
#include <thread>

namespace orvane {
namespace {

using testing::LoopbackHTTPServer;
using testing::ModelFixture;
using testing::readBytes;
using testing::writeBytes;

// Serves `content` with range requests answered by 206.
LoopbackHTTPServer::Response serve(const std::string& content,
                                   const LoopbackHTTPServer::Request& request) {
    // Without a range header the whole content goes out with 200, which is what a first attempt
    // expects.
    const auto range = request.headers.find("range");
    if (range == request.headers.end()) {
        return {200, content};
    }
    // Skips the six characters of "bytes="; stoul then stops at the dash. "bytes=4000-" gives
    // 4000, and for 10000 bytes of content the answer carries "bytes 4000-9999/10000", the last
    // index being one less than the size.
    const std::size_t start = std::stoul(range->second.substr(6));
    return {206,
            content.substr(start),
            {{"Content-Range", "bytes " + std::to_string(start) + "-" +
                                   std::to_string(content.size() - 1) + "/" +
                                   std::to_string(content.size())}}};
}

// Joins the model files of ModelFixture with a server that offers them. The server is a member of
// the derived part, so it is destroyed before the content and folder in the base.
struct DownloadFixture : ModelFixture {
    // The handler may refer to a variable that is still empty here, as it first runs when a
    // request arrives.
    explicit DownloadFixture(LoopbackHTTPServer::Handler handler, std::size_t size = 10000)
        : ModelFixture(size), server(std::move(handler)) {
        // The address is known only once the server member exists, so the URL is set in the body
        // and not in the initializer list. A manager must be created after this to get the right
        // URL.
        pinned.url = server.url("/models/tiny.gguf");
    }

    // Rebuilds the name under which the manager keeps unfinished bytes: the model's file name, the
    // first 12 characters of its digest and ".part". Tests use it both to plant a partial file and
    // to inspect one, so it has to match the manager's own naming.
    std::filesystem::path partFile() const {
        return models() / ".download" /
               (pinned.fileName() + "." + pinned.sha256.substr(0, 12) + ".part");
    }

    // Runs a download that is expected to fail and hands back its error for comparison. Only
    // ModelError is caught; another exception passes through to the caller.
    ModelError downloadError(ModelManager& manager, std::stop_token stop = {}) {
        try {
            manager.download(stop);
        } catch (const ModelError& error) {
            return error;
        }
        // ADD_FAILURE marks the test as failed but does not leave the function, so some value must
        // still be returned.
        ADD_FAILURE() << "expected a ModelError";
        return ModelError::noPinnedModel();
    }

    // Its list of received requests is how the tests prove that something was, or was not, asked
    // of the network.
    LoopbackHTTPServer server;
};

// Takes a pointer and not a copy, since the string is filled only after the fixture has been built
// with this handler. The string must outlive the server.
LoopbackHTTPServer::Handler serving(const std::string* content) {
    return [content](const auto& request) { return serve(*content, request); };
}

// A download whose server sends the first 3000 bytes, then holds back the rest until
// released (at the end of the scope at the latest).
struct PausedDownload {
    // The handler uses the fixture member that is being built with it. That works because no
    // request comes before the manager, built later, starts a download. The subscription is opened
    // here as well, so progress sent before waitUntilReceiving is called is still queued.
    PausedDownload()
        : released(release.get_future().share()),
          fixture([this](const auto& request) {
              // A request for the whole file gets 10000 bytes in the answer, of which 3000 go out
              // before the pause function is called. The function holds its own copy of the shared
              // future.
              auto response = serve(fixture.content, request);
              response.pauseAfter = 3000;
              response.pause = [held = released] { held.wait(); };
              return response;
          }),
          manager(fixture.pinned, fixture.models(), fixture.environment()),
          updates(manager.stateUpdates()) {}
    // Lets a waiting server go on before the members are destroyed, also when a failed assertion
    // ended the test early. Without this the pause function would go on waiting during the
    // teardown.
    ~PausedDownload() {
        if (!releasedYet) {
            release.set_value();
        }
    }

    // Waits until the manager tells of bytes received.
    void waitUntilReceiving() {
        // Ends without a failure when no state arrives within 10 seconds, so a stuck download
        // shows up in the assertions that follow. The initial downloading state with 0 bytes does
        // not count.
        for (auto state = updates->next(std::chrono::seconds(10)); state;
             state = updates->next(std::chrono::seconds(10))) {
            if (state->stateCase == ModelState::Case::downloading && state->received > 0) {
                return;
            }
        }
    }

    // May be called once only: a second set_value on the same promise throws. The flag tells the
    // destructor that the release has already happened.
    void letTheRestGo() {
        release.set_value();
        releasedYet = true;
    }

    // Declared before released, which is made from it, and before the fixture, whose handler
    // copies released. Members are initialized in the order of declaration, so this order matters.
    std::promise<void> release;
    std::shared_future<void> released;
    bool releasedYet = false;
    DownloadFixture fixture;
    // Declared after the fixture because it takes the pinned model, folder and environment from
    // it, and so it is also destroyed first.
    ModelManager manager;
    std::shared_ptr<StateSubscription> updates;
};

TEST(ModelDownloadTests, DownloadsVerifiesAndInstalls) {
    // Empty until the fixture exists; the handler reads it through the pointer once the download
    // asks.
    std::string content;
    DownloadFixture fixture(serving(&content));
    content = fixture.content;
    ModelManager manager(fixture.pinned, fixture.models(), fixture.environment());
    // Subscribed before the download, so the first state in the queue is the one from before it.
    auto updates = manager.stateUpdates();
    const auto record = manager.download();
    EXPECT_EQ(record.fileURL, fixture.installedFile());
    EXPECT_EQ(readBytes(fixture.installedFile()), fixture.content);
    EXPECT_EQ(manager.state(), ModelState::installed("1.0"));
    const auto requests = fixture.server.requests();
    ASSERT_EQ(requests.size(), 1u);
    // With no partial file there is nothing to resume, so the request must not carry a range.
    EXPECT_EQ(requests[0].headers.count("range"), 0u);
    EXPECT_EQ(requests[0].headers.at("user-agent"), "Kestrin-ModelDownloader");
    EXPECT_EQ(updates->next(), ModelState::notInstalled());
    EXPECT_EQ(updates->next(), ModelState::downloading(0, 10000));
    std::optional<ModelState> last;
    // The number of progress states in between depends on how the bytes arrive, so only the last
    // state is compared. Without a timeout argument, next returns nothing once the queue is empty.
    while (auto state = updates->next()) {
        last = state;
    }
    EXPECT_EQ(last, ModelState::installed("1.0"));

    // Already installed: nothing is fetched.
    manager.download();
    EXPECT_EQ(fixture.server.requests().size(), 1u);
}

TEST(ModelDownloadTests, ResumesAfterAnInterruptedTransfer) {
    // Counts requests across both downloads. It is atomic because the handler runs while the
    // test's own thread is blocked in download.
    std::atomic<int> attempt = 0;
    std::string content;
    DownloadFixture fixture([&](const auto& request) {
        auto response = serve(content, request);
        // Only the first answer is cut off after 4000 bytes; the second request gets all that it
        // asks for.
        if (attempt++ == 0) {
            response.pauseAfter = 4000;
            response.closeEarly = true;
        }
        return response;
    });
    content = fixture.content;
    ModelManager manager(fixture.pinned, fixture.models(), fixture.environment());
    const auto first = fixture.downloadError(manager);
    EXPECT_EQ(first.errorCase(), ModelError::Case::network);
    EXPECT_EQ(manager.state(), ModelState::failed(first.what()));
    EXPECT_EQ(readBytes(fixture.partFile()), fixture.content.substr(0, 4000));
    // The mask drops special bits such as set-user-ID, so that just the read, write and execute
    // bits are compared: the partial file is open to its owner alone.
    EXPECT_EQ(std::filesystem::status(fixture.partFile()).permissions() &
                  std::filesystem::perms::all,
              std::filesystem::perms::owner_read | std::filesystem::perms::owner_write);

    auto updates = manager.stateUpdates();
    manager.download();
    EXPECT_EQ(fixture.server.requests().at(1).headers.at("range"), "bytes=4000-");
    // Throws away the state at the time of subscribing, the failure of the first attempt. The next
    // one must already count the 4000 bytes kept on disk.
    updates->next();
    EXPECT_EQ(updates->next(), ModelState::downloading(4000, 10000));
    EXPECT_EQ(readBytes(fixture.installedFile()), fixture.content);
}

// Each case starts with a correct partial file of 1000 bytes, so the manager asks for
// "bytes=1000-". What varies is the answer, and with it the error and whether the partial file is
// kept.
TEST(ModelDownloadTests, AnswersToRangeRequests) {
    struct Case {
        std::function<LoopbackHTTPServer::Response(const std::string&)> answer;
        std::optional<ModelError> expected;
        std::optional<std::string> partAfter; // none: deleted
    };
    const Case cases[] = {
        // 200 to a range request starts the file over.
        {[](const std::string& content) {
             // The body is the whole file. Appended to the 1000 bytes on disk it would make 11000,
             // so success shows that the old part was dropped.
             return LoopbackHTTPServer::Response{200, content};
         },
         std::nullopt, std::nullopt},
        {[](const std::string& content) {
             // The body fits, but the header claims that it starts at 0 and not at 1000. The
             // header decides, and the part stays for another attempt.
             return LoopbackHTTPServer::Response{
                 206, content.substr(1000), {{"Content-Range", "bytes 0-8999/10000"}}};
         },
         ModelError::network("Server sent an unexpected byte range"), "prefix"},
        {[](const std::string& content) {
             // Neither the start, 10000, nor the total, 20000, fits a model of 10000 bytes resumed
             // at 1000.
             return LoopbackHTTPServer::Response{
                 206, content.substr(1000), {{"Content-Range", "bytes 10000-19999/20000"}}};
         },
         ModelError::network("Server sent an unexpected byte range"), "prefix"},
        {[](const std::string&) {
             // Range not satisfiable: the part is deleted, so a later attempt does not repeat the
             // same request.
             return LoopbackHTTPServer::Response{416, ""};
         },
         ModelError::http(416), std::nullopt},
        {[](const std::string&) {
             // An ordinary HTTP error says nothing about the bytes on disk, so they are kept and
             // the text of the error page is not added to them.
             return LoopbackHTTPServer::Response{404, "gone"};
         },
         ModelError::http(404), "prefix"},
        {[](const std::string& content) {
             // The start is right and no end or total is given, so the range passes and the size
             // check has to act: 1000 on disk plus 9005 in the body make 10005.
             return LoopbackHTTPServer::Response{
                 206, content.substr(1000) + "extra", {{"Content-Range", "bytes 1000-"}}};
         },
         ModelError::sizeMismatch(10000, 10005), "prefix"},
    };
    for (const auto& testCase : cases) {
        std::string content;
        DownloadFixture fixture([&](const auto&) { return testCase.answer(content); });
        content = fixture.content;
        const std::string prefix = fixture.content.substr(0, 1000);
        // Has to be on disk before the download starts, since its length determines the range that
        // is asked for.
        writeBytes(fixture.partFile(), prefix);
        ModelManager manager(fixture.pinned, fixture.models(), fixture.environment());
        if (testCase.expected) {
            EXPECT_EQ(fixture.downloadError(manager), *testCase.expected)
                << testCase.expected->what();
            EXPECT_EQ(manager.state(), ModelState::failed(testCase.expected->what()));
        } else {
            EXPECT_NO_THROW(manager.download());
        }
        EXPECT_EQ(fixture.server.requests().at(0).headers.at("range"), "bytes=1000-");
        // A value in partAfter only says that the file stays. Its text is not compared; the
        // contents are checked against the 1000 bytes written above.
        if (testCase.partAfter) {
            EXPECT_EQ(readBytes(fixture.partFile()), prefix);
        } else {
            EXPECT_FALSE(std::filesystem::exists(fixture.partFile()));
        }
    }
}

TEST(ModelDownloadTests, PartialFilesThatAreCompleteOrTooLong) {
    {
        std::string content;
        DownloadFixture fixture(serving(&content));
        content = fixture.content;
        // The right length with the wrong bytes: nothing is missing, so the file goes straight to
        // the checksum without a request, fails there and is deleted.
        writeBytes(fixture.partFile(), std::string(fixture.content.size(), 'w'));
        ModelManager manager(fixture.pinned, fixture.models(), fixture.environment());
        EXPECT_EQ(fixture.downloadError(manager), ModelError::checksumMismatch());
        EXPECT_TRUE(fixture.server.requests().empty());
        EXPECT_FALSE(std::filesystem::exists(fixture.partFile()));
        EXPECT_EQ(
            manager.state(),
            ModelState::failed("Downloaded file failed checksum verification and was deleted"));
    }
    {
        std::string content;
        DownloadFixture fixture(serving(&content));
        content = fixture.content;
        // With 10004 bytes for a model of 10000 there is no valid point to resume from, so the
        // download starts over and sends no range.
        writeBytes(fixture.partFile(), fixture.content + "more");
        ModelManager manager(fixture.pinned, fixture.models(), fixture.environment());
        manager.download();
        EXPECT_EQ(fixture.server.requests().at(0).headers.count("range"), 0u);
    }
}

TEST(ModelDownloadTests, ABodyLongerThanTheModelIsRefusedBeforeItIsWritten) {
    std::string content;
    DownloadFixture fixture([&](const auto&) {
        // The announced length of 10001 is enough to refuse the body, which is why no partial file
        // appears.
        return LoopbackHTTPServer::Response{200, content + "!"};
    });
    content = fixture.content;
    ModelManager manager(fixture.pinned, fixture.models(), fixture.environment());
    EXPECT_EQ(fixture.downloadError(manager), ModelError::sizeMismatch(10000, 10001));
    EXPECT_FALSE(std::filesystem::exists(fixture.partFile()));
}

TEST(ModelDownloadTests, UnannouncedBytesBeyondTheModelAreNeverWritten) {
    std::string content;
    DownloadFixture fixture([&](const auto&) {
        LoopbackHTTPServer::Response response{200, content + std::string(100000, '!')};
        // Without a length the excess shows only while the 110000 bytes arrive, so the limit must
        // hold during the transfer itself.
        response.omitLength = true;
        return response;
    });
    content = fixture.content;
    ModelManager manager(fixture.pinned, fixture.models(), fixture.environment());
    const auto error = fixture.downloadError(manager);
    EXPECT_EQ(error.errorCase(), ModelError::Case::sizeMismatch);
    EXPECT_EQ(error.first(), 10000);
    // How far beyond 10000 the count has come depends on the size of the chunk that crossed the
    // limit, so no exact number is expected.
    EXPECT_GT(error.second(), 10000);
    const std::string kept = readBytes(fixture.partFile());
    // Whatever was kept must be a true beginning of the model, so that a later download can resume
    // from it.
    EXPECT_LE(kept.size(), 10000u);
    EXPECT_EQ(kept, fixture.content.substr(0, kept.size()));
}

TEST(ModelDownloadTests, RedirectsStayOnThePinnedHost) {
    std::string content;
    // A second server on its own port. It would serve the right bytes, so only the refusal keeps
    // its request list empty.
    LoopbackHTTPServer elsewhere([&](const auto& request) { return serve(content, request); });
    DownloadFixture fixture([&](const LoopbackHTTPServer::Request& request) {
        if (request.target == "/models/tiny.gguf") {
            return LoopbackHTTPServer::Response{
                302,
                "",
                {{"Location", "http://localhost:" + std::to_string(elsewhere.port()) + "/m"}}};
        }
        return serve(content, request);
    });
    content = fixture.content;
    ModelManager manager(fixture.pinned, fixture.models(), fixture.environment());
    EXPECT_EQ(fixture.downloadError(manager), ModelError::redirectRefused("localhost"));
    EXPECT_TRUE(elsewhere.requests().empty());

    // Another path on the same host, the host in other letters, is followed.
    int port = 0;
    // Reads port by reference: the number is known only after the server that this handler belongs
    // to has started.
    DownloadFixture sameHost([&](const LoopbackHTTPServer::Request& request) {
        if (request.target == "/models/tiny.gguf") {
            return LoopbackHTTPServer::Response{
                302,
                "",
                {{"Location", "http://LOCALHOST:" + std::to_string(port) + "/mirror/tiny.gguf"}}};
        }
        return serve(content, request);
    });
    // The pinned URL must name localhost here, so that it differs from the redirect's LOCALHOST in
    // letter case only.
    sameHost.pinned.url =
        "http://localhost:" + std::to_string(sameHost.server.port()) + "/models/tiny.gguf";
    port = sameHost.server.port();
    content = sameHost.content;
    ModelManager followed(sameHost.pinned, sameHost.models(), sameHost.environment());
    followed.download();
    // The first request is the one that was redirected; the second must have gone to the new path.
    EXPECT_EQ(sameHost.server.requests().at(1).target, "/mirror/tiny.gguf");
}

TEST(ModelDownloadTests, DiskSpaceIsDemandedForTheMissingPartOnly) {
    std::string content;
    DownloadFixture fixture(serving(&content));
    content = fixture.content;
    writeBytes(fixture.partFile(), fixture.content.substr(0, 4000));
    // With 4000 of 10000 bytes on disk, 6000 are still needed, plus the margin. One byte less is
    // refused before a request is sent, and exactly this amount is enough.
    const std::int64_t missing = 6000 + ModelManager::diskSafetyMargin;
    ModelManager tight(fixture.pinned, fixture.models(), fixture.environment(missing - 1));
    EXPECT_EQ(fixture.downloadError(tight),
              ModelError::insufficientDiskSpace(missing, missing - 1));
    EXPECT_EQ(tight.state().stateCase, ModelState::Case::failed);
    EXPECT_TRUE(fixture.server.requests().empty());
    ModelManager enough(fixture.pinned, fixture.models(), fixture.environment(missing));
    EXPECT_NO_THROW(enough.download());
}

TEST(ModelDownloadTests, CancellationKeepsThePartialFile) {
    PausedDownload paused;
    auto& fixture = paused.fixture;
    auto& manager = paused.manager;
    std::stop_source stop;
    std::optional<ModelError> outcome;
    // The download blocks until it ends, so it needs its own thread. The outcome is read only
    // after the join, which makes the access from both threads sound.
    std::thread downloader([&] { outcome = fixture.downloadError(manager, stop.get_token()); });
    paused.waitUntilReceiving();
    // While it runs: a second download is refused, partial files stay, refresh keeps the state.
    const ModelState running = manager.state();
    manager.refresh();
    EXPECT_EQ(manager.state(), running);
    EXPECT_EQ(fixture.downloadError(manager), ModelError::alreadyDownloading());
    manager.discardPartialDownload();
    EXPECT_TRUE(std::filesystem::exists(fixture.partFile()));

    // The transfer notices the stop while the server holds back the rest.
    stop.request_stop();
    downloader.join();
    paused.letTheRestGo();
    EXPECT_EQ(outcome, ModelError::cancelled());
    EXPECT_EQ(manager.state(), ModelState::notInstalled());
    // Exactly what the server sent before the pause remains, ready for resuming.
    EXPECT_EQ(readBytes(fixture.partFile()), fixture.content.substr(0, 3000));

    manager.cancelDownload(); // nothing runs: nothing happens
    // With no download running, the same call that was ignored above now deletes the partial file
    // and its folder.
    manager.discardPartialDownload();
    EXPECT_FALSE(std::filesystem::exists(fixture.models() / ".download"));
}

TEST(ModelDownloadTests, RemoveStopsARunningDownload) {
    PausedDownload paused;
    auto& fixture = paused.fixture;
    auto& manager = paused.manager;
    std::optional<ModelError> outcome;
    std::thread downloader([&] { outcome = fixture.downloadError(manager); });
    paused.waitUntilReceiving();
    // Called while the server is still holding back bytes, so it has to end the transfer itself.
    // In contrast to a cancellation, the partial file goes too.
    manager.remove();
    downloader.join();
    paused.letTheRestGo();
    EXPECT_EQ(outcome, ModelError::cancelled());
    EXPECT_FALSE(std::filesystem::exists(fixture.models() / ".download"));
    EXPECT_EQ(manager.state(), ModelState::notInstalled());
}

} // namespace
} // namespace orvane

namespace orvane {
namespace {

// An HTTPS server of OpenSSL's own (s_server serving files) with a certificate authority made
// for the test, so the download's certificate checks run for real.
class TestTLSServer {
public:
    // Makes an authority, a server key with a signing request, and a certificate signed by that
    // authority, then starts the server. The folder and its "www" subfolder must exist beforehand.
    // The folder should be an absolute path, because the server process changes its directory
    // before it opens the key files. Throws when an openssl step fails.
    explicit TestTLSServer(const std::filesystem::path& folder) : folder_(folder) {
        // Clients check the host against these alternative names, so a URL with localhost matches
        // the certificate.
        std::ofstream(folder / "san.cnf") << "subjectAltName=DNS:localhost,IP:127.0.0.1\n";
        const std::vector<std::vector<std::string>> steps{
            {"req", "-x509", "-newkey", "ec", "-pkeyopt", "ec_paramgen_curve:prime256v1", "-nodes",
             "-keyout", path("ca.key"), "-out", path("ca.pem"), "-days", "1", "-subj",
             "/CN=Kestrin Test CA", "-addext", "basicConstraints=critical,CA:TRUE", "-addext",
             "keyUsage=critical,keyCertSign"},
            {"req", "-newkey", "ec", "-pkeyopt", "ec_paramgen_curve:prime256v1", "-nodes",
             "-keyout", path("server.key"), "-out", path("server.csr"), "-subj", "/CN=localhost"},
            {"x509", "-req", "-in", path("server.csr"), "-CA", path("ca.pem"), "-CAkey",
             path("ca.key"), "-CAcreateserial", "-out", path("server.pem"), "-days", "1",
             "-extfile", path("san.cnf")},
        };
        for (const auto& arguments : steps) {
            const auto result = platform::run(openssl, arguments, std::chrono::seconds(30));
            // A run without a termination value counts as a failure, just like an exit status
            // other than 0.
            if (!result.termination || *result.termination != platform::Termination::exited(0)) {
                throw std::runtime_error("openssl failed: " + result.standardError);
            }
        }
        port_ = freePort();
        platform::LaunchOptions quiet;
        quiet.standardOutput = platform::Redirection::nullDevice();
        quiet.standardError = platform::Redirection::nullDevice();
        // With -WWW, s_server serves files relative to its working directory, so env -C first
        // moves into "www" and then starts openssl there.
        server_.emplace("/usr/bin/env",
                        std::vector<std::string>{"-C", path("www"), openssl, "s_server", "-quiet",
                                                 "-WWW", "-accept",
                                                 "127.0.0.1:" + std::to_string(port_), "-cert",
                                                 path("server.pem"), "-key", path("server.key")},
                        quiet);
        // The process needs a moment to open its port. After 500 tries 10 ms apart, about 5
        // seconds, the constructor returns anyway, and the caller has to ask listening.
        for (int attempt = 0; attempt < 500 && !listening(); ++attempt) {
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
    }

    static bool available() {
        return ::access(openssl, X_OK) == 0 && ::access("/usr/bin/env", X_OK) == 0;
    }

    std::string path(const std::string& name) const { return (folder_ / name).string(); }
    int port() const { return port_; }
    // Probes by opening a real connection and closing it again at once, without a TLS handshake.
    bool listening() const {
        const int probe = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        address.sin_port = htons(static_cast<std::uint16_t>(port_));
        const bool connected =
            ::connect(probe, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0;
        ::close(probe);
        return connected;
    }

private:
    static constexpr const char* openssl = "/usr/bin/openssl";

    // Binds to port 0, for which the kernel picks an unused port, and reads the choice back with
    // getsockname. The socket is closed so that the server can bind that port.
    static int freePort() {
        const int listener = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        socklen_t length = sizeof address;
        ::bind(listener, reinterpret_cast<sockaddr*>(&address), length);
        ::getsockname(listener, reinterpret_cast<sockaddr*>(&address), &length);
        ::close(listener);
        return ntohs(address.sin_port);
    }

    std::filesystem::path folder_;
    int port_ = 0;
    // Optional because the process can start only when the certificates and the port are ready, in
    // the body of the constructor.
    std::optional<platform::ChildProcess> server_;
};

TEST(ModelDownloadTLSTests, DownloadsOverHTTPSWithTheTestAuthority) {
    if (!TestTLSServer::available()) {
        GTEST_SKIP() << "openssl is not installed";
    }
    ModelFixture fixture;
    // Written before the server is created, which also provides the folders that the server's
    // constructor relies on.
    writeBytes(fixture.folder.path() / "tls" / "www" / "tiny.gguf", fixture.content);
    TestTLSServer server(fixture.folder.path() / "tls");
    if (!server.listening()) {
        GTEST_SKIP() << "openssl s_server did not start";
    }
    fixture.pinned.url = "https://localhost:" + std::to_string(server.port()) + "/tiny.gguf";
    auto environment = fixture.environment();
    environment.allowInsecureLocalhost = false;

    // The system's authorities do not know the test's: the certificate is refused.
    ModelManager untrusting(fixture.pinned, fixture.models(), environment);
    try {
        untrusting.download();
        ADD_FAILURE() << "a certificate of an unknown authority was accepted";
    } catch (const ModelError& error) {
        EXPECT_EQ(error.errorCase(), ModelError::Case::network) << error.what();
    }

    // The server and file are the same as in the refused attempt; only the trusted authority
    // changes, so the success is due to it.
    environment.certificateAuthorityFile = server.path("ca.pem");
    ModelManager manager(fixture.pinned, fixture.models(), environment);
    // Removes whatever the refused attempt may have left, so that this download starts from
    // nothing.
    manager.discardPartialDownload();
    manager.download();
    EXPECT_EQ(manager.state(), ModelState::installed("1.0"));
    EXPECT_EQ(readBytes(fixture.installedFile()), fixture.content);
}

} // namespace
} // namespace orvane
