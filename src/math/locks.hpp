// Two mutual-exclusion locks cheaper than std::mutex on the paths that take a lock on
// every call. Without contention each locks with one atomic instruction inline and
// unlocks with one (SpinMutex: a plain release store), where std::mutex costs two
// library calls around the same atomics.
#pragma once

#include <atomic>
#include <thread>

namespace orrim::native {

// For critical sections of a few instructions, such as the copy of an evaluator's
// one-entry cache. A waiter spins briefly and then yields its time slice, so a holder
// preempted inside the section is not starved of the processor.
class SpinMutex {
  public:
    SpinMutex() = default;
    SpinMutex(const SpinMutex&) = delete;
    SpinMutex& operator=(const SpinMutex&) = delete;

    void lock() noexcept {
        if (!locked_.exchange(true, std::memory_order_acquire)) {
            return;
        }
        lock_contended();
    }

    bool try_lock() noexcept {
        return !locked_.load(std::memory_order_relaxed) &&
               !locked_.exchange(true, std::memory_order_acquire);
    }

    void unlock() noexcept { locked_.store(false, std::memory_order_release); }

  private:
    void lock_contended() noexcept {
        for (;;) {
            for (int spin = 0; spin < 64; ++spin) {
                if (try_lock()) {
                    return;
                }
#if defined(__x86_64__) || defined(__i386__)
                __builtin_ia32_pause();
#endif
            }
            std::this_thread::yield();
        }
    }

    std::atomic<bool> locked_{false};
};

// A blocking mutex for sections that may last long (a kernel handle reading a segment
// from its file): a waiter sleeps in the kernel until the holder unlocks. States: 0
// free, 1 locked, 2 locked with possible sleepers; only an unlock from state 2 wakes
// a sleeper (the three-state futex lock).
class BlockingMutex {
  public:
    BlockingMutex() = default;
    BlockingMutex(const BlockingMutex&) = delete;
    BlockingMutex& operator=(const BlockingMutex&) = delete;

    void lock() noexcept {
        int expected = 0;
        if (state_.compare_exchange_strong(expected, 1, std::memory_order_acquire,
                                           std::memory_order_relaxed)) {
            return;
        }
        lock_contended(expected);
    }

    void unlock() noexcept {
        if (state_.exchange(0, std::memory_order_release) == 2) {
            state_.notify_one();
        }
    }

  private:
    void lock_contended(int seen) noexcept {
        if (seen != 2) {
            seen = state_.exchange(2, std::memory_order_acquire);
        }
        while (seen != 0) {
            state_.wait(2, std::memory_order_relaxed);
            seen = state_.exchange(2, std::memory_order_acquire);
        }
    }

    std::atomic<int> state_{0};
};

} // namespace orrim::native
