// Record batches run from the host: the team size checked, the interpreter lock released
// around the work, and the host's signal handlers given a chance about every 20 ms, so
// that Ctrl-C stops a long batch with KeyboardInterrupt and no partial result.
#pragma once

#include <memory>
#include <utility>

#include <pybind11/pybind11.h>

#include "math/record_loop.hpp"

namespace orrim::native::bind {

namespace py = pybind11;

// Runs work() (a call of a batch built on for_each_record) without the interpreter lock.
// Throws ValueError for a threads argument outside [0, record_thread_limit()]; when a
// signal handler raised during the call (PyErr_CheckSignals, taken with the lock held
// briefly between records), that error, KeyboardInterrupt for Ctrl-C, leaves the call.
template <class Work> void run_record_batch(int threads, Work&& work) {
    check_thread_count(threads);
    struct State {
        std::unique_ptr<py::error_already_set> error;
    } state;
    auto poll = [](void* ctx) -> bool {
        auto* s = static_cast<State*>(ctx);
        py::gil_scoped_acquire acquire;
        if (PyErr_CheckSignals() != 0) {
            s->error = std::make_unique<py::error_already_set>();
            return true;
        }
        return false;
    };
    try {
        const RecordPollScope scope(poll, &state);
        py::gil_scoped_release release;
        std::forward<Work>(work)();
    } catch (const Interrupted&) {
        if (state.error) {
            throw py::error_already_set(*state.error);
        }
        throw;
    }
}

} // namespace orrim::native::bind
