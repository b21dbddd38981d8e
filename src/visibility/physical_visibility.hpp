// Numerical kernels of the physical (photometric) visibility model: spectral response
// weights warped by a source's colour, and interpolation in a table of extinction
// magnitudes per spectral bin.
#pragma once

#include <cstddef>
#include <vector>

namespace orrim::native {

// Photopic and scotopic response weights resolved for one source, each set summing
// to 1, and the resolved scotopic-to-photopic ratio.
struct ResolvedResponseWeights {
    double scotopic_to_photopic_ratio = 0;
    std::vector<double> scotopic;
    std::vector<double> photopic;
};

// Warps base response weights by a source spectrum given as differential magnitudes
// m_k at band wavelengths w_k (nm, strictly increasing, at least two). For each
// spectral bin starting at lambda_j (nm, w_0 <= lambda_j < w_{n-1}) the magnitude is
// interpolated linearly and turned into a flux factor
//   f_j = exp(c_j - max c),  c_j = -0.4 ln(10) m(lambda_j),
// the weights become P_j f_j / sum(P f) and S_j f_j / sum(S f) (compensated sums),
// and the ratio rho' = rho * sum(S f) / sum(P f).
// Throws std::invalid_argument for inconsistent or non-finite inputs,
// std::out_of_range for a bin outside the band wavelengths and std::runtime_error
// for a non-finite warp or non-positive integrals.
ResolvedResponseWeights resolve_response_weights(const std::vector<double>& band_wavelength_nm,
                                                 const std::vector<double>& band_magnitude,
                                                 const std::vector<double>& bin_start_nm,
                                                 double base_scotopic_to_photopic_ratio,
                                                 const std::vector<double>& base_photopic,
                                                 const std::vector<double>& base_scotopic);

// Extinction magnitudes and transmissions 10^(-0.4 m) of one interpolated table row.
struct DirectExtinctionRow {
    std::vector<double> magnitude;
    std::vector<double> transmission;
};

// Table of extinction magnitudes, one row per tabulated condition and one column per
// spectral bin, stored row-major. Immutable after construction.
class PhysicalVisibilityDirectExtinctionKernel {
  public:
    // Throws std::invalid_argument unless the storage holds complete non-empty rows of
    // finite, non-negative magnitudes.
    PhysicalVisibilityDirectExtinctionKernel(std::vector<double> storage,
                                             std::size_t spectral_bin_count);

    std::size_t spectral_bin_count() const { return spectral_bin_count_; }
    std::size_t row_count() const { return storage_.size() / spectral_bin_count_; }

    // Row low + fraction * (row high - row low), bin by bin (row low itself when
    // low == high), with its transmissions. Throws std::out_of_range unless
    // low <= high < row_count() and fraction lies in [0, 1].
    DirectExtinctionRow interpolate(std::size_t low, std::size_t high, double fraction) const;

  private:
    std::vector<double> storage_;
    std::size_t spectral_bin_count_;
};

} // namespace orrim::native
