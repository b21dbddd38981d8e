#include "search/root_finders.hpp"

namespace orrim::native::detail {

void check_scan_arguments(const char* name, double a, double b, double dt) {
    const std::string label(name);
    if (!std::isfinite(a)) {
        throw std::invalid_argument(label + ": a must be finite");
    }
    if (!std::isfinite(b)) {
        throw std::invalid_argument(label + ": b must be finite");
    }
    if (!std::isfinite(dt) || !(dt > 0.0)) {
        throw std::invalid_argument(label + ": dt must be finite and positive");
    }
    // The grid stalls where t + dt rounds back to t; the largest |t| on the grid is the
    // larger of |a| and |b|, and below it the spacing of doubles is at most half as fine.
    const double top = std::fmax(std::fabs(a), std::fabs(b));
    if (top + dt == top || top - dt == top) {
        throw std::invalid_argument(label + ": dt is too small to advance the scan");
    }
    // A bound on the grid's length that no finite input passes: 1e8 steps are 270,000
    // years at a step of one day, beyond every planetary ephemeris.
    if ((b - a) / dt > kMaxScanSteps) {
        throw std::invalid_argument(label + ": (b - a) / dt must not exceed 1e8 grid steps");
    }
}

} // namespace orrim::native::detail
