#pragma once
// The pieces of one URL that the HTTP client needs: scheme, host, port, path and query, all narrow
// text as the client takes it, empty until parsed.
#include <string>

class UrlParts {
public:
    UrlParts() = default;
    explicit UrlParts(const std::string &url);
    // base followed by path, then parsed.
    UrlParts(const std::string &base, const std::string &path);

    // scheme "://" host, then ':' and the port when there is one.
    std::string GetOrigin() const;

    std::string scheme;
    std::string host;
    std::string port;
    // From the first '/' after the host up to the '?', the '/' included.
    std::string path;
    // From the first '?' to the end, the '?' included.
    std::string query;

private:
    void Parse(const std::string &url);
};
