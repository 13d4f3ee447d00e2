#pragma once
// The sound cards the program plays and records through: PortAudio unless a test put another in.
class AudioBackend;

AudioBackend &GetApplicationAudioBackend();
// Null puts PortAudio back.
void SetApplicationAudioBackend(AudioBackend *backend);

// The default of the alternative record volume control.
inline constexpr wchar_t kDefaultVolumeControl[] = L"pavucontrol --tab=4";
