/*
 * Hands out the backend that was set, or else a PortAudio one built on first use.
 */
#include "app/playback/ApplicationAudio.h"

#include "platform/audio/PortAudioBackend.h"

namespace {
AudioBackend *g_backend = nullptr;
} // namespace

AudioBackend &GetApplicationAudioBackend() {
    if (g_backend)
        return *g_backend;
    static PortAudioBackend portAudio;
    return portAudio;
}

// The pointer is only borrowed: the caller keeps the object alive while it is set.
void SetApplicationAudioBackend(AudioBackend *backend) {
    g_backend = backend;
}
