// Evaluators built from other evaluators: difference, sum, negation and the TT-to-TDB
// time shift, plus the angle between two targets seen from an observer.
#pragma once

#include <memory>

#include "evaluators/evaluator.hpp"

namespace orrim::native {

using EvaluatorPtr = std::shared_ptr<IEvaluator>;

// target - center, all six components.
class RelativeEvaluator final : public IEvaluator {
  public:
    // Throws std::invalid_argument when either operand is absent.
    RelativeEvaluator(EvaluatorPtr target, EvaluatorPtr center);
    StateVector evaluate(double jd) override;

  private:
    EvaluatorPtr target_;
    EvaluatorPtr center_;
};

// a + b, all six components.
class SumEvaluator final : public IEvaluator {
  public:
    // Throws std::invalid_argument when either operand is absent.
    SumEvaluator(EvaluatorPtr a, EvaluatorPtr b);
    StateVector evaluate(double jd) override;

  private:
    EvaluatorPtr a_;
    EvaluatorPtr b_;
};

// -source, all six components.
class NegateEvaluator final : public IEvaluator {
  public:
    // Throws std::invalid_argument "NegateEvaluator requires a source evaluator".
    explicit NegateEvaluator(EvaluatorPtr source);
    StateVector evaluate(double jd) override;

  private:
    EvaluatorPtr source_;
};

// A TDB evaluator read at TT epochs: raw at tt_to_tdb_jd(jd_tt).
class TtToTdbEvaluator final : public IEvaluator {
  public:
    // Throws std::invalid_argument "TtToTdbEvaluator requires a raw evaluator".
    explicit TtToTdbEvaluator(EvaluatorPtr raw);
    StateVector evaluate(double jd_tt) override;

  private:
    EvaluatorPtr raw_;
};

// Angle in degrees between target_a and target_b seen from observer at the TDB epoch
// jd, each read through evaluate_cached in that order: p = A - O, q = B - O (positions),
// 0 when |p| |q| is exactly 0, else acos(p.q / (|p| |q|)) clamped to [-1, 1].
double angular_separation(IEvaluator& target_a, IEvaluator& target_b, IEvaluator& observer,
                          double jd);

} // namespace orrim::native
