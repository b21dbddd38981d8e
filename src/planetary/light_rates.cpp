/*
 * Computes the apparent position of a target after light deflection and aberration, together with
 * the time derivative of its direction. Deflection runs first, body by body in slot order, and its
 * position and direction rate feed the aberration step. The single-target path branches where a
 * step does not apply, while the four-lane path computes every step and picks results with masks.
 * Both paths spell out the same formulas in the same order, so a change to one has to be repeated
 * in the other to keep their values equal. The deflector and observer terms are read from the
 * shared LightRateTerms and are not altered.
 */
#include "planetary/light_rates.hpp"

#include <cmath>
#include <cstring>

#include "math/constants.hpp"
#include "math/cpu_features.hpp"

namespace orrim::native {

namespace {

// deflect_prepared's result with the time derivative of the deflected direction, from
// the derivative of g and the deflectors' motion.
LightRate deflect_with_rate(const Vec3& g, const Vec3& g_rate,
                            const PreparedDeflector* deflectors, const DeflectorMotion* motions,
                            std::size_t count) {
    const double d = g.norm();
    if (d < 1e-10) {
        return {g, Vec3{}};
    }
    // Each step below updates p and p_rate as a pair, with p_rate the derivative of the unit
    // vector p, not of the position.
    Vec3 p = g / d;
    Vec3 p_rate = unit_rate(p, 1.0 / d, g_rate);
    // The rate of the distance, taken before any bending because deflection turns the direction
    // but keeps the length d.
    const double d_rate = dot(p, g_rate);
    for (std::size_t i = 0; i < count; ++i) {
        const PreparedDeflector& b = deflectors[i];
        const Vec3 to_target = d * p - b.position;
        const double qm = to_target.norm();
        // A deflector at the observer or at the target has no usable direction, so both p and
        // p_rate pass on unchanged.
        if (b.em < 1e-10 || qm < 1e-10) {
            continue;
        }
        const DeflectorMotion& m = motions[i];
        const Vec3 q = to_target / qm;
        // The derivative of d * p - b.position by the product rule, less the deflector's own
        // velocity, reduced to the rate of its unit vector.
        const Vec3 q_rate = unit_rate(q, 1.0 / qm, d_rate * p + d * p_rate - m.velocity);
        // Despite the name this is the cosine plus one, from 0 to 2. It nears 0 when the target
        // lies directly behind the deflector as seen by the observer.
        const double cosine = dot(q, b.e) + 1.0;
        const double den = std::max(1e-8, cosine) * b.em;
        const double w = b.factor_km / den;
        // While the floor of 1e-8 holds, the first factor of den is constant and its derivative is
        // zero, leaving only the term from the changing distance em.
        const double den_rate =
            (cosine > 1e-8 ? (dot(q_rate, b.e) + dot(q, m.e_rate)) * b.em : 0.0) +
            std::max(1e-8, cosine) * m.em_rate;
        // From w = factor / den, the derivative is -factor * den_rate / den^2, which equals -w *
        // den_rate / den.
        const double w_rate = -w * den_rate / den;
        const Vec3 c1 = cross(b.e, q);
        const Vec3 c1_rate = cross(m.e_rate, q) + cross(b.e, q_rate);
        const Vec3 c2 = cross(p, c1);
        const Vec3 c2_rate = cross(p_rate, c1) + cross(p, c1_rate);
        const Vec3 bent = p + w * c2;
        const Vec3 bent_rate = p_rate + w_rate * c2 + w * c2_rate;
        const double nb = bent.norm();
        // p may be replaced only now, after c2_rate and bent_rate have used the old direction; the
        // next line needs the new one.
        p = bent / nb;
        p_rate = unit_rate(p, 1.0 / nb, bent_rate);
    }
    // The rate returned here is that of the unit direction, per unit of length; aberrate_with_rate
    // multiplies by the distance.
    return {d * p, p_rate};
}

// aberrate_prepared's result with the time derivative of its direction scaled by its
// length, from the direction of p and its rate and the observer's acceleration.
LightRate aberrate_with_rate(const Vec3& p, const Vec3& direction_rate,
                             const PreparedAberration& a, const Vec3& acceleration) {
    const double d = p.norm();
    if (d < 1e-10 || !a.moving) {
        // Without aberration the rate is still scaled by d, so both returns give it in the same
        // units.
        return {p, d * direction_rate};
    }
    const Vec3 u = p / d;
    const double q = dot(u, a.beta);
    const Vec3 w = a.inv_gamma * u + (1.0 + q / (1.0 + a.inv_gamma)) * a.beta;
    const double nw = w.norm();
    const Vec3 value = w * (d / nw);

    const Vec3 beta_rate = acceleration * (1.0 / kLightKmPerDay);
    // The derivative of sqrt(1 - beta^2) is -(beta . beta_rate) / sqrt(1 - beta^2).
    const double ig_rate = -dot(a.beta, beta_rate) / a.inv_gamma;
    const double q_rate = dot(direction_rate, a.beta) + dot(u, beta_rate);
    const double k = 1.0 + q / (1.0 + a.inv_gamma);
    // The quotient rule for q / (1 + inv_gamma), where both q and inv_gamma change with time.
    const double k_rate =
        q_rate / (1.0 + a.inv_gamma) - q * ig_rate / ((1.0 + a.inv_gamma) * (1.0 + a.inv_gamma));
    const Vec3 w_rate =
        ig_rate * u + a.inv_gamma * direction_rate + k_rate * a.beta + k * beta_rate;
    const double inverse = 1.0 / nw;
    // Only the turning of the direction is included; the change of the distance itself is not part
    // of this rate.
    return {value, d * unit_rate(w * inverse, inverse, w_rate)};
}

} // namespace

// Packs the deflectors chosen by target.bend to the front, keeping their order. With bend = {true,
// false, true}, slots 0 and 1 receive deflectors 0 and 2 and count is 2. The order matters because
// each deflector bends the direction left by the one before.
LightRate apparent_with_rate(const LightRateTarget& target, const LightRateTerms& terms) {
    std::array<PreparedDeflector, 3> deflectors;
    std::array<DeflectorMotion, 3> motions;
    std::size_t count = 0;
    for (std::size_t k = 0; k < 3; ++k) {
        if (target.bend[k]) {
            deflectors[count] = terms.deflectors[k];
            motions[count] = terms.motions[k];
            ++count;
        }
    }
    Vec3 g = target.g;
    Vec3 direction_rate;
    if (count > 0) {
        const LightRate deflected =
            deflect_with_rate(g, target.g_rate, deflectors.data(), motions.data(), count);
        g = deflected.value;
        direction_rate = deflected.direction_rate;
    } else {
        const double d = g.norm();
        // Only an exact zero length is excluded here, whereas the deflected branch gives a zero
        // rate below 1e-10 km. The lane version reproduces this difference.
        direction_rate = d > 0.0 ? unit_rate(g / d, 1.0 / d, target.g_rate) : Vec3{};
    }
    return aberrate_with_rate(g, direction_rate, terms.aberration, terms.acceleration);
}

namespace {

// Four targets in the lanes of vectors: every operation below acts on each lane as the
// functions above act on their value, in the same order (the build contracts nothing
// into fused multiply-adds), and a branch of theirs becomes a choice between lanes'
// results. The helpers are always inlined, so no vector crosses a call.
using Lanes = double __attribute__((vector_size(32)));
using Mask = long long __attribute__((vector_size(32)));

// The note on the vectors' calling convention is moot for always-inlined helpers; GCC
// gives it at the end of the file, so it is off to the end.
#pragma GCC diagnostic ignored "-Wpsabi"

struct V3 {
    // Element l of x, y and z together form the vector of target l.
    Lanes x;
    Lanes y;
    Lanes z;
};

[[gnu::always_inline]] inline Lanes splat(double v) {
    return Lanes{v, v, v, v};
}
[[gnu::always_inline]] inline V3 splat(const Vec3& v) {
    return {splat(v.x), splat(v.y), splat(v.z)};
}
[[gnu::always_inline]] inline V3 add(const V3& a, const V3& b) {
    return {a.x + b.x, a.y + b.y, a.z + b.z};
}
[[gnu::always_inline]] inline V3 sub(const V3& a, const V3& b) {
    return {a.x - b.x, a.y - b.y, a.z - b.z};
}
// Vec3 * double and double * Vec3 alike: each component times s.
[[gnu::always_inline]] inline V3 scale(const V3& a, const Lanes& s) {
    return {a.x * s, a.y * s, a.z * s};
}
[[gnu::always_inline]] inline V3 divide(const V3& a, const Lanes& s) {
    return {a.x / s, a.y / s, a.z / s};
}
[[gnu::always_inline]] inline Lanes dot(const V3& a, const V3& b) {
    return a.x * b.x + a.y * b.y + a.z * b.z;
}
[[gnu::always_inline]] inline V3 cross(const V3& a, const V3& b) {
    return {a.y * b.z - a.z * b.y, a.z * b.x - a.x * b.z, a.x * b.y - a.y * b.x};
}
[[gnu::always_inline]] inline Lanes root(const Lanes& v) {
    Lanes r;
    for (int l = 0; l < 4; ++l) {
        r[l] = std::sqrt(v[l]);
    }
    return r;
}
[[gnu::always_inline]] inline Lanes norm(const V3& a) {
    // The x and y squares are added first; another grouping could change the last bit of the
    // result.
    return root(a.z * a.z + (a.x * a.x + a.y * a.y));
}
// Removes the part of rate along unit, which only changes the length, and divides the rest by the
// length. For unit (1, 0, 0), length 2 and rate (3, 4, 0) the result is (0, 2, 0).
[[gnu::always_inline]] inline V3 unit_rate(const V3& unit, const Lanes& inverse_length,
                                           const V3& rate) {
    return scale(sub(rate, scale(unit, dot(unit, rate))), inverse_length);
}
// Both arguments are already computed when the choice is made, so infinities or NaN in a lane that
// is not picked are simply dropped.
[[gnu::always_inline]] inline Lanes choose(const Mask& m, const Lanes& a, const Lanes& b) {
    return m ? a : b;
}
[[gnu::always_inline]] inline V3 choose(const Mask& m, const V3& a, const V3& b) {
    return {m ? a.x : b.x, m ? a.y : b.y, m ? a.z : b.z};
}

// Needs a count from 1 to 4: the first target fills unused lanes, and results are read from lanes
// below count.
[[gnu::always_inline]] inline void lanes_kernel(const LightRateTarget* targets,
                                                std::size_t count, const LightRateTerms& terms,
                                                LightRate* out) {
    V3 g;
    V3 g_rate;
    Mask bend[3];
    Mask any;
    for (int l = 0; l < 4; ++l) {
        // Lanes past count repeat the first target; their results are dropped.
        const LightRateTarget& t = targets[static_cast<std::size_t>(l) < count ? l : 0];
        g.x[l] = t.g.x;
        g.y[l] = t.g.y;
        g.z[l] = t.g.z;
        g_rate.x[l] = t.g_rate.x;
        g_rate.y[l] = t.g_rate.y;
        g_rate.z[l] = t.g_rate.z;
        for (int k = 0; k < 3; ++k) {
            // All bits set stands for true, so that & and ~ on masks act as logical operators.
            bend[k][l] = t.bend[k] ? -1 : 0;
        }
        any[l] = (t.bend[0] || t.bend[1] || t.bend[2]) ? -1 : 0;
    }

    // The deflection (deflect_with_rate, or for targets bent by none the direction's
    // rate alone).
    const Lanes d = norm(g);
    // A zero g gives NaN here; the tiny and d > 0 masks after the loop replace those lanes.
    V3 p = divide(g, d);
    V3 p_rate = unit_rate(p, 1.0 / d, g_rate);
    const V3 unbent_rate = p_rate;
    const Lanes d_rate = dot(p, g_rate);
    for (int k = 0; k < 3; ++k) {
        const PreparedDeflector& b = terms.deflectors[static_cast<std::size_t>(k)];
        const DeflectorMotion& m = terms.motions[static_cast<std::size_t>(k)];
        const V3 e = splat(b.e);
        const V3 e_rate = splat(m.e_rate);
        const V3 to_target = sub(scale(p, d), splat(b.position));
        const Lanes qm = norm(to_target);
        // The negation of the single-target path's skip test, joined with the target's own choice
        // of deflectors. The comparisons are inverted by their swapped results, so a NaN length
        // counts as not short in both paths.
        const Mask apply = bend[k] & (qm < 1e-10 ? Mask{0, 0, 0, 0} : Mask{-1, -1, -1, -1}) &
                           (b.em < 1e-10 ? Mask{0, 0, 0, 0} : Mask{-1, -1, -1, -1});
        const V3 q = divide(to_target, qm);
        const V3 q_rate = unit_rate(
            q, 1.0 / qm, sub(add(scale(p, d_rate), scale(p_rate, d)), splat(m.velocity)));
        const Lanes cosine = dot(q, e) + 1.0;
        // Selects as std::max(1e-8, cosine) does: the cosine only when it is greater, and the
        // floor for NaN as well.
        const Lanes floor_cosine = choose(1e-8 < cosine, cosine, splat(1e-8));
        const Lanes den = floor_cosine * b.em;
        const Lanes w = b.factor_km / den;
        const Lanes den_rate =
            choose(cosine > 1e-8, (dot(q_rate, e) + dot(q, e_rate)) * b.em, splat(0.0)) +
            floor_cosine * m.em_rate;
        const Lanes w_rate = -w * den_rate / den;
        const V3 c1 = cross(e, q);
        const V3 c1_rate = add(cross(e_rate, q), cross(e, q_rate));
        const V3 c2 = cross(p, c1);
        const V3 c2_rate = add(cross(p_rate, c1), cross(p, c1_rate));
        const V3 bent = add(p, scale(c2, w));
        const V3 bent_rate = add(add(p_rate, scale(c2, w_rate)), scale(c2_rate, w));
        const Lanes nb = norm(bent);
        const V3 bent_p = divide(bent, nb);
        const V3 bent_p_rate = unit_rate(bent_p, 1.0 / nb, bent_rate);
        // Lanes this deflector does not bend keep their old pair, so the next deflector starts
        // from what the single-target loop would have passed on.
        p = choose(apply, bent_p, p);
        p_rate = choose(apply, bent_p_rate, p_rate);
    }
    const Mask tiny = d < 1e-10;
    const Mask bent_target = any & ~tiny;
    // Unbent lanes take g itself, since dividing by d and multiplying back could alter the last
    // bit.
    const V3 deflected = choose(bent_target, scale(p, d), g);
    const V3 zero = splat(Vec3{});
    // Three cases: bent targets use the rate from the loop, or zero when tiny; unbent ones use the
    // plain direction rate, or zero for a zero length.
    const V3 direction_rate = choose(
        any, choose(tiny, zero, p_rate), choose(d > 0.0, unbent_rate, zero));

    // The aberration (aberrate_with_rate).
    const PreparedAberration& a = terms.aberration;
    // Measured again from the deflected vector, as aberrate_with_rate does, because rounding may
    // make it differ slightly from d.
    const Lanes da = norm(deflected);
    const V3 u = divide(deflected, da);
    const V3 beta = splat(a.beta);
    const Lanes q = dot(u, beta);
    const V3 w = add(scale(u, splat(a.inv_gamma)), scale(beta, 1.0 + q / (1.0 + a.inv_gamma)));
    const Lanes nw = norm(w);
    const V3 value = scale(w, da / nw);
    const Vec3 beta_rate_1 = terms.acceleration * (1.0 / kLightKmPerDay);
    // Observer terms are the same for all lanes, so they are formed once as plain values. The
    // qualified name selects the Vec3 dot over the lane overload in this scope.
    const double ig_rate = -orrim::native::dot(a.beta, beta_rate_1) / a.inv_gamma;
    const V3 beta_rate = splat(beta_rate_1);
    const Lanes q_rate = dot(direction_rate, beta) + dot(u, beta_rate);
    const Lanes kq = 1.0 + q / (1.0 + a.inv_gamma);
    const Lanes k_rate = q_rate / (1.0 + a.inv_gamma) -
                         q * ig_rate / ((1.0 + a.inv_gamma) * (1.0 + a.inv_gamma));
    const V3 w_rate = add(add(add(scale(u, splat(ig_rate)), scale(direction_rate, splat(a.inv_gamma))),
                              scale(beta, k_rate)),
                          scale(beta_rate, kq));
    const Lanes inverse = 1.0 / nw;
    const V3 aberrated_rate = scale(unit_rate(scale(w, inverse), inverse, w_rate), da);
    // Stands for the early return of aberrate_with_rate: lanes that are too short, or all lanes
    // when the observer does not move.
    const Mask still = (da < 1e-10) | (a.moving ? Mask{0, 0, 0, 0} : Mask{-1, -1, -1, -1});
    const V3 out_value = choose(still, deflected, value);
    const V3 out_rate = choose(still, scale(direction_rate, da), aberrated_rate);

    for (std::size_t l = 0; l < count; ++l) {
        out[l] = {{out_value.x[l], out_value.y[l], out_value.z[l]},
                  {out_rate.x[l], out_rate.y[l], out_rate.z[l]}};
    }
}

void lanes_baseline(const LightRateTarget* targets, std::size_t count,
                    const LightRateTerms& terms, LightRate* out) {
    lanes_kernel(targets, count, terms, out);
}

#if defined(__x86_64__)
__attribute__((target("avx2")))
#endif
void lanes_avx2(const LightRateTarget* targets, std::size_t count, const LightRateTerms& terms,
                LightRate* out) {
    // The kernel is inlined into this function, so on x86-64 its vector operations are compiled
    // for AVX2. It may therefore run only after the processor check.
    lanes_kernel(targets, count, terms, out);
}

} // namespace

// Handles up to four targets, writing one result per target in input order. With a count of 3, the
// fourth lane repeats target 0 and its result is discarded.
void apparent_with_rate_x4(const LightRateTarget* targets, std::size_t count,
                           const LightRateTerms& terms, LightRate* out, bool wide) {
    // The kernel reads the first target to fill spare lanes, so an empty batch must stop here.
    if (count == 0) {
        return;
    }
    // wide is only a request; without AVX2 on the running processor the baseline build of the same
    // kernel is used.
    if (wide && runtime_avx2_available()) {
        lanes_avx2(targets, count, terms, out);
    } else {
        lanes_baseline(targets, count, terms, out);
    }
}

} // namespace orrim::native
