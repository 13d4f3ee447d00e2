/*
 * Matches a remembered sound device against a fresh listing: the index counts only while the name
 * there agrees, and an empty name accepts any index within the list.
 */
#include "platform/audio/AudioDevice.h"

const wchar_t *const kDefaultAudioDeviceName = L"System Default Device";

int ResolveAudioDevice(const std::vector<AudioDeviceInfo> &devices, int index, const std::wstring &name) {
    if (index >= 0 && index < static_cast<int>(devices.size()) &&
        (name.empty() || devices[index].name == name))
        return index;
    if (name.empty())
        return -1;
    for (size_t i = 0; i < devices.size(); ++i)
        if (devices[i].name == name)
            return static_cast<int>(i);
    return -1;
}
