#pragma once
// Whether written tracks are converted to another sample rate and width, and how: target rate and
// bits, the dither's noise shaping and distribution, and the two-pass switch. The nested group
// "Resample" of the output settings.
#include "settings/EnumNameTable.h"
#include "settings/Options.h"

#include <string>

// Noise shaping of the dither; Auto is resolved by the converter from the source and target widths.
enum class DitherType : int {
    Auto = -1,
    None = 0,
    NoNoiseShaping = 1,
    TriangularShaping = 2,
    AthShaping = 3,
    LessDitherThanAth = 4
};
template <> const EnumNameTable<DitherType> &EnumNameTable<DitherType>::Get();

// Probability density of the dither noise.
enum class DitherPdf : int { Rectangular = 0, Triangular = 1, Gaussian = 2 };
template <> const EnumNameTable<DitherPdf> &EnumNameTable<DitherPdf>::Get();

class ResampleOptions : public Options {
public:
    ResampleOptions();
    explicit ResampleOptions(std::shared_ptr<OptionsStore> store);
    ResampleOptions(const ResampleOptions &other);
    ResampleOptions &operator=(const ResampleOptions &other);

    static const OptionsSettingList &GetSettingsList();

    void SetDefaults() override;
    void Load(OptionsStore &store) override;
    void Save(OptionsStore &store, bool force) override;
    using Options::Load;
    using Options::Save;

    bool operator==(const ResampleOptions &other) const;
    bool operator!=(const ResampleOptions &other) const { return !(*this == other); }

    // True when resampling is on and the material's rate or bits differ from the target.
    bool IsRequired(int rate, int bits) const;
    // True for 44100 Hz, 16 bits, whether or not resampling is on.
    bool IsCdFormat() const;
    // "Rate/Bits", for example 48000/24.
    std::wstring GetRateAndBitsText() const;

    bool Enabled = false;
    DitherType Dither = DitherType::None;
    DitherPdf PDF = DitherPdf::Rectangular;
    int Rate = 44100;
    int Bits = 16;
    bool TwoPass = false;
};
