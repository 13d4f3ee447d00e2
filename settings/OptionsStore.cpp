/*
 * Folds ASCII case to compare two texts, and passes an options group to or from a named section of
 * a store.
 */
#include "settings/OptionsStore.h"

#include "settings/Options.h"

int CompareNoCaseAscii(const char *a, const char *b) {
    auto lower = [](unsigned char c) { return c >= 'A' && c <= 'Z' ? c + ('a' - 'A') : c; };
    for (;; ++a, ++b) {
        int ca = lower(static_cast<unsigned char>(*a)), cb = lower(static_cast<unsigned char>(*b));
        if (ca != cb || ca == 0)
            return ca - cb;
    }
}

void OptionsStore::LoadSection(const wchar_t *name, Options &options) {
    if (std::shared_ptr<OptionsStore> section = GetSection(name))
        options.Load(*section);
}

void OptionsStore::SaveSection(const wchar_t *name, Options &options) {
    if (std::shared_ptr<OptionsStore> section = GetSection(name)) {
        // Declared after section, so EndUpdate runs before the section store is released, also
        // when Save throws.
        UpdateScope scope(*section);
        options.Save(*section, true);
    }
}
