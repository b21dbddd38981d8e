// Host surface of the eclipse catalogues: one engine over the Sun, Moon and Earth
// evaluators and a Delta T table; catalogues come back as NumPy rows filled with the
// interpreter lock released.
#include <array>
#include <cstddef>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include <pybind11/numpy.h>
#include <pybind11/pybind11.h>
#include <pybind11/stl.h>

#include "eclipses/eclipses.hpp"
#include "module/record_batch.hpp"
#include "module/registrations.hpp"

namespace py = pybind11;

namespace orrim::native::bind {

namespace {

// A site's circumstances of a solar eclipse, computed without the interpreter lock.
LocalSolarEclipse local_solar_unlocked(const EclipseEngine& engine, double jd_tt, double lat_deg,
                                       double lon_deg, double height_m) {
    py::gil_scoped_release release;
    return engine.local_solar(jd_tt, lat_deg, lon_deg, height_m);
}

// The host tuple of local_solar (nine values), with what the site sees after them when
// visible (local_circumstances).
py::tuple local_solar_tuple(const LocalSolarEclipse& r, bool visible) {
    const py::tuple contacts =
        py::make_tuple(r.contacts[0], r.contacts[1], r.contacts[2], r.contacts[3]);
    const py::tuple altitudes =
        py::make_tuple(r.sun_altitude_deg[0], r.sun_altitude_deg[1], r.sun_altitude_deg[2],
                       r.sun_altitude_deg[3], r.sun_altitude_deg[4]);
    if (!visible) {
        return py::make_tuple(r.eclipsed, r.local_kind, contacts, r.maximum, r.magnitude,
                              r.diameter_ratio, r.obscuration, altitudes, r.seen);
    }
    return py::make_tuple(
        r.eclipsed, r.local_kind, contacts, r.maximum, r.magnitude, r.diameter_ratio,
        r.obscuration, altitudes, r.seen,
        py::make_tuple(r.seen_at[0], r.seen_at[1], r.seen_at[2], r.seen_at[3], r.seen_at[4]),
        r.sunrise, r.sunset, r.visible_start, r.visible_end, r.visible_maximum,
        r.visible_magnitude, r.visible_obscuration);
}

using Array = py::array_t<double, py::array::c_style>;

constexpr py::ssize_t kSolarColumns = 12;
constexpr py::ssize_t kLunarColumns = 13;

py::tuple vec_tuple(const Vec3& v) {
    return py::make_tuple(v.x, v.y, v.z);
}

py::tuple besselian_tuple(const BesselianElements& b) {
    const auto poly = [](const std::array<double, 4>& a) {
        return py::make_tuple(a[0], a[1], a[2], a[3]);
    };
    return py::make_tuple(b.t0_tt, b.delta_t_s, poly(b.x), poly(b.y), poly(b.d), poly(b.mu),
                          poly(b.l1), poly(b.l2), b.tan_f1, b.tan_f2);
}

py::tuple path_tuple(const EclipsePath& p) {
    const auto points = [](const std::vector<PathPoint>& v) {
        Array a({static_cast<py::ssize_t>(v.size()), py::ssize_t{3}});
        double* o = a.mutable_data();
        for (const PathPoint& q : v) {
            *o++ = q.jd_tt;
            *o++ = q.lat_deg;
            *o++ = q.lon_deg;
        }
        return a;
    };
    const auto values = [](const std::vector<double>& v) {
        Array a(static_cast<py::ssize_t>(v.size()));
        std::copy(v.begin(), v.end(), a.mutable_data());
        return a;
    };
    return py::make_tuple(points(p.central), values(p.central_duration_s), values(p.width_km),
                          points(p.umbral_north), points(p.umbral_south),
                          points(p.penumbral_north), points(p.penumbral_south),
                          points(p.sunrise), points(p.sunset));
}

} // namespace

void register_eclipses(py::module_& m) {
    py::class_<EclipseEngine, std::shared_ptr<EclipseEngine>>(
        m, "_EclipseEngine",
        "Solar and lunar eclipse catalogues and local circumstances from barycentric Sun, "
        "Moon and Earth evaluators (TDB) and a Delta T table (TT - UT1).")
        .def(py::init([](EvaluatorPtr sun, EvaluatorPtr moon, EvaluatorPtr earth,
                         std::vector<double> delta_t_jd_tt, std::vector<double> delta_t_seconds,
                         const std::string& lunar_radius) {
                 double inner = kEclipseMoonRadiusKm;
                 if (lunar_radius == "nasa") {
                     inner = kEclipseMoonUmbralRadiusKm;
                 } else if (lunar_radius != "iau") {
                     throw py::value_error("lunar_radius must be 'nasa' or 'iau', got '" +
                                           lunar_radius + "'");
                 }
                 DeltaTTable table(std::move(delta_t_jd_tt), std::move(delta_t_seconds));
                 return std::make_shared<EclipseEngine>(std::move(sun), std::move(moon),
                                                        std::move(earth), std::move(table),
                                                        kEclipseMoonRadiusKm, inner);
             }),
             py::arg("sun"), py::arg("moon"), py::arg("earth"), py::arg("delta_t_jd_tt"),
             py::arg("delta_t_seconds"), py::arg("lunar_radius") = "iau",
             "lunar_radius: 'iau', one lunar radius k = 0.2725076 equatorial Earth radii for "
             "every quantity, or 'nasa', k = 0.2725076 for the exterior quantities (penumbra, "
             "c1 and c4, partial magnitudes) and k = 0.272281 for the interior ones (umbra, c2 "
             "and c3, kinds, central magnitudes and durations).")
        .def(
            "apparent",
            [](const EclipseEngine& self, double jd_tt) {
                ApparentSunMoon a;
                {
                    py::gil_scoped_release release;
                    a = self.apparent(jd_tt);
                }
                return py::make_tuple(vec_tuple(a.sun), vec_tuple(a.moon));
            },
            py::arg("jd_tt"),
            "apparent(jd_tt) -> (sun_xyz_km, moon_xyz_km)\n\nApparent geocentric Sun and Moon "
            "(light time, annual aberration) on the GCRS axes at a TT Julian date.")
        .def(
            "ut1_from_tt",
            [](const EclipseEngine& self, double jd_tt) { return self.ut1_from_tt(jd_tt); },
            py::arg("jd_tt"))
        .def(
            "solar_eclipses",
            [](const EclipseEngine& self, double jd_tt_start, double jd_tt_end) {
                std::vector<SolarEclipse> rows;
                {
                    py::gil_scoped_release release;
                    rows = self.solar_eclipses(jd_tt_start, jd_tt_end);
                }
                Array out({static_cast<py::ssize_t>(rows.size()), kSolarColumns});
                double* o = out.mutable_data();
                for (const SolarEclipse& e : rows) {
                    const double v[kSolarColumns] = {static_cast<double>(e.kind),
                                                     e.central ? 1.0 : 0.0,
                                                     e.jd_tt,
                                                     e.jd_ut1,
                                                     e.lat_deg,
                                                     e.lon_deg,
                                                     e.magnitude,
                                                     e.gamma,
                                                     e.central_duration_s,
                                                     e.sun_altitude_deg,
                                                     static_cast<double>(e.saros.series),
                                                     static_cast<double>(e.saros.member)};
                    o = std::copy(v, v + kSolarColumns, o);
                }
                return out;
            },
            py::arg("jd_tt_start"), py::arg("jd_tt_end"),
            "solar_eclipses(jd_tt_start, jd_tt_end) -> ndarray (N, 12)\n\nOne row per solar "
            "eclipse with greatest eclipse in [start, end): kind (0 partial, 1 annular, 2 "
            "total, 3 hybrid), central (0/1), greatest eclipse TT and UT1 Julian dates, its "
            "geodetic latitude and longitude (degrees), magnitude, gamma, central duration at "
            "greatest eclipse (s, NaN unless central), the Sun's altitude there (degrees), the "
            "Saros series and member number.")
        .def(
            "local_solar",
            [](const EclipseEngine& self, double jd_tt, double lat_deg, double lon_deg,
               double height_m) {
                const LocalSolarEclipse r = local_solar_unlocked(self, jd_tt, lat_deg, lon_deg,
                                                                 height_m);
                return local_solar_tuple(r, false);
            },
            py::arg("jd_tt"), py::arg("lat_deg"), py::arg("lon_deg"), py::arg("height_m"),
            "local_solar(jd_tt, lat_deg, lon_deg, height_m) -> (eclipsed, local_kind, "
            "(c1, c2, c3, c4), maximum, magnitude, diameter_ratio, obscuration, (alt_c1, "
            "alt_c2, alt_c3, alt_c4, alt_max), seen)\n\nCircumstances at a site of the eclipse "
            "whose greatest eclipse is near jd_tt (TT). Contacts and maximum are TT Julian "
            "dates (NaN when absent); local_kind 0 none, 1 partial, 2 annular, 3 total; "
            "magnitude: fraction of the Sun's diameter covered at maximum; diameter_ratio: "
            "Moon / Sun apparent diameters there; altitudes are the Sun's geometric "
            "altitudes in degrees.")
        .def(
            "local_circumstances",
            [](const EclipseEngine& self, double jd_tt, double lat_deg, double lon_deg,
               double height_m) {
                const LocalSolarEclipse r = local_solar_unlocked(self, jd_tt, lat_deg, lon_deg,
                                                                 height_m);
                return local_solar_tuple(r, true);
            },
            py::arg("jd_tt"), py::arg("lat_deg"), py::arg("lon_deg"), py::arg("height_m"),
            "local_circumstances(jd_tt, lat_deg, lon_deg, height_m) -> the 9 values of "
            "local_solar followed by (seen_c1, seen_c2, seen_c3, seen_c4, seen_max), sunrise, "
            "sunset, visible_start, visible_end, visible_maximum (TT Julian dates, NaN when "
            "absent), visible_magnitude, visible_obscuration\n\nThe Sun is up while its lower "
            "limb is above the horizon with refraction (1013.25 mbar, 10 C); sunrise and "
            "sunset are the first ones strictly between c1 and c4.")
        .def(
            "local_lunar",
            [](const EclipseEngine& self, std::array<double, 7> epochs_tt, double lat_deg,
               double lon_deg, double height_m) {
                LocalLunarEclipse r;
                {
                    py::gil_scoped_release release;
                    r = self.local_lunar(epochs_tt, lat_deg, lon_deg, height_m);
                }
                py::tuple alts(7);
                py::tuple seen(7);
                for (std::size_t i = 0; i < 7; ++i) {
                    alts[i] = r.moon_altitude_deg[i];
                    seen[i] = py::bool_(r.seen_at[i]);
                }
                return py::make_tuple(alts, seen);
            },
            py::arg("epochs_tt"), py::arg("lat_deg"), py::arg("lon_deg"), py::arg("height_m"),
            "local_lunar(epochs_tt, lat_deg, lon_deg, height_m) -> (altitudes, seen)\n\nThe "
            "Moon at a site at the seven epochs p1, u1, u2, u3, u4, p4, greatest (TT Julian "
            "dates, NaN for absent contacts): the topocentric geometric altitude of its centre "
            "(degrees, NaN where absent) and whether its centre is above the refracted "
            "horizon.")
        .def(
            "besselian_elements",
            [](const EclipseEngine& self, double jd_tt_greatest) {
                BesselianElements b;
                {
                    py::gil_scoped_release release;
                    b = self.besselian_elements(jd_tt_greatest);
                }
                return besselian_tuple(b);
            },
            py::arg("jd_tt_greatest"),
            "besselian_elements(jd_tt_greatest) -> (t0_tt, delta_t_s, x, y, d, mu, l1, l2, "
            "tan_f1, tan_f2)\n\nBesselian elements of the solar eclipse with that greatest "
            "eclipse (TT): polynomial coefficients (a0..a3) in hours from t0, the whole TT hour "
            "nearest it; x, y, l1, l2 in equatorial Earth radii, d and mu in degrees.")
        .def(
            "besselian_at",
            [](const EclipseEngine& self, double jd_tt) {
                BesselianInstant b{};
                {
                    py::gil_scoped_release release;
                    b = self.besselian_at(jd_tt);
                }
                return py::make_tuple(b.x, b.y, b.d, b.mu, b.l1, b.l2, b.tan_f1, b.tan_f2);
            },
            py::arg("jd_tt"),
            "besselian_at(jd_tt) -> (x, y, d, mu, l1, l2, tan_f1, tan_f2)\n\nThe Besselian "
            "quantities at one TT instant.")
        .def(
            "path",
            [](const EclipseEngine& self, double jd_tt_greatest, double step_minutes) {
                EclipsePath p;
                {
                    py::gil_scoped_release release;
                    p = self.path(jd_tt_greatest, step_minutes);
                }
                return path_tuple(p);
            },
            py::arg("jd_tt_greatest"), py::arg("step_minutes"),
            "path(jd_tt_greatest, step_minutes) -> (central, duration_s, width_km, "
            "umbral_north, umbral_south, penumbral_north, penumbral_south, sunrise, "
            "sunset)\n\nThe ground "
            "path of a solar eclipse: arrays of rows (TT Julian date, latitude, longitude) "
            "in degrees, the central duration (s) and the path's width (km) at each central "
            "point.")
        .def(
            "elements_and_paths",
            [](const EclipseEngine& self, std::vector<double> jd_tt_greatest,
               double step_minutes, int threads) {
                std::vector<std::pair<BesselianElements, EclipsePath>> rows;
                run_record_batch(threads, [&] {
                    rows = self.elements_and_paths(jd_tt_greatest, step_minutes, threads);
                });
                py::list out;
                for (const auto& [b, p] : rows) {
                    out.append(py::make_tuple(besselian_tuple(b), path_tuple(p)));
                }
                return out;
            },
            py::arg("jd_tt_greatest"), py::arg("step_minutes"), py::arg("threads") = 0,
            "elements_and_paths(jd_tt_greatest, step_minutes, threads=0) -> [(elements, "
            "path)]\n\nbesselian_elements and path of each eclipse of the list, on OpenMP "
            "threads (0: OpenMP's default, 1: this thread); errors name the record.")
        .def(
            "sub_points",
            [](const EclipseEngine& self, double jd_tt) {
                std::array<double, 4> r{};
                {
                    py::gil_scoped_release release;
                    r = self.sub_points(jd_tt);
                }
                return py::make_tuple(r[0], r[1], r[2], r[3]);
            },
            py::arg("jd_tt"),
            "sub_points(jd_tt) -> (sun_lat, sun_lon, moon_lat, moon_lon)\n\nThe places "
            "where the apparent Sun and Moon stand at the zenith (geocentric directions on "
            "the Earth turning at UT1), degrees.")
        .def(
            "lunar_eclipses",
            [](const EclipseEngine& self, double jd_tt_start, double jd_tt_end) {
                std::vector<LunarEclipse> rows;
                {
                    py::gil_scoped_release release;
                    rows = self.lunar_eclipses(jd_tt_start, jd_tt_end);
                }
                Array out({static_cast<py::ssize_t>(rows.size()), kLunarColumns});
                double* o = out.mutable_data();
                for (const LunarEclipse& e : rows) {
                    const double v[5] = {static_cast<double>(e.kind), e.jd_tt,
                                         e.umbral_magnitude, e.penumbral_magnitude, e.gamma};
                    o = std::copy(v, v + 5, o);
                    o = std::copy(e.contacts.begin(), e.contacts.end(), o);
                    *o++ = static_cast<double>(e.saros.series);
                    *o++ = static_cast<double>(e.saros.member);
                }
                return out;
            },
            py::arg("jd_tt_start"), py::arg("jd_tt_end"),
            "lunar_eclipses(jd_tt_start, jd_tt_end) -> ndarray (N, 13)\n\nOne row per lunar "
            "eclipse with greatest eclipse in [start, end): kind (0 penumbral, 1 partial, 2 "
            "total), greatest eclipse TT Julian date, umbral and penumbral magnitudes, gamma, "
            "the contacts p1, u1, u2, u3, u4, p4 (TT Julian dates, NaN when absent), the Saros "
            "series and member number.");
}

} // namespace orrim::native::bind
