#pragma once
// A stand-in for the album database on loopback HTTPS: the API and the image host as real servers,
// trusted through a test authority, and a release document whose side A holds a given list of tracks.
#include "tests/support/LoopbackServer.h"

#include <memory>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

namespace test_support {

struct ReleaseTrack {
    std::string position, title, duration;
};

// A release of one disc: title "Test Album" by "Test Artist", one primary image on the image host.
inline std::string MakeReleaseJson(int id, const std::vector<ReleaseTrack> &tracks,
                                   const std::string &imageOrigin, int discs = 1) {
    nlohmann::json list = nlohmann::json::array();
    for (const ReleaseTrack &t : tracks)
        list.push_back({{"position", t.position},
                        {"type_", "track"},
                        {"title", t.title},
                        {"duration", t.duration},
                        {"artists", {{{"name", "Singer " + t.position}}}}});
    nlohmann::json release = {
        {"id", id},
        {"title", "Test Album"},
        {"year", 1975},
        {"country", "UK"},
        {"notes", "Pressed in 1975."},
        {"format_quantity", discs},
        {"artists", {{{"name", "Test Artist"}}}},
        {"labels", {{{"name", "Label A"}, {"catno", "LA 1"}}}},
        {"formats", {{{"name", "Vinyl"}, {"qty", std::to_string(discs)}, {"descriptions", {"LP", "Album"}}}}},
        {"tracklist", list},
        {"images", {{{"type", "primary"}, {"uri", imageOrigin + "/img/1.png"}}}},
    };
    return release.dump(2);
}

// Side A tracks A1..An, each lasting the duration text given (empty: none).
inline std::vector<ReleaseTrack> SideTracks(int n, const std::string &duration) {
    std::vector<ReleaseTrack> tracks;
    for (int i = 1; i <= n; ++i)
        tracks.push_back({"A" + std::to_string(i), "Song " + std::to_string(i), duration});
    return tracks;
}

class AlbumService {
public:
    AlbumService()
        : trust_(Certificates().Authority()), api(Certificate(), Certificates().KeyOf("api")),
          images(Certificate(), Certificates().KeyOf("api")) {}

    std::string ApiOrigin() const { return api.Origin(true); }
    std::string ImageOrigin() const { return images.Origin(true); }
    size_t RequestCount() { return api.RequestCount() + images.RequestCount(); }

private:
    static TestCertificates &Certificates() {
        static TestCertificates certificates;
        return certificates;
    }
    static const std::string &Certificate() {
        static const std::string certificate = Certificates().MakeServer("api", "IP:127.0.0.1");
        return certificate;
    }

    ScopedTrustedAuthority trust_;

public:
    LoopbackServer api;
    LoopbackServer images;
};

} // namespace test_support
