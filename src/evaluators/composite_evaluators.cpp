#include "evaluators/composite_evaluators.hpp"

#include <algorithm>
#include <cmath>
#include <stdexcept>
#include <utility>

#include "math/vec3.hpp"
#include "time/leap_seconds.hpp"

namespace orrim::native {

RelativeEvaluator::RelativeEvaluator(EvaluatorPtr target, EvaluatorPtr center)
    : target_(std::move(target)), center_(std::move(center)) {
    if (!target_ || !center_) {
        throw std::invalid_argument("RelativeEvaluator requires target and center evaluators");
    }
}

StateVector RelativeEvaluator::evaluate(double jd) {
    require_finite_epoch(jd);
    const StateVector t = target_->evaluate_cached(jd);
    const StateVector c = center_->evaluate_cached(jd);
    StateVector out;
    for (int i = 0; i < 6; ++i) {
        out[i] = t[i] - c[i];
    }
    return out;
}

SumEvaluator::SumEvaluator(EvaluatorPtr a, EvaluatorPtr b) : a_(std::move(a)), b_(std::move(b)) {
    if (!a_ || !b_) {
        throw std::invalid_argument("SumEvaluator requires two evaluators");
    }
}

StateVector SumEvaluator::evaluate(double jd) {
    require_finite_epoch(jd);
    const StateVector a = a_->evaluate_cached(jd);
    const StateVector b = b_->evaluate_cached(jd);
    StateVector out;
    for (int i = 0; i < 6; ++i) {
        out[i] = a[i] + b[i];
    }
    return out;
}

NegateEvaluator::NegateEvaluator(EvaluatorPtr source) : source_(std::move(source)) {
    if (!source_) {
        throw std::invalid_argument("NegateEvaluator requires a source evaluator");
    }
}

StateVector NegateEvaluator::evaluate(double jd) {
    require_finite_epoch(jd);
    const StateVector s = source_->evaluate_cached(jd);
    StateVector out;
    for (int i = 0; i < 6; ++i) {
        out[i] = -s[i];
    }
    return out;
}

TtToTdbEvaluator::TtToTdbEvaluator(EvaluatorPtr raw) : raw_(std::move(raw)) {
    if (!raw_) {
        throw std::invalid_argument("TtToTdbEvaluator requires a raw evaluator");
    }
}

StateVector TtToTdbEvaluator::evaluate(double jd_tt) {
    return raw_->evaluate_cached(tt_to_tdb_jd(jd_tt));
}

double angular_separation(IEvaluator& target_a, IEvaluator& target_b, IEvaluator& observer,
                          double jd) {
    const StateVector a = target_a.evaluate_cached(jd);
    const StateVector b = target_b.evaluate_cached(jd);
    const StateVector o = observer.evaluate_cached(jd);
    const Vec3 p{a[0] - o[0], a[1] - o[1], a[2] - o[2]};
    const Vec3 q{b[0] - o[0], b[1] - o[1], b[2] - o[2]};
    const double d = p.norm() * q.norm();
    if (d == 0.0) {
        return 0.0;
    }
    return std::acos(std::clamp(dot(p, q) / d, -1.0, 1.0)) * kRadToDeg;
}

} // namespace orrim::native
