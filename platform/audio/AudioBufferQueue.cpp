/*
 * Moves caller-owned audio buffers through two rings, from submission to the audio callback and
 * back. Submit puts a buffer in the pending ring, Process fills or plays it piece by piece and
 * puts it in the done ring, and TakeDone collects it. A buffer may span several callbacks, its
 * progress kept in current_ and offset_.
 */
#include "platform/audio/AudioBufferQueue.h"

#include <algorithm>
#include <cstring>

bool AudioBufferQueue::Submit(AudioBuffer &buffer) {
    // With a capacity of 256, the 256th buffer is refused while 255 are out, since a ring keeps
    // one slot empty.
    if (inFlight_ + 1 >= kCapacity)
        return false;
    buffer.bytesDone = 0;
    buffer.aborted = false;
    if (!pending_.Push(&buffer))
        return false;
    ++inFlight_;
    return true;
}

std::vector<AudioBuffer *> AudioBufferQueue::TakeDone() {
    std::vector<AudioBuffer *> result;
    AudioBuffer *buffer = nullptr;
    while (done_.Pop(buffer))
        result.push_back(buffer);
    // Only here are places freed, so buffers given back by ReturnAll still count until they are
    // taken.
    inFlight_ -= result.size();
    return result;
}

void AudioBufferQueue::ReturnAll() {
    // Takes over the audio thread's end of both rings; the partly done buffer goes first, keeping
    // submission order.
    if (current_) {
        current_->bytesDone = offset_;
        current_->aborted = true;
        done_.Push(current_);
        current_ = nullptr;
        offset_ = 0;
    }
    AudioBuffer *buffer = nullptr;
    while (pending_.Pop(buffer)) {
        buffer->aborted = true;
        done_.Push(buffer);
    }
    framesDone_.store(0, std::memory_order_release);
}

void AudioBufferQueue::Process(void *out, const void *in, size_t frames) {
    size_t bytes = frames * static_cast<size_t>(bytesPerFrame_);
    auto *dst = static_cast<uint8_t *>(out);
    auto *src = static_cast<const uint8_t *>(in);
    while (bytes > 0) {
        if (!current_) {
            if (!pending_.Pop(current_))
                break;
            offset_ = 0;
        }
        // With 1920 bytes wanted and 400 left in the buffer, n is 400 and the next buffer serves
        // the other 1520.
        const size_t n = std::min(bytes, current_->data.size() - offset_);
        if (direction_ == AudioDirection::Output) {
            if (dst) {
                std::memcpy(dst, current_->data.data() + offset_, n);
                dst += n;
            }
        } else {
            if (src) {
                std::memcpy(current_->data.data() + offset_, src, n);
                src += n;
            } else
                std::memset(current_->data.data() + offset_, silence_, n);
        }
        offset_ += n;
        bytes -= n;
        framesDone_.fetch_add(static_cast<int64_t>(n / bytesPerFrame_), std::memory_order_acq_rel);
        if (offset_ >= current_->data.size()) {
            current_->bytesDone = offset_;
            done_.Push(current_);
            current_ = nullptr;
            offset_ = 0;
        }
    }
    // Nothing queued: the card plays silence, or what it recorded is lost.
    if (dst && bytes > 0)
        std::memset(dst, silence_, bytes);
    if (direction_ == AudioDirection::Input && bytes > 0)
        framesDropped_.fetch_add(static_cast<int64_t>(bytes / bytesPerFrame_), std::memory_order_acq_rel);
}
