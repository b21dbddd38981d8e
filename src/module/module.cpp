// Module entry: multi-phase initialisation (sub-interpreters not supported, the GIL kept),
// the docstring, and every registration in the fixed order the host relies on.
#include <pybind11/pybind11.h>

#include "module/instance_guard.hpp"
#include "module/registrations.hpp"

namespace py = pybind11;

PYBIND11_MODULE(_orrim_native, m, py::multiple_interpreters::not_supported()) {
    using namespace orrim::native::bind;
    // Only the operations that document themselves carry a docstring: no generated
    // signature text is prepended to any of them.
    py::options options;
#ifndef ORRIM_STUB_SIGNATURES
    options.disable_function_signatures();
#endif
    m.doc() = "Orrim Native Backend Forge";
    register_evaluator_interface(m);
    register_penumbral_clearance(m);
    register_penumbral_envelope(m);
    register_segment_evaluators(m);
    register_spk_kernel_handle(m);
    register_pck_kernel_handle(m);
    register_planetary_evaluator(m);
    register_type13_evaluator(m);
    register_composite_evaluators(m);
    register_longitude_evaluations(m);
    register_evaluator_angular_separation(m);
    register_longitude_searches(m);
    register_vec3_mat3(m);
    register_calendar(m);
    register_leap_seconds(m);
    register_sidereal_time(m);
    register_nutation(m);
    register_rotation_matrix_functions(m);
    register_aberration_and_frame_bias(m);
    register_local_angles(m);
    register_house_systems(m);
    register_primary_directions(m);
    register_spk_numeric_functions(m);
    register_daf_catalog(m);
    register_open_spk_kernel(m);
    register_open_pck_kernel(m);
    register_chebyshev_payload_reader(m);
    register_load_spk_segment_evaluator(m);
    register_type13_payload_reader(m);
    register_root_finders(m);
    register_angular_separation_vectors(m);
    register_eclipse_searches(m);
    register_event(m);
    register_coordinate_conversions(m);
    register_site_and_star_evaluators(m);
    register_spherical_coords(m);
    register_smoothing_spline(m);
    register_sky_plane_types(m);
    register_hull_types(m);
    register_lola_point_cloud(m);
    register_bulk_vector_functions(m);
    register_hull_and_binning_functions(m);
    register_physical_visibility(m);
    register_heliacal(m);
    register_mean_obliquity(m);
    register_harmograms(m);
    // Extensions for the orrim package, after the fixed list.
    register_chart(m);
    register_astro(m);
    register_stars(m);
    register_eclipses(m);
    register_almanac(m);
    register_aspects(m);
    register_states(m);
    register_crescent(m);
    register_visibility_model(m);
    register_small_bodies(m);
    register_directions(m);
    register_harmonic_tables(m);
    register_observe(m);
    register_houses_more(m);
    // Keep this last: it guards every class registered above against use of an
    // instance no constructor ran for (see instance_guard.hpp).
    guard_uninitialised_instances(m);
}
