// "Load Settings..." of an older archive-format ".config" settings file, into a JSON store standing in
// for the registry.
#include "settings/OptionsStoreJson.h"
#include "settings/QuorvaneOptions.h"
#include "tests/fuzz/FuzzSupport.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    const std::wstring path = fuzz_support::WriteInputFile(data, size, ".config");
    auto store = std::make_shared<OptionsStoreJson>();
    QuorvaneOptions options(store);
    options.LoadSettingsFile(path, *store);
    return 0;
}
