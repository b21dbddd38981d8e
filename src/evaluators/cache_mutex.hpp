// A mutual-exclusion lock for critical sections of a few instructions, such as the copy
// of an evaluator's one-entry cache. Locking without contention is one atomic exchange
// and unlocking one release store, where std::mutex costs two library calls and two
// atomic read-modify-write operations; searches lock evaluator caches several times
// per sampled epoch, so the difference is a large part of a scan's cost. A waiter spins
// briefly and then yields its time slice, so a holder that is preempted inside the
// section is not starved of the processor.
#pragma once

#include <atomic>
#include <thread>

namespace orrim::native {

class CacheMutex {
  public:
    CacheMutex() = default;
    CacheMutex(const CacheMutex&) = delete;
    CacheMutex& operator=(const CacheMutex&) = delete;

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

} // namespace orrim::native
