#include "harmonics/harmogram.hpp"

#include <algorithm>
#include <array>
#include <cmath>
#include <complex>
#include <cstdint>
#include <exception>
#include <stdexcept>
#include <string>
#include <tuple>
#include <utility>
#include <vector>

#include "math/angles.hpp"
#include "math/record_loop.hpp"
#include "math/vec3.hpp"

namespace orrim::native {

/*
 * Phase of the complex number x + i*y, in degrees.
 *
 * Returns 0 when the amplitude hypot(x, y) is below 1e-12 (no defined direction);
 * otherwise atan2(y, x) reduced as phi - 360*floor(phi/360), where a result not below
 * 360, negative, or within 1e-12 of 360 (rounding) is reported as 0.
 */
double harmonic_phase_deg(double x, double y) {
    if (std::hypot(x, y) < 1e-12) {
        return 0.0;
    }
    const double phi = std::atan2(y, x) * kRadToDeg;
    const double r = phi - 360.0 * std::floor(phi / 360.0);
    if (r >= 360.0 || r < 0.0 || std::abs(r - 360.0) < 1e-12) {
        return 0.0;
    }
    return r;
}

HarmonicComponent make_harmonic_component(int h, double x, double y) {
    return {h, std::hypot(x, y), harmonic_phase_deg(x, y)};
}

namespace {

// Sums of cos(h*a) and sin(h*a) over n angles a in degrees, in input order.
std::pair<double, double> phasor_sum(double h, const double* angles_deg, std::size_t n) {
    double c = 0.0;
    double s = 0.0;
    for (std::size_t i = 0; i < n; ++i) {
        const double a = h * angles_deg[i] * kDegToRad;
        c += std::cos(a);
        s += std::sin(a);
    }
    return {c, s};
}

} // namespace

/*
 * Harmonic vector components of a set of ecliptic longitudes.
 *
 * Given:  lons_deg    longitudes lambda_k (degrees), at least one
 *         harmonics   harmonic numbers h (any integers, computed in the given order)
 *         raw_sum     true: plain sums; false: means over the N longitudes
 * Returns (h, |c|, arg c) for c = sum_k exp(i h lambda_k) (divided by N unless
 * raw_sum); the product h*lambda is formed in degrees, then converted to radians.
 */
std::vector<HarmonicComponent> harmogram_compute_components(const std::vector<double>& lons_deg,
                                                            const std::vector<int>& harmonics,
                                                            bool raw_sum) {
    if (lons_deg.empty()) {
        throw std::invalid_argument("longitudes_deg must not be empty");
    }
    const double count = static_cast<double>(lons_deg.size());
    std::vector<HarmonicComponent> out;
    out.reserve(harmonics.size());
    for (const int h : harmonics) {
        const double hd = static_cast<double>(h);
        auto [c, s] = phasor_sum(hd, lons_deg.data(), lons_deg.size());
        if (!raw_sum) {
            c /= count;
            s /= count;
        }
        out.push_back(make_harmonic_component(h, c, s));
    }
    return out;
}

/*
 * Harmonic vector components of every row of a table of longitudes.
 *
 * Given:  lons_deg    rows x cols longitudes (degrees), row-major
 *         harmonics   nh harmonic numbers
 *         raw_sum     plain sums instead of means
 * Returns amplitude and phase (degrees) rows x nh, row-major: for each row the mean
 * resultant vector of h*lambda (K. V. Mardia and P. E. Jupp, Directional Statistics,
 * 2000, sec. 2.2.2). For |h| <= kPowerHarmonics the phasor exp(i h lambda) is the hth
 * power of exp(i lambda) by repeated complex multiplication (one sine and cosine per
 * longitude; exp(-i h lambda) its conjugate), beyond that its own sine and cosine; the
 * sums run over the longitudes in order.
 */
void harmogram_components_rows(const double* lons_deg, std::size_t rows, std::size_t cols,
                               const int* harmonics, std::size_t nh, bool raw_sum,
                               double* amplitude, double* phase, int threads) {
    constexpr int kPowerHarmonics = 64;
    if (rows > 0 && cols == 0) {
        throw std::invalid_argument("longitudes_deg must not be empty");
    }
    int top = 0;
    for (std::size_t k = 0; k < nh; ++k) {
        const std::int64_t m = std::abs(static_cast<std::int64_t>(harmonics[k]));
        if (m <= kPowerHarmonics && m > top) {
            top = static_cast<int>(m);
        }
    }
    const double count = static_cast<double>(cols);
    for_each_record(rows, threads, [&](std::size_t r) {
        const double* row = lons_deg + r * cols;
        std::array<double, kPowerHarmonics + 1> sum_c{};
        std::array<double, kPowerHarmonics + 1> sum_s{};
        // The row's phasors in lanes, advanced one harmonic at a time for all longitudes
        // (per-thread room, grown once).
        thread_local std::vector<double> lanes;
        if (lanes.size() < 4 * cols) {
            lanes.resize(4 * cols);
        }
        double* c1 = lanes.data();
        double* s1 = c1 + cols;
        double* c = s1 + cols;
        double* s = c + cols;
        for (std::size_t i = 0; i < cols; ++i) {
            const double a = row[i] * kDegToRad;
            c1[i] = std::cos(a);
            s1[i] = std::sin(a);
            c[i] = 1.0;
            s[i] = 0.0;
        }
        sum_c[0] = count;
        for (int h = 1; h <= top; ++h) {
            double tc = 0.0;
            double ts = 0.0;
            for (std::size_t i = 0; i < cols; ++i) {
                const double cn = c[i] * c1[i] - s[i] * s1[i];
                s[i] = c[i] * s1[i] + s[i] * c1[i];
                c[i] = cn;
            }
            for (std::size_t i = 0; i < cols; ++i) {
                tc += c[i];
                ts += s[i];
            }
            sum_c[static_cast<std::size_t>(h)] = tc;
            sum_s[static_cast<std::size_t>(h)] = ts;
        }
        for (std::size_t k = 0; k < nh; ++k) {
            const int h = harmonics[k];
            const std::int64_t m = std::abs(static_cast<std::int64_t>(h));
            double c;
            double s;
            if (m <= kPowerHarmonics) {
                c = sum_c[static_cast<std::size_t>(m)];
                s = h < 0 ? -sum_s[static_cast<std::size_t>(m)] : sum_s[static_cast<std::size_t>(m)];
            } else {
                std::tie(c, s) = phasor_sum(static_cast<double>(h), row, cols);
            }
            if (!raw_sum) {
                c /= count;
                s /= count;
            }
            const HarmonicComponent component = make_harmonic_component(h, c, s);
            amplitude[r * nh + k] = component.amplitude;
            phase[r * nh + k] = component.phase_deg;
        }
    });
}

namespace {

enum class OrbShape { TopHat, Triangular, CosineBell, Gaussian };

// The orb shape named by mode; std::invalid_argument "unknown orb_mode: <mode>" for any
// other text.
OrbShape parse_orb_shape(std::string_view mode) {
    if (mode == "top_hat") {
        return OrbShape::TopHat;
    }
    if (mode == "triangular") {
        return OrbShape::Triangular;
    }
    if (mode == "cosine_bell") {
        return OrbShape::CosineBell;
    }
    if (mode == "gaussian") {
        return OrbShape::Gaussian;
    }
    throw std::invalid_argument("unknown orb_mode: " + std::string(mode));
}

// Full width at half maximum of a Gaussian in units of its standard deviation,
// 2*sqrt(2*ln 2).
constexpr double kGaussianFwhmPerSigma = 2.3548200450309493;

// The profile of one harmonic's orbs: shape, aspect centres (degrees), orb half-width Y
// and Gaussian sigma (degrees).
struct OrbProfile {
    OrbShape shape;
    std::vector<double> centres;
    double half_width;
    double sigma;
};

// Checks every setting before any sampling and derives the orb profile: spacing
// V = 360/n, centres kV (k from 0 with the conjunction, else from 1), Y = orb/n,
// sigma = gaussian_width/n (divided by 2 sqrt(2 ln 2) for a FWHM).
OrbProfile orb_profile(const IntensityOrbSettings& settings) {
    const int n = settings.harmonic_number;
    if (n < 1) {
        throw std::invalid_argument("harmonic_number must be positive");
    }
    if (settings.orb_scaling_mode != "equated_to_harmonic_one") {
        throw std::invalid_argument("unsupported orb_scaling_mode: " +
                                    std::string(settings.orb_scaling_mode));
    }
    const OrbShape shape = parse_orb_shape(settings.orb_mode);
    if (settings.sample_count < 1) {
        throw std::invalid_argument("sample_count must be positive");
    }
    OrbProfile profile{shape, {}, settings.orb_width_deg / n, settings.gaussian_width_deg / n};
    if (settings.gaussian_fwhm_mode) {
        profile.sigma /= kGaussianFwhmPerSigma;
    }
    const double spacing = 360.0 / n;
    profile.centres.reserve(static_cast<std::size_t>(n));
    for (int k = settings.include_conjunction ? 0 : 1; k < n; ++k) {
        profile.centres.push_back(k * spacing);
    }
    return profile;
}

// Orb value at the signed distance m (degrees) from a centre; 0 outside the orb.
double orb_value(const OrbProfile& profile, double m) {
    const double w = std::abs(m);
    if (w > profile.half_width) {
        return 0.0;
    }
    switch (profile.shape) {
    case OrbShape::TopHat:
        return 1.0;
    case OrbShape::Triangular:
        return 1.0 - w / profile.half_width;
    case OrbShape::CosineBell:
        return (std::cos(kPi * m / profile.half_width) + 1.0) * 0.5;
    case OrbShape::Gaussian:
        return std::exp(-0.5 * (w / profile.sigma) * (w / profile.sigma));
    }
    return 0.0;
}

// Intensity at each grid sample x_j = j*360/S: the largest orb value over the centres,
// with the signed distance wrapped into [-180, 180).
void sample_intensities(const OrbProfile& profile, std::size_t S, std::vector<double>& grid,
                        std::vector<double>& intensity) {
    const double Sd = static_cast<double>(S);
    grid.resize(S);
    intensity.resize(S);
    for (std::size_t j = 0; j < S; ++j) {
        const double x = static_cast<double>(j) * 360.0 / Sd;
        grid[j] = x;
        double best = 0.0;
        for (const double c : profile.centres) {
            double m = wrap_degrees_zero_at_full_turn(x - c);
            if (m >= 180.0) {
                m -= 360.0;
            }
            best = std::max(best, orb_value(profile, m));
        }
        intensity[j] = best;
    }
}

// Component h of the sampled profile: (1/S) sum_j I_j exp(-i h x_j).
HarmonicComponent spectrum_component(long long h, const std::vector<double>& grid,
                                     const std::vector<double>& intensity) {
    const double hd = static_cast<double>(h);
    const double Sd = static_cast<double>(grid.size());
    double xs = 0.0;
    double ys = 0.0;
    for (std::size_t j = 0; j < grid.size(); ++j) {
        const double a = -hd * grid[j] * kDegToRad;
        xs += intensity[j] * std::cos(a);
        ys += intensity[j] * std::sin(a);
    }
    return make_harmonic_component(static_cast<int>(h), xs / Sd, ys / Sd);
}

} // namespace

/*
 * Spectrum of the aspect-orb intensity profile of one harmonic.
 *
 * Given:  harmonic_number n (>= 1); aspects are spaced V = 360/n degrees apart, with
 *         the orb half-width Y = orb_width_deg/n ("equated_to_harmonic_one" scaling);
 *         include_conjunction adds the centre at 0; orb_mode shapes the profile within
 *         the orb: "top_hat" 1, "triangular" 1 - w/Y, "cosine_bell"
 *         (cos(pi m/Y) + 1)/2, "gaussian" exp(-(w/sigma)^2/2) with
 *         sigma = gaussian_width_deg/n (a FWHM when gaussian_fwhm_mode).
 *         sample_count S (>= 1) grid points x_j = j*360/S.
 * Returns the mean intensity (h0_amplitude) and, for every h in
 * [harmonic_start, harmonic_stop], the component of (1/S) sum_j I_j exp(-i h x_j).
 */
IntensitySpectrum harmogram_intensity_components(const IntensityOrbSettings& settings) {
    const OrbProfile profile = orb_profile(settings);
    const std::size_t S = static_cast<std::size_t>(settings.sample_count);
    std::vector<double> grid;
    std::vector<double> intensity;
    sample_intensities(profile, S, grid, intensity);

    IntensitySpectrum out;
    double total = 0.0;
    for (const double v : intensity) {
        total += v;
    }
    out.h0_amplitude = total / static_cast<double>(S);
    const long long start = settings.harmonic_start;
    const long long stop = settings.harmonic_stop;
    if (stop >= start) {
        out.components.reserve(static_cast<std::size_t>(stop - start + 1));
    }
    for (long long h = start; h <= stop; ++h) {
        out.components.push_back(spectrum_component(h, grid, intensity));
    }
    return out;
}

namespace {

// Longitude differences of one sample, in the order that fixes the summation order.
void sample_differences(const double* src, std::size_t ns, const double* tgt, std::size_t nt,
                        const TraceOptions& opt, std::vector<double>& out) {
    out.clear();
    if (!opt.same_source_target) {
        for (std::size_t i = 0; i < ns; ++i) {
            for (std::size_t j = 0; j < nt; ++j) {
                out.push_back(wrap_degrees_zero_at_full_turn(src[i] - tgt[j]));
            }
        }
    } else if (!opt.ordered) {
        for (std::size_t j = 0; j < ns; ++j) {
            for (std::size_t l = opt.include_self ? j : j + 1; l < ns; ++l) {
                out.push_back(wrap_degrees_zero_at_full_turn(src[j] - src[l]));
            }
        }
    } else {
        for (std::size_t i = 0; i < ns; ++i) {
            for (std::size_t j = 0; j < ns; ++j) {
                if (i != j || opt.include_self) {
                    out.push_back(wrap_degrees_zero_at_full_turn(src[i] - src[j]));
                }
            }
        }
    }
}

} // namespace

/*
 * Harmogram strength trace over N time samples.
 *
 * Given:  source, target   longitudes per sample (degrees); target is read only when
 *                          options.same_source_target is false, sample by sample
 *         options          pair selection (ordered pairs, self pairs), raw sums or
 *                          means, the constant h0_contribution
 *         harmonics        H harmonic numbers h_k
 *         intensity        at least H entries (h', A_k, phi_k); entry k is matched to
 *                          harmonics[k] by position, I_k = A_k exp(i phi_k)
 * For each sample the pairwise differences d (a - b reduced into [0, 360)) give
 * C_k = w sum_d exp(i h_k d), w = 1/|D| (1 for raw sums or no pairs); the strength is
 * h0_contribution + sum_k 2 Re(I_k C_k) and the components are (h_k, |C_k|, arg C_k).
 *
 * The samples run in one OpenMP loop with a static schedule; each iteration writes only
 * its own preallocated slots, and an exception is captured per sample and rethrown
 * (the first in sample order) after the loop.
 */
TraceBatchResult harmogram_trace_batch(const LongitudeSamples& source,
                                       const LongitudeSamples& target, const TraceOptions& options,
                                       const std::vector<int>& harmonics,
                                       const std::vector<HarmonicComponent>& intensity) {
    const std::size_t N = source.count();
    const std::size_t H = harmonics.size();
    if (intensity.size() < H) {
        throw std::invalid_argument("harmogram_trace_batch: intensity_components must have at "
                                    "least as many entries as harmonics");
    }
    if (!options.same_source_target && target.count() < N) {
        throw std::invalid_argument("harmogram_trace_batch: samples_target_lons must have at "
                                    "least as many samples as samples_source_lons");
    }

    std::vector<std::complex<double>> weights(H);
    std::vector<double> hd(H);
    for (std::size_t k = 0; k < H; ++k) {
        const double a = intensity[k].amplitude;
        const double phi = intensity[k].phase_deg * kDegToRad;
        weights[k] = {a * std::cos(phi), a * std::sin(phi)};
        hd[k] = static_cast<double>(harmonics[k]);
    }

    TraceBatchResult out;
    out.totals.assign(N, 0.0);
    out.components.resize(N * H);
    std::vector<std::exception_ptr> errors(N);
    const long long count = static_cast<long long>(N);

// (On the calling thread alone in a forked child: see in_forked_child.)
#pragma omp parallel if (!in_forked_child())
    {
        std::vector<double> diffs;
#pragma omp for schedule(static)
        for (long long si = 0; si < count; ++si) {
            const std::size_t s = static_cast<std::size_t>(si);
            try {
                const bool cross = !options.same_source_target;
                sample_differences(source.data_of(s), source.size_of(s),
                                   cross ? target.data_of(s) : nullptr,
                                   cross ? target.size_of(s) : 0, options, diffs);
                const double w = (options.raw_sum || diffs.empty())
                                     ? 1.0
                                     : 1.0 / static_cast<double>(diffs.size());
                double total = options.h0_contribution;
                HarmonicComponent* comps = out.components.data() + s * H;
                for (std::size_t k = 0; k < H; ++k) {
                    const double h = hd[k];
                    const auto [re, im] = phasor_sum(h, diffs.data(), diffs.size());
                    const std::complex<double> c(w * re, w * im);
                    total += 2.0 * (weights[k] * c).real();
                    comps[k] = make_harmonic_component(harmonics[k], c.real(), c.imag());
                }
                out.totals[s] = total;
            } catch (...) {
                errors[s] = std::current_exception();
            }
        }
    }

    for (const std::exception_ptr& e : errors) {
        if (e) {
            std::rethrow_exception(e);
        }
    }
    return out;
}

} // namespace orrim::native
