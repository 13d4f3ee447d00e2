/*
 * Reports a cancellation by the user as an ordinary decoder error.
 */
#include "audio/codecs/AudioDecoder.h"

AudioDecoder::~AudioDecoder() = default;

int AudioDecoder::SetUserCancelled() {
    return SetError(L"User cancelled operation.");
}
