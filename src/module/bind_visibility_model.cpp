// Host surface of the photometric visibility model: the sky's brightness, the
// extinction and the limiting magnitude at a place of the sky, and the heliacal
// phenomena searched with them.
#include <array>
#include <stdexcept>
#include <string>
#include <tuple>
#include <vector>

#include <pybind11/pybind11.h>
#include <pybind11/stl.h>

#include "evaluators/composite_evaluators.hpp"
#include "module/registrations.hpp"
#include "time/delta_t_table.hpp"
#include "visibility/heliacal_model.hpp"
#include "visibility/sky_brightness.hpp"

namespace py = pybind11;

namespace orrim::native::bind {

namespace {

using AtmosphereArgs = std::tuple<double, double, double, double, double, double>;
using ObserverArgs = std::tuple<double, double, double, double, double>;

Atmosphere atmosphere_of(const AtmosphereArgs& a) {
    return {std::get<0>(a), std::get<1>(a), std::get<2>(a), std::get<3>(a), std::get<4>(a),
            std::get<5>(a)};
}

Observer observer_of(const ObserverArgs& o) {
    return {std::get<0>(o), std::get<1>(o), std::get<2>(o), std::get<3>(o), std::get<4>(o)};
}

py::tuple moment_tuple(const HeliacalMoment& m) {
    return py::make_tuple(m.seen, m.jd_tt, m.target_altitude, m.target_magnitude,
                          m.limiting_magnitude, m.sun_altitude);
}

} // namespace

void register_visibility_model(py::module_& m) {
    m.def(
        "_sky_model",
        [](const AtmosphereArgs& atmosphere, const std::array<double, 6>& geometry,
           const ObserverArgs& observer) {
            const Atmosphere a = atmosphere_of(atmosphere);
            const Observer o = observer_of(observer);
            check_observer(o);
            const ExtinctionCoefficients k = extinction_coefficients(a);
            const SkyGeometry g{geometry[0], geometry[1], geometry[2],
                                geometry[3], geometry[4], geometry[5]};
            const BandValues b = sky_brightness_nl(k, a, g);
            const BandValues e = extinction_at(k, g.target_zenith_deg);
            return py::make_tuple(limiting_magnitude(b[2], o), b, e, k.total);
        },
        py::arg("atmosphere"), py::arg("geometry"), py::arg("observer"),
        "_sky_model(atmosphere, geometry, observer) -> (limiting_magnitude_v, "
        "sky_brightness_nl[5], extinction_mag[5], k_per_airmass[5])\n\natmosphere: (height_m, "
        "temperature_c, relative_humidity, latitude_deg, month, year); geometry: "
        "(target_zenith, moon_zenith, sun_zenith, moon_distance, sun_distance, "
        "moon_phase_angle) in degrees; observer: (age_years, threshold_factor, aperture_mm, "
        "magnification, transmission). The limiting magnitude is before the extinction "
        "toward the target. Bands U, B, V, R, I.");

    m.def("_scotopic_colour_shift", &scotopic_colour_shift, py::arg("b_minus_v"),
          "_scotopic_colour_shift(b_minus_v) -> magnitudes\n\nThe brightening (negative) of "
          "a source of colour B - V to the dark-adapted eye relative to white.");

    m.def(
        "_heliacal_phenomenon",
        [](const EvaluatorPtr& target, bool light_time, double b_minus_v,
           const std::vector<double>& magnitude_jd_tt, const std::vector<double>& magnitude,
           const EvaluatorPtr& sun, const EvaluatorPtr& moon, const EvaluatorPtr& earth,
           const std::shared_ptr<DeltaTTable>& delta_t, double lat_deg, double lon_deg,
           double height_m, const AtmosphereArgs& atmosphere, const ObserverArgs& observer,
           double jd_ut_start, int days, int kind, double max_elongation_deg,
           int min_unseen_days, bool moonlight) {
            if (!target || !sun || !moon || !earth || !delta_t) {
                throw std::invalid_argument(
                    "_heliacal_phenomenon requires the target, Sun, Moon and Earth evaluators "
                    "and a Delta T table");
            }
            if (kind < 0 || kind > 3) {
                throw std::invalid_argument("_heliacal_phenomenon: kind must be 0, 1, 2 or 3");
            }
            HeliacalTarget t;
            t.evaluator = target.get();
            t.light_time = light_time;
            t.b_minus_v = b_minus_v;
            t.magnitude_jd_tt = magnitude_jd_tt;
            t.magnitude = magnitude;
            HeliacalResult r;
            {
                py::gil_scoped_release release;
                r = search_heliacal_phenomenon(t, *sun, *moon, *earth, *delta_t, lat_deg, lon_deg,
                                               height_m, atmosphere_of(atmosphere),
                                               observer_of(observer), jd_ut_start, days,
                                               static_cast<HeliacalPhenomenon>(kind),
                                               max_elongation_deg, min_unseen_days, moonlight);
            }
            return py::make_tuple(r.found, r.day, moment_tuple(r.moment));
        },
        py::arg("target"), py::arg("light_time"), py::arg("b_minus_v"), py::arg("magnitude_jd_tt"),
        py::arg("magnitude"), py::arg("sun"), py::arg("moon"), py::arg("earth"),
        py::arg("delta_t"), py::arg("lat_deg"), py::arg("lon_deg"), py::arg("height_m"),
        py::arg("atmosphere"), py::arg("observer"), py::arg("jd_ut_start"), py::arg("days"),
        py::arg("kind"), py::arg("max_elongation_deg") = 180.0, py::arg("min_unseen_days") = 5,
        py::arg("moonlight") = false,
        "_heliacal_phenomenon(...) -> (found, day, (seen, jd_tt, target_altitude, "
        "target_magnitude, limiting_magnitude, sun_altitude))\n\nThe first (kinds 0 morning "
        "first, 2 evening first) or last (1 evening last, 3 morning last) day of visibility "
        "by the photometric model, searched over days from the local day of jd_ut_start.");
}

} // namespace orrim::native::bind
