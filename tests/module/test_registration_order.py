"""Registration order: the module's attributes appear in the fixed order the host relies on."""

# Every registered host name in registration order (the evaluator form of
# angular_separation comes first; its two-vector form is a second registration of the
# same name, so the name appears once, at its first registration).
ORDER = [
    "IEvaluator", "TtToTdbEvaluator", "PenumbralClearanceScan", "PenumbralClearanceScanner",
    "PenumbralEnvelopeCandidate", "penumbral_lawful_azimuth_interval",
    "penumbral_envelope_candidates", "ChebyshevEvaluator", "SpkSegmentEvaluator",
    "NativeSpkKernelHandle", "NativePckKernelHandle", "NativePlanetaryEvaluator",
    "Type13Evaluator", "LagrangeEvaluator", "RelativeEvaluator", "SumEvaluator",
    "NegateEvaluator", "longitude_difference", "longitude_difference_batch",
    "ecliptic_longitude_batch", "find_aspects_to_longitude", "declination_batch",
    "angular_separation", "find_conjunctions", "find_aspects", "find_stations",
    "find_ingresses", "OccultationEvent", "find_occultations", "EventType", "SearchResult",
    "SearchPool", "Vec3", "Mat3", "julian_day", "calendar_from_jd", "load_naif_lsk",
    "jd_utc_to_et_seconds_past_j2000", "earth_rotation_angle", "greenwich_mean_sidereal_time",
    "apparent_sidereal_time", "set_nutation_2000a_tables", "nutation_2000a",
    "_runtime_avx2_available", "nutation_2000r06_series_ready", "NutationEpochCache",
    "rotation_matrix_multiply", "rotation_matrix_apply", "apply_aberration_velocity",
    "apply_frame_bias", "mc_from_armc", "asc_from_armc", "vertex_from_armc",
    "east_point_from_armc", "reduce_local_angles", "calculate_houses_cusps",
    "NativeSpeculumPoint", "campanus_regio_sin_zenith_distance", "regiomontanus_pole_height",
    "topocentric_pole_height", "under_pole_w", "under_pole_arc_native",
    "regiomontanus_under_pole_arc", "topocentric_under_pole_arc",
    "compute_under_pole_pair_arcs", "compute_under_pole_arcs_matrix", "placidian_required_ha",
    "placidian_mundane_arc", "compute_placidian_pair_arcs", "compute_placidian_arcs_matrix",
    "horner", "lagrange_interpolate", "spk_chebyshev_record",
    "spk_chebyshev_record_with_derivative", "spk_chebyshev_series_record",
    "spk_chebyshev_series_record_with_derivative", "spk_chebyshev_series_bulk_evaluate",
    "spk_type13_record", "read_daf_catalog", "open_spk_kernel", "open_pck_kernel",
    "read_spk_chebyshev_segment_payload", "load_spk_segment_evaluator",
    "read_spk_type13_segment_payload", "brent_root", "brent_minimize", "newton_safe",
    "find_roots", "find_extrema", "solve_light_time", "angular_separation",
    "find_solar_eclipses", "find_lunar_eclipses", "find_solar_syzygy_candidates",
    "find_lunar_syzygy_candidates", "Event", "radec_to_vec3", "vec3_to_radec", "lonlat_to_vec3",
    "vec3_to_lonlat", "vec3_to_lonlat_signed", "geodetic_to_cartesian_wgs84",
    "ecliptic_to_equatorial", "equatorial_to_ecliptic", "TopocentricEvaluator",
    "FixedStarEvaluator", "SphericalCoords", "CubicSmoothingSpline", "SkyPlaneProjection",
    "SkyPlanePaBinMaxima", "MaxPerBin", "Point2D", "LolaPointCloud", "normalize_vectors_bulk",
    "dot_product_bulk", "cross_product_bulk", "project_onto_plane_bulk",
    "cartesian_to_spherical_bulk", "spherical_to_cartesian_bulk", "normalize_longitude_bulk",
    "bin_by_position_angle", "select_max_radius_per_bin", "lexsort_by_bin_and_radius",
    "convex_hull_2d", "ray_hull_intersection", "_PhysicalVisibilityDirectExtinctionKernel",
    "_physical_visibility_resolve_response_weights", "HeliacalEvent", "arcus_visionis",
    "target_topocentric_altitude", "find_sun_at_alt", "search_heliacal_rising",
    "search_heliacal_setting", "heliacal_signed_elongation", "mean_obliquity_p03",
    "harmogram_compute_components", "harmogram_trace_batch", "harmogram_intensity_components",
]


def test_registered_names_keep_their_order(native):
    present = [n for n in vars(native) if n in ORDER]
    first_seen = list(dict.fromkeys(ORDER))
    assert present == [n for n in first_seen if n in present]


def test_enumeration_members_follow_the_enumeration(native):
    names = list(vars(native))
    if "EventType" not in names:
        return
    at = names.index("EventType")
    assert names[at + 1 : at + 4] == ["STATION", "INGRESS", "OCCULTATION"]
    assert native.STATION is native.EventType.STATION
