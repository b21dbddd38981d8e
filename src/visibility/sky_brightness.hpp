// A photometric model of what the eye can see: the brightness of the sky, the
// extinction of the atmosphere and the eye's threshold, in five spectral bands
// (U, B, V, R, I at 365, 440, 550, 700 and 900 nm).
//
// Sources:
//  * B. E. Schaefer, "To the visual limits", Sky & Telescope 95 (5), 57-60 (1998), and
//    its program: the extinction coefficients per unit air mass (Rayleigh scattering by
//    the gas, aerosols with the humidity and the season, ozone with the latitude and
//    the season, water vapour), the air masses of each, the dark-sky brightness with
//    the solar cycle, the twilight and daylight terms and the threshold;
//  * B. E. Schaefer, "Astronomy and the limits of vision", Vistas in Astronomy 36,
//    311-361 (1993), for the model's derivation and its components;
//  * K. Krisciunas and B. E. Schaefer, "A model of the brightness of moonlight", PASP
//    103, 1033-1039 (1991): the Moon's magnitude by its phase angle and the scattering
//    function f(rho) = 10^5.36 (1.06 + cos^2 rho) + 10^(6.15 - rho/40) + 6.2e7 / rho^2;
//  * B. E. Schaefer, "Telescopic limiting magnitudes", PASP 102, 212-229 (1990), after
//    H. R. Blackwell, "Contrast thresholds of the human eye", J. Opt. Soc. Am. 36,
//    624-643 (1946): the threshold illuminance I = C1 (1 + sqrt(C2 B))^2 (foot-candles,
//    B the background in nanolamberts) with (C1, C2) = (10^-9.8, 10^-1.9) for scotopic
//    and (10^-8.35, 10^-5.9) for photopic vision (the boundary at 1500 nL), and the
//    magnitude of an illuminance m = -16.57 - 2.5 log10 I.
#pragma once

#include <array>

#include "visibility/physical_visibility.hpp"

namespace orrim::native {

inline constexpr int kPhotometricBands = 5;
using BandValues = std::array<double, kPhotometricBands>;

// The band wavelengths (nm) of the model.
inline constexpr BandValues kBandWavelengthNm = {365.0, 440.0, 550.0, 700.0, 900.0};

// The state of the atmosphere at a site: height above sea level (m), temperature (deg
// C), relative humidity (percent, 0 to 100), geodetic latitude (degrees) and the month
// (1 to 12, fractional) for the seasonal terms, the year for the solar cycle.
struct Atmosphere {
    double height_m = 0.0;
    double temperature_c = 15.0;
    double relative_humidity = 40.0;
    double latitude_deg = 0.0;
    double month = 1.0;
    double year = 2000.0;
};

// Extinction coefficients per unit air mass (magnitudes) of each band, by component.
struct ExtinctionCoefficients {
    BandValues rayleigh{};
    BandValues aerosol{};
    BandValues ozone{};
    BandValues water{};
    BandValues total{};
};

// Throws std::invalid_argument "atmosphere: height must be within [-500, 10000] m",
// "atmosphere: temperature must be within [-90, 60] C", "atmosphere: relative humidity
// must be within [0, 100] percent", "atmosphere: month must be within [1, 13)",
// "atmosphere: latitude must be within [-90, 90]", "atmosphere: year must be finite".
ExtinctionCoefficients extinction_coefficients(const Atmosphere& a);

// Extinction (magnitudes) of each band along a line of sight at zenith distance z_deg
// (degrees, 0 to 90): the gas and water air mass 1/(cos z + 0.0286 e^(-10.5 cos z)),
// the aerosol one 1/(cos z + 0.0123 e^(-24.5 cos z)), the ozone layer's at 20 km
// 1/sqrt(1 - (sin z / (1 + 20/6378))^2).
BandValues extinction_at(const ExtinctionCoefficients& k, double z_deg);

// The table of extinction magnitudes of a site by altitude: one row per degree of
// altitude from 0 to 90 (row r at altitude r, i.e. zenith distance 90 - r), one
// column per band, as the direct-extinction kernel holds it.
PhysicalVisibilityDirectExtinctionKernel extinction_table(const ExtinctionCoefficients& k);

// Extinction magnitudes and transmissions of each band at an altitude (degrees, 0 to
// 90) interpolated in that table.
DirectExtinctionRow extinction_from_table(const PhysicalVisibilityDirectExtinctionKernel& table,
                                          double altitude_deg);

// The geometry of the sky at a target: its zenith distance, the zenith distances of the
// Moon and the Sun, the target's angular distances from them (degrees), and the Moon's
// phase angle (degrees, 0 at full moon).
struct SkyGeometry {
    double target_zenith_deg = 0.0;
    double moon_zenith_deg = 180.0;
    double sun_zenith_deg = 180.0;
    double moon_distance_deg = 180.0;
    double sun_distance_deg = 180.0;
    double moon_phase_angle_deg = 180.0;
};

// The sky's surface brightness at the target in each band, in nanolamberts: the dark
// sky (airglow and unresolved stars, with the solar cycle), moonlight (zero with the
// Moon below the horizon), and the lesser of twilight and daylight.
BandValues sky_brightness_nl(const ExtinctionCoefficients& k, const Atmosphere& a,
                             const SkyGeometry& g);

// The observer and the optical aid: age (years) for the eye pupil's diameter
// 7 mm exp(-0.5 (age/100)^2) (Schaefer 1990), whose area scales the light the eye gathers
// (the threshold is that of the standard observer of age 36), an observer factor multiplying the
// threshold (1 for a typical experienced observer; Schaefer 1990 finds the observers'
// thresholds scattered by about 0.3 magnitude, a factor of 10^(0.4 x 0.3)), and an aid
// of aperture (mm, 0 for the naked eye), magnification and transmission: the aid
// gathers the light of a star by t (min(D, M d) / d)^2 and dims the sky's surface
// brightness by t (min(D / M, d) / d)^2, d the eye's pupil (Schaefer 1990).
struct Observer {
    double age_years = 36.0;
    double threshold_factor = 1.0;
    double aperture_mm = 0.0;
    double magnification = 1.0;
    double transmission = 1.0;
};

// Throws std::invalid_argument "observer: age must be within [1, 120] years",
// "observer: threshold factor must be positive and finite", "observer: aperture must be
// 0 or within [1, 10000] mm", "observer: magnification must be within [1, 1000]",
// "observer: transmission must be within (0, 1]".
void check_observer(const Observer& o);

// The limiting magnitude (V) of a point source seen against a background of V-band
// surface brightness background_nl (nanolamberts) by the observer, before the
// extinction toward the source.
double limiting_magnitude(double background_nl, const Observer& o);

} // namespace orrim::native
