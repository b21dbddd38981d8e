// The phenomena of the Sun, the Moon and the planets over a span: greatest elongations
// of Mercury and Venus, oppositions and conjunctions with the Sun, perihelia and
// aphelia, the Moon's perigees, apogees and greatest declinations, the equinoxes and
// solstices, and conjunctions in longitude of the planets with each other and with the
// Moon; found by scanning grids of the apparent geocentric places (ObservedPlaces) on
// OpenMP threads and refining each bracket with brent_root.
#pragma once

#include <array>
#include <cstddef>
#include <memory>
#include <vector>

#include "evaluators/composite_evaluators.hpp"
#include "observe/observed_places.hpp"

namespace orrim::native {

// Bodies of a search, in this order: Sun, Moon, Mercury, Venus, Mars, Jupiter, Saturn,
// Uranus, Neptune, Pluto.
inline constexpr std::size_t kPhenomenaBodies = 10;

enum class PhenomenonKind : int {
    kGreatestElongationEast = 0, // value: elongation (degrees)
    kGreatestElongationWest = 1,
    kOpposition = 2,          // value: elongation (degrees); other: the Sun
    kConjunction = 3,         // with the Sun (outer planets) or a pair; value: separation
    kSuperiorConjunction = 4, // Mercury, Venus beyond the Sun
    kInferiorConjunction = 5, // between the Earth and the Sun
    kPerihelion = 6,          // value: distance from the Sun (km)
    kAphelion = 7,
    kPerigee = 8, // value: the Moon's distance from the Earth's centre (km)
    kApogee = 9,
    kGreatestNorthDeclination = 10, // value: the Moon's declination (degrees)
    kGreatestSouthDeclination = 11,
    kMarchEquinox = 12, // value: 0
    kJuneSolstice = 13,
    kSeptemberEquinox = 14,
    kDecemberSolstice = 15,
};

struct Phenomenon {
    double jd_tdb = 0.0;
    PhenomenonKind kind = PhenomenonKind::kConjunction;
    int body = 0;   // index in the search's body order; 10: the Earth (perihelia, aphelia)
    int other = -1; // the other body of a conjunction or opposition, else -1
    double value = 0.0;
};

class PhenomenaSearch {
  public:
    // bodies: barycentric evaluators of the ten bodies in the order above (km, km/day;
    // TDB); earth: the Earth's. Throws std::invalid_argument "phenomena search requires
    // ten body evaluators and the Earth's".
    PhenomenaSearch(std::vector<EvaluatorPtr> bodies, EvaluatorPtr earth);

    // Every phenomenon with its instant in [jd_start, jd_end) (TDB), in time order;
    // without the Moon's (perigees, apogees, greatest declinations, its conjunctions)
    // when moon is false, without the conjunctions of two bodies when pairs is false.
    // Definitions (apparent geocentric places of date, ObservedPlaces; the frame of date
    // read at the TDB date, within 2 ms of TT):
    //   oppositions and conjunctions with the Sun: the apparent ecliptic longitude of a
    //   planet minus the Sun's is 180 or 0 degrees; a conjunction of Mercury or Venus is
    //   inferior when the planet is nearer than the Sun;
    //   equinoxes and solstices: the Sun's apparent longitude is 0, 90, 180, 270 degrees;
    //   conjunctions of two planets, or of the Moon and a planet: equal apparent
    //   longitudes, with the great-circle separation of the apparent places of date;
    //   greatest elongations: maxima of the apparent angle between Mercury or Venus and
    //   the Sun (east when the planet's longitude exceeds the Sun's), by the roots of the
    //   central difference over 1e-3 day;
    //   greatest declinations of the Moon: extrema of its apparent declination of date,
    //   by the same central differences;
    //   perihelia, aphelia (Mercury to Pluto and the Earth; the barycentres of the outer
    //   systems) and
    //   the Moon's perigees and apogees: extrema of the geometric distance from the Sun's
    //   or the Earth's centre, by the roots of its exact rate r.v / |r|.
    // Grid: 0.25 day with the Moon's phenomena, 1 day without;
    // each bracket refined by brent_root (tolerance 1e-10 in degrees, km/day or the
    // difference's unit, 100 iterations; the bracket width floor is about 0.2 ms).
    // Grid nodes and refinements run on OpenMP threads (threads 0: OpenMP's default).
    // Throws std::invalid_argument "phenomena: the span must be finite and increasing",
    // and the evaluators' errors (an epoch outside the kernel's coverage).
    std::vector<Phenomenon> search(double jd_start, double jd_end, int threads, bool moon = true,
                                   bool pairs = true) const;

  private:
    std::vector<EvaluatorPtr> bodies_;
    EvaluatorPtr earth_;
    std::unique_ptr<ObservedPlaces> all_;                               // the ten bodies
    std::array<std::unique_ptr<ObservedPlaces>, kPhenomenaBodies> one_; // each alone
};

} // namespace orrim::native
