// Evaluators that hold ephemeris data: an SPK segment, a host-supplied Chebyshev
// payload, and host-supplied type-13 discrete states.
#pragma once

#include <cstdint>
#include <vector>

#include "evaluators/evaluator.hpp"
#include "kernels/spk_mda.hpp"
#include "kernels/spk_payload.hpp"
#include "math/vec3.hpp"

namespace orrim::native {

// One SPK segment of type 2, 3 or 13 held in memory; built by the kernel handles.
class SpkSegmentEvaluator final : public IEvaluator {
  public:
    // data_type 2 or 3 with a Chebyshev payload, coverage [start_jd, end_jd] in TDB
    // Julian dates.
    SpkSegmentEvaluator(std::int32_t data_type, double start_jd, double end_jd,
                        ChebyshevPayload payload);
    // data_type 13 with discrete states.
    SpkSegmentEvaluator(double start_jd, double end_jd, Type13Payload payload);

    // Position (km) at the TDB epoch jd + jd2.
    Vec3 evaluate_segment_position(double jd, double jd2) const {
        return native::evaluate_segment_position(segment_, jd, jd2);
    }
    // Position (km) and velocity (km/day) at the TDB epoch jd + jd2.
    StateVector evaluate_segment_state(double jd, double jd2) const {
        return native::evaluate_segment_state(segment_, jd, jd2);
    }
    StateVector evaluate(double jd) override { return evaluate_segment_state(jd, 0.0); }

    const SpkSegment& segment() const noexcept { return segment_; }

  private:
    SpkSegment segment_;
};

// One SPK segment of type 1 or 21 (difference lines of a variable-step integrator, as
// JPL's small-body ephemerides are written), held in memory: the state of its target
// relative to its centre at a TDB epoch, km and km/day, in the segment's frame.
class SpkDifferenceLineEvaluator final : public IEvaluator {
  public:
    // Coverage [start_jd, end_jd], TDB Julian dates, and a validated payload.
    SpkDifferenceLineEvaluator(double start_jd, double end_jd, DifferenceLinePayload payload);

    // State at the TDB epoch jd + jd2, from the first line whose final epoch is not earlier
    // (NAIF SPK Required Reading, types 1 and 21). Throws std::invalid_argument "SPK
    // evaluator epoch is outside descriptor coverage" for a non-finite epoch or one outside
    // the coverage.
    StateVector evaluate_segment_state(double jd, double jd2) const;
    StateVector evaluate(double jd) override { return evaluate_segment_state(jd, 0.0); }

    std::int32_t data_type() const noexcept { return payload_.data_type; }
    std::int32_t line_count() const noexcept { return payload_.count; }
    double start_jd() const noexcept { return start_jd_; }
    double end_jd() const noexcept { return end_jd_; }

  private:
    double start_jd_;
    double end_jd_;
    DifferenceLinePayload payload_;
};

// Chebyshev records supplied by the host (coefficients highest degree first). Each
// component is the series value; no derivative is formed and unused entries are 0.
class ChebyshevEvaluator final : public IEvaluator {
  public:
    // init, intlen in seconds (TDB past J2000); coefficients record-major, then
    // component, then coefficient. Throws std::invalid_argument "ChebyshevEvaluator: ..."
    // for an invalid payload.
    ChebyshevEvaluator(double init, double intlen, std::int64_t record_count,
                       std::int64_t component_count, std::int64_t coefficient_count,
                       std::vector<double> coefficients);

    // Throws std::invalid_argument "ChebyshevEvaluator epoch is outside payload coverage"
    // for an epoch before init or after the end of the last record.
    StateVector evaluate(double jd) override;

  private:
    ChebyshevPayload payload_;
};

// Hermite interpolation of discrete states supplied by the host (also exposed as
// LagrangeEvaluator).
class Type13Evaluator final : public IEvaluator {
  public:
    // epochs: N TDB Julian dates; states: 6N values, component-major, km and km/s.
    // Throws std::invalid_argument "Type13Evaluator: ..." for invalid data.
    Type13Evaluator(std::vector<double> epochs, std::vector<double> states,
                    std::int64_t window_size);

    StateVector evaluate(double jd) override;

  private:
    Type13Payload payload_;
};

} // namespace orrim::native
