// Host surface of the primary-direction arc table of a speculum (the package's
// orrim.directions).
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include <pybind11/numpy.h>
#include <pybind11/pybind11.h>

#include "houses/direction_table.hpp"
#include "module/record_batch.hpp"
#include "module/registrations.hpp"

namespace orrim::native::bind {

namespace py = pybind11;

namespace {

using Table = py::array_t<double, py::array::c_style | py::array::forcecast>;
using Indices = py::array_t<std::int64_t, py::array::c_style | py::array::forcecast>;

constexpr py::ssize_t kTableColumns = 9;

} // namespace

void register_directions(py::module_& m) {
    m.def(
        "_primary_direction_select",
        [](const Table& table, double max_arc, const Indices& sig_group,
           const Indices& prom_group, bool converse) {
            if (table.ndim() != 3 || table.shape(2) != 2 || sig_group.ndim() != 1 ||
                prom_group.ndim() != 1 || sig_group.shape(0) != table.shape(0) ||
                prom_group.shape(0) != table.shape(1)) {
                throw py::value_error("table must have shape (len(sig_group), "
                                      "len(prom_group), 2)");
            }
            const auto ns = static_cast<std::size_t>(table.shape(0));
            const auto np = static_cast<std::size_t>(table.shape(1));
            std::vector<DirectionCandidate> found;
            {
                py::gil_scoped_release release;
                found = select_direction_arcs(table.data(), ns, np, max_arc, sig_group.data(),
                                              prom_group.data(), converse);
            }
            const auto n = static_cast<py::ssize_t>(found.size());
            py::array_t<std::int64_t> sig(n);
            py::array_t<std::int64_t> prom(n);
            py::array_t<bool> conv(n);
            py::array_t<double> arc(n);
            std::int64_t* s = sig.mutable_data();
            std::int64_t* p = prom.mutable_data();
            bool* c = conv.mutable_data();
            double* a = arc.mutable_data();
            for (std::size_t i = 0; i < found.size(); ++i) {
                s[i] = found[i].sig;
                p[i] = found[i].prom;
                c[i] = found[i].converse;
                a[i] = found[i].arc;
            }
            return py::make_tuple(sig, prom, conv, arc);
        },
        py::arg("table"), py::arg("max_arc"), py::arg("sig_group"), py::arg("prom_group"),
        py::arg("converse") = true,
        "_primary_direction_select(table, max_arc, sig_group, prom_group, converse=True) -> "
        "(sig, prom, converse, arc)\n\nThe cells of a direction table with an arc of at "
        "most max_arc, the pairs of one group (the same point) left out, sorted by arc.");
    m.def(
        "_speculum_table",
        [](const Table& lon, const Table& lat, double armc, double obliquity, double geo_lat) {
            if (lon.ndim() != 1 || lat.ndim() != 1 || lon.shape(0) != lat.shape(0)) {
                throw py::value_error("lon and lat must be one-dimensional of the same length");
            }
            const auto n = static_cast<std::size_t>(lon.shape(0));
            py::array_t<double> out({lon.shape(0), static_cast<py::ssize_t>(kSpeculumColumns)});
            double* o = out.mutable_data();
            const double* l = lon.data();
            const double* b = lat.data();
            {
                py::gil_scoped_release release;
                speculum_rows(l, b, n, armc, obliquity, geo_lat, o);
            }
            return out;
        },
        py::arg("lon"), py::arg("lat"), py::arg("armc"), py::arg("obliquity"),
        py::arg("geo_lat"),
        "_speculum_table(lon, lat, armc, obliquity, geo_lat) -> ndarray (N, 11)\n\nThe "
        "speculum of ecliptic points (degrees): ra, dec, ha, dsa, nsa, upper, f, "
        "is_eastern, pole, meridian distance, has semi-arcs.");
    m.def(
        "_primary_direction_table",
        [](const Table& speculum, const Indices& sig, const Indices& prom,
           const std::string& method, double geo_lat, int threads) {
            if (speculum.ndim() != 2 ||
                (speculum.shape(1) != kTableColumns &&
                 speculum.shape(1) != static_cast<py::ssize_t>(kSpeculumColumns))) {
                throw py::value_error("speculum must have shape (N, 9) or (N, 11): ra, dec, "
                                      "ha, dsa, nsa, upper, f, is_eastern, pole[, md, "
                                      "has semi-arcs]");
            }
            const auto stride = static_cast<std::size_t>(speculum.shape(1));
            if (sig.ndim() != 1 || prom.ndim() != 1) {
                throw py::value_error("sig and prom must be one-dimensional index arrays");
            }
            if (method.size() != 1) {
                throw py::value_error("direction method must be one of P, C, M, R, T, Z, "
                                      "not '" + method + "'");
            }
            const auto n = static_cast<std::size_t>(speculum.shape(0));
            std::vector<NativeSpeculumPoint> points(n);
            std::vector<double> poles(n);
            const double* s = speculum.data();
            for (std::size_t i = 0; i < n; ++i, s += stride) {
                NativeSpeculumPoint& p = points[i];
                p.ra = s[0];
                p.dec = s[1];
                p.ha = s[2];
                p.dsa = s[3];
                p.nsa = s[4];
                p.upper = s[5] != 0.0;
                p.f = s[6];
                p.is_eastern = s[7] != 0.0;
                poles[i] = s[8];
            }
            const auto ns = static_cast<std::size_t>(sig.shape(0));
            const auto np = static_cast<std::size_t>(prom.shape(0));
            py::array_t<double> out({static_cast<py::ssize_t>(ns), static_cast<py::ssize_t>(np),
                                     static_cast<py::ssize_t>(2)});
            double* o = out.mutable_data();
            const std::int64_t* si = sig.data();
            const std::int64_t* pi = prom.data();
            run_record_batch(threads, [&] {
                direction_arc_table(points.data(), poles.data(), n, si, ns, pi, np, method[0],
                                    geo_lat, o, threads);
            });
            return out;
        },
        py::arg("speculum"), py::arg("sig"), py::arg("prom"), py::arg("method"),
        py::arg("geo_lat"), py::arg("threads") = 0,
        "_primary_direction_table(speculum, sig, prom, method, geo_lat, threads=0) -> "
        "ndarray (len(sig), len(prom), 2)\n\nDirect and converse arcs (degrees) of every "
        "(significator sig[a], promissor prom[b]) pair of a speculum (rows ra, dec, ha, dsa, "
        "nsa, upper, f, is_eastern, pole): method P Placidian mundane, C/M/R/T under the "
        "pole of the circle of position, Z under the given poles; NaN where a pair has no "
        "arc.");
}

} // namespace orrim::native::bind
