// Host surface of the harmonic components of many sets of longitudes at once (the
// package's orrim.harmonics).
#include <cstddef>
#include <vector>

#include <pybind11/numpy.h>
#include <pybind11/pybind11.h>

#include "harmonics/harmogram.hpp"
#include "module/record_batch.hpp"
#include "module/registrations.hpp"

namespace orrim::native::bind {

namespace py = pybind11;

void register_harmonic_tables(py::module_& m) {
    m.def(
        "_harmonic_components_rows",
        [](const py::array_t<double, py::array::c_style | py::array::forcecast>& lons,
           const py::array_t<int, py::array::c_style | py::array::forcecast>& harmonics,
           bool raw_sum, int threads) {
            if (lons.ndim() != 2) {
                throw py::value_error("longitudes_deg must have shape (rows, longitudes)");
            }
            if (harmonics.ndim() != 1) {
                throw py::value_error("harmonics must be a one-dimensional sequence of ints");
            }
            const auto rows = static_cast<std::size_t>(lons.shape(0));
            const auto cols = static_cast<std::size_t>(lons.shape(1));
            const auto nh = static_cast<std::size_t>(harmonics.shape(0));
            py::array_t<double> amplitude({lons.shape(0), harmonics.shape(0)});
            py::array_t<double> phase({lons.shape(0), harmonics.shape(0)});
            double* a = amplitude.mutable_data();
            double* p = phase.mutable_data();
            const double* l = lons.data();
            const int* h = harmonics.data();
            run_record_batch(threads, [&] {
                harmogram_components_rows(l, rows, cols, h, nh, raw_sum, a, p, threads);
            });
            return py::make_tuple(amplitude, phase);
        },
        py::arg("longitudes_deg"), py::arg("harmonics"), py::arg("raw_sum") = false,
        py::arg("threads") = 0,
        "_harmonic_components_rows(longitudes_deg, harmonics, raw_sum=False, threads=0) -> "
        "(amplitude, phase)\n\nharmogram_compute_components for each row of an (N, P) "
        "table of longitudes (degrees): arrays (N, H) of the amplitudes and phases "
        "(degrees) of the harmonics; rows on OpenMP threads.");
}

} // namespace orrim::native::bind
