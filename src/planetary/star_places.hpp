// Apparent geocentric places of catalogue stars on the true ecliptic and equinox of date:
// each star's barycentric position as its FixedStarEvaluator gives it, seen from the
// Earth's barycentric state, deflected by the Sun, Jupiter and Saturn, with the annual
// aberration of the Earth's velocity, in the frame of date of the instant, for every star
// in one call; and the chart points within an orb of a star.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

#include "evaluators/composite_evaluators.hpp"
#include "evaluators/site_evaluators.hpp"
#include "math/vec3.hpp"

namespace orrim::native {

// Catalogue data of one star at J2000 as FixedStarEvaluator takes them: right ascension
// and declination (degrees, ICRS), proper motion in right ascension times cos(dec) and
// in declination (mas per Julian year), parallax (mas), radial velocity (km/s).
struct StarAstrometry {
    double ra_deg = 0.0;
    double dec_deg = 0.0;
    double pm_ra_mas = 0.0;
    double pm_dec_mas = 0.0;
    double parallax_mas = 0.0;
    double rv_km_s = 0.0;
};

// Apparent place of one star: longitude in [0, 360) and latitude on the true ecliptic
// and equinox of date (degrees), distance (km; FixedStarEvaluator's 9.4607e18 km for a
// star without parallax), daily motion in longitude (degrees/day).
struct StarPlace {
    double lon_deg = 0.0;
    double lat_deg = 0.0;
    double dist_km = 0.0;
    double speed_deg_per_day = 0.0;
};

class StarPlaces {
  public:
    // stars: the catalogue (each moved as FixedStarEvaluator moves it); earth, sun,
    // jupiter, saturn: evaluators of barycentric states (km, km/day; TDB Julian dates);
    // rate_step_days: half the interval of the central difference giving the daily
    // motion (> 0).
    // Throws std::invalid_argument "star places require the earth, sun, jupiter and saturn
    // evaluators", "star places: rate_step_days must be finite and positive", and "star
    // <i>: <field> must be finite" for a non-finite catalogue value.
    StarPlaces(const std::vector<StarAstrometry>& stars, EvaluatorPtr earth, EvaluatorPtr sun,
               EvaluatorPtr jupiter, EvaluatorPtr saturn, double rate_step_days);

    std::size_t size() const { return stars_.size(); }

    // Apparent places of every star at one instant (jd_tt for the frame of date, jd_tdb
    // for the evaluators); out has room for size() places. Method per star, at the TDB
    // epoch t with the Earth at E, V:
    //   star position S at t + (u . E) / c (u the star's direction: the catalogue epoch
    //   counts time at the barycentre, the light reaches the Earth earlier by the
    //   projection of E on u), g = S - E;
    //   deflection of g by the Sun, Jupiter and Saturn at their positions at t
    //   (apply_light_deflection; Explanatory Supplement 3rd ed. eq. 7.63);
    //   relativistic aberration of V (apply_aberration_velocity; ibid. 7.40);
    //   (the operations of those functions, with what every star shares formed once
    //   per epoch: the same values bit for bit);
    //   rotation N PB of frame_of_date(jd_tt) and the ecliptic of its true obliquity.
    // The daily motion is the central difference of the longitudes at t -/+
    // rate_step_days (each with its own frame of date), wrapped into [-180, 180).
    // Throws std::invalid_argument "star places epoch must be finite" and the
    // evaluators' errors (an epoch outside the kernel's coverage among them).
    void places(double jd_tt, double jd_tdb, StarPlace* out) const;

    // As places() without the daily motion (speed 0): one evaluation per star.
    void places_without_speed(double jd_tt, double jd_tdb, StarPlace* out) const;

    // The points (lon, lat: ecliptic of date, degrees; n of them) within orb_deg of a
    // star at the instant, from the places of places_without_speed (the same values;
    // scratch has room for size() sightings). delta = lon - star lon wrapped into (-180, 180]
    // as ((delta + 180) mod 360) - 180 with the floored modulo (-180 becomes 180); the
    // separation is the great-circle angle by the haversine form (degrees). by_longitude:
    // a hit has |delta| <= orb_deg; otherwise separation <= orb_deg, the separations
    // computed only for the pairs whose longitudes allow it (|delta| within the
    // longitude reach of orb_deg at the largest |latitude| of points and stars). Hits
    // replace out's contents, ordered by |delta| (by_longitude) or separation, pairs of
    // equal key in (point, star) order. Throws std::invalid_argument "orb must be within
    // [0, 180] degrees", "point <k>: lon and lat must be finite" and
    // places_without_speed's errors.
    struct Sighting {
        Vec3 direction; // ecliptic of date (km)
        double lon_deg = 0.0;
        double lat_deg = 0.0; // NaN until read
        std::uint32_t next = 0; // the next star of the same whole degree of longitude
    };
    struct Conjunction {
        std::uint32_t point = 0;
        std::uint32_t star = 0;
        double star_lon_deg = 0.0;
        double delta_lon_deg = 0.0;
        double separation_deg = 0.0;
    };
    void conjunctions(double jd_tt, double jd_tdb, const double* lon_deg, const double* lat_deg,
                      std::size_t n, double orb_deg, bool by_longitude, Sighting* scratch,
                      std::vector<Conjunction>& out) const;

  private:
    struct Epoch;
    // One star's straight-line motion as FixedStarEvaluator::evaluate computes it, its
    // time-independent parts formed once: position(t) = (base + t * per_year) * scale, t
    // Julian years from J2000; with parallax base is the position at J2000 and scale 1
    // (a product by 1 is exact), without, base is the direction and scale the far
    // distance: the same operations, so the same values bit for bit.
    struct Motion {
        Vec3 base;
        Vec3 per_year;
        double scale = 1.0;
    };
    static Motion motion_of(const StarAstrometry& s);
    Epoch epoch(double jd_tt, double jd_tdb) const;
    Vec3 apparent(std::size_t i, const Epoch& ep) const;
    // apparent() of stars i and i + 1 at once, two lanes of the same operations (the
    // same values bit for bit); false, with nothing written, where one of the rare
    // guards of the method (a zero length) would apply: the caller takes apparent().
    bool apparent_pair(std::size_t i, const Epoch& ep, Vec3& a, Vec3& b) const;
    // apparent() of every star, two at a time, each handed to sink(index, direction).
    template <class Sink> void each_apparent(const Epoch& ep, Sink&& sink) const;
    Vec3 star_position(std::size_t i, double jd_tdb) const;

    std::vector<Motion> stars_;
    EvaluatorPtr earth_;
    EvaluatorPtr sun_;
    EvaluatorPtr jupiter_;
    EvaluatorPtr saturn_;
    double rate_step_days_;
};

} // namespace orrim::native
