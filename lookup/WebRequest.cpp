/*
 * Sends one GET and turns its outcome into a body or an exception. SendHttpRequest checks the
 * scheme, address, headers and cancel token before it connects, then callbacks watch the size cap
 * and the token while the answer arrives. A callback can only stop the transfer; the cause is
 * worked out afterwards, in the order cancel, cap, transport, status. GetWebErrorText makes
 * display text of what was caught.
 */
#include "lookup/WebRequest.h"

#include "foundation/CodePage.h"
#include "foundation/Exceptions.h"

#include <httplib.h>

#include <algorithm>
#include <cctype>
#include <cstdlib>
#include <memory>

namespace {

// The program's home page, named in every request so that the services know whom to contact.
constexpr const char *HomePage = "https://www.halcyra.com/quorvane";
constexpr time_t ConnectTimeoutSeconds = 10;
constexpr time_t ReadTimeoutSeconds = 30;
constexpr time_t WriteTimeoutSeconds = 30;

bool EqualsNoCase(const std::string &a, const char *b) {
    const size_t n = std::char_traits<char>::length(b);
    if (a.size() != n)
        return false;
    // The casts matter: std::tolower is undefined for a negative char, which a byte above 0x7f can
    // be.
    for (size_t i = 0; i < n; ++i)
        if (std::tolower(static_cast<unsigned char>(a[i])) != std::tolower(static_cast<unsigned char>(b[i])))
            return false;
    return true;
}

} // namespace

bool HeaderNameLess::operator()(const std::string &a, const std::string &b) const {
    // Names that differ only in case are equivalent keys, so a find for "authorization" meets
    // "Authorization"; the multimaps still keep both entries.
    return std::lexicographical_compare(a.begin(), a.end(), b.begin(), b.end(), [](char x, char y) {
        return std::tolower(static_cast<unsigned char>(x)) < std::tolower(static_cast<unsigned char>(y));
    });
}

WebCancelled::WebCancelled() : WebError(GetTransportErrorText(static_cast<int>(httplib::Error::Canceled))) {}

const std::string &GetAgentText() {
    static const std::string agent = std::string("Quorvane/3.9 +") + HomePage;
    return agent;
}

std::string GetTransportErrorText(int code) {
    // A code without a case of its own, Success included, ends as "Invalid".
    switch (static_cast<httplib::Error>(code)) {
    case httplib::Error::Unknown:
        return "Unknown";
    case httplib::Error::Connection:
        return "Could not establish connection";
    case httplib::Error::BindIPAddress:
        return "Failed to bind IP address";
    case httplib::Error::Read:
        return "Failed to read connection";
    case httplib::Error::Write:
        return "Failed to write connection";
    case httplib::Error::ExceedRedirectCount:
        return "Maximum redirect count exceeded";
    case httplib::Error::Canceled:
        return "Connection handling canceled";
    case httplib::Error::SSLConnection:
        return "SSL connection failed";
    case httplib::Error::SSLLoadingCerts:
        return "SSL certificate loading failed";
    case httplib::Error::SSLServerVerification:
        return "SSL server verification failed";
    case httplib::Error::UnsupportedMultipartBoundaryChars:
        return "Unsupported HTTP multipart boundary characters";
    case httplib::Error::Compression:
        return "Compression failed";
    case httplib::Error::ConnectionTimeout:
        return "Connection timed out";
    default:
        return "Invalid";
    }
}

bool IsSafeHeaderValue(const std::string &value) {
    // Tab is let through because HTTP allows it inside a value. Bytes from 0x80 up pass as well,
    // which is why the comparison needs the unsigned value.
    return std::none_of(value.begin(), value.end(), [](char c) {
        const auto u = static_cast<unsigned char>(c);
        return (u < 0x20 && u != '\t') || u == 0x7f;
    });
}

std::string SendHttpRequest(const HttpRequest &request, const CancelToken *cancel) {
    const UrlParts &url = request.url;
    if (!EqualsNoCase(url.scheme, "https") && !EqualsNoCase(url.scheme, "http"))
        throw WebError("Only http and https addresses can be requested.");
    // These parts are written into the request as text, where a line break would start a new
    // header line. url.query needs no check because it is not sent.
    if (url.host.empty() || !IsSafeHeaderValue(url.host) || !IsSafeHeaderValue(url.port) ||
        !IsSafeHeaderValue(url.path))
        throw WebError("The address cannot be requested.");
    for (const auto &[name, value] : request.headers)
        if (!IsSafeHeaderValue(name) || !IsSafeHeaderValue(value))
            throw WebError("A request header holds characters that are not allowed.");
    if (cancel && cancel->IsCancelled())
        throw WebCancelled();

    // The scheme chooses plain HTTP or TLS; a TLS client verifies the chain and the host name against
    // the system's trusted certificates by default, and nothing here changes that.
    httplib::Client client(url.GetOrigin());
    if (!client.is_valid())
        throw WebError("The address cannot be requested.");
    client.set_connection_timeout(ConnectTimeoutSeconds, 0);
    client.set_read_timeout(ReadTimeoutSeconds, 0);
    client.set_write_timeout(WriteTimeoutSeconds, 0);
    // A redirect comes back as its own status and fails the 200 test below, so the caller's
    // headers, credentials among them, go to no host but the one asked for.
    client.set_follow_location(false);
    client.set_keep_alive(false);

    httplib::Headers headers;
    headers.emplace("User-Agent", GetAgentText());
    for (const auto &[name, value] : request.headers)
        headers.emplace(name, value);

    std::string body;
    bool tooLarge = false;
    auto receive = [&](const char *data, size_t length) {
        // body never grows past maxBody, so the subtraction cannot wrap, whereas adding length to
        // the size could. With a cap of 100 and 90 bytes held, a chunk of 10 is taken and one of
        // 11 stops the transfer.
        if (length > request.maxBody - body.size()) {
            tooLarge = true;
            return false;
        }
        body.append(data, length);
        return true;
    };
    auto progress = [&](uint64_t, uint64_t) { return !(cancel && cancel->IsCancelled()); };
    auto onResponse = [&](const httplib::Response &response) {
        // A declared length over the cap fails before anything is read.
        if (response.has_header("Content-Length")) {
            const std::string length = response.get_header_value("Content-Length");
            // Any 19-digit number fits into 64 unsigned bits, so the conversion cannot overflow;
            // longer text counts as too large unread. Text that is no number converts to 0 and
            // passes, and receive still enforces the cap.
            if (length.size() > 19 || std::strtoull(length.c_str(), nullptr, 10) > request.maxBody) {
                tooLarge = true;
                return false;
            }
        }
        return !(cancel && cancel->IsCancelled());
    };

    httplib::Result result = client.Get(url.path.empty() ? std::string("/") : url.path, request.params,
                                        headers, onResponse, receive, progress);
    // The flags come before the result because a stopped transfer is also a failed one, and the
    // library's error text would hide the cause. A cancel wins even over an answer that arrived
    // complete.
    if (cancel && cancel->IsCancelled())
        throw WebCancelled();
    if (tooLarge)
        throw WebError("The answer is larger than the program accepts.");
    if (!result)
        throw WebError(GetTransportErrorText(static_cast<int>(result.error())));
    // The body of any other status is dropped. Without a reason phrase the text is built from the
    // number, such as "HTTP status 404".
    if (result->status != 200) {
        std::string reason = result->reason;
        if (reason.empty())
            reason = "HTTP status " + std::to_string(result->status);
        throw WebError(reason);
    }
    return body;
}

std::string HttpGet(const UrlParts &url, const QueryParams &params, const HttpHeaders &headers) {
    HttpRequest request;
    request.url = url;
    request.params = params;
    request.headers = headers;
    // No token is passed, so this request cannot be cancelled, and maxBody keeps its default of 8
    // MiB.
    return SendHttpRequest(request);
}

std::wstring GetWebErrorText(const std::exception &error) {
    // WebError derives from std::runtime_error alone, so its text takes the conversion below.
    if (const auto *own = dynamic_cast<const Exception *>(&error))
        return own->GetErrorMessage();
    return codepage::FromAnsi(error.what());
}
