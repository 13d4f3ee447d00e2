#pragma once
// Which external encoder the output goes through (a group nested in the output settings): the index
// in the user's list, a copy of that encoder, and whether output uses it at all.
#include "settings/Encoder.h"
#include "settings/Options.h"

#include <string>

class ExternalEncoders;

class ExternalEncoder : public Options {
public:
    ExternalEncoder();
    // Bound to the store; the owning group applies the defaults.
    explicit ExternalEncoder(std::shared_ptr<OptionsStore> store);
    ExternalEncoder(const ExternalEncoder &other);
    ExternalEncoder &operator=(const ExternalEncoder &other) {
        CopyFrom(other);
        return *this;
    }

    static const OptionsSettingList &GetSettingsList();

    void SetDefaults() override;
    // The extension is not stored: it stays empty until SelectEncoder.
    void Load(OptionsStore &store) override;
    void Save(OptionsStore &store, bool force) override;
    using Options::Load;
    using Options::Save;

    // Id, the encoder and Enabled; EncoderPath is not copied.
    void CopyFrom(const ExternalEncoder &other);
    // Id, the encoder and Enabled; EncoderPath is not compared.
    bool operator==(const ExternalEncoder &other) const;
    bool operator!=(const ExternalEncoder &other) const { return !(*this == other); }

    // Id := n. A negative n selects nothing and gives false; otherwise entry n of the list is copied
    // (InvalidArgException when there is no such entry) and the result is true.
    bool SelectEncoder(const ExternalEncoders &encoders, int n);

    // Index in the user's list; -1 for none.
    int Id = -1;
    std::wstring EncoderPath;
    ::Encoder Encoder;
    // 0 or 1: output goes through the external encoder.
    int Enabled = 0;
};
