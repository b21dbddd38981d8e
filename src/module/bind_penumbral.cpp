// Host bindings of the penumbral shadow geometry: the clearance scanner and its scan
// result, the envelope candidates and the lawful azimuth interval.
#include <array>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

#include <pybind11/stl.h>

#include "module/registrations.hpp"
#include "penumbral/envelope.hpp"
#include "penumbral/shadow.hpp"

namespace orrim::native::bind {

namespace py = pybind11;

namespace {

// Runs an envelope computation without the interpreter lock. Its geometric failures
// (std::runtime_error) reach the host as ArithmeticError with the same message once
// the lock is back; argument errors pass on unchanged (ValueError).
template <class F> auto run_envelope_geometry(F&& compute) {
    // An optional lets the result be created inside the unlocked block and used after it, without
    // requiring a default constructor of the result type.
    std::optional<decltype(compute())> result;
    std::optional<std::string> failure;
    {
        py::gil_scoped_release release;
        try {
            // The handler covers std::runtime_error and the types derived from it, such as
            // std::range_error. std::invalid_argument is a std::logic_error, so it passes through,
            // and the lock is retaken while the stack unwinds.
            result.emplace(compute());
        } catch (const std::runtime_error& e) {
            // The text is copied because what() is valid only as long as the exception object,
            // which ends with this handler.
            failure.emplace(e.what());
        }
    }
    if (failure) {
        // Setting a host error needs the interpreter lock, which is why the message is carried out
        // of the block first.
        py::set_error(PyExc_ArithmeticError, failure->c_str());
        throw py::error_already_set();
    }
    // With no failure recorded, emplace has completed, so the optional is certain to hold a value
    // here.
    return std::move(*result);
}

} // namespace

void register_penumbral_clearance(py::module_& m) {
    // Both properties return copies and have no setter, so host code cannot alter a finished scan.
    py::class_<PenumbralClearanceScan>(m, "PenumbralClearanceScan")
        .def_property_readonly("sampled_maximum",
                               [](const PenumbralClearanceScan& s) { return s.sampled_maximum; })
        .def_property_readonly("local_maximum_brackets", [](const PenumbralClearanceScan& s) {
            return s.local_maximum_brackets;
        });

    // The call guard applies to scan alone; the constructor runs with the lock held.
    py::class_<PenumbralClearanceScanner, std::shared_ptr<PenumbralClearanceScanner>>(
        m, "PenumbralClearanceScanner")
        .def(py::init<std::vector<double>, std::vector<ShadowRowValues>>(), py::arg("epochs"),
             py::arg("shadow_rows"))
        .def_property_readonly("size", &PenumbralClearanceScanner::size)
        .def(
            "scan",
            [](const PenumbralClearanceScanner& scanner, const std::array<double, 3>& site,
               double witness_epoch, const ShadowRowValues& witness_shadow_row) {
                // The guard covers this whole body, so it must not touch host objects. That holds
                // because pybind11 converts the arguments before the lock is released and the
                // result after it is retaken. A site without exactly three numbers is refused
                // during that conversion.
                return scanner.scan({site[0], site[1], site[2]}, witness_epoch, witness_shadow_row);
            },
            py::arg("site_xyz_itrf_km"), py::arg("witness_epoch"), py::arg("witness_shadow_row"),
            py::call_guard<py::gil_scoped_release>());
}

void register_penumbral_envelope(py::module_& m) {
    py::class_<PenumbralEnvelopeCandidate>(m, "PenumbralEnvelopeCandidate")
        .def_readonly("azimuth_rad", &PenumbralEnvelopeCandidate::azimuth_rad)
        .def_property_readonly("xyz_itrf_km",
                               [](const PenumbralEnvelopeCandidate& c) {
                                   // The vector is unpacked into an array, which the host sees as
                                   // a list of three floats in x, y, z order.
                                   const Vec3& x = c.xyz_itrf_km;
                                   return std::array<double, 3>{x.x, x.y, x.z};
                               })
        .def_readonly("latitude_deg", &PenumbralEnvelopeCandidate::latitude_deg)
        .def_readonly("longitude_deg", &PenumbralEnvelopeCandidate::longitude_deg)
        .def_readonly("signed_half_chord_sq_km2",
                      &PenumbralEnvelopeCandidate::signed_half_chord_sq_km2);

    m.def(
        "penumbral_lawful_azimuth_interval",
        [](const ShadowBasisRowValues& shadow_row) {
            // The conversion stays outside run_envelope_geometry, so an exception it throws is not
            // turned into ArithmeticError.
            const PenumbralShadowBasisRow row = shadow_basis_row_from_values(shadow_row);
            const PenumbralAzimuthInterval arc =
                run_envelope_geometry([&] { return penumbral_lawful_azimuth_interval(row); });
            // The flag is coded as a float so that it fits in one list with the two ends: a full
            // arc gives [start, end, 1.0] and a partial one [start, end, 0.0].
            return std::array<double, 3>{arc.start, arc.end, arc.full ? 1.0 : 0.0};
        },
        py::arg("shadow_row"));

    m.def(
        "penumbral_envelope_candidates",
        [](const ShadowBasisRowValues& shadow_row, const ShadowRowValues& before_shadow_row,
           const ShadowRowValues& after_shadow_row) {
            // All three rows are converted first, under the lock and outside the error mapping, so
            // the unlocked computation works on C++ values alone.
            const PenumbralShadowBasisRow row = shadow_basis_row_from_values(shadow_row);
            const PenumbralShadowRow before = shadow_row_from_values(before_shadow_row);
            const PenumbralShadowRow after = shadow_row_from_values(after_shadow_row);
            return run_envelope_geometry(
                [&] { return penumbral_envelope_candidates(row, before, after); });
        },
        py::arg("shadow_row"), py::arg("before_shadow_row"), py::arg("after_shadow_row"));
}

} // namespace orrim::native::bind
