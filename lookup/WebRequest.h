#pragma once
// One GET to an album service: the request as the caller builds it, and the send that returns the body
// or throws. Each send makes its own client and connection; nothing lasts between requests.
//
// TLS certificates are always verified (chain and host name) against the system bundle; there is no
// way to turn that off. Connect time-out 10 s, read time-out 30 s, redirects not followed, bodies
// capped. Errors leave as WebError with the text the user is shown.
#include "lookup/UrlParts.h"

#include <atomic>
#include <cstddef>
#include <map>
#include <stdexcept>
#include <string>

// Header names compare without regard to ASCII case, as HTTP has them.
struct HeaderNameLess {
    bool operator()(const std::string &a, const std::string &b) const;
};
using QueryParams = std::multimap<std::string, std::string>;
using HttpHeaders = std::multimap<std::string, std::string, HeaderNameLess>;

class WebError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// The user stopped waiting; its text is the HTTP library's for a cancelled request.
class WebCancelled : public WebError {
public:
    WebCancelled();
};

// Set from the waiting thread, read by the request.
class CancelToken {
public:
    void Cancel() { cancelled_.store(true); }
    bool IsCancelled() const { return cancelled_.load(); }

private:
    std::atomic<bool> cancelled_{false};
};

struct HttpRequest {
    // Largest answer taken for JSON documents, and for image downloads.
    static constexpr size_t MaxJsonBody = 8u << 20;
    static constexpr size_t MaxImageBody = 32u << 20;

    UrlParts url;
    // Sent as the query string, names in ascending order, values URL-encoded; url.query is not sent.
    QueryParams params;
    // Sent after "User-Agent".
    HttpHeaders headers;
    size_t maxBody = MaxJsonBody;
};

// "Quorvane/3.9 +" and the program's home page.
const std::string &GetAgentText();

// The text of a transport failure by the HTTP library's error code: "Could not establish connection"
// and the rest; "Invalid" for a code it does not have.
std::string GetTransportErrorText(int code);

// Sends the GET with "User-Agent" first and returns the body of a 200 answer (empty when the answer is
// empty). Throws WebError: the transport failure's text, the status line's reason phrase for any
// other status (redirects included), or a text of its own for an answer over the cap or a request
// that cannot be sent; WebCancelled once cancel is set. Safe to call from any thread.
std::string SendHttpRequest(const HttpRequest &request, const CancelToken *cancel = nullptr);

// SendHttpRequest of a JSON-sized request without authorisation.
std::string HttpGet(const UrlParts &url, const QueryParams &params, const HttpHeaders &headers);

// Header values that the HTTP library would write out as they are: no CR, LF or other control
// characters.
bool IsSafeHeaderValue(const std::string &value);

// The text of a web failure as the user is shown it: the program's own exceptions by their message,
// the others (HTTP, JSON) from the ANSI code page.
std::wstring GetWebErrorText(const std::exception &error);
