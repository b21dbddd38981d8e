#include "math/record_loop.hpp"

#include <pthread.h>

#include <atomic>
#include <string>
#include <thread>

namespace orrim::native {

namespace {

std::atomic<bool> forked_child{false};

void mark_forked_child() {
    forked_child.store(true, std::memory_order_relaxed);
}

// Registered once when the module is loaded (this file's objects are linked in by the
// loops' callers). pthread_atfork: POSIX.1-2008, "pthread_atfork - register fork handlers".
const bool fork_handler_registered = [] {
    return pthread_atfork(nullptr, nullptr, &mark_forked_child) == 0;
}();

thread_local detail::RecordPoll current_poll;

} // namespace

int record_thread_limit() {
    const unsigned processors = std::thread::hardware_concurrency();
    return 4 * static_cast<int>(processors > 0 ? std::min(processors, 1u << 20) : 1u);
}

void check_thread_count(int threads) {
    const int limit = record_thread_limit();
    if (threads < 0 || threads > limit) {
        throw std::invalid_argument("threads must be within [0, " + std::to_string(limit) +
                                    "] (0: OpenMP's default, at most four per processor), not " +
                                    std::to_string(threads));
    }
}

bool in_forked_child() {
    (void)fork_handler_registered;
    return forked_child.load(std::memory_order_relaxed);
}

RecordPollScope::RecordPollScope(bool (*fn)(void*), void* ctx)
    : previous_fn_(current_poll.fn), previous_ctx_(current_poll.ctx) {
    current_poll = {fn, ctx};
}

RecordPollScope::~RecordPollScope() {
    current_poll = {previous_fn_, previous_ctx_};
}

detail::RecordPoll detail::current_record_poll() {
    return current_poll;
}

} // namespace orrim::native
