/*
 * Exercises the cloud client over real HTTP against a server on the loopback address. A fixture
 * joins that server, an in-memory key store, a usage meter and a configuration, and builds a
 * client from their present state for each call. Tests change the configuration or the keys
 * between calls, then look at the returned slots, the error thrown, the recorded request and the
 * tokens counted. A fixed date keeps the counting within one day. Endpoint resolution, token
 * counting and answer matching are also tested directly, without a server.
 */
#include "LoopbackHTTPServer.hpp"
#include "OrvaneAI/Cloud/CloudClient.hpp"
#include "OrvaneAI/Cloud/CloudError.hpp"

#include <gtest/gtest.h>

namespace orvane {
namespace {

using testing::LoopbackHTTPServer;

// One complete classification for item 0, without the enclosing array, so that each test can wrap
// it in its own way.
constexpr std::string_view element =
    R"({"i":0,"category":"cache","risk":"safe","action":"remove","confidence":"high","reason":"r","consequence":"c"})";

// Fixed home folder and user name, independent of the machine running the tests; paths below that
// folder must come out starting with "~".
Redactor redactor() {
    return Redactor("/home/alex", "alex", "", Redactor::Machine{});
}

// Wraps the text in the smallest answer of the OpenAI form. The usage is raw JSON, not a string to
// be quoted.
std::string openAIAnswer(const std::string& content, const std::string& usage = "") {
    std::string text =
        JSONValue::object(
            {{"choices", JSONValue::array({JSONValue::object(
                             {{"message", JSONValue::object({{"content", content}})}})})}})
            .serialized();
    if (!usage.empty()) {
        // Position 1 is just after the opening brace, and the trailing comma separates the new
        // member from "choices", so the text stays valid JSON.
        text.insert(1, "\"usage\":" + usage + ",");
    }
    return text;
}

// The body is captured by value because the server calls the handler after this function has
// returned. The last field of the response says how often the body is sent, here once.
template <typename Body> LoopbackHTTPServer::Handler answering(Body body, int status = 200) {
    return [body, status](const LoopbackHTTPServer::Request&) {
        return LoopbackHTTPServer::Response{status, body, {}, 1};
    };
}

struct Fixture {
    explicit Fixture(CloudProvider provider, LoopbackHTTPServer::Handler handler,
                     std::int64_t limit = 0)
        : server(std::move(handler)), keychain(SecretStore::inMemory()),
          meter(std::make_shared<CloudUsageMeter>(std::nullopt, "UTC")) {
        configuration.provider = provider;
        // The two forms take different routes through endpoint resolution: "/v1/messages" is
        // already complete and is kept, while "/v1" is extended to "/v1/chat/completions".
        configuration.endpoint =
            server.url(provider == CloudProvider::anthropic ? "/v1/messages" : "/v1");
        configuration.model = "test-model";
        configuration.tokenLimit = limit;
        configuration.limitPeriod = CloudLimitPeriod::day;
        // Stored under the bare host without the port, which is the account the client derives
        // from the endpoint. The port differs between servers, so it must not be part of the name.
        keychain.set("sk-test-key", "127.0.0.1");
    }

    // Built anew on each call, so changes a test makes to the configuration or the keys take
    // effect. The meter is shared, so usage adds up across these clients.
    CloudClient client() const {
        return CloudClient(configuration, keychain, redactor(), meter, [] { return Date(1.7e9); });
    }

    // The path lies in the redactor's home folder, so the request body shows whether redaction
    // took place.
    std::vector<std::optional<ModelClassification>> classify(std::size_t count = 1) const {
        std::vector<JSONValue> items(count, JSONValue::object({{"path", "/home/alex/.cache/x"}}));
        return client().classify(items, PromptLibrary::bundled(), true);
    }

    // Must ask for the same date as the client's clock, or the tokens would fall into another day
    // and read as 0.
    std::int64_t usedToday() const { return meter->used(CloudLimitPeriod::day, Date(1.7e9)); }

    LoopbackHTTPServer server;
    SecretStore keychain;
    std::shared_ptr<CloudUsageMeter> meter;
    CloudConfiguration configuration;
};

// Hands the error back for comparison. If nothing is thrown, the failure is recorded first and the
// value returned after it only satisfies the return type.
CloudError classifyError(const Fixture& fixture) {
    try {
        fixture.classify();
    } catch (const CloudError& error) {
        return error;
    }
    ADD_FAILURE() << "expected a CloudError";
    return CloudError::notApproved();
}

TEST(CloudClientTests, ResolvesEndpoints) {
    struct Case {
        std::string_view endpoint;
        std::string_view expected;
    };
    // Surrounding blanks, trailing slashes and the fragment go, and the query stays. A path
    // already ending in "/messages" or "/chat/completions" is kept; others get "/chat/completions"
    // appended. Plain HTTP is accepted for the local hosts listed, the IPv6 one in brackets
    // included.
    const Case cases[] = {
        {"  http://localhost:8080/v1 \n", "http://localhost:8080/v1/chat/completions"},
        {"https://api.example.com/v1/messages/", "https://api.example.com/v1/messages"},
        {"https://api.example.com/v1/messages//", "https://api.example.com/v1/messages"},
        {"https://api.example.com/x/chat/completions?k=v#frag",
         "https://api.example.com/x/chat/completions?k=v"},
        {"https://api.example.com", "https://api.example.com/chat/completions"},
        {"http://127.0.0.1:9/v1", "http://127.0.0.1:9/v1/chat/completions"},
        {"http://[::1]:9/", "http://[::1]:9/chat/completions"},
    };
    for (const auto& testCase : cases) {
        EXPECT_EQ(CloudClient::resolveEndpoint(testCase.endpoint), testCase.expected)
            << testCase.endpoint;
    }
    // The host comparison for plain HTTP is case-sensitive, so "LOCALHOST" is refused. A user name
    // alone counts as credentials, even without a password.
    const std::pair<std::string_view, std::string_view> refused[] = {
        {"", "not a URL"},
        {"not a url at all", "not a URL"},
        {"/v1/chat/completions", "not a URL"},
        {"http://example.com:8080/v1",
         "HTTPS is required (plain HTTP is only allowed for localhost)"},
        {"http://LOCALHOST/v1", "HTTPS is required (plain HTTP is only allowed for localhost)"},
        {"ftp://example.com/v1", "HTTPS is required (plain HTTP is only allowed for localhost)"},
        {"https://user:pw@example.com/v1", "credentials in the URL are not allowed"},
        {"https://user@example.com/v1", "credentials in the URL are not allowed"},
    };
    for (const auto& [endpoint, why] : refused) {
        // Caught by hand because the reason inside the error is compared, not just its type.
        try {
            CloudClient::resolveEndpoint(endpoint);
            ADD_FAILURE() << "accepted " << endpoint;
        } catch (const CloudError& error) {
            EXPECT_EQ(error, CloudError::invalidEndpoint(std::string(why))) << endpoint;
        }
    }
}

TEST(CloudClientTests, KeysAreKeptPerHost) {
    const auto keychain = SecretStore::inMemory();
    auto clientFor = [&](const std::string& endpoint, std::optional<std::string> account = {}) {
        // No meter is passed, as these clients only handle keys and send nothing.
        return CloudClient(CloudConfiguration::forEndpoint(endpoint, "m", true, 90, account),
                           keychain, redactor(), nullptr);
    };
    clientFor("https://llm.example.com/a").storeAPIKey(" key with spaces ");
    // Another path on the same host finds the same key. The key is stored exactly as given, with
    // its outer spaces.
    EXPECT_TRUE(clientFor("https://llm.example.com/b/v1").hasAPIKey());
    EXPECT_EQ(keychain.get("llm.example.com"), " key with spaces ");
    // This endpoint would be refused, so no host is taken from it and the account is "default". An
    // account given explicitly wins over the host, even when it is empty.
    EXPECT_EQ(clientFor("http://example.com/").keyAccount(), "default");
    EXPECT_EQ(clientFor("https://llm.example.com", std::string()).keyAccount(), "");
    clientFor("https://llm.example.com/c").removeAPIKey();
    // Removal goes by host too: a client for a third path deletes the key that the first one
    // stored.
    EXPECT_FALSE(clientFor("https://llm.example.com/a").hasAPIKey());
    clientFor("https://other.example.com").storeAPIKey("");
    // An empty key still counts as present here. Sending is stricter: the test of the gates
    // expects an empty key to be reported as missing.
    EXPECT_TRUE(clientFor("https://other.example.com").hasAPIKey());
}

TEST(CloudClientTests, PreparesItemsWithoutContentOrIdentifiers) {
    const CloudClient client(CloudConfiguration{}, SecretStore::inMemory(), redactor(), nullptr);
    // The names to be dropped appear here in mixed case, with an underscore, and inside nested
    // objects and lists, so the filter must normalise names and descend at each level.
    const auto prepared = client.cleanupItems({
        JSONValue::object(
            {{"path", "/home/alex/Documents/a.txt"},
             {"Content", "secret text"},
             {"nested", JSONValue::object({{"Serial_Number", "C02X"}, {"size", 3}})},
             {"list", JSONValue::array({JSONValue::object({{"preview", "p"}, {"ok", 1}})})},
             {"i", 99}}),
        JSONValue("just text"),
    });
    ASSERT_EQ(prepared.size(), 2u);
    // The item's own "i" of 99 is replaced by its position 0, since answers are matched by that
    // index. The neighbours "size" and "ok" of dropped keys survive.
    EXPECT_EQ(prepared[0].serialized(),
              R"({"i":0,"list":[{"ok":1}],"nested":{"size":3},"path":"~/Documents/a.txt"})");
    // An item that is not an object keeps its place but sends nothing except its index, so later
    // items do not shift.
    EXPECT_EQ(prepared[1].serialized(), R"({"i":1})");
}

TEST(CloudClientTests, GatesComeInOrder) {
    Fixture fixture(CloudProvider::custom, answering(openAIAnswer("[]")));
    const auto prompts = PromptLibrary::bundled();
    // A copy, so the fixture's own endpoint stays usable for the later steps.
    CloudConfiguration broken = fixture.configuration;
    broken.endpoint = "http://example.com";
    const CloudClient brokenClient(broken, fixture.keychain, redactor(), nullptr);
    try {
        // Consent is missing, the endpoint is invalid and there are no items. The error must be
        // the one about consent, which shows that it is tested first.
        brokenClient.classify({}, prompts, false);
        ADD_FAILURE() << "expected disabled";
    } catch (const CloudError& error) {
        EXPECT_EQ(error, CloudError::disabled());
    }
    // With consent but no items the call returns before it looks at the endpoint, which would
    // otherwise be refused.
    EXPECT_TRUE(brokenClient.classify({}, prompts, true).empty());

    // From here one requirement is broken at a time and the previous one repaired, so each error
    // can have only one cause.
    fixture.configuration.model.clear();
    EXPECT_EQ(classifyError(fixture), CloudError::missingModel());
    fixture.configuration.model = "m";
    fixture.keychain.remove("127.0.0.1");
    EXPECT_EQ(classifyError(fixture), CloudError::missingAPIKey());
    fixture.keychain.set("", "127.0.0.1");
    EXPECT_EQ(classifyError(fixture), CloudError::missingAPIKey());
    // Each gate must stop the call before anything is sent.
    EXPECT_TRUE(fixture.server.requests().empty());
}

TEST(CloudClientTests, SpeaksTheOpenAIDialect) {
    Fixture fixture(CloudProvider::openai,
                    answering(openAIAnswer("Here: [" + std::string(element) + "] done",
                                           R"({"prompt_tokens":10,"completion_tokens":5})")));
    const auto slots = fixture.classify();
    ASSERT_EQ(slots.size(), 1u);
    ASSERT_TRUE(slots[0].has_value());
    EXPECT_EQ(slots[0]->category, DataCategory::cache);
    // 10 prompt tokens and 5 completion tokens.
    EXPECT_EQ(fixture.usedToday(), 15);

    const auto request = fixture.server.requests().at(0);
    EXPECT_EQ(request.method, "POST");
    EXPECT_EQ(request.target, "/v1/chat/completions");
    EXPECT_EQ(request.headers.at("content-type"), "application/json");
    EXPECT_EQ(request.headers.at("authorization"), "Bearer sk-test-key");
    EXPECT_EQ(request.headers.at("user-agent"), "Kestrin");
    EXPECT_EQ(request.headers.count("x-api-key"), 0u);
    EXPECT_EQ(request.headers.count("accept"), 0u);
    const auto body = JSONValue::parse(request.body);
    // This dialect names the limit "max_completion_tokens" and sends no temperature; a lookup of
    // an absent key gives a null pointer. The compatible dialect below sends "max_tokens" and a
    // temperature of 0.
    EXPECT_EQ(body["max_completion_tokens"]->numberValue(), 8000);
    EXPECT_EQ(body["stream"]->boolValue(), false);
    EXPECT_EQ(body["temperature"], nullptr);
    const auto& messages = *body["messages"]->arrayValue();
    ASSERT_EQ(messages.size(), 2u);
    EXPECT_EQ(*messages[0]["role"]->stringValue(), "system");
    EXPECT_EQ(*messages[0]["content"]->stringValue(),
              CloudClient::systemText(PromptLibrary::bundled()));
    // The home folder has become "~" and the index was added, so the text holds neither the user
    // name nor the full path.
    EXPECT_EQ(*messages[1]["content"]->stringValue(), R"([{"i":0,"path":"~/.cache/x"}])");
    // Pins the end of the instructions word for word. Matching answers to items relies on the
    // index and the keys requested here, so a change to one side needs a look at the other.
    EXPECT_TRUE(
        CloudClient::systemText(PromptLibrary::bundled())
            .ends_with("\n\nYou receive a JSON array of items, each with an index \"i\". Answer "
                       "with ONLY a JSON array: one object per item, in the same order, each "
                       "with the keys i, category, risk, action, confidence, reason, "
                       "consequence as described above."));
}

TEST(CloudClientTests, SpeaksTheCompatibleDialect) {
    for (const auto provider : {CloudProvider::gemini, CloudProvider::custom}) {
        Fixture fixture(provider, answering(openAIAnswer("[]")));
        // The empty array is a valid answer that classifies nothing, so no error is thrown and the
        // request can be inspected.
        fixture.classify();
        const auto body = JSONValue::parse(fixture.server.requests().at(0).body);
        EXPECT_EQ(body["temperature"]->numberValue(), 0);
        EXPECT_EQ(body["max_tokens"]->numberValue(), 8000);
        EXPECT_EQ(body["stream"]->boolValue(), false);
        EXPECT_EQ(*body["model"]->stringValue(), "test-model");
    }
}

TEST(CloudClientTests, SpeaksTheAnthropicDialect) {
    // The array is split over two text blocks with another type between them. It parses only if
    // the text blocks are joined in order and the "tool_use" block is left out: "[{...}" and "]"
    // give "[{...}]", while the word "ignored" in between would break it.
    const std::string twoBlocks =
        JSONValue::object(
            {
                {"content",
                 JSONValue::array({
                     JSONValue::object({{"type", "text"}, {"text", "[" + std::string(element)}}),
                     JSONValue::object({{"type", "tool_use"}, {"text", "ignored"}}),
                     JSONValue::object({{"type", "text"}, {"text", "]"}}),
                 })},
                {"usage", JSONValue::object({{"input_tokens", 7}, {"output_tokens", 3}})},
            })
            .serialized();
    Fixture fixture(CloudProvider::anthropic, answering(twoBlocks));
    const auto slots = fixture.classify();
    ASSERT_TRUE(slots.at(0).has_value());
    // 7 input tokens and 3 output tokens.
    EXPECT_EQ(fixture.usedToday(), 10);
    const auto request = fixture.server.requests().at(0);
    EXPECT_EQ(request.target, "/v1/messages");
    EXPECT_EQ(request.headers.at("x-api-key"), "sk-test-key");
    EXPECT_EQ(request.headers.at("anthropic-version"), "2026-10-21");
    EXPECT_EQ(request.headers.at("anthropic-beta"), "server-side-fallback-2026-07-01");
    // The key travels in "x-api-key" here, so there must be no bearer header as well.
    EXPECT_EQ(request.headers.count("authorization"), 0u);
    const auto body = JSONValue::parse(request.body);
    EXPECT_EQ(body["max_tokens"]->numberValue(), 16000);
    EXPECT_EQ(*body["fallbacks"]->stringValue(), "default");
    // Only the user's message is in the list, because the system text has a field of its own in
    // this dialect; the OpenAI form sends two messages.
    EXPECT_EQ(body["messages"]->arrayValue()->size(), 1u);
    EXPECT_NE(body["system"]->stringValue(), nullptr);
}

TEST(CloudClientTests, RefusalIsReportedAndStillCounted) {
    Fixture fixture(
        CloudProvider::anthropic,
        answering(std::string(
            R"({"stop_reason":"refusal","stop_details":{"category":"cyber"},"usage":{"total_tokens":12}})")));
    // The answer has no content at all, so the refusal must be recognised before the missing text
    // is reported as an invalid response.
    EXPECT_EQ(classifyError(fixture), CloudError::refused("cyber"));
    // The tokens must be recorded before the error is thrown, since a refused request uses them
    // too.
    EXPECT_EQ(fixture.usedToday(), 12);
    // Without a category the message ends there, with no empty brackets.
    EXPECT_STREQ(CloudError::refused("").what(), "The cloud model declined to answer");
    EXPECT_STREQ(CloudError::refused("cyber").what(), "The cloud model declined to answer (cyber)");
}

TEST(CloudClientTests, BadAnswersAreRefused) {
    struct Case {
        CloudProvider provider;
        LoopbackHTTPServer::Response response;
        CloudError expected;
    };
    // Status 201 carries a well-formed body and is still refused, so only 200 is accepted. The
    // other bodies fail at successive stages: not JSON, no choice, content that is not text, empty
    // text, content that is not a list. The last case sends 1000 bytes 4001 times, 4,001,000 in
    // total.
    const Case cases[] = {
        {CloudProvider::custom, {201, openAIAnswer("[]"), {}, 1}, CloudError::http(201)},
        {CloudProvider::custom, {500, "oops", {}, 1}, CloudError::http(500)},
        {CloudProvider::custom, {200, "not json", {}, 1}, CloudError::invalidResponse()},
        {CloudProvider::custom, {200, R"({"choices":[]})", {}, 1}, CloudError::invalidResponse()},
        {CloudProvider::custom,
         {200, R"({"choices":[{"message":{"content":3}}]})", {}, 1},
         CloudError::invalidResponse()},
        {CloudProvider::anthropic,
         {200, R"({"content":[{"type":"text","text":""}]})", {}, 1},
         CloudError::invalidResponse()},
        {CloudProvider::anthropic,
         {200, R"({"content":"text"})", {}, 1},
         CloudError::invalidResponse()},
        // 4,000,000 bytes and a little more: cut off as it arrives.
        {CloudProvider::custom,
         {200, std::string(1000, ' '), {}, 4001},
         CloudError::invalidResponse()},
    };
    for (const auto& testCase : cases) {
        // A new server for each case; the response is copied into the handler, which must be able
        // to answer on its own.
        Fixture fixture(testCase.provider,
                        [response = testCase.response](const auto&) { return response; });
        EXPECT_EQ(classifyError(fixture), testCase.expected)
            << testCase.response.body.substr(0, 40);
    }
}

TEST(CloudClientTests, RedirectsAreNotFollowed) {
    // This server would give a valid answer, so a client that followed the redirect would succeed,
    // and the test would notice.
    LoopbackHTTPServer elsewhere(answering(openAIAnswer("[]")));
    Fixture fixture(CloudProvider::custom, [&](const auto&) {
        return LoopbackHTTPServer::Response{
            301, "", {{"Location", elsewhere.url("/v1/chat/completions")}}, 1};
    });
    EXPECT_EQ(classifyError(fixture), CloudError::http(301));
    // Nothing arrived at the target, so neither the items nor the key were passed on to another
    // address.
    EXPECT_TRUE(elsewhere.requests().empty());
}

TEST(CloudClientTests, TransportFailuresAreNetworkErrors) {
    Fixture fixture(CloudProvider::custom, answering(openAIAnswer("[]")));
    int closedPort = 0;
    {
        // Started only to obtain a port number. The server ends with this block, so by the time of
        // the call nothing should be listening on that port.
        LoopbackHTTPServer gone(answering(std::string()));
        closedPort = gone.port();
    }
    fixture.configuration.endpoint = "http://127.0.0.1:" + std::to_string(closedPort) + "/v1";
    // Only the kind of error is compared, because the text depends on how the connection fails.
    EXPECT_EQ(classifyError(fixture).errorCase(), CloudError::Case::network);

    std::stop_source stop;
    // Stopped before the call begins, so the result does not depend on timing. The endpoint is the
    // working server again, which leaves the cancellation as the only cause of failure.
    stop.request_stop();
    fixture.configuration.endpoint = fixture.server.url("/v1");
    try {
        fixture.client().classify({JSONValue()}, PromptLibrary::bundled(), true, stop.get_token());
        ADD_FAILURE() << "expected a cancellation";
    } catch (const CloudError& error) {
        EXPECT_EQ(error, CloudError::network("cancelled"));
    }
}

TEST(CloudClientTests, LimitIsTestedBeforeEachRequest) {
    Fixture fixture(CloudProvider::custom, answering(openAIAnswer("[]", R"({"total_tokens":500})")),
                    1000);
    // One token below the limit of 1000. The test looks at what has been used so far, not at what
    // a request may cost, so this request still goes out and takes the count to 999 + 500 = 1499.
    fixture.meter->record(999, Date(1.7e9));
    EXPECT_TRUE(fixture.client().withinLimit());
    fixture.classify();
    EXPECT_EQ(fixture.usedToday(), 1499);
    EXPECT_FALSE(fixture.client().withinLimit());
    EXPECT_EQ(classifyError(fixture), CloudError::limitReached(1000, CloudLimitPeriod::day));
    // The second call was refused before sending, so the server saw only the first.
    EXPECT_EQ(fixture.server.requests().size(), 1u);
}

TEST(CloudClientTests, WithoutUsageTheBytesAreCounted) {
    const std::string answer = openAIAnswer("[]");
    Fixture fixture(CloudProvider::custom, answering(answer));
    fixture.classify();
    const auto sent = fixture.server.requests().at(0).body.size();
    // Four bytes count as one token. The bytes of request and answer are added before the
    // division, so with 101 and 102 bytes the result is 203 / 4 = 50.
    EXPECT_EQ(fixture.usedToday(), static_cast<std::int64_t>((sent + answer.size()) / 4));
}

TEST(CloudClientTests, CountsTokensFromUsage) {
    struct Case {
        std::string body;
        std::optional<std::int64_t> expected;
    };
    // A total wins over the parts, even when it is 0. Without one the parts are added up, cache
    // tokens included: 1 + 2 + 3 + 4 = 10. Fractions are cut off (12.9 gives 12), and a number
    // beyond the range gives the largest integer. Text, negative numbers and empty usage give no
    // count, which is different from a count of 0.
    const Case cases[] = {
        {R"({"usage":{"prompt_tokens":10,"completion_tokens":5}})", 15},
        {R"({"usage":{"total_tokens":0,"prompt_tokens":10}})", 0},
        {R"({"usage":{"total_tokens":12.9}})", 12},
        {R"({"usage":{"input_tokens":1,"output_tokens":2,"cache_creation_input_tokens":3,"cache_read_input_tokens":4}})",
         10},
        {R"({"usage":{}})", std::nullopt},
        {R"({"usage":{"prompt_tokens":"10"}})", std::nullopt},
        {R"({"usage":{"total_tokens":1e300}})", std::numeric_limits<std::int64_t>::max()},
        {R"({"usage":{"prompt_tokens":-5}})", std::nullopt},
        {R"({})", std::nullopt},
    };
    for (const auto& testCase : cases) {
        EXPECT_EQ(CloudClient::tokensUsed(JSONValue::parse(testCase.body)), testCase.expected)
            << testCase.body;
    }
}

TEST(CloudClientTests, MatchesAnswersToItems) {
    // The index is inserted as raw text, so a case can use numbers such as 2.7 or 1e300 that an
    // integer parameter could not carry.
    auto withIndex = [](const std::string& index, const std::string& category = "cache") {
        return R"({"i":)" + index + R"(,"category":")" + category +
               R"(","risk":"low","action":"keep","confidence":"low","reason":"r","consequence":"c"})";
    };
    auto noIndex = [&](const std::string& category) {
        std::string text = withIndex("0", category);
        // Erases the six characters of "i":0, after the opening brace, which leaves a valid object
        // without an index.
        return text.erase(1, 6);
    };
    struct Case {
        std::string answer;
        std::vector<std::optional<std::string>> categories;
    };
    // Three slots are expected in each case. Elements without an index go by position; 2.7 is cut
    // to 2. Indexes outside 0 to 2 are dropped, 1e300 among them, and of two elements with the
    // same index the later one stays. An incomplete element empties only its own slot. Text
    // without a readable array gives three empty slots instead of an error.
    const Case cases[] = {
        {"Sure: [" + noIndex("log") + "," + noIndex("media") + "] ok",
         {"log", "media", std::nullopt}},
        {"[" + withIndex("2.7") + "]", {std::nullopt, std::nullopt, "cache"}},
        {"[" + withIndex("-1") + "," + withIndex("3") + "]",
         {std::nullopt, std::nullopt, std::nullopt}},
        {"[" + withIndex("1", "log") + "," + withIndex("1", "media") + "]",
         {std::nullopt, "media", std::nullopt}},
        {"[" + withIndex("0") + R"(,{"i":1,"risk":"none"}])",
         {"cache", std::nullopt, std::nullopt}},
        {"[" + withIndex("1e300") + "]", {std::nullopt, std::nullopt, std::nullopt}},
        {"no array", {std::nullopt, std::nullopt, std::nullopt}},
        {"] before [", {std::nullopt, std::nullopt, std::nullopt}},
        {"[not json]", {std::nullopt, std::nullopt, std::nullopt}},
    };
    for (const auto& testCase : cases) {
        const auto slots = CloudClient::parseBatch(testCase.answer, 3);
        // Asserted, as the loop below indexes three slots.
        ASSERT_EQ(slots.size(), 3u);
        for (std::size_t index = 0; index < 3; ++index) {
            // An expected category needs a filled slot, and an absent one an empty slot, so a
            // result that landed in the wrong place fails as well.
            if (testCase.categories[index]) {
                ASSERT_TRUE(slots[index].has_value()) << testCase.answer << " slot " << index;
                EXPECT_EQ(rawValue(slots[index]->category), *testCase.categories[index]);
            } else {
                EXPECT_FALSE(slots[index].has_value()) << testCase.answer << " slot " << index;
            }
        }
    }
}

} // namespace
} // namespace orvane
