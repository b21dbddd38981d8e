// Host surface of the further house systems: cusps of every system by letter (the
// Gauquelin sectors' 36 among them) and the house positions of points, one at a time
// or over arrays of charts on OpenMP threads; the midpoints and aspect patterns of a
// chart's points.
#include <array>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <limits>
#include <stdexcept>
#include <string>
#include <vector>

#include <pybind11/numpy.h>
#include <pybind11/pybind11.h>
#include <pybind11/stl.h>

#include "chart/relations.hpp"
#include "houses/extended_house_systems.hpp"
#include "houses/house_positions.hpp"
#include "math/record_loop.hpp"
#include "module/convert.hpp"
#include "module/record_batch.hpp"
#include "module/registrations.hpp"
#include "module/slot_records.hpp"

namespace orrim::native::bind {

namespace py = pybind11;

namespace {

using Array = py::array_t<double, py::array::c_style>;

char read_letter(const std::string& code) {
    if (code.size() != 1) {
        throw std::invalid_argument("house system code must be one letter (got '" + code + "')");
    }
    return code[0];
}

PolarRule read_rule(const std::string& polar) {
    if (polar == "raise") {
        return PolarRule::kRaise;
    }
    if (polar == "porphyry") {
        return PolarRule::kPorphyry;
    }
    throw std::invalid_argument("polar must be 'raise' or 'porphyry' (got '" + polar + "')");
}

// A host array of float64 with the given number of dimensions, C-contiguous and aligned.
Array read_array(const py::object& obj, const char* name, int ndim) {
    const py::module_ np = py::module_::import("numpy");
    const py::array raw = np.attr("asarray")(obj);
    if (!np.attr("can_cast")(raw.dtype(), np.attr("float64"), "safe").cast<bool>()) {
        throw std::invalid_argument(std::string(name) + " must be a float64 array (got dtype " +
                                    py::str(raw.dtype()).cast<std::string>() + ")");
    }
    if (raw.ndim() != ndim) {
        throw std::invalid_argument(std::string(name) + " must have " + std::to_string(ndim) +
                                    " dimension(s) (got " + std::to_string(raw.ndim()) + ")");
    }
    return Array::ensure(np.attr("require")(raw, "float64", py::make_tuple("C", "A")));
}

} // namespace

void register_houses_more(py::module_& m) {
    m.def(
        "_house_cusps_all",
        [](double armc, double obliquity, double lat, const std::string& system,
           const std::string& polar, double sun_dec) {
            const char code = read_letter(system);
            const PolarRule rule = read_rule(polar);
            if (code == 'G') {
                if (!std::isfinite(armc) || !std::isfinite(obliquity) || !std::isfinite(lat) ||
                    !(lat >= -90.0 && lat <= 90.0)) {
                    throw std::invalid_argument("house cusps need a finite armc, obliquity and a "
                                                "latitude within [-90, 90]");
                }
                if (house_system_fails_at('G', obliquity, lat) && rule == PolarRule::kPorphyry) {
                    HouseCusps c;
                    {
                        py::gil_scoped_release release;
                        c = extended_house_cusps(armc, obliquity, lat, 'O', rule);
                    }
                    return steal_or_throw(new_float_tuple(c.data(), 12));
                }
                SectorCusps s;
                {
                    py::gil_scoped_release release;
                    s = gauquelin_sector_cusps(armc, obliquity, lat);
                }
                return steal_or_throw(new_float_tuple(s.data(), 36));
            }
            HouseCusps c;
            {
                py::gil_scoped_release release;
                c = extended_house_cusps(armc, obliquity, lat, code, rule, sun_dec);
            }
            return steal_or_throw(new_float_tuple(c.data(), 12));
        },
        py::arg("armc"), py::arg("obliquity"), py::arg("lat"), py::arg("system"),
        py::arg("polar") = "raise", py::arg("sun_dec") = std::numeric_limits<double>::quiet_NaN(),
        "_house_cusps_all(armc, obliquity, lat, system, polar='raise', sun_dec=nan) -> tuple\n\n"
        "Cusps (degrees) of any house system by letter: the thirteen of _house_cusps_ext and "
        "F, H, I, i, J, L, N, Q, S, U, Y (12 cusps) and G (36 Gauquelin sectors). sun_dec, "
        "the Sun's declination, is read by I and i.");

    m.def(
        "_house_position",
        [](const std::string& system, double armc, double obliquity, double lat, double lon,
           double blat, double sun_dec) {
            const char code = read_letter(system);
            if (*house_system_name(code) == '\0') {
                throw std::invalid_argument(std::string("Unsupported native house system: ") +
                                            code);
            }
            double p = 0.0;
            {
                py::gil_scoped_release release;
                HouseCusps c{};
                const bool simple = code == 'L' || code == 'Q' || code == 'K';
                if (simple) {
                    c = extended_house_cusps(armc, obliquity, lat, code, PolarRule::kRaise,
                                             sun_dec);
                }
                p = house_position(code, armc, obliquity, lat, lon, blat, sun_dec,
                                   simple ? c.data() : nullptr);
            }
            return p;
        },
        py::arg("system"), py::arg("armc"), py::arg("obliquity"), py::arg("lat"), py::arg("lon"),
        py::arg("blat") = 0.0, py::arg("sun_dec") = std::numeric_limits<double>::quiet_NaN(),
        "_house_position(system, armc, obliquity, lat, lon, blat=0, sun_dec=nan) -> float\n\n"
        "House position 1 <= p < 13 (1 <= p < 37 for G) of the ecliptic point (lon, blat).");

    m.def(
        "_house_positions_array",
        [](const std::string& system, const py::object& armc, const py::object& obliquity,
           const py::object& lat, const py::object& lon, const py::object& blat,
           const py::object& sun_dec, const py::object& cusps, int threads) {
            const char code = read_letter(system);
            if (*house_system_name(code) == '\0') {
                throw std::invalid_argument(std::string("Unsupported native house system: ") +
                                            code);
            }
            const Array a = read_array(armc, "armc", 1);
            const Array e = read_array(obliquity, "obliquity", 1);
            const Array la = read_array(lat, "lat", 1);
            const Array sd = read_array(sun_dec, "sun_dec", 1);
            const Array lo = read_array(lon, "lon", 2);
            const Array bl = read_array(blat, "blat", 2);
            const Array cu = read_array(cusps, "cusps", 2);
            const auto n = static_cast<std::size_t>(a.shape(0));
            const auto nb = static_cast<std::size_t>(lo.shape(1));
            const auto nc = static_cast<std::size_t>(cu.shape(1));
            if (static_cast<std::size_t>(e.shape(0)) != n ||
                static_cast<std::size_t>(la.shape(0)) != n ||
                static_cast<std::size_t>(sd.shape(0)) != n ||
                static_cast<std::size_t>(lo.shape(0)) != n ||
                static_cast<std::size_t>(bl.shape(0)) != n ||
                static_cast<std::size_t>(bl.shape(1)) != nb ||
                static_cast<std::size_t>(cu.shape(0)) != n || (nc != 12 && nc != 36)) {
                throw std::invalid_argument("armc, obliquity, lat and sun_dec (N,), lon and blat "
                                            "(N, B) and cusps (N, 12 or 36) must agree");
            }
            const auto sn = static_cast<py::ssize_t>(n);
            const auto sb = static_cast<py::ssize_t>(nb);
            Array dec({sn, sb});
            py::array_t<std::int32_t> house({sn, sb});
            Array pos({sn, sb});
            const double* pa = a.data();
            const double* pe = e.data();
            const double* pl = la.data();
            const double* ps = sd.data();
            const double* plo = lo.data();
            const double* pbl = bl.data();
            const double* pc = cu.data();
            double* od = dec.mutable_data();
            std::int32_t* oh = house.mutable_data();
            double* op = pos.mutable_data();
            run_record_batch(threads, [&] {
                for_each_record(n, threads, [&](std::size_t i) {
                    for (std::size_t b = 0; b < nb; ++b) {
                        const std::size_t k = i * nb + b;
                        od[k] = ecliptic_declination(plo[k], pbl[k], pe[i]);
                        // Twelve cusps are the system's own (for the positions between
                        // cusps); a Gauquelin row of 36 is not read.
                        const double p = house_position(code, pa[i], pe[i], pl[i], plo[k], pbl[k],
                                                        ps[i], nc == 12 ? pc + i * nc : nullptr);
                        op[k] = p;
                        oh[k] = std::isfinite(p) ? static_cast<std::int32_t>(std::floor(p)) : 0;
                    }
                });
            });
            return py::make_tuple(dec, house, pos);
        },
        py::arg("system"), py::arg("armc"), py::arg("obliquity"), py::arg("lat"), py::arg("lon"),
        py::arg("blat"), py::arg("sun_dec"), py::arg("cusps"), py::arg("threads") = 0,
        "_house_positions_array(system, armc, obliquity, lat, lon, blat, sun_dec, cusps, "
        "threads=0) -> (dec (N, B), house (N, B) int32, pos (N, B))\n\n"
        "Declinations of date, houses and house positions of B points in each of N charts, "
        "on OpenMP threads over the charts.");

    m.def(
        "_midpoints",
        [](const py::tuple& names, const std::vector<double>& lon, py::handle record) {
            const SlotRecord maker(record, "record");
            if (maker.size() != 3) {
                throw py::value_error("midpoints: the record builder must take 3 values, not " +
                                      std::to_string(maker.size()));
            }
            const std::size_t n = lon.size();
            if (static_cast<std::size_t>(names.size()) != n) {
                throw py::value_error("midpoints: names and lon must have the same length");
            }
            for (const double v : lon) {
                if (!std::isfinite(v)) {
                    throw py::value_error("midpoints: longitudes must be finite");
                }
            }
            std::vector<double> mid(n > 1 ? n * (n - 1) / 2 : 0);
            {
                py::gil_scoped_release release;
                near_midpoints(lon.data(), n, mid.data());
            }
            py::list out;
            std::size_t k = 0;
            for (std::size_t i = 0; i < n; ++i) {
                for (std::size_t j = i + 1; j < n; ++j) {
                    const py::object value = steal_or_throw(PyFloat_FromDouble(mid[k++]));
                    PyObject* values[3] = {names[i].ptr(), names[j].ptr(), value.ptr()};
                    out.append(steal_or_throw(maker.make(values)));
                }
            }
            return out;
        },
        py::arg("names"), py::arg("lon"), py::arg("record"),
        "_midpoints(names, lon, record) -> list\n\nrecord(names[i], names[j], near midpoint) "
        "for every pair i < j, in pair order.");

    m.def(
        "_aspect_patterns",
        [](const std::vector<double>& lon, const std::array<double, 6>& orbs) {
            for (const double v : lon) {
                if (!std::isfinite(v)) {
                    throw py::value_error("aspect patterns: longitudes must be finite");
                }
            }
            for (const double o : orbs) {
                if (!std::isfinite(o) || o < 0.0) {
                    throw py::value_error("aspect patterns: orbs must be finite and not negative");
                }
            }
            std::vector<PatternHit> hits;
            {
                py::gil_scoped_release release;
                hits = aspect_patterns(lon.data(), lon.size(), orbs);
            }
            static const char* kinds[] = {"grand trine", "T-square", "grand cross", "yod",
                                          "kite", "mystic rectangle"};
            py::list out;
            for (const PatternHit& h : hits) {
                py::tuple members(h.count);
                for (int k = 0; k < h.count; ++k) {
                    members[static_cast<std::size_t>(k)] = py::int_(h.members[static_cast<std::size_t>(k)]);
                }
                out.append(py::make_tuple(kinds[static_cast<int>(h.kind)], members));
            }
            return out;
        },
        py::arg("lon"), py::arg("orbs"),
        "_aspect_patterns(lon, orbs) -> list of (kind, member indices)\n\nAspect patterns "
        "among the longitudes; orbs of the conjunction, sextile, square, trine, quincunx "
        "and opposition.");
}

} // namespace orrim::native::bind
