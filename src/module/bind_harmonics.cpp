#include <string>
#include <tuple>
#include <vector>

#include <pybind11/stl.h>

#include "harmonics/harmogram.hpp"
#include "module/convert.hpp"
#include "module/registrations.hpp"

namespace orrim::native::bind {

namespace py = pybind11;

namespace {

// Host tuple (harmonic, amplitude, phase_deg).
py::object component_tuple(const HarmonicComponent& c) {
    py::object h = steal_or_throw(PyLong_FromLong(c.harmonic));
    py::object a = steal_or_throw(PyFloat_FromDouble(c.amplitude));
    py::object p = steal_or_throw(PyFloat_FromDouble(c.phase_deg));
    py::object t = steal_or_throw(PyTuple_New(3));
    PyTuple_SET_ITEM(t.ptr(), 0, h.release().ptr());
    PyTuple_SET_ITEM(t.ptr(), 1, a.release().ptr());
    PyTuple_SET_ITEM(t.ptr(), 2, p.release().ptr());
    return t;
}

py::list component_list(const HarmonicComponent* first, std::size_t count) {
    py::list out(count);
    for (std::size_t k = 0; k < count; ++k) {
        PyList_SET_ITEM(out.ptr(), static_cast<Py_ssize_t>(k),
                        component_tuple(first[k]).release().ptr());
    }
    return out;
}

LongitudeSamples flatten_samples(const std::vector<std::vector<double>>& samples) {
    LongitudeSamples out;
    std::size_t total = 0;
    for (const auto& s : samples) {
        total += s.size();
    }
    out.values.reserve(total);
    out.offsets.reserve(samples.size() + 1);
    for (const auto& s : samples) {
        out.values.insert(out.values.end(), s.begin(), s.end());
        out.offsets.push_back(out.values.size());
    }
    return out;
}

} // namespace

void register_harmograms(py::module_& m) {
    m.def(
        "harmogram_compute_components",
        [](const std::vector<double>& longitudes_deg, const std::vector<int>& harmonics,
           bool raw_sum) {
            std::vector<HarmonicComponent> comps;
            {
                py::gil_scoped_release release;
                comps = harmogram_compute_components(longitudes_deg, harmonics, raw_sum);
            }
            return component_list(comps.data(), comps.size());
        },
        py::arg("longitudes_deg"), py::arg("harmonics"), py::arg("raw_sum"),
        "Compute harmonic vector components (amplitude, phase) for a set of ecliptic longitudes. "
        "Returns list of (harmonic, amplitude, phase_deg).");

    m.def(
        "harmogram_trace_batch",
        [](const std::vector<std::vector<double>>& samples_source_lons,
           const std::vector<std::vector<double>>& samples_target_lons, bool same_source_target,
           bool ordered, bool include_self, bool raw_sum, double h0_contribution,
           const std::vector<int>& harmonics,
           const std::vector<std::tuple<int, double, double>>& intensity_components) {
            const LongitudeSamples source = flatten_samples(samples_source_lons);
            const LongitudeSamples target = flatten_samples(samples_target_lons);
            std::vector<HarmonicComponent> intensity;
            intensity.reserve(intensity_components.size());
            for (const auto& [h, a, p] : intensity_components) {
                intensity.push_back({h, a, p});
            }
            const TraceOptions options{same_source_target, ordered, include_self, raw_sum,
                                       h0_contribution};
            TraceBatchResult result;
            {
                py::gil_scoped_release release;
                result = harmogram_trace_batch(source, target, options, harmonics, intensity);
            }
            const std::size_t n = result.totals.size();
            const std::size_t h = harmonics.size();
            py::list totals(n);
            py::list components(n);
            for (std::size_t s = 0; s < n; ++s) {
                PyList_SET_ITEM(
                    totals.ptr(), static_cast<Py_ssize_t>(s),
                    steal_or_throw(PyFloat_FromDouble(result.totals[s])).release().ptr());
                PyList_SET_ITEM(
                    components.ptr(), static_cast<Py_ssize_t>(s),
                    component_list(result.components.data() + s * h, h).release().ptr());
            }
            return py::make_tuple(totals, components);
        },
        py::arg("samples_source_lons"), py::arg("samples_target_lons"),
        py::arg("same_source_target"), py::arg("ordered"), py::arg("include_self"),
        py::arg("raw_sum"), py::arg("h0_contribution"), py::arg("harmonics"),
        py::arg("intensity_components"),
        "Batch ZA-parts Fourier + intensity projection for N time samples, parallelised via "
        "OpenMP. Returns (total_strengths[N], sample_components[N][H]) where each component is "
        "(harmonic, amplitude, phase_deg).");

    m.def(
        "harmogram_intensity_components",
        [](int harmonic_number, int harmonic_start, int harmonic_stop, int sample_count,
           const std::string& orb_mode, double orb_width_deg, bool include_conjunction,
           const std::string& orb_scaling_mode, double gaussian_width_deg,
           bool gaussian_fwhm_mode) {
            const IntensityOrbSettings settings{
                harmonic_number,    harmonic_start,    harmonic_stop,       sample_count,
                orb_mode,           orb_width_deg,     include_conjunction, orb_scaling_mode,
                gaussian_width_deg, gaussian_fwhm_mode};
            IntensitySpectrum spectrum;
            {
                py::gil_scoped_release release;
                spectrum = harmogram_intensity_components(settings);
            }
            return py::make_tuple(
                spectrum.h0_amplitude,
                component_list(spectrum.components.data(), spectrum.components.size()));
        },
        py::arg("harmonic_number"), py::arg("harmonic_start"), py::arg("harmonic_stop"),
        py::arg("sample_count"), py::arg("orb_mode"), py::arg("orb_width_deg"),
        py::arg("include_conjunction"), py::arg("orb_scaling_mode"),
        py::arg("gaussian_width_deg") = 0.0, py::arg("gaussian_fwhm_mode") = false,
        "Sample the intensity orb function and compute its DFT spectrum. Returns (h0_amplitude, "
        "[(harmonic, amplitude, phase_deg), ...]).");
}

} // namespace orrim::native::bind
