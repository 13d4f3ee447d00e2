#pragma once
// The parts of a ResampleCore that its stages share: the second channel thread, the buffers a core
// writes and the tables built once per pair of rates.
#include "dsp/ResampleCore.h"

#include <exception>
#include <functional>
#include <memory>
#include <mutex>
#include <new>
#include <semaphore>
#include <thread>
#include <vector>

#include <unistd.h>

// The second of the two channel threads, handed each block's odd channels. It stays with the buffers
// from run to run and from core to core, parked between blocks and between runs, so that neither a
// block nor a conversion starts and ends a thread of its own. A process forked from the one that made
// it has the object but not the thread: Here() tells, and such a helper is dropped, never used.
struct ResampleCore::Helper {
    std::vector<Worker> &workers;
    int channels;
    const std::function<void(int channel, Worker &worker)> *job = nullptr;
    // What the job threw on this thread, for the caller's thread to throw.
    std::exception_ptr failure;
    bool quit = false;
    std::binary_semaphore start{0}, done{0};
    const pid_t owner = ::getpid();
    // In a union so that a helper inherited through a fork can be dropped without std::thread's
    // destructor, which would end the process over a thread that it does not have.
    union {
        std::thread thread;
    };

    Helper(std::vector<Worker> &workers, int channels) : workers(workers), channels(channels) {
        new (&thread) std::thread([this] {
            for (;;) {
                start.acquire();
                if (quit)
                    return;
                try {
                    for (int c = 1; c < this->channels; c += 2)
                        (*job)(c, this->workers[1]);
                } catch (...) {
                    failure = std::current_exception();
                }
                done.release();
            }
        });
    }
    ~Helper() {
        // Joining a thread that is not in this process would wait for ever.
        if (!Here())
            return;
        quit = true;
        start.release();
        thread.join();
        thread.~thread();
    }
    bool Here() const { return owner == ::getpid(); }
};

// What a core writes: each thread's buffers and the lines of a run. The last core of a pair hands them
// to the next one with the tables, so that a batch does not have the system find and clear their
// megabytes again for every file.
struct ResampleCore::Buffers {
    std::vector<Worker> workers;
    resample::LargeVector line, input, tail, out;
    // Downsampling with osf 2 or 3 from a source of 16-bit samples: the block as they are.
    std::vector<int16_t, resample::LargeAllocator<int16_t>> input16;
    // The same from a source of 32-bit integers.
    std::vector<int32_t, resample::LargeAllocator<int32_t>> input32;
    // Made by the first run on two threads; it works on workers[1], so it ends before they do.
    std::unique_ptr<Helper> helper;
};

// What a core reads and never writes: built once per pair of rates and shared by every core of that
// pair, so that a batch or a second conversion does not compute the filters again.
struct ResampleCore::Tables {
    PolyphaseTables poly;
    PaddedPhases padded;
    int64_t span = 0, transform = 0;
    // osf 3: the long filter's phases f and g are each other's taps reversed and s is even about its
    // middle, so filters holds only f's coefficients and then s's real ones (ScrambledSumOfThree); g's
    // values are shifted by the reversal's offset, s's by its middle (shift, by phase).
    bool mirrored = false;
    int f = 0, g = 0, s = 0;
    int64_t shift[3] = {};
    resample::LargeVector filters;
    resample::LargeVector fftTable;
    // A work area that knows that fftTable is built, copied by every thread.
    std::vector<int> work;
    // The buffers of the last core that ended, for the next.
    mutable std::mutex spareMutex;
    mutable std::unique_ptr<Buffers> spare;
};
