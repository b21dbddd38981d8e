// Host surface of the scalar root finders and the light-time iteration. Every function
// value comes from a host callable, so these keep the interpreter lock; an exception
// raised by a callable passes through unchanged.
#include <vector>

#include <pybind11/pybind11.h>
#include <pybind11/stl.h>

#include "module/convert.hpp"
#include "module/registrations.hpp"
#include "search/root_finders.hpp"

namespace py = pybind11;

namespace orrim::native::bind {

namespace {

// A host callable seen as a function of one real variable returning a real.
struct HostFunction {
    const py::function& f;
    double operator()(double x) const { return read_real(f(x)); }
};

} // namespace

void register_root_finders(py::module_& m) {
    m.def(
        "brent_root",
        [](const py::function& f, double a, double b, double tol, int max_iter) {
            return brent_root(HostFunction{f}, a, b, tol, max_iter);
        },
        py::arg("f"), py::arg("a"), py::arg("b"), py::arg("tol") = 1e-12,
        py::arg("max_iter") = 100);
    m.def(
        "brent_minimize",
        [](const py::function& f, double a, double b, double tol, int max_iter) {
            return brent_minimize(HostFunction{f}, a, b, tol, max_iter);
        },
        py::arg("f"), py::arg("a"), py::arg("b"), py::arg("tol") = 1e-12,
        py::arg("max_iter") = 100);
    m.def(
        "newton_safe",
        [](const py::function& f, const py::function& df, double a, double b, double tol,
           int max_iter) {
            return newton_safe(HostFunction{f}, HostFunction{df}, a, b, tol, max_iter);
        },
        py::arg("f"), py::arg("df"), py::arg("a"), py::arg("b"), py::arg("tol") = 1e-12,
        py::arg("max_iter") = 100);
    m.def(
        "find_roots",
        [](const py::function& f, double a, double b, double dt, double tol) {
            return find_roots(HostFunction{f}, a, b, dt, tol);
        },
        py::arg("f"), py::arg("a"), py::arg("b"), py::arg("dt"), py::arg("tol") = 1e-12);
    m.def(
        "find_extrema",
        [](const py::function& f, double a, double b, double dt, double tol) {
            return find_extrema(HostFunction{f}, a, b, dt, tol);
        },
        py::arg("f"), py::arg("a"), py::arg("b"), py::arg("dt"), py::arg("tol") = 1e-12);
    m.def(
        "solve_light_time",
        [](const py::function& target_ephemeris, const Vec3& observer_pos, double t_obs,
           double initial_tau, double tol, int max_iter) {
            return solve_light_time(
                [&target_ephemeris](double t) { return target_ephemeris(t).cast<Vec3>(); },
                observer_pos, t_obs, initial_tau, tol, max_iter);
        },
        py::arg("target_ephemeris"), py::arg("observer_pos"), py::arg("t_obs"),
        py::arg("initial_tau") = 0.0, py::arg("tol") = 1e-12, py::arg("max_iter") = 10);
}

} // namespace orrim::native::bind
