// Host bindings of the visibility kernels.
#include <cstddef>
#include <memory>
#include <vector>

#include <pybind11/stl.h>

#include "module/convert.hpp"
#include "module/registrations.hpp"
#include "visibility/physical_visibility.hpp"

namespace orrim::native::bind {

namespace py = pybind11;

namespace {

// Creates one host float per value, so the interpreter lock must be held; an empty vector gives an
// empty tuple.
py::tuple to_tuple(const std::vector<double>& values) {
    py::tuple out(values.size());
    for (std::size_t i = 0; i < values.size(); ++i) {
        out[i] = py::float_(values[i]);
    }
    return out;
}

} // namespace

// Both kernel calls registered here follow one pattern: convert the host arguments under the
// interpreter lock, compute on native data with the lock released, then build the host tuples once
// the lock is back.
void register_physical_visibility(py::module_& m) {
    py::class_<PhysicalVisibilityDirectExtinctionKernel,
               std::shared_ptr<PhysicalVisibilityDirectExtinctionKernel>>(
        m, "_PhysicalVisibilityDirectExtinctionKernel")
        .def(py::init<std::vector<double>, std::size_t>(), py::arg("extinction_magnitude"),
             py::arg("spectral_bin_count"))
        .def(
            "interpolate",
            [](const PhysicalVisibilityDirectExtinctionKernel& kernel, std::size_t low,
               std::size_t high, double fraction) {
                // Declared outside the released scope so that the result is still there when the
                // tuples are built.
                DirectExtinctionRow row;
                {
                    // The arguments are native by now, so no host object is touched without the
                    // lock. The destructor takes the lock back even when interpolate throws, which
                    // the translation into a host exception needs.
                    py::gil_scoped_release release;
                    row = kernel.interpolate(low, high, fraction);
                }
                return py::make_tuple(to_tuple(row.magnitude), to_tuple(row.transmission));
            },
            py::arg("low"), py::arg("high"), py::arg("fraction"));

    m.def(
        "_physical_visibility_resolve_response_weights",
        [](py::handle band_wavelength_nm, py::handle band_differential_magnitude,
           py::handle spectral_bin_start_nm, double base_scotopic_to_photopic_ratio,
           py::handle base_photopic, py::handle base_scotopic) {
            // The handles arrive unconverted, so the labelled readers produce the errors, in this
            // order: if wavelengths and bins are both empty, the message names the band
            // wavelengths.
            const std::vector<double> wavelengths =
                read_value_list(band_wavelength_nm, "Band wavelengths");
            const std::vector<double> magnitudes =
                read_value_list(band_differential_magnitude, "Band differential magnitudes");
            const std::vector<double> bins =
                read_value_list(spectral_bin_start_nm, "Spectral bins");
            const std::vector<double> photopic =
                read_value_list(base_photopic, "Base photopic weights");
            const std::vector<double> scotopic =
                read_value_list(base_scotopic, "Base scotopic weights");
            ResolvedResponseWeights resolved;
            {
                py::gil_scoped_release release;
                resolved =
                    resolve_response_weights(wavelengths, magnitudes, bins,
                                             base_scotopic_to_photopic_ratio, photopic, scotopic);
            }
            // The result order is ratio, scotopic, photopic, although the inputs take photopic
            // first. Both are vectors of doubles, so the compiler would not notice a swap.
            return py::make_tuple(resolved.scotopic_to_photopic_ratio, to_tuple(resolved.scotopic),
                                  to_tuple(resolved.photopic));
        },
        py::arg("band_wavelength_nm"), py::arg("band_differential_magnitude"),
        py::arg("spectral_bin_start_nm"), py::arg("base_scotopic_to_photopic_ratio"),
        py::arg("base_photopic"), py::arg("base_scotopic"),
        "Resolve one doctrine-free physical-visibility response-weight kernel.");
}

} // namespace orrim::native::bind
