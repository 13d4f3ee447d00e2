#pragma once
// A request that a dialog waits on, run on a thread of its own so that the window stays responsive,
// with a cancel. Build the request on the user-interface thread, send it in the task, and fill the
// models from the result on the user-interface thread again:
//
//     HttpRequest request = ...;
//     WebTask<std::string> task([request](const CancelToken &c) { return SendHttpRequest(request, &c); });
//     ... poll task.IsDone() from a timer; Cancel button: task.Cancel() ...
//     client.AcceptRelease(task.Get(), release);
//
// A cancelled or abandoned task lets its thread run out on its own (within the time-outs); its result
// is dropped.
#include "lookup/WebRequest.h"

#include <chrono>
#include <condition_variable>
#include <exception>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <thread>

template <class T> class WebTask {
public:
    explicit WebTask(std::function<T(const CancelToken &)> work) : state_(std::make_shared<State>()) {
        std::thread([state = state_, work = std::move(work)] {
            std::optional<T> value;
            std::exception_ptr error;
            try {
                value.emplace(work(state->cancel));
            } catch (...) {
                error = std::current_exception();
            }
            std::lock_guard<std::mutex> lock(state->mutex);
            state->value = std::move(value);
            state->error = error;
            state->done = true;
            state->changed.notify_all();
        }).detach();
    }
    ~WebTask() { Cancel(); }
    WebTask(const WebTask &) = delete;
    WebTask &operator=(const WebTask &) = delete;

    void Cancel() { state_->cancel.Cancel(); }
    bool IsCancelled() const { return state_->cancel.IsCancelled(); }
    // Finished, or cancelled (then there is nothing more to wait for).
    bool IsDone() const {
        std::lock_guard<std::mutex> lock(state_->mutex);
        return state_->done || state_->cancel.IsCancelled();
    }
    // True when done within the time.
    bool WaitFor(std::chrono::milliseconds time) const {
        std::unique_lock<std::mutex> lock(state_->mutex);
        return state_->changed.wait_for(lock, time, [&] { return state_->done; });
    }
    // Waits until done; the work's result, or its exception; WebCancelled after Cancel.
    T Get() {
        if (IsCancelled())
            throw WebCancelled();
        std::unique_lock<std::mutex> lock(state_->mutex);
        state_->changed.wait(lock, [&] { return state_->done; });
        if (state_->error)
            std::rethrow_exception(state_->error);
        return std::move(*state_->value);
    }

private:
    struct State {
        CancelToken cancel;
        mutable std::mutex mutex;
        std::condition_variable changed;
        bool done = false;
        std::optional<T> value;
        std::exception_ptr error;
    };
    std::shared_ptr<State> state_;
};
