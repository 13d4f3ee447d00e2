#pragma once
// The help contexts the main window asks for: commands as 0x10000 + id, windows as 0x20000 + resource
// id, message boxes as 0x30000 + string id and non-client areas as 0x40000 + area; several of them share a
// topic, so they are redirected before the help is shown.
#include <cstdint>

namespace helpctx {
constexpr uint32_t kCommand = 0x10000;
constexpr uint32_t kWindow = 0x20000;
// A message box that offers help: 0x30000 + its string's number.
constexpr uint32_t kPrompt = 0x30000;
constexpr uint32_t kNonClient = 0x40000;
} // namespace helpctx

// The topic a context is shown under. lowerViewSpectral: the lower view shows the spectrum or the
// spectrogram; waveMode: the waveform view is in its waveform (not track) display.
uint32_t MapHelpContext(uint32_t context, bool lowerViewSpectral, bool waveMode);
