/*
 * Builds the settings on one shared registry store, created first because stores and options are
 * made from it.
 */
#include "app/ApplicationSettings.h"

#include "settings/OptionsStoreRegistry.h"

ApplicationSettings::ApplicationSettings()
    : root(std::make_shared<OptionsStoreRegistry>()), stores(root), options(root) {}
