/*
 * Maps stored resampling settings to list positions on construction and back to settings in Apply.
 * The fields in between are plain indexes that may be out of range, so Apply clamps them before
 * use.
 */
#include "app/dialogs/ResampleChoice.h"

#include "dsp/Shaper.h"
#include "settings/ResampleOptions.h"

#include <algorithm>
#include <iterator>

namespace {

template <size_t N> int IndexOf(const int (&table)[N], int value) {
    auto found = std::find(std::begin(table), std::end(table), value);
    // A rate of 22050 is not in the table and gives index 0, which Apply would write back as
    // 44100.
    return found == std::end(table) ? 0 : static_cast<int>(found - std::begin(table));
}

} // namespace

ResampleChoice::ResampleChoice(const ResampleOptions &options)
    : rateIndex(IndexOf(Rates, options.Rate)), bitsIndex(IndexOf(Bits, options.Bits)),
      ditherIndex(static_cast<int>(options.Dither) + 1), pdfIndex(static_cast<int>(options.PDF)),
      twoPass(options.TwoPass) {}

std::wstring ResampleChoice::Apply(ResampleOptions &options) const {
    options.Rate = Rates[std::clamp(rateIndex, 0, static_cast<int>(std::size(Rates)) - 1)];
    options.Bits = Bits[std::clamp(bitsIndex, 0, static_cast<int>(std::size(Bits)) - 1)];
    // Undoes the shift by one: index 0 becomes -1 (auto dither) and index 5 becomes 4.
    int dither = std::clamp(ditherIndex, 0, 5) - 1;
    options.PDF = static_cast<DitherPdf>(std::clamp(pdfIndex, 0, 2));
    options.TwoPass = twoPass;
    // Runs after the rate is written, because the check depends on it, and before the dither is
    // stored, because it may replace it.
    std::wstring warning = ValidateNoiseShaping(dither, options.Rate);
    options.Dither = static_cast<DitherType>(dither);
    return warning;
}
