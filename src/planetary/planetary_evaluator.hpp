// Apparent geocentric ecliptic positions of the Sun, Moon and planets from the segments
// of one open SPK kernel: light time, gravitational deflection by the Sun, Jupiter and
// Saturn, annual aberration, a host-supplied precession-nutation-bias rotation and the
// ecliptic of the host's obliquity, for every requested body in one call.
#pragma once

#include <array>
#include <cstddef>
#include <memory>
#include <mutex>
#include <string>
#include <unordered_map>
#include <vector>

#include "evaluators/leaf_evaluators.hpp"
#include "kernels/spk_kernel.hpp"
#include "math/vec3.hpp"

namespace orrim::native {

// One SPK segment as NativeSpkKernelHandle::get_segment_evaluator selects it.
using SegmentSpec = SegmentKey;

// Number of public route specs: Sun, Earth-Moon barycentre, Earth and Moon relative to
// it, Mercury and Venus (system barycentre and planet), Mars to Pluto.
inline constexpr std::size_t kPlanetaryPublicSpecCount = 14;

// The segments whose positions are summed to give one body's barycentric position.
struct BodyRoute {
    std::string name;
    std::vector<SegmentSpec> specs;
};

// One apparent evaluation: TDB epoch, obliquity of the ecliptic (degrees) and the
// rotation from the kernel frame (ICRS) to the true equator and equinox of date.
struct ApparentFrame {
    double epoch_tdb = 0.0;
    double obliquity_deg = 0.0;
    Mat3 rotation = Mat3::identity();
};

// Apparent geocentric ecliptic position of one body: longitude in [0, 360) and latitude
// in degrees, distance in km, speed in longitude in degrees/day, retrograde when the
// speed is negative.
struct PlanetaryPosition {
    std::string name;
    double longitude_deg = 0.0;
    double latitude_deg = 0.0;
    double distance_km = 0.0;
    double speed_deg_per_day = 0.0;
    bool retrograde = false;
};

// Deflection of light by several bodies (Explanatory Supplement to the Astronomical
// Almanac, 3rd ed., 2013, eq. 7.63; the form of ERFA eraLd with the observer at the
// origin). g: geocentric target position (km); deflectors: geocentric positions (km)
// with their factors 2GM/c^2 (km). Returns g turned towards the deflected direction,
// with the length of g. Targets shorter than 1e-10 km are returned unchanged; a
// deflector at the observer or at the target is skipped.
struct Deflector {
    Vec3 position;
    double factor_km = 0.0;
};
Vec3 apply_light_deflection(const Vec3& g, const Deflector* deflectors, std::size_t count);

// Time derivatives of an ApparentFrame: of the rotation (per day) and of the obliquity
// (degrees/day).
struct ApparentFrameRate {
    Mat3 rotation{};
    double obliquity_deg_per_day = 0.0;
};

// Apparent place of one body of a prepared evaluation: ecliptic longitude in [0, 360)
// and latitude of date (degrees), distance (km), speed in longitude (degrees/day).
struct ApparentPlace {
    double longitude_deg = 0.0;
    double latitude_deg = 0.0;
    double distance_km = 0.0;
    double speed_deg_per_day = 0.0;
};

class NativePlanetaryEvaluator {
  public:
    // The segments of up to ten requested bodies resolved once, for callers that
    // evaluate the same bodies at many instants (a chart engine); valid for the life of
    // the evaluator that prepared them.
    struct PreparedBodies;

    // Throws std::runtime_error "NativePlanetaryEvaluator requires a live
    // NativeSpkKernelHandle" for an empty kernel.
    explicit NativePlanetaryEvaluator(std::shared_ptr<NativeSpkKernelHandle> kernel);
    NativePlanetaryEvaluator(const NativePlanetaryEvaluator&) = delete;
    NativePlanetaryEvaluator& operator=(const NativePlanetaryEvaluator&) = delete;

    // Apparent position of each requested body at frame.epoch_tdb, in request order,
    // with the instantaneous geometric geocentric rate in longitude on the ecliptic of
    // frame.obliquity_deg as the speed. Throws std::runtime_error "admitted planetary
    // evaluator requires 14 public route specs", "admitted evaluator received
    // unsupported body: <name>", "missing admitted route specs for body: <name>",
    // "native planetary evaluator received a zero-magnitude equatorial vector", the
    // kernel handle's errors while a segment evaluator is created, and
    // std::invalid_argument from the segment evaluation outside coverage.
    std::vector<PlanetaryPosition> evaluate_apparent(const std::vector<std::string>& bodies,
                                                     const std::vector<SegmentSpec>& public_specs,
                                                     const std::vector<BodyRoute>& body_specs,
                                                     const ApparentFrame& frame);

    // As evaluate_apparent, with the speed as the central difference of the apparent
    // longitudes at minus and plus, wrapped into [-180, 180) and divided by
    // 2 rate_step_days (degrees/day).
    std::vector<PlanetaryPosition> evaluate_apparent_with_speed(
        const std::vector<std::string>& bodies, const std::vector<SegmentSpec>& public_specs,
        const std::vector<BodyRoute>& body_specs, const ApparentFrame& frame, double rate_step_days,
        const ApparentFrame& minus, const ApparentFrame& plus);

    // Resolves bodies (1 to 10 names) and their routes once. Throws the errors of
    // evaluate_apparent for unknown bodies, missing routes and the public specs, and the
    // kernel handle's errors while a segment evaluator is created.
    std::shared_ptr<const PreparedBodies> prepare_bodies(
        const std::vector<std::string>& bodies, const std::vector<SegmentSpec>& public_specs,
        const std::vector<BodyRoute>& body_specs);

    // Apparent places of prepared bodies at frame.epoch_tdb, into out (one place a body,
    // in request order), allocating nothing: the places of evaluate_apparent, and as the
    // speed the rate of the apparent longitude at that instant (degrees/day), the exact
    // derivative of the same chain: light time (the body's velocity at the retarded
    // epoch), deflection by the Sun, Jupiter and Saturn moving with their velocities,
    // aberration with the Earth's acceleration (Newtonian, from the Sun, the Moon and the
    // planetary systems) and the turning of the frame of date (frame_rate). With
    // moon_earth, also the barycentric states of the Moon and the Earth at the epoch (km,
    // km/day), Moon first. Throws the zero-vector error and std::invalid_argument from
    // the segment evaluation outside coverage.
    void evaluate_prepared_with_rate(const PreparedBodies& prepared, const ApparentFrame& frame,
                                     const ApparentFrameRate& frame_rate, ApparentPlace* out,
                                     StateVector* moon_earth = nullptr) const;

    // The barycentric states of the Moon and the Earth at epoch_tdb (km, km/day), Moon
    // first, into out[0] and out[1]: the sums of their public segments, as
    // evaluate_prepared_with_rate gives them. Throws std::invalid_argument outside the
    // segments' coverage.
    void moon_and_earth(const PreparedBodies& prepared, double epoch_tdb, StateVector* out) const;

  private:
    struct Routes;
    struct BodyWork;

    // The deflectors' and the observer's motion, for the rates of a pass.
    struct PassRates;
    template <bool WithRate>
    static void finish_pass_impl(const Vec3& sun, const Vec3& jupiter, const Vec3& saturn,
                                 const Vec3& earth_velocity, const ApparentFrame& frame,
                                 bool longitude_only, BodyWork* work, std::size_t n,
                                 const PassRates* rates);
    static void finish_pass(const Vec3& sun, const Vec3& jupiter, const Vec3& saturn,
                            const Vec3& earth_velocity, const ApparentFrame& frame,
                            bool longitude_only, BodyWork* work, std::size_t n);

    const SpkSegmentEvaluator* segment_evaluator(const SegmentSpec& spec);
    void prepare(const std::vector<SegmentSpec>& public_specs,
                 const std::vector<BodyRoute>& body_specs, Routes& routes);
    void apparent_pass(const std::vector<std::string>& bodies, const Routes& routes,
                       const ApparentFrame& frame, bool longitude_only,
                       std::vector<BodyWork>& work) const;

    std::shared_ptr<NativeSpkKernelHandle> kernel_;
    std::mutex evaluators_mutex_;
    std::unordered_map<SegmentSpec, std::shared_ptr<SpkSegmentEvaluator>, SegmentKeyHash>
        segment_evaluators_;
};

} // namespace orrim::native
