#include "evaluators/evaluator.hpp"

#include <bit>
#include <cmath>
#include <cstdint>
#include <stdexcept>

namespace orrim::native {

IEvaluator::~IEvaluator() = default;

void IEvaluator::require_finite_epoch(double jd) {
    if (!std::isfinite(jd)) {
        throw std::invalid_argument("native evaluator epoch must be finite");
    }
}

StateVector IEvaluator::evaluate_cached(double jd) {
    require_finite_epoch(jd);
    {
        std::lock_guard<std::mutex> lock(cache_mutex_);
        if (std::bit_cast<std::uint64_t>(cache_epoch_) == std::bit_cast<std::uint64_t>(jd)) {
            return cache_state_;
        }
    }
    const StateVector state = evaluate(jd);
    std::lock_guard<std::mutex> lock(cache_mutex_);
    cache_epoch_ = jd;
    cache_state_ = state;
    return state;
}

void IEvaluator::evaluate_batch(const double* epochs, std::size_t count, StateVector* out) {
    for (std::size_t i = 0; i < count; ++i) {
        out[i] = evaluate_cached(epochs[i]);
    }
}

} // namespace orrim::native
