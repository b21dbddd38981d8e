// Loops over the records of a batch (epochs, sites, charts) on worker threads, with the
// module's rule for errors inside the loop: each thread stops at its first failing
// record, and after the loop the error of the lowest failing record is rethrown, its
// message prefixed with "record <i>: ".
//
// Three guards make these loops safe for any caller:
// - the team size is checked (check_thread_count) and never exceeds the record count;
// - a process forked from one whose OpenMP pool already ran continues with threads of
//   its own (std::thread), since the pool's threads do not exist in the child and GNU
//   libgomp would wait for them forever (POSIX fork() copies only the calling thread);
// - the calling thread polls an interruption check (RecordPollScope) about every 20 ms
//   between its records, and while it waits for the other threads; a check that
//   answers true stops every thread at its next record and the loop throws Interrupted.
#pragma once

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <exception>
#include <limits>
#include <new>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include <omp.h>

namespace orrim::native {

// The largest team a batch accepts: four threads per online processor (at least four).
int record_thread_limit();

// Throws std::invalid_argument "threads must be within [0, <limit>] (0: OpenMP's default,
// at most four per processor), not <threads>" for a team size outside that range.
void check_thread_count(int threads);

// True in a process forked from the one that loaded the module (set by a pthread_atfork
// child handler); parallel regions there run on fresh threads or on the calling thread.
bool in_forked_child();

// Thrown by for_each_record when the interruption check answered true; the binding that
// installed the check turns it into the host's pending error.
class Interrupted : public std::exception {
  public:
    const char* what() const noexcept override { return "interrupted"; }
};

// Installs fn(ctx) as the calling thread's interruption check for the loops it runs
// while the scope lives (fn is called on that thread only; it must be cheap to skip).
class RecordPollScope {
  public:
    RecordPollScope(bool (*fn)(void*), void* ctx);
    ~RecordPollScope();
    RecordPollScope(const RecordPollScope&) = delete;
    RecordPollScope& operator=(const RecordPollScope&) = delete;

  private:
    bool (*previous_fn_)(void*);
    void* previous_ctx_;
};

namespace detail {

struct RecordPoll {
    bool (*fn)(void*) = nullptr;
    void* ctx = nullptr;
};

RecordPoll current_record_poll();

} // namespace detail

// The same exception type as the one held, its message prefixed; types outside the
// module's error mapping become std::runtime_error, std::bad_alloc stays as it is.
[[noreturn]] inline void rethrow_with_prefix(const std::exception_ptr& error,
                                             const std::string& prefix) {
    try {
        std::rethrow_exception(error);
    } catch (const std::invalid_argument& e) {
        throw std::invalid_argument(prefix + e.what());
    } catch (const std::domain_error& e) {
        throw std::domain_error(prefix + e.what());
    } catch (const std::out_of_range& e) {
        throw std::out_of_range(prefix + e.what());
    } catch (const std::range_error& e) {
        throw std::range_error(prefix + e.what());
    } catch (const std::overflow_error& e) {
        throw std::overflow_error(prefix + e.what());
    } catch (const std::bad_alloc&) {
        throw;
    } catch (const std::exception& e) {
        throw std::runtime_error(prefix + e.what());
    }
}

// Runs body(i) for i in [0, n): on a team of threads when n reaches 64 and threads
// allows more than one (threads 0: OpenMP's default, 1: the calling thread only), each
// thread taking one contiguous block of records (a static schedule) and each iteration
// writing its own slot, so the results do not depend on the team. Errors as described
// above; Interrupted when the calling thread's check asked to stop.
template <typename Body> void for_each_record(std::size_t n, int threads, Body&& body) {
    constexpr std::size_t kParallelThreshold = 64;
    constexpr std::size_t kClockEvery = 16; // records between two looks at the clock
    constexpr auto kPollInterval = std::chrono::milliseconds(20);
    check_thread_count(threads);
    const int wanted = threads > 0 ? threads : omp_get_max_threads();
    const int team =
        (n >= kParallelThreshold && wanted > 1)
            ? static_cast<int>(std::min<std::size_t>(static_cast<std::size_t>(wanted), n))
            : 1;
    const detail::RecordPoll poll = detail::current_record_poll();
    std::vector<std::exception_ptr> errors(static_cast<std::size_t>(team));
    std::vector<std::size_t> failed_at(static_cast<std::size_t>(team),
                                       std::numeric_limits<std::size_t>::max());
    std::atomic<bool> stop{false};
    std::atomic<bool> interrupted{false};
    std::atomic<int> running{team};
    auto last_poll = std::chrono::steady_clock::now();
    // The check runs only on the calling thread (member 0), at most every kPollInterval.
    auto poll_due = [&] {
        const auto now = std::chrono::steady_clock::now();
        if (now - last_poll < kPollInterval) {
            return;
        }
        last_poll = now;
        if (poll.fn(poll.ctx)) {
            interrupted.store(true, std::memory_order_relaxed);
            stop.store(true, std::memory_order_relaxed);
        }
    };
    auto block = [&](int me) {
        const auto m = static_cast<std::size_t>(me);
        const auto t = static_cast<std::size_t>(team);
        const std::size_t lo = n / t * m + std::min(m, n % t);
        const std::size_t hi = lo + n / t + (m < n % t ? 1 : 0);
        const bool polls = me == 0 && poll.fn != nullptr;
        for (std::size_t i = lo; i < hi; ++i) {
            if (polls && (i - lo) % kClockEvery == 0) {
                poll_due();
            }
            if (stop.load(std::memory_order_relaxed)) {
                break;
            }
            try {
                body(i);
            } catch (...) {
                errors[m] = std::current_exception();
                failed_at[m] = i;
                break;
            }
        }
        running.fetch_sub(1, std::memory_order_acq_rel);
    };
    // The calling thread, its own blocks done, keeps polling until the others end.
    auto wait_for_team = [&] {
        if (poll.fn == nullptr) {
            return;
        }
        while (running.load(std::memory_order_acquire) > 0 &&
               !stop.load(std::memory_order_relaxed)) {
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
            poll_due();
        }
    };
    if (team == 1) {
        block(0);
    } else if (in_forked_child()) {
        std::vector<std::thread> workers;
        workers.reserve(static_cast<std::size_t>(team - 1));
        int started = 1;
        try {
            for (; started < team; ++started) {
                workers.emplace_back(block, started);
            }
        } catch (const std::exception&) {
            // No more threads to be had: the calling thread takes the blocks left.
        }
        block(0);
        for (int me = started; me < team; ++me) {
            block(me);
        }
        wait_for_team();
        for (std::thread& w : workers) {
            w.join();
        }
    } else {
#pragma omp parallel num_threads(team)
        {
            // A runtime that grants fewer threads than asked leaves each more blocks.
            const int got = omp_get_num_threads();
            for (int me = omp_get_thread_num(); me < team; me += got) {
                block(me);
            }
            if (omp_get_thread_num() == 0) {
                wait_for_team();
            }
        }
    }
    if (interrupted.load()) {
        throw Interrupted();
    }
    std::size_t first = std::numeric_limits<std::size_t>::max();
    std::exception_ptr error;
    for (std::size_t j = 0; j < errors.size(); ++j) {
        if (errors[j] && failed_at[j] < first) {
            first = failed_at[j];
            error = errors[j];
        }
    }
    if (error) {
        rethrow_with_prefix(error, "record " + std::to_string(first) + ": ");
    }
}

} // namespace orrim::native
