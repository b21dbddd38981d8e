// Registration entry points, one per group of host names that stand together in the
// module's fixed registration order. Each lives in the bind_*.cpp file of its subsystem.
#pragma once

#include <pybind11/pybind11.h>

namespace orrim::native::bind {

void register_evaluator_interface(pybind11::module_& m); // IEvaluator, TtToTdbEvaluator
void register_penumbral_clearance(
    pybind11::module_& m); // PenumbralClearanceScan, PenumbralClearanceScanner
void register_penumbral_envelope(
    pybind11::module_& m); // PenumbralEnvelopeCandidate, penumbral_lawful_azimuth_interval,
                           // penumbral_envelope_candidates
void register_segment_evaluators(pybind11::module_& m);  // ChebyshevEvaluator, SpkSegmentEvaluator
void register_spk_kernel_handle(pybind11::module_& m);   // NativeSpkKernelHandle
void register_pck_kernel_handle(pybind11::module_& m);   // NativePckKernelHandle
void register_planetary_evaluator(pybind11::module_& m); // NativePlanetaryEvaluator
void register_type13_evaluator(pybind11::module_& m);    // Type13Evaluator, LagrangeEvaluator
void register_composite_evaluators(
    pybind11::module_& m); // RelativeEvaluator, SumEvaluator, NegateEvaluator
void register_longitude_evaluations(
    pybind11::module_& m); // longitude_difference ... declination_batch
void register_evaluator_angular_separation(
    pybind11::module_& m); // angular_separation (three evaluators and an epoch)
void register_longitude_searches(
    pybind11::module_& m); // find_conjunctions ... OccultationEvent, find_occultations,
                           // EventType, SearchResult, SearchPool
void register_vec3_mat3(pybind11::module_& m);    // Vec3, Mat3
void register_calendar(pybind11::module_& m);     // julian_day, calendar_from_jd
void register_leap_seconds(pybind11::module_& m); // load_naif_lsk, jd_utc_to_et_seconds_past_j2000
void register_sidereal_time(
    pybind11::module_&
        m); // earth_rotation_angle, greenwich_mean_sidereal_time, apparent_sidereal_time
void register_nutation(
    pybind11::module_& m); // set_nutation_2000a_tables, nutation_2000a, _runtime_avx2_available,
                           // nutation_2000r06_series_ready, NutationEpochCache
void register_rotation_matrix_functions(
    pybind11::module_& m); // rotation_matrix_multiply, rotation_matrix_apply
void register_aberration_and_frame_bias(
    pybind11::module_& m);                         // apply_aberration_velocity, apply_frame_bias
void register_local_angles(pybind11::module_& m);  // mc_from_armc, asc_from_armc, vertex_from_armc,
                                                   // east_point_from_armc, reduce_local_angles
void register_house_systems(pybind11::module_& m); // calculate_houses_cusps
void register_primary_directions(
    pybind11::module_& m); // NativeSpeculumPoint ... compute_placidian_arcs_matrix
void register_spk_numeric_functions(pybind11::module_& m);    // horner ... spk_type13_record
void register_daf_catalog(pybind11::module_& m);              // read_daf_catalog
void register_open_spk_kernel(pybind11::module_& m);          // open_spk_kernel
void register_open_pck_kernel(pybind11::module_& m);          // open_pck_kernel
void register_chebyshev_payload_reader(pybind11::module_& m); // read_spk_chebyshev_segment_payload
void register_load_spk_segment_evaluator(pybind11::module_& m); // load_spk_segment_evaluator
void register_type13_payload_reader(pybind11::module_& m);      // read_spk_type13_segment_payload
void register_root_finders(pybind11::module_& m);               // brent_root ... solve_light_time
void register_angular_separation_vectors(pybind11::module_& m); // angular_separation (two Vec3)
void register_eclipse_searches(
    pybind11::module_& m);                 // find_solar_eclipses ... find_lunar_syzygy_candidates
void register_event(pybind11::module_& m); // Event
void register_coordinate_conversions(
    pybind11::module_& m); // radec_to_vec3 ... equatorial_to_ecliptic
void register_site_and_star_evaluators(
    pybind11::module_& m);                            // TopocentricEvaluator, FixedStarEvaluator
void register_spherical_coords(pybind11::module_& m); // SphericalCoords
void register_smoothing_spline(pybind11::module_& m); // CubicSmoothingSpline
void register_sky_plane_types(pybind11::module_& m);  // SkyPlaneProjection, SkyPlanePaBinMaxima
void register_hull_types(pybind11::module_& m);       // MaxPerBin, Point2D
void register_lola_point_cloud(pybind11::module_& m); // LolaPointCloud
void register_bulk_vector_functions(
    pybind11::module_& m); // normalize_vectors_bulk ... normalize_longitude_bulk
void register_hull_and_binning_functions(
    pybind11::module_& m); // bin_by_position_angle ... ray_hull_intersection
void register_physical_visibility(
    pybind11::module_& m);                    // _PhysicalVisibilityDirectExtinctionKernel,
                                              // _physical_visibility_resolve_response_weights
void register_heliacal(pybind11::module_& m); // HeliacalEvent, arcus_visionis,
                                              // target_topocentric_altitude, find_sun_at_alt,
                                              // search_heliacal_rising, search_heliacal_setting,
                                              // heliacal_signed_elongation
void register_mean_obliquity(pybind11::module_& m); // mean_obliquity_p03
void register_harmograms(
    pybind11::module_&
        m); // harmogram_compute_components, harmogram_trace_batch, harmogram_intensity_components


// Extensions of the package, registered after the module's fixed list.
void register_chart(pybind11::module_& m); // _frame_of_date, _ChartEngine
void register_astro(pybind11::module_& m); // _lunar_points ... _house_cusps_ext_array
void register_stars(pybind11::module_& m); // _StarPlaces
void register_eclipses(pybind11::module_& m); // _EclipseEngine
void register_almanac(
    pybind11::module_& m); // _DeltaTTable, _topocentric_place, _horizon_events, _moon_phases,
                           // _moon_sun_elongation, _illuminated_fraction
void register_aspects(pybind11::module_& m); // _slot_builder, _aspects
void register_states(pybind11::module_& m);  // _state_row
void register_crescent(pybind11::module_& m); // _CrescentEphemeris, _crescent_circumstances
void register_visibility_model(pybind11::module_& m); // _sky_model, _scotopic_colour_shift, _heliacal_phenomenon
void register_small_bodies(
    pybind11::module_& m); // _SpkDifferenceLineEvaluator, _load_spk_difference_line_evaluator,
                           // _minor_body_places
void register_directions(pybind11::module_& m); // _primary_direction_table
void register_harmonic_tables(pybind11::module_& m); // _harmonic_components_rows
void register_observe(pybind11::module_& m); // _ObservedPlaces, _refraction_constants,
void register_observe(pybind11::module_& m); // _SegmentChain, _ObservedPlaces, _refraction_constants,
                                             // _refracted_altitudes, _PhenomenaSearch
void register_houses_more(pybind11::module_& m); // _house_cusps_all, _house_position, _house_positions_array, _midpoints, _aspect_patterns

} // namespace orrim::native::bind
