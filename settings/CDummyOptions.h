#pragma once
// The group without settings that stands as the element prototype of every declaration that is not a
// list of records.
#include "settings/Options.h"

class CDummyOptions : public Options {
public:
    CDummyOptions() : Options(&OptionsSettingList::GetEmpty()) {}

    static CDummyOptions &GetInstance();

    void SetDefaults() override {}
    void Load(OptionsStore &) override {}
    void Save(OptionsStore &, bool) override {}
    using Options::Load;
    using Options::Save;
};
