// Harmograms: harmonic (Fourier) analyses of sets of ecliptic longitudes, the spectrum
// of an aspect-orb intensity profile, and the per-sample strength trace.
#pragma once

#include <cstddef>
#include <string_view>
#include <vector>

namespace orrim::native {

// One harmonic component: harmonic number, amplitude (>= 0) and phase in [0, 360) deg.
struct HarmonicComponent {
    int harmonic = 0;
    double amplitude = 0.0;
    double phase_deg = 0.0;
};

// Phase in degrees of x + i*y: 0 when hypot(x, y) < 1e-12, otherwise atan2 reduced
// into [0, 360), with results at (or within 1e-12 of) 360 set to 0.
double harmonic_phase_deg(double x, double y);

// Component of the complex sum x + i*y for harmonic h.
HarmonicComponent make_harmonic_component(int h, double x, double y);

// Harmonic vector components of a set of longitudes (degrees), one per entry of
// harmonics, in order; means unless raw_sum. Throws std::invalid_argument for an empty
// set.
std::vector<HarmonicComponent> harmogram_compute_components(const std::vector<double>& lons_deg,
                                                            const std::vector<int>& harmonics,
                                                            bool raw_sum);

// harmogram_compute_components for each row of a table: row r holds the longitudes
// lons_deg[r*cols .. (r+1)*cols) (degrees); amplitude[r*nh + k] and phase[r*nh + k] are
// the components of harmonics[k]: harmogram_compute_components's for that row to
// rounding, the phasors of |h| <= 64 formed as powers of exp(i lambda) (see the .cpp).
// Rows run on OpenMP threads from 64 rows up (threads 0: OpenMP's default). Throws std::invalid_argument "longitudes_deg must not be empty" when cols is
// 0 and rows is not.
void harmogram_components_rows(const double* lons_deg, std::size_t rows, std::size_t cols,
                               const int* harmonics, std::size_t nh, bool raw_sum,
                               double* amplitude, double* phase, int threads);

// DC level and harmonic components of a sampled aspect-orb intensity profile.
struct IntensitySpectrum {
    double h0_amplitude = 0.0;
    std::vector<HarmonicComponent> components;
};

struct IntensityOrbSettings {
    int harmonic_number = 1;
    int harmonic_start = 1;
    int harmonic_stop = 0;
    int sample_count = 1;
    std::string_view orb_mode;
    double orb_width_deg = 0.0;
    bool include_conjunction = true;
    std::string_view orb_scaling_mode;
    double gaussian_width_deg = 0.0;
    bool gaussian_fwhm_mode = false;
};

IntensitySpectrum harmogram_intensity_components(const IntensityOrbSettings& settings);

// Ragged collection of longitude samples in one contiguous store: sample s occupies
// values[offsets[s] .. offsets[s+1]).
struct LongitudeSamples {
    std::vector<double> values;
    std::vector<std::size_t> offsets{0};

    std::size_t count() const { return offsets.size() - 1; }
    std::size_t size_of(std::size_t s) const { return offsets[s + 1] - offsets[s]; }
    const double* data_of(std::size_t s) const { return values.data() + offsets[s]; }
};

struct TraceOptions {
    bool same_source_target = true;
    bool ordered = false;
    bool include_self = false;
    bool raw_sum = false;
    double h0_contribution = 0.0;
};

// Per-sample strengths and components; components are sample-major, H per sample.
struct TraceBatchResult {
    std::vector<double> totals;
    std::vector<HarmonicComponent> components;
};

// Strength trace over N samples, run as a parallel loop over samples; see the .cpp.
TraceBatchResult harmogram_trace_batch(const LongitudeSamples& source,
                                       const LongitudeSamples& target, const TraceOptions& options,
                                       const std::vector<int>& harmonics,
                                       const std::vector<HarmonicComponent>& intensity);

} // namespace orrim::native
