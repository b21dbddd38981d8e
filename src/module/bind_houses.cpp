// Host bindings of the local angles, the house systems and the primary directions.
#include <cstddef>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

#include <pybind11/pybind11.h>
#include <pybind11/stl.h>

#include "houses/house_systems.hpp"
#include "houses/local_angles.hpp"
#include "houses/primary_directions.hpp"
#include "module/convert.hpp"
#include "module/registrations.hpp"

namespace orrim::native::bind {

namespace py = pybind11;

namespace {

// Speculum record from a NativeSpeculumPoint (copied) or any object carrying ra, dec
// and ha attributes; the optional attributes keep their defaults when absent or None,
// and a missing is_eastern follows the sign of the hour angle.
NativeSpeculumPoint to_speculum_point(py::handle obj) {
    // A native record is copied whole, including lon and lat, so later changes to the Python
    // object cannot reach a computation that is running without the lock.
    if (py::isinstance<NativeSpeculumPoint>(obj)) {
        return obj.cast<NativeSpeculumPoint>();
    }
    // For other objects lon and lat are not read at all and keep the defaults of the struct.
    NativeSpeculumPoint p;
    // A name may be absent, but if present it must convert to a string: None is not treated as
    // absent here and makes the cast throw.
    if (py::hasattr(obj, "name")) {
        p.name = obj.attr("name").cast<std::string>();
    }
    // These three have no fallback, so an object lacking one of them raises AttributeError.
    p.ra = read_real(obj.attr("ra"));
    p.dec = read_real(obj.attr("dec"));
    p.ha = read_real(obj.attr("ha"));
    // Folds a missing attribute and one set to None into the same result, so each caller below
    // needs just one test before it overwrites a default.
    const auto optional = [&](const char* attr) -> py::object {
        if (!py::hasattr(obj, attr)) {
            return py::none();
        }
        return obj.attr(attr);
    };
    if (py::object v = optional("dsa"); !v.is_none()) {
        p.dsa = read_real(v);
    }
    if (py::object v = optional("nsa"); !v.is_none()) {
        p.nsa = read_real(v);
    }
    // The None test matters most here, because pybind11 casts None to false and would otherwise
    // replace the default without any error.
    if (py::object v = optional("upper"); !v.is_none()) {
        p.upper = v.cast<bool>();
    }
    if (py::object v = optional("f"); !v.is_none()) {
        p.f = read_real(v);
    }
    // Presence alone decides here, so an is_eastern of None is cast to false and does not trigger
    // the hour-angle rule below.
    if (py::hasattr(obj, "is_eastern")) {
        p.is_eastern = obj.attr("is_eastern").cast<bool>();
    } else {
        // The rule expects a signed hour angle: -30 gives eastern, while 0 and 30 do not. The same
        // position written as 330 would also come out as not eastern.
        p.is_eastern = p.ha < 0.0;
    }
    return p;
}

// Takes a native snapshot of the sequence in its own order, so index i of the result is row and
// column i of the matrices. It reads Python attributes and therefore has to run with the lock
// held. An empty sequence gives an empty vector.
std::vector<NativeSpeculumPoint> to_speculum_points(const py::sequence& points) {
    const std::size_t n = py::len(points);
    std::vector<NativeSpeculumPoint> out;
    out.reserve(n);
    for (std::size_t i = 0; i < n; ++i) {
        out.push_back(to_speculum_point(points[i]));
    }
    return out;
}

// Reduces the method text to its first character, so "R" and "Rxyz" select the same code. Case is
// not folded and an unknown letter is not rejected here but handed on to the native calculation.
char under_pole_method_code(const std::string& method) {
    if (method.empty()) {
        throw std::invalid_argument("Primary direction method code cannot be empty");
    }
    return method[0];
}

// "N" or "n" selects the complementary converse; anything else (an empty text counts
// as "T") the role-exchanged converse.
bool complementary_converse(const std::string& converse_mode) {
    return !converse_mode.empty() && (converse_mode[0] == 'N' || converse_mode[0] == 'n');
}

// Host list of n lists of n (direct, converse) tuples from a row-major table.
py::object arcs_table_to_list(const std::vector<DirectionArcs>& table, std::size_t n) {
    // The table must hold at least n * n cells, since nothing below checks its size. The function
    // creates Python objects throughout, so the lock must be held.
    const auto size = static_cast<Py_ssize_t>(n);
    // A list from PyList_New starts with empty slots that must all be filled before Python code
    // sees it. If a later allocation throws, the py::object owners free the partly filled lists,
    // which is allowed with slots still empty.
    py::object rows = steal_or_throw(PyList_New(size));
    for (std::size_t i = 0; i < n; ++i) {
        py::object row = steal_or_throw(PyList_New(size));
        for (std::size_t j = 0; j < n; ++j) {
            // With n = 3, row 1 and column 2 read table[5].
            const DirectionArcs& cell = table[i * n + j];
            py::object pair = steal_or_throw(PyTuple_New(2));
            // PyTuple_SET_ITEM steals the reference, hence the release(): without it the float
            // would be freed while the tuple still pointed to it. The macro also skips bounds and
            // old-value checks, which is correct only for a fresh tuple.
            PyTuple_SET_ITEM(pair.ptr(), 0,
                             steal_or_throw(PyFloat_FromDouble(cell.first)).release().ptr());
            PyTuple_SET_ITEM(pair.ptr(), 1,
                             steal_or_throw(PyFloat_FromDouble(cell.second)).release().ptr());
            // A pair of floats can never be part of a reference cycle: leaving it to the
            // cyclic collector would only make each collection scan it again.
            PyObject_GC_UnTrack(pair.ptr());
            // Ownership of the pair passes to the row here, so pair must not be used afterwards.
            PyList_SET_ITEM(row.ptr(), static_cast<Py_ssize_t>(j), pair.release().ptr());
        }
        PyList_SET_ITEM(rows.ptr(), static_cast<Py_ssize_t>(i), row.release().ptr());
    }
    return rows;
}

} // namespace

// The four single-angle functions are bound directly and run with the lock held. Only the full
// reduction below releases it.
void register_local_angles(py::module_& m) {
    m.def("mc_from_armc", &mc_from_armc, py::arg("armc"), py::arg("obliquity"));
    m.def("asc_from_armc", &asc_from_armc, py::arg("armc"), py::arg("obliquity"), py::arg("lat"));
    m.def("vertex_from_armc", &vertex_from_armc, py::arg("armc"), py::arg("obliquity"),
          py::arg("lat"));
    m.def("east_point_from_armc", &east_point_from_armc, py::arg("armc"), py::arg("obliquity"));
    m.def(
        "reduce_local_angles",
        [](double jd_ut, double jd_tt, double lat, double lon) {
            // Lives outside the release block because the tuple is built from it once the lock is
            // back.
            LocalAngles a;
            {
                py::gil_scoped_release release;
                a = reduce_local_angles(jd_ut, jd_tt, lat, lon);
            }
            // Callers unpack this tuple by position, so its order is part of the interface: new
            // values can't be inserted or moved without breaking them.
            return py::make_tuple(a.armc, a.obliquity, a.nutation_longitude, a.mc, a.asc, a.vertex,
                                  a.east_point);
        },
        py::arg("jd_ut"), py::arg("jd_tt"), py::arg("lat"), py::arg("lon"));
}

void register_house_systems(py::module_& m) {
    m.def(
        "calculate_houses_cusps",
        [](double armc, double obliquity, double lat, double asc, double mc,
           const std::string& system) {
            // Checked first because the code is taken from the first character, and an empty text
            // would yield a null character instead of a system.
            if (system.empty()) {
                throw std::invalid_argument("House system code cannot be empty");
            }
            // Only the first character counts, so any text starting with "P" passes 'P'. The plain
            // char also lets the calculation run without the lock and without touching the string
            // again.
            const char code = system[0];
            HouseCusps cusps;
            {
                py::gil_scoped_release release;
                cusps = calculate_houses_cusps(armc, obliquity, lat, asc, mc, code);
            }
            return cusps;
        },
        py::arg("armc"), py::arg("obliquity"), py::arg("lat"), py::arg("asc"), py::arg("mc"),
        py::arg("system"));
}

void register_primary_directions(py::module_& m) {
    // The constructor defaults is_eastern to false whatever the hour angle is. A record built with
    // ha = -30 and no is_eastern stays false, and to_speculum_point copies it as it stands,
    // whereas a plain object with the same ha and no such attribute becomes eastern.
    py::class_<NativeSpeculumPoint>(m, "NativeSpeculumPoint")
        .def(py::init([](std::string name, double lon, double lat, double ra, double dec, double ha,
                         double dsa, double nsa, bool upper, double f, bool is_eastern) {
                 // The braces fill the struct by position, so this order must match the
                 // declaration of its fields. Two swapped doubles would compile without complaint.
                 return NativeSpeculumPoint{std::move(name), lon, lat,       ra, dec, ha, dsa, nsa,
                                            upper,           f,   is_eastern};
             }),
             py::arg("name") = "", py::arg("lon") = 0.0, py::arg("lat") = 0.0, py::arg("ra") = 0.0,
             py::arg("dec") = 0.0, py::arg("ha") = 0.0, py::arg("dsa") = 0.0, py::arg("nsa") = 0.0,
             py::arg("upper") = true, py::arg("f") = 0.0, py::arg("is_eastern") = false)
        .def_property(
            "name", [](const NativeSpeculumPoint& p) { return p.name; },
            [](NativeSpeculumPoint& p, std::string name) { p.name = std::move(name); })
        .def_readwrite("lon", &NativeSpeculumPoint::lon)
        .def_readwrite("lat", &NativeSpeculumPoint::lat)
        .def_readwrite("ra", &NativeSpeculumPoint::ra)
        .def_readwrite("dec", &NativeSpeculumPoint::dec)
        .def_readwrite("ha", &NativeSpeculumPoint::ha)
        .def_readwrite("dsa", &NativeSpeculumPoint::dsa)
        .def_readwrite("nsa", &NativeSpeculumPoint::nsa)
        .def_readwrite("upper", &NativeSpeculumPoint::upper)
        .def_readwrite("f", &NativeSpeculumPoint::f)
        .def_readwrite("is_eastern", &NativeSpeculumPoint::is_eastern);

    m.def("campanus_regio_sin_zenith_distance", &campanus_regio_sin_zenith_distance,
          "Branch-independent sine of zenith distance for Campanus/Regiomontanus.", py::arg("dec"),
          py::arg("ha"), py::arg("geo_lat"));
    m.def("regiomontanus_pole_height", &regiomontanus_pole_height,
          "Pole height in degrees under the Regiomontanus circle of position.", py::arg("dec"),
          py::arg("ha"), py::arg("geo_lat"));
    m.def("topocentric_pole_height", &topocentric_pole_height,
          "Pole height in degrees under the Topocentric proportional semi-arc law.", py::arg("ha"),
          py::arg("dsa"), py::arg("nsa"), py::arg("upper"), py::arg("geo_lat"));
    m.def("under_pole_w", &under_pole_w,
          "Oblique ascension/descension under pole height in degrees [0, 360).", py::arg("ra"),
          py::arg("dec"), py::arg("is_eastern"), py::arg("pole_deg"));
    // Takes a pole height that is already known, while the Regiomontanus and Topocentric variants
    // below take the geographic latitude and the significator's own values instead.
    m.def("under_pole_arc_native", &under_pole_arc_native,
          "Direct arc under pole in degrees [0, 360).", py::arg("sig_ra"), py::arg("sig_dec"),
          py::arg("sig_is_eastern"), py::arg("prom_ra"), py::arg("prom_dec"), py::arg("pole_deg"));
    m.def("regiomontanus_under_pole_arc", &regiomontanus_under_pole_arc,
          "Regiomontanus under-pole direct arc in degrees [0, 360).", py::arg("sig_ra"),
          py::arg("sig_dec"), py::arg("sig_ha"), py::arg("sig_is_eastern"), py::arg("prom_ra"),
          py::arg("prom_dec"), py::arg("geo_lat"));
    m.def("topocentric_under_pole_arc", &topocentric_under_pole_arc,
          "Topocentric under-pole direct arc in degrees [0, 360).", py::arg("sig_ra"),
          py::arg("sig_dec"), py::arg("sig_ha"), py::arg("sig_dsa"), py::arg("sig_nsa"),
          py::arg("sig_upper"), py::arg("sig_is_eastern"), py::arg("prom_ra"), py::arg("prom_dec"),
          py::arg("geo_lat"));
    m.def(
        "compute_under_pole_pair_arcs",
        [](const py::object& sig, const py::object& prom, double geo_lat,
           const std::string& method) {
            // The method is checked before either point is read, so an empty method is reported
            // even when the points are also unusable.
            const char code = under_pole_method_code(method);
            const NativeSpeculumPoint s = to_speculum_point(sig);
            const NativeSpeculumPoint q = to_speculum_point(prom);
            // One pair is computed with the lock held; only the matrix form releases it.
            return compute_under_pole_pair_arcs(s, q, geo_lat, code);
        },
        "Compute traditional (direct, converse) primary direction under-pole arcs for a single "
        "pair.",
        py::arg("sig"), py::arg("prom"), py::arg("geo_lat"), py::arg("method"));
    m.def(
        "compute_under_pole_arcs_matrix",
        [](const py::sequence& points, double geo_lat, const std::string& method) {
            const char code = under_pole_method_code(method);
            // All Python access has to finish here, before the lock is released. The calculation
            // below sees only native records, so the sequence may change meanwhile without effect.
            const std::vector<NativeSpeculumPoint> records = to_speculum_points(points);
            std::vector<DirectionArcs> table;
            {
                py::gil_scoped_release release;
                table = compute_under_pole_arcs_matrix(records, geo_lat, code);
            }
            // The size comes from the records and not from points, whose length another thread
            // could have changed while the lock was released. No points give an empty list.
            return arcs_table_to_list(table, records.size());
        },
        "Compute NxN matrix of (direct, converse) primary direction under-pole arcs with GIL "
        "released.",
        py::arg("points"), py::arg("geo_lat"), py::arg("method"));
    m.def("placidian_required_ha", &placidian_required_ha,
          "Required hour angle for temporal fraction under Placidian semi-arcs.", py::arg("f"),
          py::arg("dsa"), py::arg("nsa"));
    m.def("placidian_mundane_arc", &placidian_mundane_arc,
          "Direct Placidian mundane primary direction arc in degrees [0, 360).", py::arg("sig_f"),
          py::arg("prom_ha"), py::arg("prom_dsa"), py::arg("prom_nsa"));
    m.def(
        "compute_placidian_pair_arcs",
        [](const py::object& sig, const py::object& prom, const std::string& converse_mode) {
            // Both points accept the same forms as the under-pole functions. For plain objects a
            // missing dsa, nsa or f silently keeps its struct default, although the semi-arcs
            // matter to a Placidian result.
            const NativeSpeculumPoint s = to_speculum_point(sig);
            const NativeSpeculumPoint q = to_speculum_point(prom);
            return compute_placidian_pair_arcs(s, q, complementary_converse(converse_mode));
        },
        "Compute Placidian (direct, converse) primary direction arcs for a single pair.",
        py::arg("sig"), py::arg("prom"), py::arg("converse_mode") = "T");
    m.def(
        "compute_placidian_arcs_matrix",
        [](const py::sequence& points, const std::string& converse_mode) {
            // Unlike the method code, the converse mode is never rejected: "N" and "n" give true
            // and all other texts, including the default "T", give false.
            const bool complementary = complementary_converse(converse_mode);
            const std::vector<NativeSpeculumPoint> records = to_speculum_points(points);
            std::vector<DirectionArcs> table;
            {
                py::gil_scoped_release release;
                // Filled without the lock from native data alone, then turned into Python lists by
                // the same row-major conversion as the under-pole matrix.
                table = compute_placidian_arcs_matrix(records, complementary);
            }
            return arcs_table_to_list(table, records.size());
        },
        "Compute NxN matrix of Placidian (direct, converse) primary direction arcs with GIL "
        "released.",
        py::arg("points"), py::arg("converse_mode") = "T");
}

} // namespace orrim::native::bind
