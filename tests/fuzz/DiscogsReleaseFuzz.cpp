// A Discogs release document (the lookup's answer, "album.json") read into the model and written again.
// A wrong member type raises the JSON library's type error, which the callers catch.
#include "lookup/models/DiscogsRelease.h"
#include "settings/OptionsStoreJson.h"

#include <nlohmann/json.hpp>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    DiscogsRelease release;
    try {
        release.LoadFromJsonText(std::string(reinterpret_cast<const char *>(data), size));
    } catch (const nlohmann::json::exception &) {
        return 0;
    }
    OptionsStoreJson out;
    release.Save(out, true);
    out.GetText();
    return 0;
}
