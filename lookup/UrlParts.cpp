/*
 * Splits an address at its first "://", '/', '?' and the host's ':' without decoding or checking
 * the pieces. Whatever is absent stays empty, and it is left to the caller to refuse it.
 */
#include "lookup/UrlParts.h"

UrlParts::UrlParts(const std::string &url) {
    Parse(url);
}

UrlParts::UrlParts(const std::string &base, const std::string &path) {
    Parse(base + path);
}

std::string UrlParts::GetOrigin() const {
    std::string origin = scheme + "://" + host;
    if (!port.empty())
        origin += ":" + port;
    return origin;
}

void UrlParts::Parse(const std::string &url) {
    const size_t q = url.find('?');
    const size_t queryAt = q == std::string::npos ? url.size() : q;
    size_t hostAt = 0;
    const size_t colon = url.find(':');
    if (colon != std::string::npos && url.size() - colon >= 4 && url.compare(colon, 3, "://") == 0) {
        scheme = url.substr(0, colon);
        hostAt = colon + 3;
    }
    // A '/' inside the query is no path.
    size_t slash = url.find('/', hostAt);
    if (slash != std::string::npos && slash > queryAt)
        slash = std::string::npos;
    const size_t hostEnd = slash == std::string::npos ? queryAt : slash;
    // A '?' ahead of "://" puts hostEnd before hostAt; the test keeps the unsigned difference from
    // wrapping.
    const std::string hostPart = url.substr(hostAt, hostEnd > hostAt ? hostEnd - hostAt : 0);
    const size_t portColon = hostPart.find(':');
    if (portColon == std::string::npos) {
        host = hostPart;
    } else {
        host = hostPart.substr(0, portColon);
        port = hostPart.substr(portColon + 1);
    }
    if (slash != std::string::npos)
        path = url.substr(slash, queryAt > slash ? queryAt - slash : 0);
    if (q != std::string::npos)
        query = url.substr(q);
}
