#include "planetary/planetary_evaluator.hpp"

#include <algorithm>
#include <array>
#include <cmath>
#include <stdexcept>
#include <utility>

#include "math/constants.hpp"
#include "planetary/light_corrections.hpp"
#include "planetary/light_rates.hpp"
#include "time/aberration.hpp"
#include "time/nutation.hpp"

namespace orrim::native {

namespace {

// The ten bodies that can be requested, in the order of their barycentric states.
constexpr std::array<const char*, 10> kBodyNames = {
    "Sun", "Moon", "Mercury", "Venus", "Mars", "Jupiter", "Saturn", "Uranus", "Neptune", "Pluto"};
constexpr std::size_t kSun = 0;
constexpr std::size_t kMoon = 1;
constexpr std::size_t kJupiter = 5;
constexpr std::size_t kSaturn = 6;

// Deflection factors 2GM/c^2 (km) of the Sun, the Jupiter system and the Saturn system
// (GM of DE440: 132712440041.279419, 126712764.1 and 37940584.841800 km^3/s^2).
constexpr double kSunDeflectionKm = 2.95325008;
constexpr double kJupiterDeflectionKm = 0.00282;
constexpr double kSaturnDeflectionKm = 0.000844292;

// Light-time passes stop once every body's light time changes by less than this (days).
constexpr double kLightTimeToleranceDays = 1e-14;
constexpr int kLightTimePasses = 3;

struct BodyState {
    Vec3 position;
    Vec3 velocity;
};

BodyState state_of(const StateVector& s) {
    return {{s[0], s[1], s[2]}, {s[3], s[4], s[5]}};
}

BodyState sum(const StateVector& a, const StateVector& b) {
    return {{a[0] + b[0], a[1] + b[1], a[2] + b[2]}, {a[3] + b[3], a[4] + b[4], a[5] + b[5]}};
}

StateVector state_vector(const BodyState& b) {
    return {b.position.x, b.position.y, b.position.z, b.velocity.x, b.velocity.y, b.velocity.z};
}

// The barycentric states of the ten bodies (in kBodyNames' order) and of the Earth at
// TDB epoch t, from the public segments.
struct PublicStates {
    std::array<BodyState, 10> bodies;
    BodyState earth;
};

PublicStates public_states(
    const std::array<const SpkSegmentEvaluator*, kPlanetaryPublicSpecCount>& publics, double t) {
    std::array<StateVector, kPlanetaryPublicSpecCount> s;
    for (std::size_t i = 0; i < kPlanetaryPublicSpecCount; ++i) {
        s[i] = publics[i]->evaluate_segment_state(t, 0.0);
    }
    return {{state_of(s[0]), sum(s[1], s[3]), sum(s[4], s[5]), sum(s[6], s[7]), state_of(s[8]),
             state_of(s[9]), state_of(s[10]), state_of(s[11]), state_of(s[12]), state_of(s[13])},
            sum(s[1], s[2])};
}

// Index of a requested body among the ten, or throws for any other name.
std::size_t body_index(const std::string& name) {
    for (std::size_t i = 0; i < kBodyNames.size(); ++i) {
        if (name == kBodyNames[i]) {
            return i;
        }
    }
    throw std::runtime_error("admitted evaluator received unsupported body: " + name);
}

// Index of the first route named name, or throws.
std::size_t route_index(const std::vector<BodyRoute>& body_specs, const std::string& name) {
    for (std::size_t r = 0; r < body_specs.size(); ++r) {
        if (body_specs[r].name == name) {
            return r;
        }
    }
    throw std::runtime_error("missing admitted route specs for body: " + name);
}

// Cosine and sine of the obliquity, turning equatorial into ecliptic axes.
struct EclipticAxes {
    double c;
    double s;
};

EclipticAxes ecliptic_axes(double obliquity_deg) {
    const double eps = obliquity_deg * kDegToRad;
    return {std::cos(eps), std::sin(eps)};
}

} // namespace

Vec3 apply_light_deflection(const Vec3& g, const Deflector* deflectors, std::size_t count) {
    const double d = g.norm();
    if (d < 1e-10) {
        return g;
    }
    Vec3 p = g / d;
    for (std::size_t i = 0; i < count; ++i) {
        p = bend_direction(p, d, prepare_deflector(deflectors[i].position, deflectors[i].factor_km));
    }
    return d * p;
}

// Segment evaluators of the public specs (14) and of every body route, resolved once
// per call. The pointers stay valid for the evaluator's life: the map that owns them
// never shrinks.
struct NativePlanetaryEvaluator::Routes {
    std::array<const SpkSegmentEvaluator*, kPlanetaryPublicSpecCount> publics{};
    std::vector<const SpkSegmentEvaluator*> segments; // every route, one after another
    std::vector<std::size_t> first;                   // route r is [first[r], first[r + 1])
    const std::vector<BodyRoute>* body_specs = nullptr;
};

// Per requested body: its state index, route, light time, retarded geocentric vector
// and the results of the passes.
struct NativePlanetaryEvaluator::BodyWork {
    std::size_t state = 0;
    std::size_t route = 0;
    double tau = 0.0;
    Vec3 g;
    Vec3 geometric_position; // unretarded geocentric state at the epoch (km, km/day)
    Vec3 geometric_velocity;
    double longitude_deg = 0.0;
    double latitude_deg = 0.0;
    double distance_km = 0.0;
    // For the rates of a pass: the derivative of g (km/day) and, out, the rate of the
    // apparent longitude (degrees/day).
    Vec3 g_rate;
    double g_tau = 0.0; // the light time g was read at
    double longitude_rate_deg = 0.0;
};

// What the rates of a pass read besides each body's g_rate: the geocentric velocities of
// the deflectors (km/day), the Earth's barycentric acceleration (km/day^2) and the
// frame's turning.
struct NativePlanetaryEvaluator::PassRates {
    Vec3 sun;
    Vec3 jupiter;
    Vec3 saturn;
    Vec3 earth_acceleration;
    ApparentFrameRate frame;
};

struct NativePlanetaryEvaluator::PreparedBodies {
    Routes routes;
    std::size_t count = 0;
    std::array<std::size_t, 10> states{}; // index among the ten barycentric states
    std::array<std::size_t, 10> route_of{}; // index of the body's route
};

NativePlanetaryEvaluator::NativePlanetaryEvaluator(std::shared_ptr<NativeSpkKernelHandle> kernel)
    : kernel_(std::move(kernel)) {
    if (!kernel_) {
        throw std::runtime_error("NativePlanetaryEvaluator requires a live NativeSpkKernelHandle");
    }
}

const SpkSegmentEvaluator* NativePlanetaryEvaluator::segment_evaluator(const SegmentSpec& spec) {
    {
        std::lock_guard<std::mutex> lock(evaluators_mutex_);
        const auto found = segment_evaluators_.find(spec);
        if (found != segment_evaluators_.end()) {
            return found->second.get();
        }
    }
    // Created without the map's lock (the handle takes its own); a concurrent creation
    // of the same spec is discarded in favour of the first inserted.
    std::shared_ptr<SpkSegmentEvaluator> created = kernel_->get_segment_evaluator(spec);
    std::lock_guard<std::mutex> lock(evaluators_mutex_);
    return segment_evaluators_.try_emplace(spec, std::move(created)).first->second.get();
}

void NativePlanetaryEvaluator::prepare(const std::vector<SegmentSpec>& public_specs,
                                       const std::vector<BodyRoute>& body_specs, Routes& routes) {
    if (public_specs.size() != kPlanetaryPublicSpecCount) {
        throw std::runtime_error("admitted planetary evaluator requires 14 public route specs");
    }
    for (std::size_t i = 0; i < kPlanetaryPublicSpecCount; ++i) {
        routes.publics[i] = segment_evaluator(public_specs[i]);
    }
    std::size_t total = 0;
    for (const BodyRoute& route : body_specs) {
        total += route.specs.size();
    }
    routes.segments.reserve(total);
    routes.first.reserve(body_specs.size() + 1);
    for (const BodyRoute& route : body_specs) {
        routes.first.push_back(routes.segments.size());
        for (const SegmentSpec& spec : route.specs) {
            routes.segments.push_back(segment_evaluator(spec));
        }
    }
    routes.first.push_back(routes.segments.size());
    routes.body_specs = &body_specs;
}

// The end of a pass for work[0..n), whose retarded geocentric vectors g are found:
// deflection by the Sun, Jupiter and Saturn (geocentric positions sun, jupiter, saturn;
// none for the Sun and the Moon, and no body by itself), annual aberration with the
// Earth's barycentric velocity, rotation into the frame of date and ecliptic
// coordinates. Throws the zero-vector error in body order. WithRate, also each body's
// rate of longitude from its g_rate and rates (the deflection and aberration of four
// bodies at a time, in the lanes of vectors); the places are the same either way.
template <bool WithRate>
void NativePlanetaryEvaluator::finish_pass_impl(const Vec3& sun, const Vec3& jupiter,
                                                const Vec3& saturn, const Vec3& earth_velocity,
                                                const ApparentFrame& frame, bool longitude_only,
                                                BodyWork* work, std::size_t n,
                                                const PassRates* rates) {
    const std::array<PreparedDeflector, 3> all = {
        prepare_deflector(sun, kSunDeflectionKm), prepare_deflector(jupiter, kJupiterDeflectionKm),
        prepare_deflector(saturn, kSaturnDeflectionKm)};
    const PreparedAberration aberration = prepare_aberration(earth_velocity);
    const EclipticAxes axes = ecliptic_axes(frame.obliquity_deg);
    // The deflectors of a body, in order: none for the Sun and the Moon, and no body by
    // itself.
    const auto bends = [](std::size_t state) {
        const bool any = state != kSun && state != kMoon;
        return std::array<bool, 3>{any, any && state != kJupiter, any && state != kSaturn};
    };
    // WithRate, the apparent vectors with the derivatives of their directions (times
    // their lengths), four bodies at a time.
    [[maybe_unused]] std::array<LightRate, 10> light;
    if constexpr (WithRate) {
        const LightRateTerms terms{
            all,
            {deflector_motion(all[0], rates->sun), deflector_motion(all[1], rates->jupiter),
             deflector_motion(all[2], rates->saturn)},
            aberration,
            rates->earth_acceleration};
        std::array<LightRateTarget, 10> targets;
        for (std::size_t i = 0; i < n; ++i) {
            targets[i] = {work[i].g, work[i].g_rate, bends(work[i].state)};
        }
        for (std::size_t i = 0; i < n; i += 4) {
            apparent_with_rate_x4(targets.data() + i, std::min<std::size_t>(4, n - i), terms,
                                  light.data() + i);
        }
    }
    for (std::size_t i = 0; i < n; ++i) {
        BodyWork& w = work[i];
        Vec3 g = w.g;
        [[maybe_unused]] Vec3 g_rate;
        if constexpr (WithRate) {
            g = light[i].value;
            g_rate = light[i].direction_rate;
        } else {
            std::array<PreparedDeflector, 3> deflectors;
            std::size_t count = 0;
            const std::array<bool, 3> bend = bends(w.state);
            for (std::size_t k = 0; k < 3; ++k) {
                if (bend[k]) {
                    deflectors[count++] = all[k];
                }
            }
            if (count > 0) {
                g = deflect_prepared(g, deflectors.data(), count);
            }
            g = aberrate_prepared(g, aberration);
        }
        const Vec3 r = frame.rotation * g;
        const double x = r.x;
        const double y = axes.c * r.y + axes.s * r.z;
        const double z = axes.c * r.z - axes.s * r.y;
        w.longitude_deg = wrap_degrees_zero_at_full_turn(std::atan2(y, x) * kRadToDeg);
        if constexpr (WithRate) {
            // d/dt atan2(Y, X) = (X Y' - Y X') / (X^2 + Y^2) for r = R g turned into the
            // ecliptic axes: r' = R' g + R g' (the part of g' along g changes no angle), and
            // the axes turn with the obliquity.
            const Vec3 r_rate = rates->frame.rotation * g + frame.rotation * g_rate;
            const double eps_rate = rates->frame.obliquity_deg_per_day * kDegToRad;
            const double x_rate = r_rate.x;
            const double y_rate = axes.c * r_rate.y + axes.s * r_rate.z + eps_rate * z;
            const double rho2 = x * x + y * y;
            w.longitude_rate_deg = rho2 > 0.0 ? (x * y_rate - y * x_rate) / rho2 * kRadToDeg : 0.0;
        }
        if (longitude_only) {
            w.latitude_deg = 0.0;
            w.distance_km = 0.0;
            continue;
        }
        const double dist = std::sqrt(x * x + y * y + z * z);
        if (dist == 0.0) {
            throw std::runtime_error(
                "native planetary evaluator received a zero-magnitude equatorial vector");
        }
        w.latitude_deg = std::asin(std::clamp(z / dist, -1.0, 1.0)) * kRadToDeg;
        w.distance_km = dist;
    }
}

void NativePlanetaryEvaluator::finish_pass(const Vec3& sun, const Vec3& jupiter,
                                           const Vec3& saturn, const Vec3& earth_velocity,
                                           const ApparentFrame& frame, bool longitude_only,
                                           BodyWork* work, std::size_t n) {
    finish_pass_impl<false>(sun, jupiter, saturn, earth_velocity, frame, longitude_only, work, n,
                            nullptr);
}

// One apparent evaluation of every requested body at frame.epoch_tdb: light time with
// the Earth fixed at the epoch (at most three passes), deflection, annual aberration,
// rotation by frame.rotation and ecliptic coordinates of frame.obliquity_deg. Fills
// longitude (and, unless longitude_only, latitude and distance) of work; throws the
// unsupported-body and missing-route errors in request order.
void NativePlanetaryEvaluator::apparent_pass(const std::vector<std::string>& bodies,
                                             const Routes& routes, const ApparentFrame& frame,
                                             bool longitude_only,
                                             std::vector<BodyWork>& work) const {
    const double t = frame.epoch_tdb;
    const PublicStates publics = public_states(routes.publics, t);
    const std::array<BodyState, 10>& states = publics.bodies;
    const BodyState& earth = publics.earth;

    for (std::size_t i = 0; i < bodies.size(); ++i) {
        BodyWork& w = work[i];
        w.state = body_index(bodies[i]);
        w.geometric_position = states[w.state].position - earth.position;
        w.geometric_velocity = states[w.state].velocity - earth.velocity;
        w.tau = (states[w.state].position - earth.position).norm() / kLightKmPerDay;
    }

    for (int pass = 0; pass < kLightTimePasses; ++pass) {
        bool converged = true;
        for (std::size_t i = 0; i < bodies.size(); ++i) {
            BodyWork& w = work[i];
            if (pass == 0) {
                w.route = route_index(*routes.body_specs, bodies[i]);
            }
            Vec3 p;
            for (std::size_t k = routes.first[w.route]; k < routes.first[w.route + 1]; ++k) {
                p = p + routes.segments[k]->evaluate_segment_position(t, -w.tau);
            }
            w.g = p - earth.position;
            const double tau = w.g.norm() / kLightKmPerDay;
            if (!(std::fabs(tau - w.tau) < kLightTimeToleranceDays)) {
                converged = false;
            }
            w.tau = tau;
        }
        if (converged) {
            break;
        }
    }

    finish_pass(states[kSun].position - earth.position,
                states[kJupiter].position - earth.position,
                states[kSaturn].position - earth.position, earth.velocity, frame, longitude_only,
                work.data(), bodies.size());
}

std::vector<PlanetaryPosition> NativePlanetaryEvaluator::evaluate_apparent(
    const std::vector<std::string>& bodies, const std::vector<SegmentSpec>& public_specs,
    const std::vector<BodyRoute>& body_specs, const ApparentFrame& frame) {
    Routes routes;
    prepare(public_specs, body_specs, routes);
    std::vector<BodyWork> work(bodies.size());
    apparent_pass(bodies, routes, frame, false, work);
    const EclipticAxes axes = ecliptic_axes(frame.obliquity_deg);
    std::vector<PlanetaryPosition> out;
    out.reserve(bodies.size());
    for (std::size_t i = 0; i < bodies.size(); ++i) {
        const BodyWork& w = work[i];
        // Rate of the geometric longitude on the ecliptic of the kernel frame rotated by
        // the obliquity: d/dt atan2(Y, X) = (X dY - Y dX) / (X^2 + Y^2).
        const Vec3& x = w.geometric_position;
        const Vec3& v = w.geometric_velocity;
        const double big_x = x.x;
        const double big_y = axes.c * x.y + axes.s * x.z;
        const double dx = v.x;
        const double dy = axes.c * v.y + axes.s * v.z;
        const double rho2 = big_x * big_x + big_y * big_y;
        const double speed = rho2 <= 1e-18 ? 0.0 : (big_x * dy - big_y * dx) / rho2 * kRadToDeg;
        out.push_back(
            {bodies[i], w.longitude_deg, w.latitude_deg, w.distance_km, speed, speed < 0.0});
    }
    return out;
}

std::vector<PlanetaryPosition> NativePlanetaryEvaluator::evaluate_apparent_with_speed(
    const std::vector<std::string>& bodies, const std::vector<SegmentSpec>& public_specs,
    const std::vector<BodyRoute>& body_specs, const ApparentFrame& frame, double rate_step_days,
    const ApparentFrame& minus, const ApparentFrame& plus) {
    Routes routes;
    prepare(public_specs, body_specs, routes);
    std::vector<BodyWork> work(bodies.size());
    std::vector<BodyWork> before(bodies.size());
    std::vector<BodyWork> after(bodies.size());
    apparent_pass(bodies, routes, frame, false, work);
    apparent_pass(bodies, routes, minus, true, before);
    apparent_pass(bodies, routes, plus, true, after);
    std::vector<PlanetaryPosition> out;
    out.reserve(bodies.size());
    for (std::size_t i = 0; i < bodies.size(); ++i) {
        // Longitude change wrapped into [-180, 180) so a crossing of 0 degrees between the
        // two epochs gives the small true motion.
        double delta = std::fmod(after[i].longitude_deg - before[i].longitude_deg + 540.0, 360.0);
        if (delta < 0.0) {
            delta += 360.0;
        }
        const double speed = (delta - 180.0) / (2.0 * rate_step_days);
        const BodyWork& w = work[i];
        out.push_back(
            {bodies[i], w.longitude_deg, w.latitude_deg, w.distance_km, speed, speed < 0.0});
    }
    return out;
}

std::shared_ptr<const NativePlanetaryEvaluator::PreparedBodies>
NativePlanetaryEvaluator::prepare_bodies(const std::vector<std::string>& bodies,
                                         const std::vector<SegmentSpec>& public_specs,
                                         const std::vector<BodyRoute>& body_specs) {
    if (bodies.empty() || bodies.size() > 10) {
        throw std::invalid_argument("prepared bodies must hold 1 to 10 names");
    }
    auto prepared = std::make_shared<PreparedBodies>();
    prepare(public_specs, body_specs, prepared->routes);
    prepared->count = bodies.size();
    for (std::size_t i = 0; i < bodies.size(); ++i) {
        prepared->states[i] = body_index(bodies[i]);
    }
    for (std::size_t i = 0; i < bodies.size(); ++i) {
        prepared->route_of[i] = route_index(body_specs, bodies[i]);
    }
    // The routes are read through pointers only; the caller's vector may go.
    prepared->routes.body_specs = nullptr;
    return prepared;
}

namespace {

// Gravitational parameters (km^3/s^2, DE440) of the bodies whose barycentric states a
// pass holds, in their order (the Sun, the Moon, Mercury, Venus, and the Mars to Pluto
// systems): the Earth's acceleration is their pull.
constexpr std::array<double, 10> kGmKm3PerS2 = {
    132712440041.279419, 4902.800118, 22031.868551, 324858.592000, 42828.375816,
    126712764.100000,    37940584.841800, 5794556.400000, 6836527.100580, 975.500000};

} // namespace

void NativePlanetaryEvaluator::evaluate_prepared_with_rate(const PreparedBodies& prepared,
                                                           const ApparentFrame& frame,
                                                           const ApparentFrameRate& frame_rate,
                                                           ApparentPlace* out,
                                                           StateVector* moon_earth) const {
    const Routes& routes = prepared.routes;
    const std::size_t n = prepared.count;
    const double t = frame.epoch_tdb;
    const PublicStates publics = public_states(routes.publics, t);
    const std::array<BodyState, 10>& states = publics.bodies;
    const BodyState& earth = publics.earth;
    if (moon_earth != nullptr) {
        moon_earth[0] = state_vector(states[kMoon]);
        moon_earth[1] = state_vector(earth);
    }

    // The first light time: the geometric one, carried a step along the body's motion at
    // t (tau = |x_b(t) - tau0 v_b(t) - x_e(t)| / c with tau0 the geometric light time).
    // That step is what a pass at tau0 would give, off by the body's acceleration only
    // (a tau^2 / 2c: microseconds for Mercury), so the two passes below reach what
    // three passes from tau0 reach.
    std::array<BodyWork, 10> work;
    for (std::size_t i = 0; i < n; ++i) {
        BodyWork& w = work[i];
        w.state = prepared.states[i];
        w.route = prepared.route_of[i];
        const Vec3 geometric = states[w.state].position - earth.position;
        const double tau0 = geometric.norm() / kLightKmPerDay;
        w.tau = (geometric - tau0 * states[w.state].velocity).norm() / kLightKmPerDay;
    }

    // The light time as in apparent_pass; the last pass reads the bodies' states, whose
    // positions are the positions the other passes read, for their retarded velocities.
    constexpr int kPasses = kLightTimePasses - 1;
    std::array<Vec3, 10> retarded_velocity;
    bool have_velocities = false;
    for (int pass = 0; pass < kPasses; ++pass) {
        const bool last = pass == kPasses - 1;
        bool converged = true;
        for (std::size_t i = 0; i < n; ++i) {
            BodyWork& w = work[i];
            Vec3 p;
            Vec3 v;
            for (std::size_t k = routes.first[w.route]; k < routes.first[w.route + 1]; ++k) {
                if (last) {
                    const StateVector sv = routes.segments[k]->evaluate_segment_state(t, -w.tau);
                    p = p + Vec3{sv[0], sv[1], sv[2]};
                    v = v + Vec3{sv[3], sv[4], sv[5]};
                } else {
                    p = p + routes.segments[k]->evaluate_segment_position(t, -w.tau);
                }
            }
            retarded_velocity[i] = v;
            w.g = p - earth.position;
            w.g_tau = w.tau;
            const double tau = w.g.norm() / kLightKmPerDay;
            if (!(std::fabs(tau - w.tau) < kLightTimeToleranceDays)) {
                converged = false;
            }
            w.tau = tau;
        }
        have_velocities = last;
        if (converged) {
            break;
        }
    }
    if (!have_velocities) {
        // Converged before the last pass: the velocities at the light time g was read at.
        for (std::size_t i = 0; i < n; ++i) {
            const BodyWork& w = work[i];
            Vec3 v;
            for (std::size_t k = routes.first[w.route]; k < routes.first[w.route + 1]; ++k) {
                const StateVector sv =
                    routes.segments[k]->evaluate_segment_state(t, -w.g_tau);
                v = v + Vec3{sv[3], sv[4], sv[5]};
            }
            retarded_velocity[i] = v;
        }
    }

    // g = x_b(t - tau) - x_e(t) with tau = |g| / c: g' = v_b (1 - tau') - v_e and
    // tau' = g^.(v_b - v_e) / (c + g^.v_b), v_b at the retarded epoch.
    for (std::size_t i = 0; i < n; ++i) {
        BodyWork& w = work[i];
        const Vec3& vb = retarded_velocity[i];
        const double range = w.g.norm();
        if (range > 0.0) {
            const Vec3 unit = w.g / range;
            const double tau_rate =
                dot(unit, vb - earth.velocity) / (kLightKmPerDay + dot(unit, vb));
            w.g_rate = (1.0 - tau_rate) * vb - earth.velocity;
        } else {
            w.g_rate = vb - earth.velocity;
        }
    }

    // The Earth's barycentric acceleration: the Newtonian pull of the Sun, the Moon and
    // the planetary systems (the aberration's rate needs it to about 1e-4 of itself).
    Vec3 acceleration;
    for (std::size_t b = 0; b < states.size(); ++b) {
        const Vec3 d = states[b].position - earth.position;
        const double r2 = dot(d, d);
        const double r = std::sqrt(r2);
        acceleration = acceleration + (kGmKm3PerS2[b] * kSecondsPerDay * kSecondsPerDay /
                                       (r2 * r)) * d;
    }
    const PassRates rates{states[kSun].velocity - earth.velocity,
                          states[kJupiter].velocity - earth.velocity,
                          states[kSaturn].velocity - earth.velocity, acceleration, frame_rate};
    finish_pass_impl<true>(states[kSun].position - earth.position,
                           states[kJupiter].position - earth.position,
                           states[kSaturn].position - earth.position, earth.velocity, frame,
                           false, work.data(), n, &rates);
    for (std::size_t i = 0; i < n; ++i) {
        const BodyWork& w = work[i];
        out[i] = {w.longitude_deg, w.latitude_deg, w.distance_km, w.longitude_rate_deg};
    }
}

void NativePlanetaryEvaluator::moon_and_earth(const PreparedBodies& prepared, double epoch_tdb,
                                              StateVector* out) const {
    const Routes& routes = prepared.routes;
    const StateVector emb = routes.publics[1]->evaluate_segment_state(epoch_tdb, 0.0);
    const StateVector earth = routes.publics[2]->evaluate_segment_state(epoch_tdb, 0.0);
    const StateVector moon = routes.publics[3]->evaluate_segment_state(epoch_tdb, 0.0);
    out[0] = state_vector(sum(emb, moon));
    out[1] = state_vector(sum(emb, earth));
}

} // namespace orrim::native
