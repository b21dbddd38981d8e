// The evaluator interface: an object mapping a TDB Julian date to a state vector,
// with a one-entry result cache that is safe for concurrent use.
#pragma once

#include <atomic>
#include <cstddef>
#include <limits>

#include "math/locks.hpp"
#include "math/state_vector.hpp"

namespace orrim::native {

class IEvaluator {
  public:
    IEvaluator() = default;
    IEvaluator(const IEvaluator&) = delete;
    IEvaluator& operator=(const IEvaluator&) = delete;
    virtual ~IEvaluator();

    // Fills out[0..count) with evaluate_cached(epochs[i]) in order; stops at the first
    // exception.
    virtual void evaluate_batch(const double* epochs, std::size_t count, StateVector* out);

    // The class's own computation at jd, without cache or finiteness check.
    virtual StateVector evaluate(double jd) = 0;

    // State at jd through the one-entry cache. Throws std::invalid_argument
    // "native evaluator epoch must be finite" for NaN or infinite jd. The cache lock is
    // held only to read or write the entry, never while evaluating, so graphs of
    // evaluators never hold two cache locks at once.
    StateVector evaluate_cached(double jd);

  private:
    // A NaN epoch marks the empty cache: no finite epoch compares bitwise equal to it.
    // Written only under the cache lock; atomic so that a lookup can rule out a hit
    // before taking the lock (a miss needs no lock until its result is stored).
    std::atomic<double> cache_epoch_{std::numeric_limits<double>::quiet_NaN()};
    StateVector cache_state_{};
    SpinMutex cache_mutex_;

  protected:
    // Throws std::invalid_argument "native evaluator epoch must be finite".
    static void require_finite_epoch(double jd);
};

} // namespace orrim::native
