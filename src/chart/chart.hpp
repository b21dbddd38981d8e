// Charts: the apparent places of the chart bodies with their daily motion, the local
// angles and the house cusps of one instant and site, computed in one native call from
// one prepared set of kernel routes; and the same over arrays of instants and sites.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "evaluators/evaluator.hpp"
#include "houses/extended_house_systems.hpp"
#include "houses/house_systems.hpp"
#include "houses/local_angles.hpp"
#include "planetary/planetary_evaluator.hpp"

namespace orrim::native {

// Most bodies a chart engine reads from the planetary evaluator (the Sun, the Moon and
// the eight planets), and most points of a chart: those and the four points of the
// lunar orbit (lunar/lunar_points.hpp), which follow the bodies when the engine has the
// Moon's and the Earth's evaluators.
inline constexpr std::size_t kChartMaxPlanetaryBodies = 10;
inline constexpr std::size_t kChartMaxBodies = kChartMaxPlanetaryBodies + 4;

// One instant in the three time scales a chart reads: UT1 (Earth rotation), TT
// (precession, nutation, obliquity) and TDB (the kernel), Julian dates.
struct ChartInstant {
    double jd_ut1 = 0.0;
    double jd_tt = 0.0;
    double jd_tdb = 0.0;
};

// Apparent geocentric place of one body on the true ecliptic and equinox of date:
// longitude in [0, 360) and latitude (degrees), distance (km), daily motion in
// longitude (degrees/day; negative when retrograde).
struct ChartBody {
    double lon_deg = 0.0;
    double lat_deg = 0.0;
    double dist_km = 0.0;
    double speed_deg_per_day = 0.0;
};

// Everything of one chart: the bodies in the engine's order, the local angles (ARMC,
// true obliquity, nutation in longitude, MC, Ascendant, Vertex, East Point; degrees) and
// the twelve cusps of the requested house system.
struct ChartValues {
    std::array<ChartBody, kChartMaxBodies> bodies{};
    LocalAngles angles;
    HouseCusps cusps{};
};

class ChartEngine {
  public:
    // planetary: the evaluator of an open kernel; public_specs and routes as
    // NativePlanetaryEvaluator takes them; bodies: the names computed, in output order
    // (1 to 10 of "Sun", "Moon", "Mercury", ..., "Pluto"); rate_step_days: half the
    // interval of the central differences that give the lunar points' daily motion and
    // the turning of the frame of date (days, > 0). The bodies' daily motion is the
    // rate of their apparent longitude (evaluate_prepared_with_rate).
    // Throws std::invalid_argument "chart engine: bodies must hold 1 to 10 names",
    // "chart engine: rate_step_days must be finite and positive", and the planetary
    // evaluator's errors for unknown bodies or missing routes (the routes are resolved
    // here, once).
    // moon, earth: evaluators of the barycentric states of the Moon and the Earth; when
    // both are given, every output has four more points after the bodies: the mean and
    // true node and the mean and osculating apogee (lunar_points_from_states), with the
    // same frames of date and the same rate step as the bodies. The states themselves
    // are the sums of the public specs' segments (Earth-Moon barycentre plus the Moon or
    // the Earth relative to it), which the evaluators of the same kernel return as well.
    ChartEngine(std::shared_ptr<NativePlanetaryEvaluator> planetary,
                std::vector<SegmentSpec> public_specs, std::vector<BodyRoute> routes,
                std::vector<std::string> bodies, double rate_step_days,
                std::shared_ptr<IEvaluator> moon = nullptr,
                std::shared_ptr<IEvaluator> earth = nullptr);

    // Points of every output: the bodies, then the lunar points when the engine has them.
    std::size_t body_count() const { return bodies_.size() + (lunar() ? 4 : 0); }
    const std::vector<std::string>& bodies() const { return bodies_; }
    bool lunar() const { return moon_ != nullptr; }

    // Apparent places with daily motion at one instant. The frames of date of the instant
    // and of instant -/+ rate_step_days are computed here (frame_of_date at TT; the
    // kernel read at TDB). out must have room for body_count() bodies.
    // Throws std::invalid_argument "chart epoch must be finite", and the evaluator's
    // errors (an epoch outside a segment's coverage among them).
    void positions(const ChartInstant& t, ChartBody* out) const;

    // A whole chart at one instant and site. lat_deg in [-90, 90] and lon_deg finite
    // (std::invalid_argument "chart latitude must be within [-90, 90]", "chart longitude
    // must be finite"); house_system one of extended_house_cusps' thirteen codes (its
    // errors otherwise); above the polar circle a system without cusps there raises
    // std::domain_error, or gives the Porphyry cusps under PolarRule::kPorphyry.
    void chart(const ChartInstant& t, double lat_deg, double lon_deg, char house_system,
               ChartValues& out, PolarRule polar = PolarRule::kRaise) const;

    // Declination of date of the Sun of a chart computed by this engine (the Sunshine
    // houses read it), or NaN when the engine has no Sun.
    double sun_declination(const ChartValues& v) const;

  private:
    std::ptrdiff_t sun_index_ = -1;
    std::shared_ptr<NativePlanetaryEvaluator> planetary_;
    std::vector<SegmentSpec> public_specs_;
    std::vector<BodyRoute> routes_;
    std::vector<std::string> bodies_;
    double rate_step_days_;
    std::shared_ptr<IEvaluator> moon_;
    std::shared_ptr<IEvaluator> earth_;
    std::shared_ptr<const NativePlanetaryEvaluator::PreparedBodies> prepared_;
};

// Instants over arrays: element i of each of the three Julian-date arrays.
struct InstantArrays {
    const double* jd_ut1 = nullptr;
    const double* jd_tt = nullptr;
    const double* jd_tdb = nullptr;
};

// Row-major outputs of n charts: bodies (n, body_count, 4: lon, lat, dist_km, speed),
// angles (n, 7: armc, true obliquity, nutation in longitude, mc, asc, vertex, east
// point) and cusps (n, 12).
struct ChartArrays {
    double* bodies = nullptr;
    double* angles = nullptr;
    double* cusps = nullptr;
};
inline constexpr std::size_t kChartAngleCount = 7;

// Charts over arrays: record i reads the instants, lats[i] and lons[i] and writes row i
// of out. Records run on OpenMP threads (static schedule) when there are enough of them
// and threads allows it (threads 0: OpenMP's default; 1: the calling thread only). An
// error in any record ends the call after the loop with the error of the first failing
// record, its message prefixed with "record <i>: ".
//
// nutation, when given, holds rows of nutation_with_rate_rows for the instants' TT
// epochs (kept from an earlier call); each record takes its row in place of evaluating
// the series (the same values), unless the row is another epoch's or the series was
// registered again since.
struct NutationRowsView {
    const double* rows = nullptr; // n rows of kNutationRowWidth, or none
    std::uint64_t generation = 0;
};
void chart_batch(const ChartEngine& engine, InstantArrays instants, const double* lats,
                 const double* lons, std::size_t n, char house_system, ChartArrays out,
                 int threads, PolarRule polar = PolarRule::kRaise,
                 NutationRowsView nutation = {});

// Apparent places with daily motion over arrays of instants (jd_ut1 unused): bodies of
// instant i go to out[(i * body_count() + b) * 4 ...] as lon, lat, dist_km, speed. Same
// threading and error rules as chart_batch.
void positions_batch(const ChartEngine& engine, InstantArrays instants, std::size_t n,
                     double* out, int threads, NutationRowsView nutation = {});

// nutation_with_rate_rows over jd_tt[0..n) into rows (n x kNutationRowWidth) on OpenMP
// threads, four epochs to an iteration; returns the registration's generation. Same
// threading and error rules as chart_batch.
std::uint64_t nutation_rows_batch(const double* jd_tt, std::size_t n, double* rows,
                                  int threads);

// States of one evaluator over an array of epochs: row i of out (six values: position
// in km, velocity in km/day) is the evaluator's state at jd[i], as evaluate_cached gives
// it (the cache itself is passed by). Same threading and
// error rules as chart_batch (a non-finite epoch is an error of its record).
void states_batch(IEvaluator& evaluator, const double* jd, std::size_t n, double* out,
                  int threads);

// state_at: the state of one evaluator at one epoch, as states_batch gives it for a
// batch of that one epoch (the same evaluation, bit for bit, and the same error with
// its "record 0: " prefix), on the calling thread with nothing allocated.
//   jd   epoch of the evaluator (TDB Julian date for the kernels' bodies)
//   out  six values: position in km, velocity in km/day, in the evaluator's frame
// Source: the evaluator's own state (the SPK segment's Chebyshev or Lagrange/Hermite
// interpolation, NAIF SPK Required Reading).
void state_at(IEvaluator& evaluator, double jd, double* out);

} // namespace orrim::native
