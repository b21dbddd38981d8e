// Scalar solvers on which every time search rests: Brent's bracketed root search,
// Brent's minimisation, Newton's method safeguarded by bisection, the grid scans for
// roots and extrema, and the fixed-point light-time iteration.
//
// Each solver takes its function as any callable (a lambda over native evaluators, or a
// wrapper around a host callable); it calls the function as often as the algorithm needs,
// keeps no state between calls and never catches what the function throws.
//
// References: R. P. Brent, Algorithms for Minimization without Derivatives (1973),
// chapters 4 and 5; W. H. Press et al., Numerical Recipes, rtsafe.
#pragma once

#include <cmath>
#include <limits>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

#include "math/vec3.hpp"

namespace orrim::native {

// Golden-section fraction (3 - sqrt(5)) / 2 of Brent's minimiser.
inline constexpr double kGoldenSection = 0.3819660112501051;

// Iteration limit of every refinement made inside the native searches.
inline constexpr int kSearchRefineIterations = 100;

namespace detail {

// Width below which a bracket or step no longer shrinks in doubles: tol plus four units
// of the last place at x. At Julian-date scale (x ~ 2.45e6) this is about 2e-9 days,
// where tol alone (1e-12) would be below the spacing of doubles and never met.
inline double width_floor(double tol, double x) {
    return tol + 4.0 * std::numeric_limits<double>::epsilon() * std::fabs(x);
}

// Validates a scan's interval and step before any evaluation. Throws
// std::invalid_argument "<name>: a must be finite", "<name>: b must be finite",
// "<name>: dt must be finite and positive" or "<name>: dt is too small to advance the
// scan" (adding dt to the largest epoch of the interval leaves it unchanged).
// Most grid steps a scan takes.
inline constexpr double kMaxScanSteps = 1e8;

void check_scan_arguments(const char* name, double a, double b, double dt);

} // namespace detail

// Root of f in [a, b] by Brent's method: inverse quadratic interpolation or secant steps,
// with bisection whenever they would not shrink the bracket fast enough.
// Returns when |f(b)| < tol or the bracket is narrower than tol + 4 ulp(b), or after
// max_iter passes (no error). Throws std::runtime_error "brent_root: root not bracketed"
// when f(a) and f(b) have the same strict sign.
template <class F>
double brent_root(F&& f, double a, double b, double tol = 1e-12,
                  int max_iter = kSearchRefineIterations) {
    double fa = f(a);
    double fb = f(b);
    if (fa * fb > 0.0) {
        throw std::runtime_error("brent_root: root not bracketed");
    }
    if (std::fabs(fb) > std::fabs(fa)) {
        std::swap(a, b);
        std::swap(fa, fb);
    }
    double c = a;
    double fc = fa;
    double d = 0.0;
    bool bisected = true;
    for (int iter = 0; iter < max_iter; ++iter) {
        if (std::fabs(fb) < tol || std::fabs(b - a) < detail::width_floor(tol, b)) {
            return b;
        }
        double s;
        if (fa != fc && fb != fc) {
            s = a * fb * fc / ((fa - fb) * (fa - fc)) + b * fa * fc / ((fb - fa) * (fb - fc)) +
                c * fa * fb / ((fc - fb) * (fc - fa));
        } else {
            s = b - fb * (b - a) / (fb - fa);
        }
        const double quarter = (3.0 * a + b) / 4.0;
        const bool outside = !((s > quarter && s < b) || (s < quarter && s > b));
        if (outside || (bisected && std::fabs(s - b) >= std::fabs(b - c) / 2.0) ||
            (!bisected && std::fabs(s - b) >= std::fabs(c - d) / 2.0) ||
            (bisected && std::fabs(b - c) < tol) || (!bisected && std::fabs(c - d) < tol)) {
            s = (a + b) / 2.0;
            bisected = true;
        } else {
            bisected = false;
        }
        const double fs = f(s);
        d = c;
        c = b;
        fc = fb;
        if (fa * fs < 0.0) {
            b = s;
            fb = fs;
        } else {
            a = s;
            fa = fs;
        }
        if (std::fabs(fa) < std::fabs(fb)) {
            std::swap(a, b);
            std::swap(fa, fb);
        }
    }
    return b;
}

// Abscissa of a minimum of f on [a, b] by Brent's golden-section and parabolic search.
// Ends given in decreasing order are exchanged. Stops when x is within
// 2 (tol |x| + tol/10) of the bracket's midpoint, or after max_iter passes; with
// max_iter <= 0 the first golden point a + 0.381966 (b - a) is returned.
template <class F>
double brent_minimize(F&& f, double a, double b, double tol = 1e-12,
                      int max_iter = kSearchRefineIterations) {
    if (a > b) {
        std::swap(a, b);
    }
    double x = a + kGoldenSection * (b - a);
    double w = x;
    double v = x;
    double fx = f(x);
    double fw = fx;
    double fv = fx;
    double e = 0.0;
    double d = 0.0;
    for (int iter = 0; iter < max_iter; ++iter) {
        const double xm = (a + b) / 2.0;
        const double tol1 = tol * std::fabs(x) + tol / 10.0;
        const double tol2 = 2.0 * tol1;
        if (std::fabs(x - xm) <= tol2 - (b - a) / 2.0) {
            break;
        }
        bool golden = true;
        double u = 0.0;
        if (std::fabs(e) > tol1) {
            double r = (x - w) * (fx - fv);
            double q = (x - v) * (fx - fw);
            double p = (x - v) * q - (x - w) * r;
            q = 2.0 * (q - r);
            if (q > 0.0) {
                p = -p;
            }
            q = std::fabs(q);
            const double old_e = e;
            e = d;
            if (!(std::fabs(p) >= std::fabs(q * old_e / 2.0) || p <= q * (a - x) ||
                  p >= q * (b - x))) {
                d = p / q;
                u = x + d;
                if (u - a < tol2 || b - u < tol2) {
                    d = (xm - x >= 0.0) ? tol1 : -tol1;
                    u = x + d;
                }
                golden = false;
            }
        }
        if (golden) {
            e = (x >= xm) ? a - x : b - x;
            d = kGoldenSection * e;
            u = x + d;
        }
        const double fu = f(u);
        if (fu <= fx) {
            if (u >= x) {
                a = x;
            } else {
                b = x;
            }
            v = w;
            fv = fw;
            w = x;
            fw = fx;
            x = u;
            fx = fu;
        } else {
            if (u < x) {
                a = u;
            } else {
                b = u;
            }
            if (fu <= fw || w == x) {
                v = w;
                fv = fw;
                w = u;
                fw = fu;
            } else if (fu <= fv || v == x || v == w) {
                v = u;
                fv = fu;
            }
        }
    }
    return x;
}

// Root of f in [a, b] by Newton steps with derivative df, falling back to bisection when
// a step would leave the bracket or shrink it too slowly. Returns a, b or the midpoint
// at once when |f| < tol there; otherwise returns when the bracket is narrower than tol,
// the last step is smaller than tol + 4 ulp(x), or after max_iter passes. Throws
// std::runtime_error "newton_safe: root not bracketed" when f(a) and f(b) have the same
// strict sign.
template <class F, class DF>
double newton_safe(F&& f, DF&& df, double a, double b, double tol = 1e-12,
                   int max_iter = kSearchRefineIterations) {
    const double fa = f(a);
    const double fb = f(b);
    const double m = (a + b) / 2.0;
    const double fm = f(m);
    if (std::fabs(fa) < tol) {
        return a;
    }
    if (std::fabs(fb) < tol) {
        return b;
    }
    if (std::fabs(fm) < tol) {
        return m;
    }
    if (fa * fb > 0.0) {
        throw std::runtime_error("newton_safe: root not bracketed");
    }
    double lo = a;
    double flo = fa;
    double hi = b;
    double x = m;
    for (int iter = 0; iter < max_iter; ++iter) {
        const double fx = f(x);
        const double dfx = df(x);
        const double width = hi - lo;
        const double previous = x;
        if (std::fabs(dfx) < tol || ((x - hi) * dfx - fx) * ((x - lo) * dfx - fx) > 0.0 ||
            std::fabs(width * dfx) < std::fabs(2.0 * fx)) {
            x = lo + width / 2.0;
            if (x == lo) {
                return x;
            }
        } else {
            x = x - fx / dfx;
        }
        if (std::fabs(width) < tol || std::fabs(x - previous) < detail::width_floor(tol, x)) {
            return x;
        }
        const double fnew = f(x);
        if ((fnew < 0.0 && flo < 0.0) || (fnew > 0.0 && flo > 0.0)) {
            lo = x;
            flo = fnew;
        } else {
            hi = x;
        }
    }
    return x;
}

// Every sign change of f on the grid a, a + dt, ... (the last sub-interval ends exactly
// at b), each refined by brent_root with tol and 100 iterations, in grid order. f is
// evaluated once per grid node plus the refinements; a root exactly on a node is listed
// once from each sub-interval sharing it. Throws std::invalid_argument for a non-finite
// a or b, a non-finite or non-positive dt, a dt too small to advance the grid, or a grid
// of more than 1e8 steps.
template <class F>
std::vector<double> find_roots(F&& f, double a, double b, double dt, double tol = 1e-12) {
    detail::check_scan_arguments("find_roots", a, b, dt);
    std::vector<double> roots;
    double t = a;
    double f_prev = f(a);
    while (t < b) {
        const double t_next = (t + dt <= b) ? t + dt : b;
        const double f_next = f(t_next);
        if (f_prev * f_next <= 0.0) {
            roots.push_back(brent_root(f, t, t_next, tol, kSearchRefineIterations));
        }
        t = t_next;
        f_prev = f_next;
    }
    return roots;
}

// Every strict local extremum of f on the grid a, a + dt, ... (b sampled only when on the
// grid), each refined by Brent minimisation of f (minimum) or -f (maximum) over the
// triple's span with tol and 100 iterations; minima and maxima mixed in grid order.
// The refinement reaches about the square root of the double epsilon relative to the
// curvature scale, not tol. Throws std::invalid_argument as find_roots does.
template <class F>
std::vector<double> find_extrema(F&& f, double a, double b, double dt, double tol = 1e-12) {
    detail::check_scan_arguments("find_extrema", a, b, dt);
    std::vector<double> extrema;
    if (a + 2.0 * dt > b) {
        return extrema;
    }
    double t0 = a;
    double t1 = a + dt;
    double t2 = a + 2.0 * dt;
    double f0 = f(t0);
    double f1 = f(t1);
    double f2 = f(t2);
    for (;;) {
        if (f0 > f1 && f2 > f1) {
            extrema.push_back(brent_minimize(f, t0, t2, tol, kSearchRefineIterations));
        } else if (f1 > f0 && f1 > f2) {
            extrema.push_back(brent_minimize([&f](double t) { return -f(t); }, t0, t2, tol,
                                             kSearchRefineIterations));
        }
        t0 = t1;
        f0 = f1;
        t1 = t2;
        f1 = f2;
        t2 = t1 + dt;
        if (t2 > b) {
            break;
        }
        f2 = f(t2);
    }
    return extrema;
}

// Light time in days from a target to a fixed observer by fixed-point iteration:
// tau <- |target(t_obs - tau) - observer| * kLightTimeDaysPerAu, positions in
// astronomical units. Returns when two iterates differ by less than tol, or the last
// iterate after max_iter passes (initial_tau itself when max_iter <= 0).
template <class P>
double solve_light_time(P&& target_ephemeris, const Vec3& observer_pos, double t_obs,
                        double initial_tau = 0.0, double tol = 1e-12, int max_iter = 10) {
    double tau = initial_tau;
    for (int iter = 0; iter < max_iter; ++iter) {
        const Vec3 p = target_ephemeris(t_obs - tau);
        const double tau_new = (p - observer_pos).norm() * kLightTimeDaysPerAu;
        if (std::fabs(tau_new - tau) < tol) {
            return tau_new;
        }
        tau = tau_new;
    }
    return tau;
}

} // namespace orrim::native
