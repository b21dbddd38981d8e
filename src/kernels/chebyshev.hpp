// Chebyshev series evaluation by the Clenshaw recurrence, for the records of SPK type 2
// and 3 segments and of host-supplied Chebyshev payloads.
#pragma once

#include <cstddef>
#include <cstdint>

namespace orrim::native {

// Values of K Chebyshev series at s in [-1, 1].
//   first          first coefficient of the record: K blocks of C coefficients each
//   C, K           coefficients per component (>= 1) and component count (>= 1)
//   s              normalised time, dimensionless
//   highest_first  true when each block is stored highest degree first, false when
//                  stored lowest degree first
//   values         K results, in the units of the coefficients
// Clenshaw: b_k = 2 s b_{k+1} - b_{k+2} + a_k, value = s b_1 - b_2 + a_0
// (C. W. Clenshaw, Math. Tables Aids Comput. 9, 118 (1955)). Three-component records
// use the AVX2 kernel when the processor supports it.
void chebyshev_values(const double* first, int C, int K, double s, bool highest_first,
                      double* values) noexcept;

// As chebyshev_values, plus the derivatives d(value)/ds by the differentiated
// recurrence b'_k = 2 b_{k+1} + 2 s b'_{k+1} - b'_{k+2}, d/ds = b_1 + s b'_1 - b'_2.
void chebyshev_values_and_derivatives(const double* first, int C, int K, double s,
                                      bool highest_first, double* values,
                                      double* derivatives) noexcept;

// Values (and, when derivatives is not null, d/ds times scale) of `rows` series of
// `cols` coefficients each, stored highest degree first from `first`, at s.
void chebyshev_rows_highest_first(const double* first, std::size_t rows, std::size_t cols, double s,
                                  double* values, double* derivatives, double scale);

// First value of record record_index of a record-major cube of record_count records,
// each `record_size` values. Throws std::runtime_error
// "Series evaluator record index is out of range".
const double* chebyshev_series_record(const double* cube, std::size_t record_count,
                                      std::size_t record_size, std::int64_t record_index);

// n evaluations of a record-major cube of record_count records of rows x cols
// highest-first coefficients: evaluation i takes record record_indices[i] at s[i] into
// values[i*rows ...], and, when rates is not null, its derivatives times scales[i] into
// rates[i*rows ...]. Throws std::runtime_error "Bulk evaluator record index is out of
// range" for an index outside [0, record_count).
void chebyshev_series_bulk_evaluate(const double* cube, std::size_t record_count, std::size_t rows,
                                    std::size_t cols, const std::int64_t* record_indices,
                                    const double* s, const double* scales, std::size_t n,
                                    double* values, double* rates);

namespace detail {

// The portable loop used for every component count (and for three components when
// the processor lacks AVX2). Same contract as chebyshev_values*.
void chebyshev_values_scalar(const double* first, int C, int K, double s, bool highest_first,
                             double* values) noexcept;
void chebyshev_values_and_derivatives_scalar(const double* first, int C, int K, double s,
                                             bool highest_first, double* values,
                                             double* derivatives) noexcept;

// The three-component AVX2 kernels: the x, y, z series run in three lanes of one
// 4-wide vector. Call only when runtime_avx2_available() is true.
void chebyshev3_values_avx2(const double* first, int C, double s, bool highest_first,
                            double* values) noexcept;
void chebyshev3_values_and_derivatives_avx2(const double* first, int C, double s,
                                            bool highest_first, double* values,
                                            double* derivatives) noexcept;

} // namespace detail

} // namespace orrim::native
