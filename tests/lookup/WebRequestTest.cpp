/*
 * Tests the layer below the lookup clients: splitting addresses, preparing query values, sending
 * one HTTP request and running it on another thread. SendHttpRequest returns the body of a 200
 * answer and throws for other statuses, transport errors, refused requests and oversized bodies,
 * while cancelling ends a waiting WebTask with an exception of its own. The tests use local
 * servers, so headers, queries and the number of requests can be checked on the receiving side.
 */
#include "lookup/WebRequest.h"
#include "lookup/UrlParts.h"
#include "lookup/WebSearchProvider.h"
#include "lookup/WebTask.h"
#include "tests/support/LoopbackServer.h"

#include <gtest/gtest.h>

#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

using namespace test_support;

namespace {

// Sets just the address; parameters, headers and the body limit keep their defaults until a test
// changes them.
HttpRequest Request(const std::string &url) {
    HttpRequest request;
    request.url = UrlParts(url);
    return request;
}

// Catches WebError alone, so an unrelated exception type fails the test instead of passing as an
// expected failure.
std::string FailureText(const HttpRequest &request) {
    try {
        SendHttpRequest(request);
    } catch (const WebError &error) {
        return error.what();
    }
    return "no failure";
}

// A port that nothing listens on: bound for a moment, then closed.
int ClosedPort() {
    const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    ::bind(fd, reinterpret_cast<sockaddr *>(&address), sizeof address);
    // The address was bound with port 0, which makes the system choose a free port. The call to
    // getsockname then writes the chosen number back into address.
    socklen_t length = sizeof address;
    ::getsockname(fd, reinterpret_cast<sockaddr *>(&address), &length);
    ::close(fd);
    return ntohs(address.sin_port);
}

} // namespace

TEST(UrlParts, SplitsTheAddress) {
    struct Case {
        // The port is text and empty when absent, and the query keeps its "?". The path ends where
        // the query starts, so in "?q=/a" the slash belongs to the query and the path is empty.
        const char *url, *scheme, *host, *port, *path, *query, *origin;
    } cases[] = {
        {"https://api.example.com/releases/5", "https", "api.example.com", "", "/releases/5", "",
         "https://api.example.com"},
        {"http://127.0.0.1:8080/ws/2/release/x?inc=a", "http", "127.0.0.1", "8080", "/ws/2/release/x",
         "?inc=a", "http://127.0.0.1:8080"},
        {"https://host.example", "https", "host.example", "", "", "", "https://host.example"},
        {"https://host.example?q=/a", "https", "host.example", "", "", "?q=/a", "https://host.example"},
        // No "//" after the first ':': no scheme, and that ':' parts host and port.
        {"host.example:81/path", "", "host.example", "81", "/path", "", "://host.example:81"},
    };
    for (const Case &c : cases) {
        const UrlParts url(c.url);
        EXPECT_EQ(url.scheme, c.scheme) << c.url;
        EXPECT_EQ(url.host, c.host) << c.url;
        EXPECT_EQ(url.port, c.port) << c.url;
        EXPECT_EQ(url.path, c.path) << c.url;
        EXPECT_EQ(url.query, c.query) << c.url;
        EXPECT_EQ(url.GetOrigin(), c.origin) << c.url;
    }
    // The second constructor takes an origin and a path separately, as when a client adds a
    // resource to its configured server.
    const UrlParts joined("https://api.example.com", "/database/search");
    EXPECT_EQ(joined.path, "/database/search");
}

TEST(WebText, LowerCaseAndTextAfterPrefix) {
    // Only ASCII letters are lowered; the capital É stays as it is.
    EXPECT_EQ(ToLowerCase(L"The BEATLES \u00C9t\u00E9"), L"the beatles \u00C9t\u00E9");
    const std::wstring prefix = L"https://www.example.com/release/";
    // The prefix is matched without regard to case, and the rest comes back in lower case. Text
    // without the prefix is returned whole, also lowered, so a bare id and a full address can
    // share one path.
    EXPECT_EQ(
        WebSearchProvider::TextAfterPrefix(L"HTTPS://www.example.com/release/249504-Some-Title", prefix),
        L"249504-some-title");
    EXPECT_EQ(WebSearchProvider::TextAfterPrefix(L"ABC", prefix), L"abc");
    QueryParams params;
    // Text values are lowered and then encoded as UTF-8, which turns the unchanged É into the two
    // bytes C3 89.
    AddQueryParam(params, "artist", L"The Beatles \u00C9");
    AddQueryParam(params, "page", 1);
    EXPECT_EQ(params.find("artist")->second, "the beatles \xC3\x89");
    EXPECT_EQ(params.find("page")->second, "1");
}

TEST(WebRequest, TransportErrorTexts) {
    const std::pair<int, const char *> cases[] = {
        {1, "Unknown"},
        {2, "Could not establish connection"},
        {3, "Failed to bind IP address"},
        {4, "Failed to read connection"},
        {5, "Failed to write connection"},
        {6, "Maximum redirect count exceeded"},
        {7, "Connection handling canceled"},
        {8, "SSL connection failed"},
        {9, "SSL certificate loading failed"},
        {10, "SSL server verification failed"},
        {11, "Unsupported HTTP multipart boundary characters"},
        {12, "Compression failed"},
        {13, "Connection timed out"},
        {99, "Invalid"},
    };
    // The last pair has a code outside the run of 1 to 13 and shows the fallback text for unknown
    // codes.
    for (auto [code, text] : cases)
        EXPECT_EQ(GetTransportErrorText(code), text) << code;
}

TEST(WebRequest, SendsThePathTheSortedParametersAndTheAgent) {
    LoopbackServer server;
    server.Answer("/ws/2/release/abc", 200, R"({"id": "abc"})");
    // The query inside the address is not sent; parameters have to be given through params.
    HttpRequest request = Request(server.Origin(false) + "/ws/2/release/abc?dropped=1");
    // Given out of order on purpose: alpha leaves before zeta. The space becomes %20 and the
    // ampersand %26, which would otherwise start a new parameter.
    request.params = {{"zeta", "Z"}, {"alpha", "a b&c"}};
    request.headers = {{"accept", "application/json"}};
    EXPECT_EQ(SendHttpRequest(request), R"({"id": "abc"})");

    const SeenRequest seen = server.LastRequest();
    EXPECT_EQ(seen.path, "/ws/2/release/abc");
    EXPECT_EQ(seen.query, "alpha=a%20b%26c&zeta=Z");
    EXPECT_EQ(seen.Header("User-Agent"), GetAgentText());
    // Searching backwards from position 0 can match only at the start, so this is a prefix test
    // that leaves the rest of the address open.
    EXPECT_EQ(GetAgentText().rfind("Quorvane/3.9 +https://", 0), 0u);
    EXPECT_EQ(seen.Header("Accept"), "application/json");
    EXPECT_FALSE(seen.HasHeader("Authorization"));
}

TEST(WebRequest, StatusesOtherThan200FailWithTheirReasonPhrase) {
    LoopbackServer server;
    server.Answer("/gone", 404, "{}");
    server.Answer("/login", 401, "{}");
    server.Answer("/empty", 200, "");
    server.Server().Get("/moved", [](const httplib::Request &, httplib::Response &res) {
        res.set_redirect("/elsewhere", 301);
    });
    // The target answers 200, so following the redirect would have given "no failure" above
    // instead of the reason phrase.
    server.Answer("/elsewhere", 200, "{}");
    const std::string origin = server.Origin(false);
    EXPECT_EQ(FailureText(Request(origin + "/gone")), "Not Found");
    EXPECT_EQ(FailureText(Request(origin + "/login")), "Unauthorized");
    EXPECT_EQ(FailureText(Request(origin + "/moved")), "Moved Permanently");
    // An empty body with status 200 is a success at this level; the clients above decide what it
    // means.
    EXPECT_EQ(SendHttpRequest(Request(origin + "/empty")), "");
    // The redirect was not followed.
    for (const SeenRequest &seen : server.Requests())
        EXPECT_NE(seen.path, "/elsewhere");
}

TEST(WebRequest, TransportFailuresAndRefusedRequests) {
    EXPECT_EQ(FailureText(Request("http://127.0.0.1:" + std::to_string(ClosedPort()) + "/x")),
              "Could not establish connection");
    // An unsupported scheme and an address without a host must fail as WebError too. Their wording
    // is left open here.
    EXPECT_NE(FailureText(Request("ftp://127.0.0.1/x")), "no failure");
    EXPECT_NE(FailureText(Request("/no/host")), "no failure");

    LoopbackServer server;
    server.Answer("/x", 200, "{}");
    HttpRequest request = Request(server.Origin(false) + "/x");
    // The server is ready to answer this path, so the zero count shows that the line break in the
    // header was caught before sending.
    request.headers = {{"X-Test", "a\r\nInjected: 1"}};
    EXPECT_NE(FailureText(request), "no failure");
    EXPECT_EQ(server.RequestCount(), 0u);
}

TEST(WebRequest, AnswersAreCapped) {
    LoopbackServer server;
    server.Answer("/big", 200, std::string(5000, 'x'));
    // A chunked answer announces no length, so the limit has to be applied while data arrives;
    // /big can state its 5000 bytes in advance. Both must fail with the same text.
    server.Server().Get("/chunked", [](const httplib::Request &, httplib::Response &res) {
        res.set_chunked_content_provider("text/plain", [](size_t, httplib::DataSink &sink) {
            const std::string block(1000, 'y');
            for (int i = 0; i < 5; ++i)
                sink.write(block.data(), block.size());
            sink.done();
            return true;
        });
    });
    for (const char *path : {"/big", "/chunked"}) {
        HttpRequest request = Request(server.Origin(false) + path);
        request.maxBody = 4096;
        EXPECT_EQ(FailureText(request), "The answer is larger than the program accepts.") << path;
        // Exactly the size of the body, five blocks of 1000 bytes in the chunked case: a body
        // equal to the limit is accepted.
        request.maxBody = 5000;
        EXPECT_EQ(SendHttpRequest(request).size(), 5000u) << path;
    }
}

TEST(WebTask, RunsOffTheCallingThreadAndCancels) {
    // Outlives the server, whose handler reads it.
    std::atomic<bool> release{false};
    LoopbackServer server;
    server.Answer("/quick", 200, "done");
    server.Server().Get("/slow", [&](const httplib::Request &, httplib::Response &res) {
        res.set_chunked_content_provider("text/plain", [&](size_t offset, httplib::DataSink &sink) {
            // One byte goes out first, so the client is already reading the body when it is
            // cancelled. The next call, at offset 1, holds the answer open for at most 500 waits
            // of 10 ms, about 5 seconds.
            if (offset == 0) {
                sink.write("a", 1);
                return true;
            }
            for (int i = 0; i < 500 && !release; ++i)
                std::this_thread::sleep_for(std::chrono::milliseconds(10));
            sink.done();
            return true;
        });
    });

    const HttpRequest quick = Request(server.Origin(false) + "/quick");
    // The request is captured by value, so the task does not depend on the local variable while it
    // runs on its own thread.
    WebTask<std::string> task([quick](const CancelToken &cancel) { return SendHttpRequest(quick, &cancel); });
    EXPECT_TRUE(task.WaitFor(std::chrono::seconds(10)));
    EXPECT_EQ(task.Get(), "done");

    const HttpRequest slow = Request(server.Origin(false) + "/slow");
    WebTask<std::string> waiting(
        [slow](const CancelToken &cancel) { return SendHttpRequest(slow, &cancel); });
    EXPECT_FALSE(waiting.WaitFor(std::chrono::milliseconds(100)));
    waiting.Cancel();
    // Must be true at once, while the server is still holding the answer back; Get then reports
    // the cancellation instead of a partial body.
    EXPECT_TRUE(waiting.IsDone());
    EXPECT_THROW(waiting.Get(), WebCancelled);
    // Ends the handler's waiting loop, so the server need not sit out the rest of the 5 seconds
    // when it shuts down.
    release = true;
}

class WebRequestTls : public ::testing::Test {
protected:
    // Certificates are made once for the suite, not anew for each test.
    static void SetUpTestSuite() { certificates_ = new TestCertificates; }
    static void TearDownTestSuite() {
        delete certificates_;
        certificates_ = nullptr;
    }
    static TestCertificates *certificates_;
};
TestCertificates *WebRequestTls::certificates_ = nullptr;

// Uses three certificates that differ in one point from the good one at most: the second has the
// trusted authority but another host name, the third the right address but another authority. Both
// deviations must end in the same verification error.
TEST_F(WebRequestTls, VerifiesTheChainAndTheHostName) {
    TestCertificates &certs = *certificates_;
    ScopedTrustedAuthority trust(certs.Authority());
    const std::string good = certs.MakeServer("good", "IP:127.0.0.1");
    const std::string wrongHost = certs.MakeServer("wrong-host", "DNS:wrong.example");
    const std::string untrusted = certs.MakeServer("untrusted", "IP:127.0.0.1", "other-ca");

    LoopbackServer goodServer(good, certs.KeyOf("good"));
    goodServer.Answer("/x", 200, "secure");
    EXPECT_EQ(SendHttpRequest(Request(goodServer.Origin(true) + "/x")), "secure");

    LoopbackServer wrongHostServer(wrongHost, certs.KeyOf("wrong-host"));
    wrongHostServer.Answer("/x", 200, "secure");
    EXPECT_EQ(FailureText(Request(wrongHostServer.Origin(true) + "/x")), "SSL server verification failed");

    LoopbackServer untrustedServer(untrusted, certs.KeyOf("untrusted"));
    untrustedServer.Answer("/x", 200, "secure");
    EXPECT_EQ(FailureText(Request(untrustedServer.Origin(true) + "/x")), "SSL server verification failed");
    // Verification fails during the handshake, so neither server gets to see a request.
    EXPECT_EQ(wrongHostServer.RequestCount() + untrustedServer.RequestCount(), 0u);
}
