#include "evaluators/leaf_evaluators.hpp"

#include <cmath>
#include <stdexcept>
#include <utility>

#include "kernels/chebyshev.hpp"
#include "kernels/hermite.hpp"
#include "math/constants.hpp"

namespace orrim::native {

SpkSegmentEvaluator::SpkSegmentEvaluator(std::int32_t data_type, double start_jd, double end_jd,
                                         ChebyshevPayload payload) {
    segment_.data_type = data_type;
    segment_.start_jd = start_jd;
    segment_.end_jd = end_jd;
    segment_.chebyshev = std::move(payload);
}

SpkSegmentEvaluator::SpkSegmentEvaluator(double start_jd, double end_jd, Type13Payload payload) {
    segment_.data_type = 13;
    segment_.start_jd = start_jd;
    segment_.end_jd = end_jd;
    segment_.type13 = std::move(payload);
}

SpkDifferenceLineEvaluator::SpkDifferenceLineEvaluator(double start_jd, double end_jd,
                                                       DifferenceLinePayload payload)
    : start_jd_(start_jd), end_jd_(end_jd), payload_(std::move(payload)) {}

StateVector SpkDifferenceLineEvaluator::evaluate_segment_state(double jd, double jd2) const {
    const double T = jd + jd2;
    if (!std::isfinite(T) || T < start_jd_ || T > end_jd_) {
        throw std::invalid_argument("SPK evaluator epoch is outside descriptor coverage");
    }
    // Seconds past J2000 with the two parts kept apart until the end.
    const double et = (jd - kJ2000) * kSecondsPerDay + jd2 * kSecondsPerDay;
    const std::int32_t i = difference_line_index(payload_, et);
    StateVector s = evaluate_difference_line(
        payload_.lines.data() + static_cast<std::size_t>(i) * payload_.line_size,
        payload_.table_size, et);
    s[3] *= kSecondsPerDay;
    s[4] *= kSecondsPerDay;
    s[5] *= kSecondsPerDay;
    return s;
}

ChebyshevEvaluator::ChebyshevEvaluator(double init, double intlen, std::int64_t record_count,
                                       std::int64_t component_count, std::int64_t coefficient_count,
                                       std::vector<double> coefficients) {
    validate_chebyshev_payload(record_count, component_count, coefficient_count, coefficients,
                               "ChebyshevEvaluator", init, intlen);
    payload_.init = init;
    payload_.intlen = intlen;
    payload_.record_count = static_cast<std::int32_t>(record_count);
    payload_.component_count = static_cast<std::int32_t>(component_count);
    payload_.coefficient_count = static_cast<std::int32_t>(coefficient_count);
    payload_.rsize = static_cast<std::int32_t>(2 + component_count * coefficient_count);
    payload_.coefficients = std::move(coefficients);
    payload_.highest_first = true;
}

StateVector ChebyshevEvaluator::evaluate(double jd) {
    const ChebyshevPayload& p = payload_;
    const double d = jd_to_seconds_past_j2000(jd) - p.init;
    if (!(d >= 0.0) || d > static_cast<double>(p.record_count) * p.intlen) {
        throw std::invalid_argument("ChebyshevEvaluator epoch is outside payload coverage");
    }
    auto i = static_cast<std::int64_t>(std::floor(d / p.intlen));
    if (i >= p.record_count) {
        i = p.record_count - 1;
    }
    const double s = (d - static_cast<double>(i) * p.intlen) / p.intlen * 2.0 - 1.0;
    StateVector out{};
    const std::size_t stride =
        static_cast<std::size_t>(p.component_count) * static_cast<std::size_t>(p.coefficient_count);
    chebyshev_values(p.coefficients.data() + static_cast<std::size_t>(i) * stride,
                     p.coefficient_count, p.component_count, s, true, out.data());
    return out;
}

Type13Evaluator::Type13Evaluator(std::vector<double> epochs, std::vector<double> states,
                                 std::int64_t window_size) {
    validate_type13_payload(epochs, states, window_size, "Type13Evaluator");
    payload_.state_count = static_cast<std::int32_t>(epochs.size());
    payload_.window_size = static_cast<std::int32_t>(window_size);
    payload_.epochs_jd = std::move(epochs);
    payload_.states = std::move(states);
}

StateVector Type13Evaluator::evaluate(double jd) {
    const Type13Payload& p = payload_;
    return hermite_state(p.epochs_jd.data(), p.states.data(), p.state_count, p.window_size, jd);
}

} // namespace orrim::native
