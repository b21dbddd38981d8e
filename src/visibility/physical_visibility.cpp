#include "visibility/physical_visibility.hpp"

#include <algorithm>
#include <cmath>
#include <functional>
#include <stdexcept>
#include <utility>

namespace orrim::native {

namespace {

// One magnitude in natural-log flux units, 0.4 ln 10.
constexpr double kMagnitudeToLogFlux = 0.9210340371976184;

// Kahan (compensated) summation of a[j] * f[j] in index order.
double compensated_weighted_sum(const std::vector<double>& a, const std::vector<double>& f) {
    double sum = 0.0;
    double carry = 0.0;
    for (std::size_t j = 0; j < a.size(); ++j) {
        const double y = a[j] * f[j] - carry;
        const double t = sum + y;
        carry = (t - sum) - y;
        sum = t;
    }
    return sum;
}

bool all_finite(const std::vector<double>& v) {
    return std::all_of(v.begin(), v.end(), [](double x) { return std::isfinite(x); });
}

bool all_finite_nonnegative(const std::vector<double>& v) {
    return std::all_of(v.begin(), v.end(), [](double x) { return std::isfinite(x) && x >= 0.0; });
}

// Checks the inputs of resolve_response_weights (messages under its declaration).
void validate_response_inputs(const std::vector<double>& w, const std::vector<double>& m,
                              const std::vector<double>& bin_start_nm, double rho,
                              const std::vector<double>& base_photopic,
                              const std::vector<double>& base_scotopic) {
    const std::size_t bins = bin_start_nm.size();
    if (w.size() < 2 || m.size() != w.size()) {
        throw std::invalid_argument(
            "band wavelengths and differential magnitudes must have equal length >= 2");
    }
    if (bins == 0 || base_photopic.size() != bins || base_scotopic.size() != bins) {
        throw std::invalid_argument(
            "spectral bins and response weights must have equal nonzero length");
    }
    if (!std::isfinite(rho) || !(rho > 0.0)) {
        throw std::invalid_argument("base scotopic-to-photopic ratio must be positive and finite");
    }
    if (!all_finite(w) || !all_finite(m) ||
        std::adjacent_find(w.begin(), w.end(), std::greater_equal<>()) != w.end()) {
        throw std::invalid_argument("band wavelengths must be finite and strictly increasing; "
                                    "magnitudes must be finite");
    }
    if (!all_finite(bin_start_nm) || !all_finite_nonnegative(base_photopic) ||
        !all_finite_nonnegative(base_scotopic)) {
        throw std::invalid_argument(
            "spectral bins and response weights must be finite; weights must be nonnegative");
    }
}

// Colour-warp factors of the spectral bins into f: the band magnitudes interpolated
// linearly at each bin start, turned into logarithmic flux corrections, then into
// factors exp(c - c_max) relative to the largest correction.
void color_warp_factors(const std::vector<double>& w, const std::vector<double>& m,
                        const std::vector<double>& bin_start_nm, std::vector<double>& f) {
    f.resize(bin_start_nm.size());
    for (std::size_t j = 0; j < f.size(); ++j) {
        const double lambda = bin_start_nm[j];
        const auto upper = std::upper_bound(w.begin(), w.end(), lambda);
        if (upper == w.begin() || upper == w.end()) {
            throw std::out_of_range("spectral wavelength is outside the color-warp domain");
        }
        const std::size_t k = static_cast<std::size_t>(upper - w.begin());
        const double mag = m[k - 1] + (lambda - w[k - 1]) / (w[k] - w[k - 1]) * (m[k] - m[k - 1]);
        f[j] = -kMagnitudeToLogFlux * mag;
        if (!std::isfinite(f[j])) {
            throw std::runtime_error("color warp produced a nonfinite logarithmic correction");
        }
    }
    const double c_max = *std::max_element(f.begin(), f.end());
    for (double& c : f) {
        c = std::exp(c - c_max);
    }
}

} // namespace

ResolvedResponseWeights resolve_response_weights(const std::vector<double>& band_wavelength_nm,
                                                 const std::vector<double>& band_magnitude,
                                                 const std::vector<double>& bin_start_nm,
                                                 double base_scotopic_to_photopic_ratio,
                                                 const std::vector<double>& base_photopic,
                                                 const std::vector<double>& base_scotopic) {
    const double rho = base_scotopic_to_photopic_ratio;
    validate_response_inputs(band_wavelength_nm, band_magnitude, bin_start_nm, rho, base_photopic,
                             base_scotopic);
    const std::size_t bins = bin_start_nm.size();

    // The factors are built in the photopic output and copied to the scotopic one.
    ResolvedResponseWeights out;
    std::vector<double>& f = out.photopic;
    color_warp_factors(band_wavelength_nm, band_magnitude, bin_start_nm, f);

    const double integral_p = compensated_weighted_sum(base_photopic, f);
    const double integral_s = compensated_weighted_sum(base_scotopic, f);
    if (!std::isfinite(integral_p) || !(integral_p > 0.0) || !std::isfinite(integral_s) ||
        !(integral_s > 0.0)) {
        throw std::runtime_error("resolved response integral is nonpositive or nonfinite");
    }
    out.scotopic_to_photopic_ratio = rho * integral_s / integral_p;
    if (!std::isfinite(out.scotopic_to_photopic_ratio) || !(out.scotopic_to_photopic_ratio > 0.0)) {
        throw std::runtime_error("resolved scotopic-to-photopic ratio is nonpositive or nonfinite");
    }
    out.scotopic.resize(bins);
    for (std::size_t j = 0; j < bins; ++j) {
        out.scotopic[j] = base_scotopic[j] * f[j] / integral_s;
        f[j] = base_photopic[j] * f[j] / integral_p;
    }
    return out;
}

PhysicalVisibilityDirectExtinctionKernel::PhysicalVisibilityDirectExtinctionKernel(
    std::vector<double> storage, std::size_t spectral_bin_count)
    : storage_(std::move(storage)), spectral_bin_count_(spectral_bin_count) {
    if (spectral_bin_count_ == 0 || storage_.empty() ||
        storage_.size() % spectral_bin_count_ != 0) {
        throw std::invalid_argument(
            "direct-extinction storage must contain complete nonempty rows");
    }
    if (!all_finite_nonnegative(storage_)) {
        throw std::invalid_argument("direct-extinction storage must be finite and nonnegative");
    }
}

DirectExtinctionRow PhysicalVisibilityDirectExtinctionKernel::interpolate(std::size_t low,
                                                                          std::size_t high,
                                                                          double fraction) const {
    if (std::max(low, high) >= row_count() || high < low || !std::isfinite(fraction) ||
        fraction < 0.0 || fraction > 1.0) {
        throw std::out_of_range("direct-extinction interpolation bracket is invalid");
    }
    const std::size_t c = spectral_bin_count_;
    const double* lo = storage_.data() + low * c;
    const double* hi = storage_.data() + high * c;
    DirectExtinctionRow out;
    out.magnitude.resize(c);
    out.transmission.resize(c);
    for (std::size_t i = 0; i < c; ++i) {
        const double mag = low == high ? lo[i] : lo[i] + (hi[i] - lo[i]) * fraction;
        out.magnitude[i] = mag;
        out.transmission[i] = std::pow(10.0, -0.4 * mag);
    }
    return out;
}

} // namespace orrim::native
