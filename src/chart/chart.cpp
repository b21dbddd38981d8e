#include "chart/chart.hpp"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <limits>
#include <stdexcept>
#include <string>
#include <utility>

#include "houses/house_positions.hpp"
#include "lunar/lunar_points.hpp"
#include "math/record_loop.hpp"
#include "time/frame_of_date.hpp"
#include "time/nutation.hpp"

namespace orrim::native {

namespace {

void check_instant(const ChartInstant& t) {
    if (!std::isfinite(t.jd_ut1) || !std::isfinite(t.jd_tt) || !std::isfinite(t.jd_tdb)) {
        throw std::invalid_argument("chart epoch must be finite");
    }
}

} // namespace

ChartEngine::ChartEngine(std::shared_ptr<NativePlanetaryEvaluator> planetary,
                         std::vector<SegmentSpec> public_specs, std::vector<BodyRoute> routes,
                         std::vector<std::string> bodies, double rate_step_days,
                         std::shared_ptr<IEvaluator> moon, std::shared_ptr<IEvaluator> earth)
    : planetary_(std::move(planetary)), public_specs_(std::move(public_specs)),
      routes_(std::move(routes)), bodies_(std::move(bodies)), rate_step_days_(rate_step_days),
      moon_(std::move(moon)), earth_(std::move(earth)) {
    if ((moon_ == nullptr) != (earth_ == nullptr)) {
        throw std::invalid_argument("chart engine: the lunar points need both the Moon's and "
                                    "the Earth's evaluators");
    }
    if (!planetary_) {
        throw std::invalid_argument("chart engine: a planetary evaluator is required");
    }
    if (bodies_.empty() || bodies_.size() > kChartMaxPlanetaryBodies) {
        throw std::invalid_argument("chart engine: bodies must hold 1 to 10 names");
    }
    if (!std::isfinite(rate_step_days_) || !(rate_step_days_ > 0.0)) {
        throw std::invalid_argument("chart engine: rate_step_days must be finite and positive");
    }
    prepared_ = planetary_->prepare_bodies(bodies_, public_specs_, routes_);
    const auto sun = std::find(bodies_.begin(), bodies_.end(), "Sun");
    if (sun != bodies_.end()) {
        sun_index_ = sun - bodies_.begin();
    }
}

double ChartEngine::sun_declination(const ChartValues& v) const {
    if (sun_index_ < 0) {
        return std::numeric_limits<double>::quiet_NaN();
    }
    const ChartBody& sun = v.bodies[static_cast<std::size_t>(sun_index_)];
    return ecliptic_declination(sun.lon_deg, sun.lat_deg, v.angles.obliquity);
}

void ChartEngine::positions(const ChartInstant& t, ChartBody* out) const {
    check_instant(t);
    const double h = rate_step_days_;
    FrameOfDate f_now;
    FrameOfDate f_minus;
    FrameOfDate f_plus;
    frames_of_date_for_rate(t.jd_tt, h, f_now, f_minus, f_plus);
    const ApparentFrame now{t.jd_tdb, f_now.true_obliquity_deg, f_now.rotation};
    // The frame's turning from the frames either side (central differences; the
    // precession and nutation change little over the step).
    ApparentFrameRate frame_rate;
    for (std::size_t k = 0; k < 9; ++k) {
        frame_rate.rotation.m[k] = (f_plus.rotation.m[k] - f_minus.rotation.m[k]) / (2.0 * h);
    }
    frame_rate.obliquity_deg_per_day =
        (f_plus.true_obliquity_deg - f_minus.true_obliquity_deg) / (2.0 * h);
    std::array<ApparentPlace, kChartMaxPlanetaryBodies> rows;
    std::array<StateVector, 6> barycentres;
    planetary_->evaluate_prepared_with_rate(*prepared_, now, frame_rate, rows.data(),
                                            lunar() ? barycentres.data() : nullptr);
    const std::size_t count = bodies_.size();
    for (std::size_t b = 0; b < count; ++b) {
        out[b] = {rows[b].longitude_deg, rows[b].latitude_deg, rows[b].distance_km,
                  rows[b].speed_deg_per_day};
    }
    if (lunar()) {
        // The Moon's and the Earth's states: at the instant from the bodies' evaluation,
        // either side from the same public segments; the sums the evaluators would give,
        // without their shared caches (which threads charting side by side would contend
        // for).
        planetary_->moon_and_earth(*prepared_, t.jd_tdb - h, barycentres.data() + 2);
        planetary_->moon_and_earth(*prepared_, t.jd_tdb + h, barycentres.data() + 4);
        std::array<LunarPoint, kLunarPointCount> points;
        lunar_points_from_states({barycentres[0], barycentres[1]},
                                 {barycentres[2], barycentres[3]},
                                 {barycentres[4], barycentres[5]}, t.jd_tt, h, f_now, f_minus,
                                 f_plus, points);
        for (std::size_t k = 0; k < kLunarPointCount; ++k) {
            out[count + k] = {points[k].lon_deg, points[k].lat_deg, points[k].dist_km,
                                    points[k].speed_deg_per_day};
        }
    }
}

void ChartEngine::chart(const ChartInstant& t, double lat_deg, double lon_deg, char house_system,
                        ChartValues& out, PolarRule polar) const {
    if (!(lat_deg >= -90.0 && lat_deg <= 90.0)) {
        throw std::invalid_argument("chart latitude must be within [-90, 90]");
    }
    if (!std::isfinite(lon_deg)) {
        throw std::invalid_argument("chart longitude must be finite");
    }
    positions(t, out.bodies.data());
    out.angles = reduce_local_angles(t.jd_ut1, t.jd_tt, lat_deg, lon_deg);
    out.cusps = extended_house_cusps(out.angles.armc, out.angles.obliquity, lat_deg, house_system,
                                     polar, sun_declination(out));
    // Regiomontanus and Campanus take as cusp 10 the Midheaven degree above the horizon
    // (beyond the polar circles the opposite of the one culminating below it); their
    // chart's Midheaven is that cusp. Elsewhere the two are the same double.
    if (house_system == 'R' || house_system == 'C') {
        out.angles.mc = out.cusps[9];
    }
}

namespace {

// Record i's nutation into the thread's memo: its kept row, or else the series at this
// epoch and the next three at once (the records of a thread are consecutive).
void nutation_for_record(const double* jd_tt, std::size_t i, std::size_t n,
                         NutationRowsView nutation) {
    if (nutation.rows != nullptr &&
        seed_nutation_with_rate(jd_tt[i], nutation.rows + i * kNutationRowWidth,
                                nutation.generation)) {
        return;
    }
    prefetch_nutation_with_rate(jd_tt + i, std::min<std::size_t>(4, n - i));
}

} // namespace

void chart_batch(const ChartEngine& engine, InstantArrays instants, const double* lats,
                 const double* lons, std::size_t n, char house_system, ChartArrays out,
                 int threads, PolarRule polar, NutationRowsView nutation) {
    const std::size_t nb = engine.body_count();
    for_each_record(n, threads, [&](std::size_t i) {
        nutation_for_record(instants.jd_tt, i, n, nutation); // found by the chart below
        ChartValues v;
        const ChartInstant t{instants.jd_ut1[i], instants.jd_tt[i], instants.jd_tdb[i]};
        engine.chart(t, lats[i], lons[i], house_system, v, polar);
        double* bodies = out.bodies + i * nb * 4;
        for (std::size_t b = 0; b < nb; ++b) {
            bodies[4 * b] = v.bodies[b].lon_deg;
            bodies[4 * b + 1] = v.bodies[b].lat_deg;
            bodies[4 * b + 2] = v.bodies[b].dist_km;
            bodies[4 * b + 3] = v.bodies[b].speed_deg_per_day;
        }
        const LocalAngles& a = v.angles;
        double* angles = out.angles + i * kChartAngleCount;
        angles[0] = a.armc;
        angles[1] = a.obliquity;
        angles[2] = a.nutation_longitude;
        angles[3] = a.mc;
        angles[4] = a.asc;
        angles[5] = a.vertex;
        angles[6] = a.east_point;
        for (std::size_t c = 0; c < 12; ++c) {
            out.cusps[i * 12 + c] = v.cusps[c];
        }
    });
}

void positions_batch(const ChartEngine& engine, InstantArrays instants, std::size_t n,
                     double* out, int threads, NutationRowsView nutation) {
    const std::size_t nb = engine.body_count();
    for_each_record(n, threads, [&](std::size_t i) {
        nutation_for_record(instants.jd_tt, i, n, nutation);
        std::array<ChartBody, kChartMaxBodies> rows;
        engine.positions({instants.jd_tt[i], instants.jd_tt[i], instants.jd_tdb[i]}, rows.data());
        double* o = out + i * nb * 4;
        for (std::size_t b = 0; b < nb; ++b) {
            o[4 * b] = rows[b].lon_deg;
            o[4 * b + 1] = rows[b].lat_deg;
            o[4 * b + 2] = rows[b].dist_km;
            o[4 * b + 3] = rows[b].speed_deg_per_day;
        }
    });
}

std::uint64_t nutation_rows_batch(const double* jd_tt, std::size_t n, double* rows,
                                  int threads) {
    const std::size_t blocks = (n + 3) / 4;
    std::atomic<std::uint64_t> generation{0};
    std::atomic<bool> mixed{false};
    for_each_record(blocks, threads, [&](std::size_t b) {
        const std::size_t first = 4 * b;
        const std::uint64_t g = nutation_with_rate_rows(
            jd_tt + first, std::min<std::size_t>(4, n - first), rows + first * kNutationRowWidth);
        std::uint64_t expected = 0;
        if (!generation.compare_exchange_strong(expected, g) && expected != g) {
            mixed = true;
        }
    });
    // Rows from two registrations (the series registered again during the call) are
    // marked as no registration's, so that no record ever takes them.
    return mixed ? 0 : generation.load();
}

void states_batch(IEvaluator& evaluator, const double* jd, std::size_t n, double* out,
                  int threads) {
    // Each epoch is evaluated straight, past the evaluator's one-entry cache: a batch
    // never repeats an epoch to profit from it, and threads writing one shared entry
    // would only contend for its lock. evaluate() is safe from several threads (the
    // cache calls it outside its lock); the finiteness check is the cache's own.
    for_each_record(n, threads, [&](std::size_t i) {
        if (!std::isfinite(jd[i])) {
            throw std::invalid_argument("native evaluator epoch must be finite");
        }
        const StateVector s = evaluator.evaluate(jd[i]);
        std::copy(s.begin(), s.end(), out + 6 * i);
    });
}

void state_at(IEvaluator& evaluator, double jd, double* out) {
    try {
        if (!std::isfinite(jd)) {
            throw std::invalid_argument("native evaluator epoch must be finite");
        }
        const StateVector s = evaluator.evaluate(jd);
        std::copy(s.begin(), s.end(), out);
    } catch (const std::bad_alloc&) {
        throw;
    } catch (...) {
        rethrow_with_prefix(std::current_exception(), "record 0: ");
    }
}

} // namespace orrim::native
