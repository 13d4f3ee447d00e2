#pragma once
// The application's settings: the root registry store, its "Settings", "Batch" and "Filters" sections
// and the settings root over them. Made before any window, it lives as long as the application.
#include "settings/QuorvaneOptions.h"

#include <memory>

struct ApplicationSettings {
    // Every group at its defaults over the process's registry store (nothing loaded yet).
    ApplicationSettings();

    std::shared_ptr<OptionsStore> root;
    SettingsStores stores;
    QuorvaneOptions options;
};
