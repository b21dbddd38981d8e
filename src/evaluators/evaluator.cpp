#include "evaluators/evaluator.hpp"

#include <bit>
#include <cmath>
#include <cstdint>
#include <mutex>
#include <stdexcept>

namespace orrim::native {

IEvaluator::~IEvaluator() = default;

void IEvaluator::require_finite_epoch(double jd) {
    if (!std::isfinite(jd)) {
        throw std::invalid_argument("native evaluator epoch must be finite");
    }
}

namespace {

bool same_epoch(double a, double b) noexcept {
    return std::bit_cast<std::uint64_t>(a) == std::bit_cast<std::uint64_t>(b);
}

} // namespace

StateVector IEvaluator::evaluate_cached(double jd) {
    require_finite_epoch(jd);
    // A different epoch seen without the lock is a miss whatever a concurrent writer is
    // storing (a race between threads may always miss); a matching one is confirmed and
    // copied under the lock.
    if (same_epoch(cache_epoch_.load(std::memory_order_relaxed), jd)) {
        std::lock_guard<SpinMutex> lock(cache_mutex_);
        if (same_epoch(cache_epoch_.load(std::memory_order_relaxed), jd)) {
            return cache_state_;
        }
    }
    const StateVector state = evaluate(jd);
    std::lock_guard<SpinMutex> lock(cache_mutex_);
    cache_epoch_.store(jd, std::memory_order_relaxed);
    cache_state_ = state;
    return state;
}

void IEvaluator::evaluate_batch(const double* epochs, std::size_t count, StateVector* out) {
    for (std::size_t i = 0; i < count; ++i) {
        out[i] = evaluate_cached(epochs[i]);
    }
}

} // namespace orrim::native
