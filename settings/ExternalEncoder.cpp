/*
 * Keeps the chosen external encoder as a settings group, with one table of names shared by the
 * defaults, loading and saving. The choice is held both as an index and as a copy of the encoder,
 * so the group stays usable without the list it was picked from.
 */
#include "settings/ExternalEncoder.h"

#include "settings/ExternalEncoders.h"

// SetDefaults, Load and Save look values up by the first name of each row, so a renamed row must
// be renamed in all three.
const OptionsSettingList &ExternalEncoder::GetSettingsList() {
    static const OptionsSetting settings[] = {
        {L"Enabled", L"External Encoder", L"Batch External Encoder", 0},
        {L"Id", L"External Index", L"Batch ExternalIndex", -1},
        {L"EncoderPath", L"Encoder Path", L"", L""},
        {L"Encoder.szFilePath", L"Encoder", L"", L""},
        {L"Encoder.szCommandString", L"Parameters", L"", L""},
    };
    static const OptionsSettingList list(settings);
    return list;
}

ExternalEncoder::ExternalEncoder() : Options(&GetSettingsList()) {
    // During construction this virtual call runs this class's own version.
    SetDefaults();
}

ExternalEncoder::ExternalEncoder(std::shared_ptr<OptionsStore> store)
    : Options(&GetSettingsList(), std::move(store)) {}

// EncoderPath starts empty in the new object, since CopyFrom leaves it out.
ExternalEncoder::ExternalEncoder(const ExternalEncoder &other) : Options(other) {
    CopyFrom(other);
}

void ExternalEncoder::SetDefaults() {
    // The extension has no row, so it keeps its present value here.
    const OptionsSettingList &list = GetSettingsList();
    list.GetIntDefault(L"Enabled", Enabled);
    list.GetIntDefault(L"Id", Id);
    list.GetCStringDefault(L"EncoderPath", EncoderPath);
    list.GetCStringDefault(L"Encoder.szFilePath", Encoder.FilePath);
    list.GetCStringDefault(L"Encoder.szCommandString", Encoder.CommandString);
}

void ExternalEncoder::Load(OptionsStore &store) {
    LoadInt(store, L"Enabled", Enabled);
    LoadInt(store, L"Id", Id);
    LoadCString(store, L"EncoderPath", EncoderPath);
    LoadCString(store, L"Encoder.szFilePath", Encoder.FilePath);
    LoadCString(store, L"Encoder.szCommandString", Encoder.CommandString);
}

void ExternalEncoder::Save(OptionsStore &store, bool) {
    SaveInt(store, L"Enabled", Enabled);
    SaveInt(store, L"Id", Id);
    SaveCString(store, L"EncoderPath", EncoderPath);
    SaveCString(store, L"Encoder.szFilePath", Encoder.FilePath);
    SaveCString(store, L"Encoder.szCommandString", Encoder.CommandString);
}

void ExternalEncoder::CopyFrom(const ExternalEncoder &other) {
    if (this == &other)
        return;
    Options::operator=(other);
    Id = other.Id;
    Encoder = other.Encoder;
    Enabled = other.Enabled;
}

bool ExternalEncoder::operator==(const ExternalEncoder &other) const {
    return Id == other.Id && Encoder == other.Encoder && Enabled == other.Enabled;
}

bool ExternalEncoder::SelectEncoder(const ExternalEncoders &encoders, int n) {
    // Id is set before the check: with n = -1 the result is false, Id is -1 and Encoder still
    // holds the earlier copy.
    Id = n;
    if (n < 0)
        return false;
    // Being a copy, it does not follow later edits or removals in the list.
    Encoder = encoders.GetAt(n);
    return true;
}
