#include "visibility/sky_brightness.hpp"

#include <algorithm>
#include <cmath>
#include <stdexcept>
#include <vector>

#include "math/constants.hpp"

namespace orrim::native {

namespace {

// Rayleigh scattering goes as the wavelength to the power -4, the aerosols' as -1.3
// (normalised at 550 nm).
constexpr BandValues kOzone = {0.0, 0.0, 0.031, 0.008, 0.0};
constexpr BandValues kWater = {0.074, 0.045, 0.031, 0.020, 0.015};
// Dark-sky brightness at the zenith at solar minimum (the program's units: 1.11e-15 of
// them make a nanolambert), the Moon's colours (band less V), the Sun's and the Moon's
// magnitudes at a standard distance in each band (Schaefer 1998).
constexpr BandValues kNightSky = {8.0e-14, 7.0e-14, 1.0e-13, 1.0e-13, 3.0e-13};
constexpr BandValues kMoonColour = {1.36, 0.91, 0.00, -0.76, -1.17};
constexpr BandValues kSunMagnitude = {-25.96, -26.09, -26.74, -27.26, -27.55};
constexpr BandValues kMoonMagnitude = {-10.93, -10.45, -11.05, -11.90, -12.70};
constexpr double kUnitsPerNanolambert = 1.11e-15;
constexpr double kOzoneLayerKm = 20.0;
constexpr double kEarthRadiusKm = 6378.0;

double dim(double magnitudes) {
    return std::pow(10.0, -0.4 * magnitudes);
}

// The air mass of the sky-brightness terms (Schaefer 1998): 1/(cos z + 0.025 e^(-11 cos
// z)), 40 for a body below the horizon.
double air_mass(double z_deg) {
    const double c = std::cos(z_deg * kDegToRad);
    return c > 0.0 ? 1.0 / (c + 0.025 * std::exp(-11.0 * c)) : 40.0;
}

// Krisciunas and Schaefer's scattering function of the angular distance rho (degrees)
// with Schaefer's aureole term.
double scattering(double rho_deg) {
    const double rho = std::max(rho_deg, 0.01);
    const double c = std::cos(rho * kDegToRad);
    return 6.2e7 / (rho * rho) + std::pow(10.0, 6.15 - rho / 40.0) + 229086.0 * (1.06 + c * c);
}

void require(bool ok, const char* message) {
    if (!ok) {
        throw std::invalid_argument(message);
    }
}

} // namespace

ExtinctionCoefficients extinction_coefficients(const Atmosphere& a) {
    require(a.height_m >= -500.0 && a.height_m <= 10000.0,
            "atmosphere: height must be within [-500, 10000] m");
    require(a.temperature_c >= -90.0 && a.temperature_c <= 60.0,
            "atmosphere: temperature must be within [-90, 60] C");
    require(a.relative_humidity >= 0.0 && a.relative_humidity <= 100.0,
            "atmosphere: relative humidity must be within [0, 100] percent");
    require(a.month >= 1.0 && a.month < 13.0, "atmosphere: month must be within [1, 13)");
    require(a.latitude_deg >= -90.0 && a.latitude_deg <= 90.0,
            "atmosphere: latitude must be within [-90, 90]");
    require(std::isfinite(a.year), "atmosphere: year must be finite");
    const double season = (a.month - 3.0) * kPi / 6.0;
    const double lat = a.latitude_deg * kDegToRad;
    const double rayleigh = 0.1066 * std::exp(-a.height_m / 8200.0);
    double aerosol = 0.1 * std::exp(-a.height_m / 1500.0);
    if (a.relative_humidity > 0.0) {
        // Aerosols swell with the humidity: (1 - 0.32 / ln(RH/100))^1.33, unbounded at
        // saturation (held at a large finite value there).
        const double h = a.relative_humidity >= 100.0
                             ? 1.0e6
                             : 1.0 - 0.32 / std::log(a.relative_humidity / 100.0);
        aerosol *= std::pow(h, 1.33);
    }
    aerosol *= a.latitude_deg < 0.0 ? 1.0 - std::sin(season) : 1.0 + std::sin(season);
    const double ozone = (3.0 + 0.4 * (lat * std::cos(season) - std::cos(3.0 * lat))) / 3.0;
    const double water = 0.94 * (a.relative_humidity / 100.0) * std::exp(a.temperature_c / 15.0) *
                         std::exp(-a.height_m / 8200.0);
    ExtinctionCoefficients k;
    for (int i = 0; i < kPhotometricBands; ++i) {
        const double x = kBandWavelengthNm[i] / 550.0;
        k.rayleigh[i] = rayleigh * std::pow(x, -4.0);
        k.aerosol[i] = aerosol * std::pow(x, -1.3);
        k.ozone[i] = ozone * kOzone[i];
        k.water[i] = water * kWater[i];
        k.total[i] = k.rayleigh[i] + k.aerosol[i] + k.ozone[i] + k.water[i];
    }
    return k;
}

BandValues extinction_at(const ExtinctionCoefficients& k, double z_deg) {
    const double z = std::clamp(z_deg, 0.0, 90.0) * kDegToRad;
    const double c = std::cos(z);
    const double gas = 1.0 / (c + 0.0286 * std::exp(-10.5 * c));
    const double aerosol = 1.0 / (c + 0.0123 * std::exp(-24.5 * c));
    const double s = std::sin(z) / (1.0 + kOzoneLayerKm / kEarthRadiusKm);
    const double ozone = 1.0 / std::sqrt(1.0 - s * s);
    BandValues e{};
    for (int i = 0; i < kPhotometricBands; ++i) {
        e[i] = (k.rayleigh[i] + k.water[i]) * gas + k.aerosol[i] * aerosol + k.ozone[i] * ozone;
    }
    return e;
}

PhysicalVisibilityDirectExtinctionKernel extinction_table(const ExtinctionCoefficients& k) {
    std::vector<double> storage;
    storage.reserve(91 * kPhotometricBands);
    for (int altitude = 0; altitude <= 90; ++altitude) {
        const BandValues e = extinction_at(k, 90.0 - altitude);
        storage.insert(storage.end(), e.begin(), e.end());
    }
    return PhysicalVisibilityDirectExtinctionKernel(std::move(storage), kPhotometricBands);
}

DirectExtinctionRow extinction_from_table(const PhysicalVisibilityDirectExtinctionKernel& table,
                                          double altitude_deg) {
    const double h = std::clamp(altitude_deg, 0.0, 90.0);
    const auto low = static_cast<std::size_t>(std::floor(h));
    const std::size_t high = std::min<std::size_t>(low + 1, table.row_count() - 1);
    return table.interpolate(low, high, high == low ? 0.0 : h - static_cast<double>(low));
}

BandValues sky_brightness_nl(const ExtinctionCoefficients& k, const Atmosphere& a,
                             const SkyGeometry& g) {
    const double z = g.target_zenith_deg;
    const double s = std::sin(z * kDegToRad);
    const double x = air_mass(z);
    const double x_moon = air_mass(g.moon_zenith_deg);
    const double x_sun = air_mass(g.sun_zenith_deg);
    const double solar_cycle = 1.0 + 0.3 * std::cos(kTwoPi * (a.year - 1992.0) / 11.0);
    // The brightening of the dark sky towards the horizon (van Rhijn's layer).
    const double layer = 0.4 + 0.6 / std::sqrt(1.0 - 0.96 * s * s);
    const double alpha = std::fabs(g.moon_phase_angle_deg);
    const double moon_mag = -12.73 + 0.026 * alpha + 4.0e-9 * alpha * alpha * alpha * alpha;
    const double sun_altitude = 90.0 - g.sun_zenith_deg;
    const double f_moon = scattering(g.moon_distance_deg);
    const double f_sun = scattering(g.sun_distance_deg);
    BandValues b{};
    for (int i = 0; i < kPhotometricBands; ++i) {
        const double direct = dim(k.total[i] * x);
        const double night = kNightSky[i] * solar_cycle * layer * direct;
        double moon = 0.0;
        if (g.moon_zenith_deg < 90.0) {
            const double c = dim(k.total[i] * x_moon);
            moon = dim(moon_mag + kMoonColour[i] - kMoonMagnitude[i] + 43.27) * (1.0 - direct) *
                   (f_moon * c + 440000.0 * (1.0 - c));
        }
        const double twilight = dim(kSunMagnitude[i] - kMoonMagnitude[i] + 32.5 - sun_altitude -
                                    z / (360.0 * k.total[i])) *
                                (100.0 / std::max(g.sun_distance_deg, 0.01)) *
                                (1.0 - dim(k.total[i]));
        const double cs = dim(k.total[i] * x_sun);
        const double day = dim(kSunMagnitude[i] - kMoonMagnitude[i] + 43.27) * (1.0 - direct) *
                           (f_sun * cs + 440000.0 * (1.0 - cs));
        b[i] = (night + moon + std::min(day, twilight)) / kUnitsPerNanolambert;
    }
    return b;
}

void check_observer(const Observer& o) {
    require(o.age_years >= 1.0 && o.age_years <= 120.0, "observer: age must be within [1, 120] years");
    require(std::isfinite(o.threshold_factor) && o.threshold_factor > 0.0,
            "observer: threshold factor must be positive and finite");
    require(o.aperture_mm == 0.0 || (o.aperture_mm >= 1.0 && o.aperture_mm <= 10000.0),
            "observer: aperture must be 0 or within [1, 10000] mm");
    require(o.magnification >= 1.0 && o.magnification <= 1000.0,
            "observer: magnification must be within [1, 1000]");
    require(o.transmission > 0.0 && o.transmission <= 1.0,
            "observer: transmission must be within (0, 1]");
}

double limiting_magnitude(double background_nl, const Observer& o) {
    const double pupil_mm = 7.0 * std::exp(-0.5 * (o.age_years / 100.0) * (o.age_years / 100.0));
    double star_gain = 1.0;
    double sky_gain = 1.0;
    if (o.aperture_mm > 0.0) {
        const double entrance = std::min(o.aperture_mm, o.magnification * pupil_mm);
        star_gain = o.transmission * (entrance / pupil_mm) * (entrance / pupil_mm);
        const double exit = std::min(o.aperture_mm / o.magnification, pupil_mm);
        sky_gain = o.transmission * (exit / pupil_mm) * (exit / pupil_mm);
    }
    const double b = std::max(background_nl * sky_gain, 0.0);
    const bool photopic = b > 1500.0;
    const double c1 = photopic ? 4.4668e-9 : 1.5849e-10;
    const double c2 = photopic ? 1.2589e-6 : 1.2589e-2;
    const double r = 1.0 + std::sqrt(c2 * b);
    // The eye gathers light by its pupil's area: the threshold is calibrated for the
    // standard observer's pupil (age 36).
    const double standard_pupil_mm = 7.0 * std::exp(-0.5 * 0.36 * 0.36);
    const double pupil_factor = (standard_pupil_mm / pupil_mm) * (standard_pupil_mm / pupil_mm);
    const double threshold = c1 * r * r * o.threshold_factor * pupil_factor / star_gain;
    return -16.57 - 2.5 * std::log10(threshold);
}

} // namespace orrim::native
