"""
Orrim Native Backend Forge
"""
from __future__ import annotations
import collections.abc
import numpy
import numpy.typing
import typing
class _pybind11_type(type):
    """Metaclass of the module's classes (pybind11's own type)."""

class IEvaluator(metaclass=_pybind11_type):
    def evaluate(self, jd: typing.SupportsFloat | typing.SupportsIndex) -> list:
        ...
    def evaluate_batch(self, jds: collections.abc.Sequence[typing.SupportsFloat | typing.SupportsIndex]) -> list:
        ...
class TtToTdbEvaluator(IEvaluator):
    @staticmethod
    def convert(jd_tt: typing.SupportsFloat | typing.SupportsIndex) -> float:
        ...
    def __init__(self, raw_tdb_evaluator: IEvaluator) -> None:
        ...
class PenumbralClearanceScan(metaclass=_pybind11_type):
    @property
    def local_maximum_brackets(self) -> list[typing.Annotated[list[float], "FixedSize(3)"]]:
        ...
    @property
    def sampled_maximum(self) -> float:
        ...
class PenumbralClearanceScanner(metaclass=_pybind11_type):
    def __init__(self, epochs: collections.abc.Sequence[typing.SupportsFloat | typing.SupportsIndex], shadow_rows: collections.abc.Sequence[typing.Annotated[collections.abc.Sequence[typing.SupportsFloat | typing.SupportsIndex], "FixedSize(8)"]]) -> None:
        ...
    def scan(self, site_xyz_itrf_km: typing.Annotated[collections.abc.Sequence[typing.SupportsFloat | typing.SupportsIndex], "FixedSize(3)"], witness_epoch: typing.SupportsFloat | typing.SupportsIndex, witness_shadow_row: typing.Annotated[collections.abc.Sequence[typing.SupportsFloat | typing.SupportsIndex], "FixedSize(8)"]) -> PenumbralClearanceScan:
        ...
    @property
    def size(self) -> int:
        ...
class PenumbralEnvelopeCandidate(metaclass=_pybind11_type):
    @property
    def azimuth_rad(self) -> float:
        ...
    @property
    def latitude_deg(self) -> float:
        ...
    @property
    def longitude_deg(self) -> float:
        ...
    @property
    def signed_half_chord_sq_km2(self) -> float:
        ...
    @property
    def xyz_itrf_km(self) -> typing.Annotated[list[float], "FixedSize(3)"]:
        ...
class ChebyshevEvaluator(IEvaluator):
    def __init__(self, arg0: typing.SupportsFloat | typing.SupportsIndex, arg1: typing.SupportsFloat | typing.SupportsIndex, arg2: typing.SupportsInt | typing.SupportsIndex, arg3: typing.SupportsInt | typing.SupportsIndex, arg4: typing.SupportsInt | typing.SupportsIndex, arg5: collections.abc.Sequence[typing.SupportsFloat | typing.SupportsIndex]) -> None:
        ...
class SpkSegmentEvaluator(IEvaluator):
    def position(self, jd: typing.SupportsFloat | typing.SupportsIndex, jd2: typing.SupportsFloat | typing.SupportsIndex = 0.0) -> list:
        ...
    def position_and_velocity(self, jd: typing.SupportsFloat | typing.SupportsIndex, jd2: typing.SupportsFloat | typing.SupportsIndex = 0.0) -> tuple[list, list]:
        ...
class NativeSpkKernelHandle(metaclass=_pybind11_type):
    def batch_segment_position_and_velocity(self, specs: collections.abc.Iterable, jd: typing.SupportsFloat | typing.SupportsIndex, jd2: typing.SupportsFloat | typing.SupportsIndex = 0.0) -> list:
        ...
    def batch_segment_position_requests(self, arg0: collections.abc.Iterable) -> list:
        ...
    def catalog(self) -> dict:
        ...
    def close(self) -> None:
        ...
    def load_segment_evaluator(self, arg0: typing.SupportsInt | typing.SupportsIndex, arg1: typing.SupportsInt | typing.SupportsIndex, arg2: typing.SupportsInt | typing.SupportsIndex) -> SpkSegmentEvaluator:
        ...
    def segment_cache_limit(self) -> int:
        ...
    def segment_cache_size(self) -> int:
        ...
    def segment_position(self, start_i: typing.SupportsInt | typing.SupportsIndex, end_i: typing.SupportsInt | typing.SupportsIndex, data_type: typing.SupportsInt | typing.SupportsIndex, jd: typing.SupportsFloat | typing.SupportsIndex, jd2: typing.SupportsFloat | typing.SupportsIndex = 0.0) -> list:
        ...
    def segment_position_and_velocity(self, start_i: typing.SupportsInt | typing.SupportsIndex, end_i: typing.SupportsInt | typing.SupportsIndex, data_type: typing.SupportsInt | typing.SupportsIndex, jd: typing.SupportsFloat | typing.SupportsIndex, jd2: typing.SupportsFloat | typing.SupportsIndex = 0.0) -> tuple:
        ...
class NativePckKernelHandle(metaclass=_pybind11_type):
    def catalog(self) -> dict:
        ...
    def close(self) -> None:
        ...
    def coverage(self, frame_class_id: typing.SupportsInt | typing.SupportsIndex = 31008) -> tuple[float, float]:
        ...
    def euler_angles(self, jd_tdb: typing.SupportsFloat | typing.SupportsIndex, frame_class_id: typing.SupportsInt | typing.SupportsIndex = 31008) -> tuple[float, float, float]:
        ...
    def rotation_matrix(self, jd_tdb: typing.SupportsFloat | typing.SupportsIndex, frame_class_id: typing.SupportsInt | typing.SupportsIndex = 31008) -> tuple[tuple[float, float, float], tuple[float, float, float], tuple[float, float, float]]:
        ...
    def segment_cache_size(self) -> int:
        ...
class NativePlanetaryEvaluator(metaclass=_pybind11_type):
    def __init__(self, arg0: NativeSpkKernelHandle) -> None:
        ...
    def evaluate_all_planets_apparent_geocentric_ecliptic(self, bodies: collections.abc.Sequence[str], public_specs: collections.abc.Iterable, body_specs: dict, epoch_tdb: typing.SupportsFloat | typing.SupportsIndex, obliquity_deg: typing.SupportsFloat | typing.SupportsIndex, rotation_matrix: typing.Any) -> list:
        ...
    def evaluate_all_planets_apparent_with_speed(self, bodies: collections.abc.Sequence[str], public_specs: collections.abc.Iterable, body_specs: dict, epoch_tdb: typing.SupportsFloat | typing.SupportsIndex, obliquity_deg: typing.SupportsFloat | typing.SupportsIndex, rotation_matrix: typing.Any, rate_step_days: typing.SupportsFloat | typing.SupportsIndex, rate_minus_epoch_tdb: typing.SupportsFloat | typing.SupportsIndex, rate_minus_obliquity_deg: typing.SupportsFloat | typing.SupportsIndex, rate_minus_rotation_matrix: typing.Any, rate_plus_epoch_tdb: typing.SupportsFloat | typing.SupportsIndex, rate_plus_obliquity_deg: typing.SupportsFloat | typing.SupportsIndex, rate_plus_rotation_matrix: typing.Any) -> list:
        ...
class Type13Evaluator(IEvaluator):
    def __init__(self, arg0: collections.abc.Sequence[typing.SupportsFloat | typing.SupportsIndex], arg1: collections.abc.Sequence[typing.SupportsFloat | typing.SupportsIndex], arg2: typing.SupportsInt | typing.SupportsIndex) -> None:
        ...
class RelativeEvaluator(IEvaluator):
    def __init__(self, arg0: IEvaluator, arg1: IEvaluator) -> None:
        ...
class SumEvaluator(IEvaluator):
    def __init__(self, arg0: IEvaluator, arg1: IEvaluator) -> None:
        ...
class NegateEvaluator(IEvaluator):
    def __init__(self, arg0: IEvaluator) -> None:
        ...
class OccultationEvent(metaclass=_pybind11_type):
    @property
    def is_total(self) -> bool:
        ...
    @property
    def separation_min(self) -> float:
        ...
    @property
    def t_end(self) -> float:
        ...
    @property
    def t_mid(self) -> float:
        ...
    @property
    def t_start(self) -> float:
        ...
class EventType(metaclass=_pybind11_type):
    """
    Members:
    
      STATION
    
      INGRESS
    
      OCCULTATION
    """
    INGRESS: typing.ClassVar[EventType]
    OCCULTATION: typing.ClassVar[EventType]
    STATION: typing.ClassVar[EventType]
    __members__: typing.ClassVar[dict[str, EventType]]
    @typing.overload
    def __eq__(self, other: EventType) -> bool:
        ...
    @typing.overload
    def __eq__(self, other: typing.Any) -> bool:
        ...
    def __getstate__(self) -> int:
        ...
    def __hash__(self) -> int:
        ...
    def __index__(self) -> int:
        ...
    def __init__(self, value: typing.SupportsInt | typing.SupportsIndex) -> None:
        ...
    def __int__(self) -> int:
        ...
    @typing.overload
    def __ne__(self, other: EventType) -> bool:
        ...
    @typing.overload
    def __ne__(self, other: typing.Any) -> bool:
        ...
    def __repr__(self) -> str:
        ...
    def __setstate__(self, state: typing.SupportsInt | typing.SupportsIndex) -> None:
        ...
    def __str__(self) -> str:
        ...
    @property
    def name(self) -> str:
        ...
    @property
    def value(self) -> int:
        ...
class SearchResult(metaclass=_pybind11_type):
    @property
    def description(self) -> str:
        ...
    @property
    def jd(self) -> float:
        ...
    @property
    def type(self) -> EventType:
        ...
    @property
    def value(self) -> float:
        ...
class SearchPool(metaclass=_pybind11_type):
    def __init__(self) -> None:
        ...
    def add_ingress_task(self, arg0: IEvaluator, arg1: IEvaluator) -> None:
        ...
    def add_occultation_task(self, arg0: IEvaluator, arg1: typing.SupportsFloat | typing.SupportsIndex, arg2: IEvaluator, arg3: typing.SupportsFloat | typing.SupportsIndex, arg4: IEvaluator) -> None:
        ...
    def add_station_task(self, arg0: IEvaluator, arg1: IEvaluator) -> None:
        ...
    def run(self, a: typing.SupportsFloat | typing.SupportsIndex, b: typing.SupportsFloat | typing.SupportsIndex, dt: typing.SupportsFloat | typing.SupportsIndex = 0.5) -> list[SearchResult]:
        ...
class Vec3(metaclass=_pybind11_type):
    def __init__(self, arg0: typing.SupportsFloat | typing.SupportsIndex, arg1: typing.SupportsFloat | typing.SupportsIndex, arg2: typing.SupportsFloat | typing.SupportsIndex) -> None:
        ...
    def norm(self) -> float:
        ...
    def unit(self) -> Vec3:
        ...
    @property
    def x(self) -> float:
        ...
    @x.setter
    def x(self, arg0: typing.SupportsFloat | typing.SupportsIndex) -> None:
        ...
    @property
    def y(self) -> float:
        ...
    @y.setter
    def y(self, arg0: typing.SupportsFloat | typing.SupportsIndex) -> None:
        ...
    @property
    def z(self) -> float:
        ...
    @z.setter
    def z(self, arg0: typing.SupportsFloat | typing.SupportsIndex) -> None:
        ...
class Mat3(metaclass=_pybind11_type):
    @staticmethod
    def compose(a: Mat3, b: Mat3) -> Mat3:
        ...
    @staticmethod
    def identity() -> Mat3:
        ...
    @staticmethod
    def mul_mat(a: Mat3, b: Mat3) -> Mat3:
        ...
    @staticmethod
    def mul_vec(m: Mat3, v: Vec3) -> Vec3:
        ...
    @staticmethod
    def rot_x(angle: typing.SupportsFloat | typing.SupportsIndex) -> Mat3:
        ...
    @staticmethod
    def rot_y(angle: typing.SupportsFloat | typing.SupportsIndex) -> Mat3:
        ...
    @staticmethod
    def rot_z(angle: typing.SupportsFloat | typing.SupportsIndex) -> Mat3:
        ...
    @typing.overload
    def __init__(self) -> None:
        ...
    @typing.overload
    def __init__(self, rows: typing.Annotated[collections.abc.Sequence[typing.Annotated[collections.abc.Sequence[typing.SupportsFloat | typing.SupportsIndex], "FixedSize(3)"]], "FixedSize(3)"]) -> None:
        ...
    def determinant(self) -> float:
        ...
    def inverse(self) -> Mat3:
        ...
    def is_orthonormal(self, epsilon: typing.SupportsFloat | typing.SupportsIndex = 1e-12) -> bool:
        ...
    def orthonormalize(self) -> Mat3:
        ...
    def transpose(self) -> Mat3:
        ...
    @property
    def data(self) -> typing.Annotated[list[typing.Annotated[list[float], "FixedSize(3)"]], "FixedSize(3)"]:
        ...
    @data.setter
    def data(self, arg1: typing.Annotated[collections.abc.Sequence[typing.Annotated[collections.abc.Sequence[typing.SupportsFloat | typing.SupportsIndex], "FixedSize(3)"]], "FixedSize(3)"]) -> None:
        ...
class NutationEpochCache(metaclass=_pybind11_type):
    def __init__(self) -> None:
        ...
    @property
    def size(self) -> int:
        ...
class NativeSpeculumPoint(metaclass=_pybind11_type):
    is_eastern: bool
    name: str
    upper: bool
    def __init__(self, name: str = '', lon: typing.SupportsFloat | typing.SupportsIndex = 0.0, lat: typing.SupportsFloat | typing.SupportsIndex = 0.0, ra: typing.SupportsFloat | typing.SupportsIndex = 0.0, dec: typing.SupportsFloat | typing.SupportsIndex = 0.0, ha: typing.SupportsFloat | typing.SupportsIndex = 0.0, dsa: typing.SupportsFloat | typing.SupportsIndex = 0.0, nsa: typing.SupportsFloat | typing.SupportsIndex = 0.0, upper: bool = True, f: typing.SupportsFloat | typing.SupportsIndex = 0.0, is_eastern: bool = False) -> None:
        ...
    @property
    def dec(self) -> float:
        ...
    @dec.setter
    def dec(self, arg0: typing.SupportsFloat | typing.SupportsIndex) -> None:
        ...
    @property
    def dsa(self) -> float:
        ...
    @dsa.setter
    def dsa(self, arg0: typing.SupportsFloat | typing.SupportsIndex) -> None:
        ...
    @property
    def f(self) -> float:
        ...
    @f.setter
    def f(self, arg0: typing.SupportsFloat | typing.SupportsIndex) -> None:
        ...
    @property
    def ha(self) -> float:
        ...
    @ha.setter
    def ha(self, arg0: typing.SupportsFloat | typing.SupportsIndex) -> None:
        ...
    @property
    def lat(self) -> float:
        ...
    @lat.setter
    def lat(self, arg0: typing.SupportsFloat | typing.SupportsIndex) -> None:
        ...
    @property
    def lon(self) -> float:
        ...
    @lon.setter
    def lon(self, arg0: typing.SupportsFloat | typing.SupportsIndex) -> None:
        ...
    @property
    def nsa(self) -> float:
        ...
    @nsa.setter
    def nsa(self, arg0: typing.SupportsFloat | typing.SupportsIndex) -> None:
        ...
    @property
    def ra(self) -> float:
        ...
    @ra.setter
    def ra(self, arg0: typing.SupportsFloat | typing.SupportsIndex) -> None:
        ...
class Event(metaclass=_pybind11_type):
    description: str
    type: str
    @property
    def t_end(self) -> float:
        ...
    @t_end.setter
    def t_end(self, arg0: typing.SupportsFloat | typing.SupportsIndex) -> None:
        ...
    @property
    def t_mid(self) -> float:
        ...
    @t_mid.setter
    def t_mid(self, arg0: typing.SupportsFloat | typing.SupportsIndex) -> None:
        ...
    @property
    def t_start(self) -> float:
        ...
    @t_start.setter
    def t_start(self, arg0: typing.SupportsFloat | typing.SupportsIndex) -> None:
        ...
    @property
    def value(self) -> float:
        ...
    @value.setter
    def value(self, arg0: typing.SupportsFloat | typing.SupportsIndex) -> None:
        ...
class TopocentricEvaluator(IEvaluator):
    def __init__(self, arg0: IEvaluator, arg1: typing.SupportsFloat | typing.SupportsIndex, arg2: typing.SupportsFloat | typing.SupportsIndex, arg3: typing.SupportsFloat | typing.SupportsIndex) -> None:
        ...
class FixedStarEvaluator(IEvaluator):
    def __init__(self, ra_deg: typing.SupportsFloat | typing.SupportsIndex, dec_deg: typing.SupportsFloat | typing.SupportsIndex, pmra_mas: typing.SupportsFloat | typing.SupportsIndex, pmdec_mas: typing.SupportsFloat | typing.SupportsIndex, parallax: typing.SupportsFloat | typing.SupportsIndex, rv: typing.SupportsFloat | typing.SupportsIndex) -> None:
        ...
class SphericalCoords(metaclass=_pybind11_type):
    @property
    def lat_deg(self) -> list[float]:
        ...
    @lat_deg.setter
    def lat_deg(self, arg0: collections.abc.Sequence[typing.SupportsFloat | typing.SupportsIndex]) -> None:
        ...
    @property
    def lon_deg(self) -> list[float]:
        ...
    @lon_deg.setter
    def lon_deg(self, arg0: collections.abc.Sequence[typing.SupportsFloat | typing.SupportsIndex]) -> None:
        ...
    @property
    def radius_km(self) -> list[float]:
        ...
    @radius_km.setter
    def radius_km(self, arg0: collections.abc.Sequence[typing.SupportsFloat | typing.SupportsIndex]) -> None:
        ...
class CubicSmoothingSpline(metaclass=_pybind11_type):
    def __init__(self, x: collections.abc.Sequence[typing.SupportsFloat | typing.SupportsIndex], y: collections.abc.Sequence[typing.SupportsFloat | typing.SupportsIndex], p: typing.SupportsFloat | typing.SupportsIndex) -> None:
        ...
    def evaluate(self, target: typing.SupportsFloat | typing.SupportsIndex) -> float:
        ...
    def get_M(self) -> list[float]:
        ...
    def get_knots(self) -> list[float]:
        ...
    def get_y_hat(self) -> list[float]:
        ...
class SkyPlaneProjection(metaclass=_pybind11_type):
    @property
    def east_km(self) -> list[float]:
        ...
    @east_km.setter
    def east_km(self, arg0: collections.abc.Sequence[typing.SupportsFloat | typing.SupportsIndex]) -> None:
        ...
    @property
    def north_km(self) -> list[float]:
        ...
    @north_km.setter
    def north_km(self, arg0: collections.abc.Sequence[typing.SupportsFloat | typing.SupportsIndex]) -> None:
        ...
    @property
    def pa_deg(self) -> list[float]:
        ...
    @pa_deg.setter
    def pa_deg(self, arg0: collections.abc.Sequence[typing.SupportsFloat | typing.SupportsIndex]) -> None:
        ...
    @property
    def radius_km(self) -> list[float]:
        ...
    @radius_km.setter
    def radius_km(self, arg0: collections.abc.Sequence[typing.SupportsFloat | typing.SupportsIndex]) -> None:
        ...
class SkyPlanePaBinMaxima(metaclass=_pybind11_type):
    @property
    def admitted_source_point_count(self) -> int:
        ...
    @admitted_source_point_count.setter
    def admitted_source_point_count(self, arg0: typing.SupportsInt | typing.SupportsIndex) -> None:
        ...
    @property
    def bin_centers_unwrapped_deg(self) -> list[float]:
        ...
    @bin_centers_unwrapped_deg.setter
    def bin_centers_unwrapped_deg(self, arg0: collections.abc.Sequence[typing.SupportsFloat | typing.SupportsIndex]) -> None:
        ...
    @property
    def bin_count(self) -> int:
        ...
    @bin_count.setter
    def bin_count(self, arg0: typing.SupportsInt | typing.SupportsIndex) -> None:
        ...
    @property
    def bin_indices(self) -> list[int]:
        ...
    @bin_indices.setter
    def bin_indices(self, arg0: collections.abc.Sequence[typing.SupportsInt | typing.SupportsIndex]) -> None:
        ...
    @property
    def point_indices(self) -> list[int]:
        ...
    @point_indices.setter
    def point_indices(self, arg0: collections.abc.Sequence[typing.SupportsInt | typing.SupportsIndex]) -> None:
        ...
    @property
    def radii_km(self) -> list[float]:
        ...
    @radii_km.setter
    def radii_km(self, arg0: collections.abc.Sequence[typing.SupportsFloat | typing.SupportsIndex]) -> None:
        ...
class MaxPerBin(metaclass=_pybind11_type):
    @property
    def bins(self) -> list[int]:
        ...
    @bins.setter
    def bins(self, arg1: collections.abc.Sequence[typing.SupportsInt | typing.SupportsIndex]) -> None:
        ...
    @property
    def point_indices(self) -> list[int]:
        ...
    @point_indices.setter
    def point_indices(self, arg0: collections.abc.Sequence[typing.SupportsInt | typing.SupportsIndex]) -> None:
        ...
    @property
    def radii_km(self) -> list[float]:
        ...
    @radii_km.setter
    def radii_km(self, arg0: collections.abc.Sequence[typing.SupportsFloat | typing.SupportsIndex]) -> None:
        ...
class Point2D(metaclass=_pybind11_type):
    def __init__(self, arg0: typing.SupportsFloat | typing.SupportsIndex, arg1: typing.SupportsFloat | typing.SupportsIndex) -> None:
        ...
    @property
    def x(self) -> float:
        ...
    @x.setter
    def x(self, arg0: typing.SupportsFloat | typing.SupportsIndex) -> None:
        ...
    @property
    def y(self) -> float:
        ...
    @y.setter
    def y(self, arg0: typing.SupportsFloat | typing.SupportsIndex) -> None:
        ...
class LolaPointCloud(metaclass=_pybind11_type):
    @typing.overload
    def __init__(self) -> None:
        ...
    @typing.overload
    def __init__(self, arg0: collections.abc.Sequence[typing.SupportsFloat | typing.SupportsIndex], arg1: collections.abc.Sequence[typing.SupportsFloat | typing.SupportsIndex], arg2: collections.abc.Sequence[typing.SupportsFloat | typing.SupportsIndex]) -> None:
        ...
    def filter_by_position_angle(self, arg0: Vec3, arg1: Vec3, arg2: typing.SupportsFloat | typing.SupportsIndex, arg3: typing.SupportsFloat | typing.SupportsIndex) -> LolaPointCloud:
        ...
    def filter_by_radius(self, arg0: Vec3, arg1: Vec3, arg2: typing.SupportsFloat | typing.SupportsIndex) -> LolaPointCloud:
        ...
    def filter_by_visibility(self, arg0: Vec3) -> LolaPointCloud:
        ...
    def filter_combined(self, arg0: Vec3, arg1: Vec3, arg2: Vec3, arg3: typing.SupportsFloat | typing.SupportsIndex, arg4: typing.SupportsFloat | typing.SupportsIndex, arg5: typing.SupportsFloat | typing.SupportsIndex) -> LolaPointCloud:
        ...
    def get_x(self) -> list[float]:
        ...
    def get_y(self) -> list[float]:
        ...
    def get_z(self) -> list[float]:
        ...
    def project_max_radius_per_pa_bin(self, observer_dir: Vec3, sky_east: Vec3, sky_north: Vec3, pa_lower_unwrapped_deg: typing.SupportsFloat | typing.SupportsIndex, pa_upper_unwrapped_deg: typing.SupportsFloat | typing.SupportsIndex, bin_width_deg: typing.SupportsFloat | typing.SupportsIndex, observer_distance_km: typing.SupportsFloat | typing.SupportsIndex = ..., raw_radius_min_km: typing.SupportsFloat | typing.SupportsIndex | None = None, raw_radius_max_km: typing.SupportsFloat | typing.SupportsIndex | None = None) -> SkyPlanePaBinMaxima:
        ...
    def project_to_sky_plane(self, observer_dir: Vec3, sky_east: Vec3, sky_north: Vec3, observer_distance_km: typing.SupportsFloat | typing.SupportsIndex = ...) -> SkyPlaneProjection:
        ...
    def size(self) -> int:
        ...
    def to_spherical(self) -> SphericalCoords:
        ...
    def x_data(self) -> int:
        ...
    def y_data(self) -> int:
        ...
    def z_data(self) -> int:
        ...
class _PhysicalVisibilityDirectExtinctionKernel(metaclass=_pybind11_type):
    def __init__(self, extinction_magnitude: collections.abc.Sequence[typing.SupportsFloat | typing.SupportsIndex], spectral_bin_count: typing.SupportsInt | typing.SupportsIndex) -> None:
        ...
    def interpolate(self, low: typing.SupportsInt | typing.SupportsIndex, high: typing.SupportsInt | typing.SupportsIndex, fraction: typing.SupportsFloat | typing.SupportsIndex) -> tuple[tuple, tuple]:
        ...
class HeliacalEvent(metaclass=_pybind11_type):
    @property
    def arcus_visionis(self) -> float:
        ...
    @property
    def day_offset(self) -> int:
        ...
    @property
    def elongation(self) -> float:
        ...
    @property
    def event_kind(self) -> str:
        ...
    @property
    def is_found(self) -> bool:
        ...
    @property
    def jd_ut(self) -> float:
        ...
    @property
    def star_altitude(self) -> float:
        ...
class _ChartEngine(metaclass=_pybind11_type):
    """
    Charts from one kernel's prepared routes.
    """
    def __init__(self, planetary: NativePlanetaryEvaluator, public_specs: collections.abc.Iterable, body_specs: dict, bodies: collections.abc.Sequence[str], rate_step_days: typing.SupportsFloat | typing.SupportsIndex, moon: IEvaluator | None = None, earth: IEvaluator | None = None) -> None:
        """
        With the Moon's and the Earth's barycentric evaluators, every output has four more points after the bodies: the mean and true lunar node and the mean and osculating lunar apogee.
        """
    def chart(self, jd_ut1: typing.SupportsFloat | typing.SupportsIndex, jd_tt: typing.SupportsFloat | typing.SupportsIndex, jd_tdb: typing.SupportsFloat | typing.SupportsIndex, lat_deg: typing.SupportsFloat | typing.SupportsIndex, lon_deg: typing.SupportsFloat | typing.SupportsIndex, house_system: str, polar: str = 'raise') -> tuple[typing.Any, typing.Any, typing.Any]:
        """
        chart(jd_ut1, jd_tt, jd_tdb, lat_deg, lon_deg, house_system, polar='raise') -> (bodies, angles, cusps)
        
        One chart: bodies as in positions(); angles (ARMC, true obliquity, nutation in longitude, MC, Ascendant, Vertex, East Point; degrees); the twelve cusps of the house system (B, C, D, E, K, M, O, P, R, T, V, W, X). Above the polar circle Placidus, Koch and Topocentric raise ValueError, or give the Porphyry cusps with polar='porphyry'.
        """
    def chart_records(self, jd_ut1: typing.SupportsFloat | typing.SupportsIndex, jd_tt: typing.SupportsFloat | typing.SupportsIndex, jd_tdb: typing.SupportsFloat | typing.SupportsIndex, lat_deg: typing.SupportsFloat | typing.SupportsIndex, lon_deg: typing.SupportsFloat | typing.SupportsIndex, house_system: str, polar: str, point_builder: typing.Any, names: tuple, au_km: typing.SupportsFloat | typing.SupportsIndex) -> tuple[dict, typing.Any, typing.Any]:
        """
        chart_records(jd_ut1, jd_tt, jd_tdb, lat_deg, lon_deg, house_system, polar, point_builder, names, au_km) -> (points, angles, cusps)
        
        As chart(), with the points as a dict of records: names[i] -> point_builder(names[i], longitude, latitude, distance / au_km, daily motion) (a builder from _slot_builder of a five-field record).
        """
    def charts_array(self, jd_ut1: typing.Any, jd_tt: typing.Any, jd_tdb: typing.Any, lat_deg: typing.Any, lon_deg: typing.Any, house_system: str, threads: typing.SupportsInt | typing.SupportsIndex = 0, polar: str = 'raise', nutation: typing.Any | None = None) -> tuple[numpy.typing.NDArray[numpy.float64], numpy.typing.NDArray[numpy.float64], numpy.typing.NDArray[numpy.float64]]:
        """
        charts_array(jd_ut1, jd_tt, jd_tdb, lat_deg, lon_deg, house_system, threads=0, polar='raise', nutation=None) -> (bodies (N, B, 4), angles (N, 7), cusps (N, 12))
        
        chart() for N records, filled natively (OpenMP threads over the records); nutation as in positions_array.
        """
    def positions(self, jd_tt: typing.SupportsFloat | typing.SupportsIndex, jd_tdb: typing.SupportsFloat | typing.SupportsIndex) -> typing.Any:
        """
        positions(jd_tt, jd_tdb) -> tuple
        
        Apparent geocentric places of the engine's bodies on the true ecliptic and equinox of date, four values a body: longitude and latitude (degrees), distance (km), daily motion in longitude (degrees/day).
        """
    def positions_array(self, jd_tt: typing.Any, jd_tdb: typing.Any, threads: typing.SupportsInt | typing.SupportsIndex = 0, nutation: typing.Any | None = None) -> numpy.typing.NDArray[numpy.float64]:
        """
        positions_array(jd_tt, jd_tdb, threads=0, nutation=None) -> ndarray of shape (N, B, 4)
        
        positions() at N instants, filled natively (OpenMP threads over the instants; threads 0 takes OpenMP's default, 1 the calling thread only). nutation: _NutationRows(jd_tt) kept from before, read in place of the series.
        """
    @property
    def bodies(self) -> list[str]:
        ...
    @property
    def point_count(self) -> int:
        """
        Points of every output: the bodies, then the four lunar points when the engine has them.
        """
class _NutationRows(metaclass=_pybind11_type):
    """
    IAU 2000A nutation and its rates at many TT epochs, kept to be handed to positions_array and charts_array.
    """
    def __init__(self, jd_tt: typing.Any, threads: typing.SupportsInt | typing.SupportsIndex = 0) -> None:
        """
        _NutationRows(jd_tt, threads=0)
        
        The nutation (dpsi, deps) and its rates at each TT epoch of jd_tt, the values the chart paths compute, kept for their later calls on the same epochs (OpenMP threads over the epochs).
        """
    def __len__(self) -> int:
        ...
class _StarPlaces(metaclass=_pybind11_type):
    """
    Apparent places of a catalogue of stars on the ecliptic of date.
    """
    def __init__(self, ra_deg: collections.abc.Sequence[typing.SupportsFloat | typing.SupportsIndex], dec_deg: collections.abc.Sequence[typing.SupportsFloat | typing.SupportsIndex], pm_ra_mas: collections.abc.Sequence[typing.SupportsFloat | typing.SupportsIndex], pm_dec_mas: collections.abc.Sequence[typing.SupportsFloat | typing.SupportsIndex], parallax_mas: collections.abc.Sequence[typing.SupportsFloat | typing.SupportsIndex], rv_km_s: collections.abc.Sequence[typing.SupportsFloat | typing.SupportsIndex], earth: IEvaluator, sun: IEvaluator, jupiter: IEvaluator, saturn: IEvaluator, rate_step_days: typing.SupportsFloat | typing.SupportsIndex) -> None:
        """
        _StarPlaces(ra_deg, dec_deg, pm_ra_mas, pm_dec_mas, parallax_mas, rv_km_s, earth, sun, jupiter, saturn, rate_step_days)
        
        The stars (J2000 astrometry as FixedStarEvaluator takes it, each moved as it moves them), seen from the barycentric Earth evaluator and deflected by the Sun, Jupiter and Saturn evaluators (barycentric states).
        """
    def __len__(self) -> int:
        ...
    def conjunctions(self, jd_tt: typing.SupportsFloat | typing.SupportsIndex, jd_tdb: typing.SupportsFloat | typing.SupportsIndex, points: typing.Any, orb: typing.SupportsFloat | typing.SupportsIndex, by_longitude: bool, star_names: typing.Any, record: typing.Any) -> list:
        """
        conjunctions(jd_tt, jd_tdb, points, orb, by_longitude, star_names, record) -> list
        
        The points (a list of objects with name, lon and lat, degrees on the ecliptic of date) within orb degrees of a star at the instant, by longitude alone or (by_longitude False) by great-circle separation, closest first (ties by point name, then star name), as records record(point name, star name, point lon, star lon, lon - star lon in (-180, 180], separation).
        """
    def places(self, jd_tt: typing.SupportsFloat | typing.SupportsIndex, jd_tdb: typing.SupportsFloat | typing.SupportsIndex, speed: bool = True) -> numpy.typing.NDArray[numpy.float64]:
        """
        places(jd_tt, jd_tdb, speed=True) -> ndarray of shape (N, 4)
        
        Apparent geocentric places of the N stars on the true ecliptic and equinox of date: longitude and latitude (degrees), distance (km), daily motion in longitude (degrees/day; 0 when speed is False).
        """
class _EclipseEngine(metaclass=_pybind11_type):
    """
    Solar and lunar eclipse catalogues and local circumstances from barycentric Sun, Moon and Earth evaluators (TDB) and a Delta T table (TT - UT1).
    """
    def __init__(self, sun: IEvaluator, moon: IEvaluator, earth: IEvaluator, delta_t_jd_tt: collections.abc.Sequence[typing.SupportsFloat | typing.SupportsIndex], delta_t_seconds: collections.abc.Sequence[typing.SupportsFloat | typing.SupportsIndex], lunar_radius: str = 'iau') -> None:
        """
        lunar_radius: 'iau', one lunar radius k = 0.2725076 equatorial Earth radii for every quantity, or 'nasa', k = 0.2725076 for the exterior quantities (penumbra, c1 and c4, partial magnitudes) and k = 0.272281 for the interior ones (umbra, c2 and c3, kinds, central magnitudes and durations).
        """
    def apparent(self, jd_tt: typing.SupportsFloat | typing.SupportsIndex) -> tuple[tuple, tuple]:
        """
        apparent(jd_tt) -> (sun_xyz_km, moon_xyz_km)
        
        Apparent geocentric Sun and Moon (light time, annual aberration) on the GCRS axes at a TT Julian date.
        """
    def besselian_at(self, jd_tt: typing.SupportsFloat | typing.SupportsIndex) -> tuple[float, float, float, float, float, float, float, float]:
        """
        besselian_at(jd_tt) -> (x, y, d, mu, l1, l2, tan_f1, tan_f2)
        
        The Besselian quantities at one TT instant.
        """
    def besselian_elements(self, jd_tt_greatest: typing.SupportsFloat | typing.SupportsIndex) -> tuple:
        """
        besselian_elements(jd_tt_greatest) -> (t0_tt, delta_t_s, x, y, d, mu, l1, l2, tan_f1, tan_f2)
        
        Besselian elements of the solar eclipse with that greatest eclipse (TT): polynomial coefficients (a0..a3) in hours from t0, the whole TT hour nearest it; x, y, l1, l2 in equatorial Earth radii, d and mu in degrees.
        """
    def elements_and_paths(self, jd_tt_greatest: collections.abc.Sequence[typing.SupportsFloat | typing.SupportsIndex], step_minutes: typing.SupportsFloat | typing.SupportsIndex, threads: typing.SupportsInt | typing.SupportsIndex = 0) -> list:
        """
        elements_and_paths(jd_tt_greatest, step_minutes, threads=0) -> [(elements, path)]
        
        besselian_elements and path of each eclipse of the list, on OpenMP threads (0: OpenMP's default, 1: this thread); errors name the record.
        """
    def local_circumstances(self, jd_tt: typing.SupportsFloat | typing.SupportsIndex, lat_deg: typing.SupportsFloat | typing.SupportsIndex, lon_deg: typing.SupportsFloat | typing.SupportsIndex, height_m: typing.SupportsFloat | typing.SupportsIndex) -> tuple[bool, int, tuple[float, float, float, float], float, float, float, float, tuple[float, float, float, float, float], bool, tuple[bool, bool, bool, bool, bool], float, float, float, float, float, float, float]:
        """
        local_circumstances(jd_tt, lat_deg, lon_deg, height_m) -> the 9 values of local_solar followed by (seen_c1, seen_c2, seen_c3, seen_c4, seen_max), sunrise, sunset, visible_start, visible_end, visible_maximum (TT Julian dates, NaN when absent), visible_magnitude, visible_obscuration
        
        The Sun is up while its lower limb is above the horizon with refraction (1013.25 mbar, 10 C); sunrise and sunset are the first ones strictly between c1 and c4.
        """
    def local_lunar(self, epochs_tt: typing.Annotated[collections.abc.Sequence[typing.SupportsFloat | typing.SupportsIndex], "FixedSize(7)"], lat_deg: typing.SupportsFloat | typing.SupportsIndex, lon_deg: typing.SupportsFloat | typing.SupportsIndex, height_m: typing.SupportsFloat | typing.SupportsIndex) -> tuple[tuple, tuple]:
        """
        local_lunar(epochs_tt, lat_deg, lon_deg, height_m) -> (altitudes, seen)
        
        The Moon at a site at the seven epochs p1, u1, u2, u3, u4, p4, greatest (TT Julian dates, NaN for absent contacts): the topocentric geometric altitude of its centre (degrees, NaN where absent) and whether its centre is above the refracted horizon.
        """
    def local_solar(self, jd_tt: typing.SupportsFloat | typing.SupportsIndex, lat_deg: typing.SupportsFloat | typing.SupportsIndex, lon_deg: typing.SupportsFloat | typing.SupportsIndex, height_m: typing.SupportsFloat | typing.SupportsIndex) -> tuple[bool, int, tuple[float, float, float, float], float, float, float, float, tuple[float, float, float, float, float], bool]:
        """
        local_solar(jd_tt, lat_deg, lon_deg, height_m) -> (eclipsed, local_kind, (c1, c2, c3, c4), maximum, magnitude, diameter_ratio, obscuration, (alt_c1, alt_c2, alt_c3, alt_c4, alt_max), seen)
        
        Circumstances at a site of the eclipse whose greatest eclipse is near jd_tt (TT). Contacts and maximum are TT Julian dates (NaN when absent); local_kind 0 none, 1 partial, 2 annular, 3 total; magnitude: fraction of the Sun's diameter covered at maximum; diameter_ratio: Moon / Sun apparent diameters there; altitudes are the Sun's geometric altitudes in degrees.
        """
    def lunar_eclipses(self, jd_tt_start: typing.SupportsFloat | typing.SupportsIndex, jd_tt_end: typing.SupportsFloat | typing.SupportsIndex) -> numpy.typing.NDArray[numpy.float64]:
        """
        lunar_eclipses(jd_tt_start, jd_tt_end) -> ndarray (N, 13)
        
        One row per lunar eclipse with greatest eclipse in [start, end): kind (0 penumbral, 1 partial, 2 total), greatest eclipse TT Julian date, umbral and penumbral magnitudes, gamma, the contacts p1, u1, u2, u3, u4, p4 (TT Julian dates, NaN when absent), the Saros series and member number.
        """
    def path(self, jd_tt_greatest: typing.SupportsFloat | typing.SupportsIndex, step_minutes: typing.SupportsFloat | typing.SupportsIndex) -> tuple:
        """
        path(jd_tt_greatest, step_minutes) -> (central, duration_s, width_km, umbral_north, umbral_south, penumbral_north, penumbral_south, sunrise, sunset)
        
        The ground path of a solar eclipse: arrays of rows (TT Julian date, latitude, longitude) in degrees, the central duration (s) and the path's width (km) at each central point.
        """
    def solar_eclipses(self, jd_tt_start: typing.SupportsFloat | typing.SupportsIndex, jd_tt_end: typing.SupportsFloat | typing.SupportsIndex) -> numpy.typing.NDArray[numpy.float64]:
        """
        solar_eclipses(jd_tt_start, jd_tt_end) -> ndarray (N, 12)
        
        One row per solar eclipse with greatest eclipse in [start, end): kind (0 partial, 1 annular, 2 total, 3 hybrid), central (0/1), greatest eclipse TT and UT1 Julian dates, its geodetic latitude and longitude (degrees), magnitude, gamma, central duration at greatest eclipse (s, NaN unless central), the Sun's altitude there (degrees), the Saros series and member number.
        """
    def sub_points(self, jd_tt: typing.SupportsFloat | typing.SupportsIndex) -> tuple[float, float, float, float]:
        """
        sub_points(jd_tt) -> (sun_lat, sun_lon, moon_lat, moon_lon)
        
        The places where the apparent Sun and Moon stand at the zenith (geocentric directions on the Earth turning at UT1), degrees.
        """
    def ut1_from_tt(self, jd_tt: typing.SupportsFloat | typing.SupportsIndex) -> float:
        ...
class _DeltaTTable(metaclass=_pybind11_type):
    """
    Delta T = TT - UT1 (seconds) against TT Julian dates, interpolated linearly, the end values held beyond.
    """
    def __init__(self, jd_tt: typing.Any, seconds: typing.Any) -> None:
        ...
    def seconds_at(self, jd_tt: typing.SupportsFloat | typing.SupportsIndex) -> float:
        ...
    def ut1_from_tt(self, jd_tt: typing.SupportsFloat | typing.SupportsIndex) -> float:
        ...
class _CrescentEphemeris(metaclass=_pybind11_type):
    """
    Apparent geocentric places of the Sun and the Moon on the true equator of date, tabulated at TT nodes for the first-crescent computations.
    """
    def __init__(self, moon: IEvaluator, sun: IEvaluator, earth: IEvaluator, delta_t: _DeltaTTable, jd_tt_start: typing.SupportsFloat | typing.SupportsIndex, jd_tt_end: typing.SupportsFloat | typing.SupportsIndex, step_days: typing.SupportsFloat | typing.SupportsIndex = 0.041666666666666664) -> None:
        ...
    @property
    def count(self) -> int:
        ...
class _SpkDifferenceLineEvaluator(IEvaluator):
    def state(self, jd: typing.SupportsFloat | typing.SupportsIndex, jd2: typing.SupportsFloat | typing.SupportsIndex = 0.0) -> tuple[float, float, float, float, float, float]:
        """
        State (x, y, z km; vx, vy, vz km/day) at the TDB epoch jd + jd2.
        """
    @property
    def coverage(self) -> tuple[float, float]:
        ...
    @property
    def data_type(self) -> int:
        ...
    @property
    def line_count(self) -> int:
        ...
class _SegmentChain(IEvaluator):
    """
    The sum of a chain of evaluators' states, each computed past its one-entry cache.
    """
    def __init__(self, parts: collections.abc.Sequence[IEvaluator]) -> None:
        ...
class _ObservedPlaces(metaclass=_pybind11_type):
    """
    Apparent, astrometric and horizontal places of a set of targets seen from the Earth's centre or a site; rows of 16 fields (see places).
    """
    def __init__(self, targets: collections.abc.Sequence[tuple[IEvaluator, bool, bool, bool, bool]], earth: IEvaluator, sun: IEvaluator, jupiter: IEvaluator, saturn: IEvaluator) -> None:
        ...
    def places(self, jd_ut1: typing.SupportsFloat | typing.SupportsIndex, jd_tt: typing.SupportsFloat | typing.SupportsIndex, jd_tdb: typing.SupportsFloat | typing.SupportsIndex, site: typing.Any, xp_rad: typing.SupportsFloat | typing.SupportsIndex = 0.0, yp_rad: typing.SupportsFloat | typing.SupportsIndex = 0.0) -> numpy.typing.NDArray[numpy.float64]:
        """
        places(jd_ut1, jd_tt, jd_tdb, site, xp_rad=0, yp_rad=0) -> ndarray (targets, 16)
        
        site: (lat_deg, lon_deg, height_m) or None for the Earth's centre. Fields: ra, dec (of date), lon, lat (ecliptic of date), distance_km, astrometric ra, dec, alt, az, hour_angle, elongation, phase_angle (degrees), target minus Sun x, y, z (km), light_time_days.
        """
    def places_array(self, jd_ut1: typing.Any, jd_tt: typing.Any, jd_tdb: typing.Any, xp_rad: typing.Any, yp_rad: typing.Any, lats: typing.Any, lons: typing.Any, heights: typing.Any, threads: typing.SupportsInt | typing.SupportsIndex = 0) -> numpy.typing.NDArray[numpy.float64]:
        """
        places_array(...) -> ndarray (epochs, targets, 16)
        
        places() over arrays of epochs (OpenMP threads); xp_rad, yp_rad None for no polar motion; lats, lons, heights None for the Earth's centre, else one site or one per epoch.
        """
class _PhenomenaSearch(metaclass=_pybind11_type):
    """
    The phenomena of the Sun, the Moon and the planets over a span (see search).
    """
    def __init__(self, bodies: collections.abc.Sequence[IEvaluator], earth: IEvaluator) -> None:
        ...
    def search(self, jd_start: typing.SupportsFloat | typing.SupportsIndex, jd_end: typing.SupportsFloat | typing.SupportsIndex, threads: typing.SupportsInt | typing.SupportsIndex = 0, moon: bool = True, pairs: bool = True) -> list:
        """
        search(jd_start, jd_end, threads=0, moon=True, pairs=True) -> list of (jd_tdb, kind, body, other, value)
        
        Phenomena with instants in [jd_start, jd_end) (TDB), in time order; bodies by index (Sun, Moon, Mercury, ..., Pluto), other -1 when none; without the Moon's or without the conjunctions of two bodies on request.
        """
def _aspect_patterns(lon: collections.abc.Sequence[typing.SupportsFloat | typing.SupportsIndex], orbs: typing.Annotated[collections.abc.Sequence[typing.SupportsFloat | typing.SupportsIndex], "FixedSize(6)"]) -> list:
    """
    _aspect_patterns(lon, orbs) -> list of (kind, member indices)
    
    Aspect patterns among the longitudes; orbs of the conjunction, sextile, square, trine, quincunx and opposition.
    """
def _aspects(names_a: typing.Any, lon_a: typing.Any, speed_a: typing.Any, names_b: typing.Any, lon_b: typing.Any, speed_b: typing.Any, same: bool, kinds: typing.Any, angles: typing.Any, orbs: typing.Any, record: typing.Any) -> typing.Any:
    """
    _aspects(names_a, lon_a, speed_a, names_b, lon_b, speed_b, same, kinds, angles, orbs, record) -> list or None
    
    The aspects between points a and b (lists of names, longitudes in degrees, speeds in degrees/day; same: a and b are one chart's points, each pair once), for each pair the kind nearest exact within its orb (kinds: names, angles and orbs in degrees, lists of equal length), as records record(name_a, name_b, kind, angle, exact angle, orb, applying) in the order of the pairs. None when a longitude or speed is not a finite float (the caller converts and checks them, then calls again).
    """
def _ayanamsa(jd_tt: typing.Any, epoch_jd_tt: typing.SupportsFloat | typing.SupportsIndex, value_deg: typing.SupportsFloat | typing.SupportsIndex, true_ayanamsa: bool = False) -> numpy.typing.NDArray[numpy.float64]:
    """
    _ayanamsa(jd_tt, epoch_jd_tt, value_deg, true_ayanamsa=False) -> ndarray
    
    value_deg + p_A(jd_tt) - p_A(epoch_jd_tt) (IAU 2006 general precession in longitude), plus the nutation in longitude when true_ayanamsa; degrees.
    """
def _clear_frame_cache() -> None:
    """
    Drops the almanac's process-wide cache of frame-of-date nodes.
    """
def _crescent_circumstances(ephemeris: _CrescentEphemeris, lat_deg: typing.Any, lon_deg: typing.Any, height_m: typing.Any, jd_ut_noon_greenwich: typing.SupportsFloat | typing.SupportsIndex, jd_tt_conjunction: typing.SupportsFloat | typing.SupportsIndex, evening: bool = True, threads: typing.SupportsInt | typing.SupportsIndex = 0) -> numpy.typing.NDArray[numpy.float64]:
    """
    _crescent_circumstances(ephemeris, lat_deg, lon_deg, height_m, jd_ut_noon_greenwich, jd_tt_conjunction, evening=True, threads=0) -> ndarray (N, len(_CRESCENT_COLUMNS))
    
    The evening (morning) of the first crescent at each site, its local noon at jd_ut_noon_greenwich - lon/360 (UT): sunset, moonset, lag, best time, arcs of light and vision, width, Yallop's q and Odeh's V with their categories (OpenMP threads over the sites).
    """
def _find_aspects(lon_a: collections.abc.Sequence[typing.SupportsFloat | typing.SupportsIndex], speed_a: collections.abc.Sequence[typing.SupportsFloat | typing.SupportsIndex], lon_b: collections.abc.Sequence[typing.SupportsFloat | typing.SupportsIndex], speed_b: collections.abc.Sequence[typing.SupportsFloat | typing.SupportsIndex], same: bool, angles: collections.abc.Sequence[typing.SupportsFloat | typing.SupportsIndex], orbs: collections.abc.Sequence[typing.SupportsFloat | typing.SupportsIndex]) -> list:
    """
    _find_aspects(lon_a, speed_a, lon_b, speed_b, same, angles, orbs) -> list of (i, j, kind, angle, orb, applying)
    
    Aspects between points a and b (degrees, degrees/day; same: a and b are one chart's points, each pair once): for each pair the kind (index into angles/orbs) nearest exact within its orb.
    """
def _frame_of_date(jd_tt: typing.SupportsFloat | typing.SupportsIndex) -> tuple:
    """
    _frame_of_date(jd_tt) -> (rotation, mean_obliquity_deg, true_obliquity_deg, dpsi_deg, deps_deg)
    
    The rotation N*PB from the ICRS axes to the true equator and equinox of date (IAU 2006 precession with frame bias, IAU 2000A nutation) at TT Julian date jd_tt, with the IAU 2006 mean obliquity, the true obliquity and the nutation angles in degrees.
    """
def _general_precession_longitude(jd_tt: typing.SupportsFloat | typing.SupportsIndex) -> float:
    """
    _general_precession_longitude(jd_tt) -> float
    
    IAU 2006 p_A in degrees (0 at J2000).
    """
def _harmonic_components_rows(longitudes_deg: typing.Annotated[numpy.typing.ArrayLike, numpy.float64], harmonics: typing.Annotated[numpy.typing.ArrayLike, numpy.int32], raw_sum: bool = False, threads: typing.SupportsInt | typing.SupportsIndex = 0) -> tuple[numpy.typing.NDArray[numpy.float64], numpy.typing.NDArray[numpy.float64]]:
    """
    _harmonic_components_rows(longitudes_deg, harmonics, raw_sum=False, threads=0) -> (amplitude, phase)
    
    harmogram_compute_components for each row of an (N, P) table of longitudes (degrees): arrays (N, H) of the amplitudes and phases (degrees) of the harmonics; rows on OpenMP threads.
    """
def _heliacal_phenomenon(target: IEvaluator, light_time: bool, b_minus_v: typing.SupportsFloat | typing.SupportsIndex, magnitude_jd_tt: collections.abc.Sequence[typing.SupportsFloat | typing.SupportsIndex], magnitude: collections.abc.Sequence[typing.SupportsFloat | typing.SupportsIndex], sun: IEvaluator, moon: IEvaluator, earth: IEvaluator, delta_t: _DeltaTTable, lat_deg: typing.SupportsFloat | typing.SupportsIndex, lon_deg: typing.SupportsFloat | typing.SupportsIndex, height_m: typing.SupportsFloat | typing.SupportsIndex, atmosphere: tuple[typing.SupportsFloat | typing.SupportsIndex, typing.SupportsFloat | typing.SupportsIndex, typing.SupportsFloat | typing.SupportsIndex, typing.SupportsFloat | typing.SupportsIndex, typing.SupportsFloat | typing.SupportsIndex, typing.SupportsFloat | typing.SupportsIndex], observer: tuple[typing.SupportsFloat | typing.SupportsIndex, typing.SupportsFloat | typing.SupportsIndex, typing.SupportsFloat | typing.SupportsIndex, typing.SupportsFloat | typing.SupportsIndex, typing.SupportsFloat | typing.SupportsIndex], jd_ut_start: typing.SupportsFloat | typing.SupportsIndex, days: typing.SupportsInt | typing.SupportsIndex, kind: typing.SupportsInt | typing.SupportsIndex, max_elongation_deg: typing.SupportsFloat | typing.SupportsIndex = 180.0, min_unseen_days: typing.SupportsInt | typing.SupportsIndex = 5, moonlight: bool = False) -> tuple[bool, int, tuple]:
    """
    _heliacal_phenomenon(...) -> (found, day, (seen, jd_tt, target_altitude, target_magnitude, limiting_magnitude, sun_altitude))
    
    The first (kinds 0 morning first, 2 evening first) or last (1 evening last, 3 morning last) day of visibility by the photometric model, searched over days from the local day of jd_ut_start.
    """
def _horizon_events(target: IEvaluator, earth: IEvaluator, light_time: bool, delta_t: _DeltaTTable, lat_deg: typing.SupportsFloat | typing.SupportsIndex, lon_deg: typing.SupportsFloat | typing.SupportsIndex, height_m: typing.SupportsFloat | typing.SupportsIndex, jd_tt_start: typing.SupportsFloat | typing.SupportsIndex, jd_tt_end: typing.SupportsFloat | typing.SupportsIndex, horizons: collections.abc.Sequence[tuple[typing.SupportsFloat | typing.SupportsIndex, typing.SupportsFloat | typing.SupportsIndex]], transits: bool, kinds: typing.SupportsInt | typing.SupportsIndex = 3) -> list:
    """
    _horizon_events(...) -> list of (jd_tt, kind, horizon_index)
    
    Risings (kind 0; kinds bit 1) and settings (1; kinds bit 2) across each (altitude_deg, radius_km) horizon and, with transits, upper (2) and lower (3) meridian transits (horizon_index -1) in [jd_tt_start, jd_tt_end), time order.
    """
def _house_cusps_all(armc: typing.SupportsFloat | typing.SupportsIndex, obliquity: typing.SupportsFloat | typing.SupportsIndex, lat: typing.SupportsFloat | typing.SupportsIndex, system: str, polar: str = 'raise', sun_dec: typing.SupportsFloat | typing.SupportsIndex = ...) -> typing.Any:
    """
    _house_cusps_all(armc, obliquity, lat, system, polar='raise', sun_dec=nan) -> tuple
    
    Cusps (degrees) of any house system by letter: the thirteen of _house_cusps_ext and F, H, I, i, J, L, N, Q, S, U, Y (12 cusps) and G (36 Gauquelin sectors). sun_dec, the Sun's declination, is read by I and i.
    """
def _house_cusps_ext(armc: typing.SupportsFloat | typing.SupportsIndex, obliquity: typing.SupportsFloat | typing.SupportsIndex, lat: typing.SupportsFloat | typing.SupportsIndex, system: str, polar: str = 'raise') -> typing.Any:
    """
    _house_cusps_ext(armc, obliquity, lat, system, polar='raise') -> tuple of 12
    
    Cusps 1..12 (degrees) of one of the thirteen house systems by letter: B, C, D, E, K, M, O, P, R, T, V, W, X. Above the polar circles Placidus, Koch and Topocentric raise ValueError, or give the Porphyry cusps with polar='porphyry'.
    """
def _house_cusps_ext_array(armc: typing.Any, obliquity: typing.Any, lat: typing.Any, system: str, polar: str = 'raise') -> numpy.typing.NDArray[numpy.float64]:
    """
    _house_cusps_ext_array(armc, obliquity, lat, system, polar='raise') -> ndarray (N, 12)
    
    _house_cusps_ext over arrays of records.
    """
def _house_position(system: str, armc: typing.SupportsFloat | typing.SupportsIndex, obliquity: typing.SupportsFloat | typing.SupportsIndex, lat: typing.SupportsFloat | typing.SupportsIndex, lon: typing.SupportsFloat | typing.SupportsIndex, blat: typing.SupportsFloat | typing.SupportsIndex = 0.0, sun_dec: typing.SupportsFloat | typing.SupportsIndex = ...) -> float:
    """
    _house_position(system, armc, obliquity, lat, lon, blat=0, sun_dec=nan) -> float
    
    House position 1 <= p < 13 (1 <= p < 37 for G) of the ecliptic point (lon, blat).
    """
def _house_positions_array(system: str, armc: typing.Any, obliquity: typing.Any, lat: typing.Any, lon: typing.Any, blat: typing.Any, sun_dec: typing.Any, cusps: typing.Any, threads: typing.SupportsInt | typing.SupportsIndex = 0) -> tuple[numpy.typing.NDArray[numpy.float64], numpy.typing.NDArray[numpy.int32], numpy.typing.NDArray[numpy.float64]]:
    """
    _house_positions_array(system, armc, obliquity, lat, lon, blat, sun_dec, cusps, threads=0) -> (dec (N, B), house (N, B) int32, pos (N, B))
    
    Declinations of date, houses and house positions of B points in each of N charts, on OpenMP threads over the charts.
    """
def _illuminated_fraction(target: IEvaluator, sun: IEvaluator, earth: IEvaluator, jd_tt: typing.Any) -> numpy.typing.NDArray[numpy.float64]:
    """
    _illuminated_fraction(target, sun, earth, jd_tt) -> ndarray
    
    (1 + cos i) / 2 of the target seen from the Earth's centre at each TT Julian date, i the phase angle.
    """
def _load_spk_difference_line_evaluator(path: str, start_i: typing.SupportsInt | typing.SupportsIndex, end_i: typing.SupportsInt | typing.SupportsIndex, data_type: typing.SupportsInt | typing.SupportsIndex) -> _SpkDifferenceLineEvaluator:
    """
    The evaluator of the type 1 or 21 segment (start_i, end_i, data_type) of the SPK kernel at path.
    """
def _lunar_points(moon: IEvaluator, earth: IEvaluator, jd_tt: typing.Any, jd_tdb: typing.Any, step_days: typing.SupportsFloat | typing.SupportsIndex = 0.01, threads: typing.SupportsInt | typing.SupportsIndex = 0) -> numpy.typing.NDArray[numpy.float64]:
    """
    _lunar_points(moon, earth, jd_tt, jd_tdb, step_days=0.01, threads=0) -> ndarray (N, 4, 4)
    
    Mean node, true node, mean apogee, osculating apogee on the true ecliptic and equinox of date at N instants: longitude, latitude (degrees), distance (au), daily motion in longitude (degrees/day, central difference over +/- step_days). moon and earth are the evaluators of the barycentric states of the Moon and the Earth. Instants run on OpenMP threads (threads 0: OpenMP's default, 1: the calling thread only).
    """
def _mean_lunar_elements(jd_tt: typing.SupportsFloat | typing.SupportsIndex) -> tuple[float, float]:
    """
    _mean_lunar_elements(jd_tt) -> (node_deg, perigee_deg)
    
    Mean longitudes of the lunar node and perigee on the mean ecliptic and equinox of date, not reduced.
    """
def _midpoints(names: tuple, lon: collections.abc.Sequence[typing.SupportsFloat | typing.SupportsIndex], record: typing.Any) -> list:
    """
    _midpoints(names, lon, record) -> list
    
    record(names[i], names[j], near midpoint) for every pair i < j, in pair order.
    """
def _minor_body_places(target: IEvaluator, earth: IEvaluator, sun: IEvaluator, jd_tt: typing.Annotated[numpy.typing.ArrayLike, numpy.float64], jd_tdb: typing.Annotated[numpy.typing.ArrayLike, numpy.float64], step_days: typing.SupportsFloat | typing.SupportsIndex, threads: typing.SupportsInt | typing.SupportsIndex = 0) -> numpy.typing.NDArray[numpy.float64]:
    """
    _minor_body_places(...) -> ndarray (N, 4): apparent geocentric longitude and latitude of date (degrees), distance (km) and daily motion in longitude (degrees/day, central difference over step_days) of a body from its barycentric evaluator, with the Earth's and the Sun's.
    """
def _moon_phases(moon: IEvaluator, sun: IEvaluator, earth: IEvaluator, jd_tt_start: typing.SupportsFloat | typing.SupportsIndex, jd_tt_end: typing.SupportsFloat | typing.SupportsIndex) -> list:
    """
    _moon_phases(moon, sun, earth, jd_tt_start, jd_tt_end) -> list of (jd_tt, quarter)
    
    Instants at which the apparent elongation in longitude Moon - Sun is 0, 90, 180, 270 degrees (quarter 0..3) in [jd_tt_start, jd_tt_end).
    """
def _moon_sun_elongation(moon: IEvaluator, sun: IEvaluator, earth: IEvaluator, jd_tt: typing.SupportsFloat | typing.SupportsIndex) -> float:
    """
    Apparent ecliptic longitude of date of the Moon minus the Sun's, degrees in [0, 360).
    """
def _osculating_lunar_places(r_km: typing.Annotated[collections.abc.Sequence[typing.SupportsFloat | typing.SupportsIndex], "FixedSize(3)"], v_km_per_day: typing.Annotated[collections.abc.Sequence[typing.SupportsFloat | typing.SupportsIndex], "FixedSize(3)"], mu: typing.SupportsFloat | typing.SupportsIndex = 3012135513811200.0) -> tuple[tuple[float, float, float], tuple[float, float, float]]:
    """
    _osculating_lunar_places(r_km, v_km_per_day, mu=GM_Earth+GM_Moon) -> ((node lon, lat, dist_km), (apogee lon, lat, dist_km))
    
    Osculating node and apogee of a geocentric state given on the ecliptic of date (mu in km^3/day^2).
    """
def _physical_visibility_resolve_response_weights(band_wavelength_nm: typing.Any, band_differential_magnitude: typing.Any, spectral_bin_start_nm: typing.Any, base_scotopic_to_photopic_ratio: typing.SupportsFloat | typing.SupportsIndex, base_photopic: typing.Any, base_scotopic: typing.Any) -> tuple[float, tuple, tuple]:
    """
    Resolve one doctrine-free physical-visibility response-weight kernel.
    """
def _primary_direction_select(table: typing.Annotated[numpy.typing.ArrayLike, numpy.float64], max_arc: typing.SupportsFloat | typing.SupportsIndex, sig_group: typing.Annotated[numpy.typing.ArrayLike, numpy.int64], prom_group: typing.Annotated[numpy.typing.ArrayLike, numpy.int64], converse: bool = True) -> tuple[numpy.typing.NDArray[numpy.int64], numpy.typing.NDArray[numpy.int64], numpy.typing.NDArray[numpy.bool], numpy.typing.NDArray[numpy.float64]]:
    """
    _primary_direction_select(table, max_arc, sig_group, prom_group, converse=True) -> (sig, prom, converse, arc)
    
    The cells of a direction table with an arc of at most max_arc, the pairs of one group (the same point) left out, sorted by arc.
    """
def _primary_direction_table(speculum: typing.Annotated[numpy.typing.ArrayLike, numpy.float64], sig: typing.Annotated[numpy.typing.ArrayLike, numpy.int64], prom: typing.Annotated[numpy.typing.ArrayLike, numpy.int64], method: str, geo_lat: typing.SupportsFloat | typing.SupportsIndex, threads: typing.SupportsInt | typing.SupportsIndex = 0) -> numpy.typing.NDArray[numpy.float64]:
    """
    _primary_direction_table(speculum, sig, prom, method, geo_lat, threads=0) -> ndarray (len(sig), len(prom), 2)
    
    Direct and converse arcs (degrees) of every (significator sig[a], promissor prom[b]) pair of a speculum (rows ra, dec, ha, dsa, nsa, upper, f, is_eastern, pole): method P Placidian mundane, C/M/R/T under the pole of the circle of position, Z under the given poles; NaN where a pair has no arc.
    """
def _refracted_altitudes(alt_deg: typing.Any, refa: typing.SupportsFloat | typing.SupportsIndex, refb: typing.SupportsFloat | typing.SupportsIndex) -> numpy.typing.NDArray[numpy.float64]:
    """
    _refracted_altitudes(alt_deg, refa, refb) -> ndarray
    
    Observed altitudes (degrees) of geometric altitudes under the refraction constants.
    """
def _refraction_constants(phpa: typing.SupportsFloat | typing.SupportsIndex, tc: typing.SupportsFloat | typing.SupportsIndex, rh: typing.SupportsFloat | typing.SupportsIndex, wl_um: typing.SupportsFloat | typing.SupportsIndex) -> tuple[float, float]:
    """
    _refraction_constants(phpa, tc, rh, wl_um) -> (refa, refb)
    
    Constants (radians) of the refraction model A tan z + B tan^3 z.
    """
def _runtime_avx2_available() -> bool:
    ...
def _scotopic_colour_shift(b_minus_v: typing.SupportsFloat | typing.SupportsIndex) -> float:
    """
    _scotopic_colour_shift(b_minus_v) -> magnitudes
    
    The brightening (negative) of a source of colour B - V to the dark-adapted eye relative to white.
    """
def _sky_model(atmosphere: tuple[typing.SupportsFloat | typing.SupportsIndex, typing.SupportsFloat | typing.SupportsIndex, typing.SupportsFloat | typing.SupportsIndex, typing.SupportsFloat | typing.SupportsIndex, typing.SupportsFloat | typing.SupportsIndex, typing.SupportsFloat | typing.SupportsIndex], geometry: typing.Annotated[collections.abc.Sequence[typing.SupportsFloat | typing.SupportsIndex], "FixedSize(6)"], observer: tuple[typing.SupportsFloat | typing.SupportsIndex, typing.SupportsFloat | typing.SupportsIndex, typing.SupportsFloat | typing.SupportsIndex, typing.SupportsFloat | typing.SupportsIndex, typing.SupportsFloat | typing.SupportsIndex]) -> tuple[float, typing.Annotated[list[float], "FixedSize(5)"], typing.Annotated[list[float], "FixedSize(5)"], typing.Annotated[list[float], "FixedSize(5)"]]:
    """
    _sky_model(atmosphere, geometry, observer) -> (limiting_magnitude_v, sky_brightness_nl[5], extinction_mag[5], k_per_airmass[5])
    
    atmosphere: (height_m, temperature_c, relative_humidity, latitude_deg, month, year); geometry: (target_zenith, moon_zenith, sun_zenith, moon_distance, sun_distance, moon_phase_angle) in degrees; observer: (age_years, threshold_factor, aperture_mm, magnification, transmission). The limiting magnitude is before the extinction toward the target. Bands U, B, V, R, I.
    """
def _slot_builder(cls: typing.Any, fields: collections.abc.Sequence[str]) -> typing.Any:
    """
    _slot_builder(cls, fields) -> builder
    
    A function making instances of the frozen slots dataclass cls from one value per field (fields: its field names in order): object.__new__(cls) with each slot set through its member descriptor, as the dataclass's __init__ sets them, without that __init__'s per-field cost.
    """
def _speculum_table(lon: typing.Annotated[numpy.typing.ArrayLike, numpy.float64], lat: typing.Annotated[numpy.typing.ArrayLike, numpy.float64], armc: typing.SupportsFloat | typing.SupportsIndex, obliquity: typing.SupportsFloat | typing.SupportsIndex, geo_lat: typing.SupportsFloat | typing.SupportsIndex) -> numpy.typing.NDArray[numpy.float64]:
    """
    _speculum_table(lon, lat, armc, obliquity, geo_lat) -> ndarray (N, 11)
    
    The speculum of ecliptic points (degrees): ra, dec, ha, dsa, nsa, upper, f, is_eastern, pole, meridian distance, has semi-arcs.
    """
def _state_row(evaluator: IEvaluator, jd: typing.SupportsFloat | typing.SupportsIndex) -> numpy.typing.NDArray[numpy.float64]:
    """
    _state_row(evaluator, jd) -> ndarray of shape (1, 6)
    
    The evaluator's state (km, km/day) at the one epoch jd: the row _states_array gives for the array [jd], bit for bit, with the same errors.
    """
def _states_array(evaluator: IEvaluator, jd: typing.Any, threads: typing.SupportsInt | typing.SupportsIndex = 0) -> numpy.typing.NDArray[numpy.float64]:
    """
    _states_array(evaluator, jd, threads=0) -> ndarray of shape (N, 6)
    
    The evaluator's state (km, km/day) at each epoch of the one-dimensional float64 array jd, filled natively (OpenMP threads over the epochs; threads 0 takes OpenMP's default, 1 the calling thread only). An error at any epoch ends the call with the error of the first failing epoch, prefixed "record <i>: ".
    """
def _topocentric_place(target: IEvaluator, earth: IEvaluator, light_time: bool, delta_t: _DeltaTTable, lat_deg: typing.SupportsFloat | typing.SupportsIndex, lon_deg: typing.SupportsFloat | typing.SupportsIndex, height_m: typing.SupportsFloat | typing.SupportsIndex, jd_tt: typing.SupportsFloat | typing.SupportsIndex) -> tuple[float, float, float, float]:
    """
    _topocentric_place(...) -> (altitude_deg, hour_angle_deg, declination_deg, distance_km)
    
    Apparent topocentric place (unrefracted) of a body at a TT Julian date; target and earth barycentric evaluators read at TDB.
    """
@typing.overload
def angular_separation(arg0: IEvaluator, arg1: IEvaluator, arg2: IEvaluator, arg3: typing.SupportsFloat | typing.SupportsIndex) -> float:
    ...
@typing.overload
def angular_separation(arg0: Vec3, arg1: Vec3) -> float:
    ...
def apparent_sidereal_time(jd_ut: typing.SupportsFloat | typing.SupportsIndex, nutation_longitude: typing.SupportsFloat | typing.SupportsIndex, obliquity: typing.SupportsFloat | typing.SupportsIndex) -> float:
    ...
def apply_aberration_velocity(xyz: typing.Any, velocity: typing.Any) -> tuple:
    ...
def apply_frame_bias(xyz: typing.Any) -> tuple:
    ...
def arcus_visionis(mag: typing.SupportsFloat | typing.SupportsIndex, limiting_mag: typing.SupportsFloat | typing.SupportsIndex, extinction_k: typing.SupportsFloat | typing.SupportsIndex) -> float:
    """
    Compute required Arcus Visionis for visibility via Schoch/Ptolemy logic.
    """
def asc_from_armc(armc: typing.SupportsFloat | typing.SupportsIndex, obliquity: typing.SupportsFloat | typing.SupportsIndex, lat: typing.SupportsFloat | typing.SupportsIndex) -> float:
    ...
def bin_by_position_angle(pa_deg: collections.abc.Sequence[typing.SupportsFloat | typing.SupportsIndex], target_pa_deg: typing.SupportsFloat | typing.SupportsIndex, bin_width_deg: typing.SupportsFloat | typing.SupportsIndex) -> list[int]:
    ...
def brent_minimize(f: collections.abc.Callable, a: typing.SupportsFloat | typing.SupportsIndex, b: typing.SupportsFloat | typing.SupportsIndex, tol: typing.SupportsFloat | typing.SupportsIndex = 1e-12, max_iter: typing.SupportsInt | typing.SupportsIndex = 100) -> float:
    ...
def brent_root(f: collections.abc.Callable, a: typing.SupportsFloat | typing.SupportsIndex, b: typing.SupportsFloat | typing.SupportsIndex, tol: typing.SupportsFloat | typing.SupportsIndex = 1e-12, max_iter: typing.SupportsInt | typing.SupportsIndex = 100) -> float:
    ...
def calculate_houses_cusps(armc: typing.SupportsFloat | typing.SupportsIndex, obliquity: typing.SupportsFloat | typing.SupportsIndex, lat: typing.SupportsFloat | typing.SupportsIndex, asc: typing.SupportsFloat | typing.SupportsIndex, mc: typing.SupportsFloat | typing.SupportsIndex, system: str) -> typing.Annotated[list[float], "FixedSize(12)"]:
    ...
def calendar_from_jd(jd: typing.SupportsFloat | typing.SupportsIndex) -> tuple[int, int, int, float]:
    ...
def campanus_regio_sin_zenith_distance(dec: typing.SupportsFloat | typing.SupportsIndex, ha: typing.SupportsFloat | typing.SupportsIndex, geo_lat: typing.SupportsFloat | typing.SupportsIndex) -> float:
    """
    Branch-independent sine of zenith distance for Campanus/Regiomontanus.
    """
@typing.overload
def cartesian_to_spherical_bulk(x: collections.abc.Buffer, y: collections.abc.Buffer, z: collections.abc.Buffer) -> tuple:
    ...
@typing.overload
def cartesian_to_spherical_bulk(x: collections.abc.Sequence[typing.SupportsFloat | typing.SupportsIndex], y: collections.abc.Sequence[typing.SupportsFloat | typing.SupportsIndex], z: collections.abc.Sequence[typing.SupportsFloat | typing.SupportsIndex]) -> tuple:
    ...
def compute_placidian_arcs_matrix(points: collections.abc.Sequence, converse_mode: str = 'T') -> typing.Any:
    """
    Compute NxN matrix of Placidian (direct, converse) primary direction arcs with GIL released.
    """
def compute_placidian_pair_arcs(sig: typing.Any, prom: typing.Any, converse_mode: str = 'T') -> tuple[float, float]:
    """
    Compute Placidian (direct, converse) primary direction arcs for a single pair.
    """
def compute_under_pole_arcs_matrix(points: collections.abc.Sequence, geo_lat: typing.SupportsFloat | typing.SupportsIndex, method: str) -> typing.Any:
    """
    Compute NxN matrix of (direct, converse) primary direction under-pole arcs with GIL released.
    """
def compute_under_pole_pair_arcs(sig: typing.Any, prom: typing.Any, geo_lat: typing.SupportsFloat | typing.SupportsIndex, method: str) -> tuple[float, float]:
    """
    Compute traditional (direct, converse) primary direction under-pole arcs for a single pair.
    """
def convex_hull_2d(points: collections.abc.Sequence[Point2D]) -> list[Point2D]:
    ...
@typing.overload
def cross_product_bulk(x: collections.abc.Buffer, y: collections.abc.Buffer, z: collections.abc.Buffer, reference: Vec3) -> tuple:
    ...
@typing.overload
def cross_product_bulk(x: collections.abc.Sequence[typing.SupportsFloat | typing.SupportsIndex], y: collections.abc.Sequence[typing.SupportsFloat | typing.SupportsIndex], z: collections.abc.Sequence[typing.SupportsFloat | typing.SupportsIndex], reference: Vec3) -> tuple:
    ...
def declination_batch(arg0: IEvaluator, arg1: IEvaluator, arg2: collections.abc.Sequence[typing.SupportsFloat | typing.SupportsIndex]) -> list[float]:
    ...
@typing.overload
def dot_product_bulk(x: collections.abc.Buffer, y: collections.abc.Buffer, z: collections.abc.Buffer, reference: Vec3) -> list:
    ...
@typing.overload
def dot_product_bulk(x: collections.abc.Sequence[typing.SupportsFloat | typing.SupportsIndex], y: collections.abc.Sequence[typing.SupportsFloat | typing.SupportsIndex], z: collections.abc.Sequence[typing.SupportsFloat | typing.SupportsIndex], reference: Vec3) -> list:
    ...
def earth_rotation_angle(jd_ut: typing.SupportsFloat | typing.SupportsIndex) -> float:
    ...
def east_point_from_armc(armc: typing.SupportsFloat | typing.SupportsIndex, obliquity: typing.SupportsFloat | typing.SupportsIndex) -> float:
    ...
def ecliptic_longitude_batch(arg0: IEvaluator, arg1: IEvaluator, arg2: collections.abc.Sequence[typing.SupportsFloat | typing.SupportsIndex]) -> list[float]:
    ...
def ecliptic_to_equatorial(lon_deg: typing.SupportsFloat | typing.SupportsIndex, lat_deg: typing.SupportsFloat | typing.SupportsIndex, obliquity_deg: typing.SupportsFloat | typing.SupportsIndex) -> tuple[float, float]:
    ...
def equatorial_to_ecliptic(ra_deg: typing.SupportsFloat | typing.SupportsIndex, dec_deg: typing.SupportsFloat | typing.SupportsIndex, obliquity_deg: typing.SupportsFloat | typing.SupportsIndex) -> tuple[float, float]:
    ...
def find_aspects(arg0: IEvaluator, arg1: IEvaluator, arg2: IEvaluator, arg3: typing.SupportsFloat | typing.SupportsIndex, arg4: typing.SupportsFloat | typing.SupportsIndex, arg5: typing.SupportsFloat | typing.SupportsIndex, arg6: typing.SupportsFloat | typing.SupportsIndex) -> list[float]:
    ...
def find_aspects_to_longitude(arg0: IEvaluator, arg1: IEvaluator, arg2: typing.SupportsFloat | typing.SupportsIndex, arg3: typing.SupportsFloat | typing.SupportsIndex, arg4: typing.SupportsFloat | typing.SupportsIndex, arg5: typing.SupportsFloat | typing.SupportsIndex, arg6: typing.SupportsFloat | typing.SupportsIndex) -> list[float]:
    ...
def find_conjunctions(arg0: IEvaluator, arg1: IEvaluator, arg2: IEvaluator, arg3: typing.SupportsFloat | typing.SupportsIndex, arg4: typing.SupportsFloat | typing.SupportsIndex, arg5: typing.SupportsFloat | typing.SupportsIndex) -> list[float]:
    ...
def find_extrema(f: collections.abc.Callable, a: typing.SupportsFloat | typing.SupportsIndex, b: typing.SupportsFloat | typing.SupportsIndex, dt: typing.SupportsFloat | typing.SupportsIndex, tol: typing.SupportsFloat | typing.SupportsIndex = 1e-12) -> list[float]:
    ...
def find_ingresses(arg0: IEvaluator, arg1: IEvaluator, arg2: typing.SupportsFloat | typing.SupportsIndex, arg3: typing.SupportsFloat | typing.SupportsIndex, arg4: typing.SupportsFloat | typing.SupportsIndex) -> list[float]:
    ...
def find_lunar_eclipses(sun: IEvaluator, moon: IEvaluator, jd_start: typing.SupportsFloat | typing.SupportsIndex, jd_end: typing.SupportsFloat | typing.SupportsIndex, r_sun_km: typing.SupportsFloat | typing.SupportsIndex, r_moon_km: typing.SupportsFloat | typing.SupportsIndex, r_earth_km: typing.SupportsFloat | typing.SupportsIndex, dt_days: typing.SupportsFloat | typing.SupportsIndex) -> list:
    ...
def find_lunar_syzygy_candidates(sun: IEvaluator, moon: IEvaluator, jd_start_tt: typing.SupportsFloat | typing.SupportsIndex, jd_end_tt: typing.SupportsFloat | typing.SupportsIndex, max_separation_deg: typing.SupportsFloat | typing.SupportsIndex = 3.0, step_days: typing.SupportsFloat | typing.SupportsIndex = 2.0) -> list[float]:
    ...
def find_occultations(target1: IEvaluator, r1_km: typing.SupportsFloat | typing.SupportsIndex, target2: IEvaluator, r2_km: typing.SupportsFloat | typing.SupportsIndex, observer: IEvaluator, a: typing.SupportsFloat | typing.SupportsIndex, b: typing.SupportsFloat | typing.SupportsIndex, dt: typing.SupportsFloat | typing.SupportsIndex) -> list[OccultationEvent]:
    ...
def find_roots(f: collections.abc.Callable, a: typing.SupportsFloat | typing.SupportsIndex, b: typing.SupportsFloat | typing.SupportsIndex, dt: typing.SupportsFloat | typing.SupportsIndex, tol: typing.SupportsFloat | typing.SupportsIndex = 1e-12) -> list[float]:
    ...
def find_solar_eclipses(sun: IEvaluator, moon: IEvaluator, jd_start: typing.SupportsFloat | typing.SupportsIndex, jd_end: typing.SupportsFloat | typing.SupportsIndex, r_sun_km: typing.SupportsFloat | typing.SupportsIndex, r_moon_km: typing.SupportsFloat | typing.SupportsIndex, dt_days: typing.SupportsFloat | typing.SupportsIndex) -> list:
    ...
def find_solar_syzygy_candidates(sun: IEvaluator, moon: IEvaluator, jd_start_tt: typing.SupportsFloat | typing.SupportsIndex, jd_end_tt: typing.SupportsFloat | typing.SupportsIndex, max_separation_deg: typing.SupportsFloat | typing.SupportsIndex = 3.0, step_days: typing.SupportsFloat | typing.SupportsIndex = 2.0) -> list[float]:
    ...
def find_stations(arg0: IEvaluator, arg1: IEvaluator, arg2: typing.SupportsFloat | typing.SupportsIndex, arg3: typing.SupportsFloat | typing.SupportsIndex, arg4: typing.SupportsFloat | typing.SupportsIndex) -> list[float]:
    ...
def find_sun_at_alt(sun_eval: IEvaluator, jd_midnight: typing.SupportsFloat | typing.SupportsIndex, lat_deg: typing.SupportsFloat | typing.SupportsIndex, lon_deg: typing.SupportsFloat | typing.SupportsIndex, target_alt: typing.SupportsFloat | typing.SupportsIndex, morning: bool, delta_t: typing.SupportsFloat | typing.SupportsIndex = 64.184, earth_eval: IEvaluator | None = None) -> float | None:
    """
    Solve for JD within a half-day window where the Sun reaches a target altitude.
    """
def geodetic_to_cartesian_wgs84(lon_deg: typing.SupportsFloat | typing.SupportsIndex, lat_deg: typing.SupportsFloat | typing.SupportsIndex, elevation_m: typing.SupportsFloat | typing.SupportsIndex = 0.0) -> Vec3:
    ...
def greenwich_mean_sidereal_time(jd_ut: typing.SupportsFloat | typing.SupportsIndex) -> float:
    ...
def harmogram_compute_components(longitudes_deg: collections.abc.Sequence[typing.SupportsFloat | typing.SupportsIndex], harmonics: collections.abc.Sequence[typing.SupportsInt | typing.SupportsIndex], raw_sum: bool) -> list:
    """
    Compute harmonic vector components (amplitude, phase) for a set of ecliptic longitudes. Returns list of (harmonic, amplitude, phase_deg).
    """
def harmogram_intensity_components(harmonic_number: typing.SupportsInt | typing.SupportsIndex, harmonic_start: typing.SupportsInt | typing.SupportsIndex, harmonic_stop: typing.SupportsInt | typing.SupportsIndex, sample_count: typing.SupportsInt | typing.SupportsIndex, orb_mode: str, orb_width_deg: typing.SupportsFloat | typing.SupportsIndex, include_conjunction: bool, orb_scaling_mode: str, gaussian_width_deg: typing.SupportsFloat | typing.SupportsIndex = 0.0, gaussian_fwhm_mode: bool = False) -> tuple[float, list]:
    """
    Sample the intensity orb function and compute its DFT spectrum. Returns (h0_amplitude, [(harmonic, amplitude, phase_deg), ...]).
    """
def harmogram_trace_batch(samples_source_lons: collections.abc.Sequence[collections.abc.Sequence[typing.SupportsFloat | typing.SupportsIndex]], samples_target_lons: collections.abc.Sequence[collections.abc.Sequence[typing.SupportsFloat | typing.SupportsIndex]], same_source_target: bool, ordered: bool, include_self: bool, raw_sum: bool, h0_contribution: typing.SupportsFloat | typing.SupportsIndex, harmonics: collections.abc.Sequence[typing.SupportsInt | typing.SupportsIndex], intensity_components: collections.abc.Sequence[tuple[typing.SupportsInt | typing.SupportsIndex, typing.SupportsFloat | typing.SupportsIndex, typing.SupportsFloat | typing.SupportsIndex]]) -> tuple[list, list]:
    """
    Batch ZA-parts Fourier + intensity projection for N time samples, parallelised via OpenMP. Returns (total_strengths[N], sample_components[N][H]) where each component is (harmonic, amplitude, phase_deg).
    """
def heliacal_signed_elongation(star_eval: IEvaluator, sun_eval: IEvaluator, jd_ut: typing.SupportsFloat | typing.SupportsIndex, delta_t: typing.SupportsFloat | typing.SupportsIndex = 64.184, earth_eval: IEvaluator | None = None, nutation_cache: NutationEpochCache | None = None) -> float:
    """
    Compute signed ecliptic elongation between star and Sun.
    """
def horner(coeffs: typing.Any, x: typing.SupportsFloat | typing.SupportsIndex) -> float:
    ...
def jd_utc_to_et_seconds_past_j2000(jd_utc: typing.SupportsFloat | typing.SupportsIndex) -> float:
    ...
def julian_day(year: typing.SupportsInt | typing.SupportsIndex, month: typing.SupportsInt | typing.SupportsIndex, day: typing.SupportsInt | typing.SupportsIndex, hour: typing.SupportsFloat | typing.SupportsIndex = 0.0) -> float:
    ...
def lagrange_interpolate(x_pts: typing.Any, y_pts: typing.Any, x: typing.SupportsFloat | typing.SupportsIndex) -> float:
    ...
def lexsort_by_bin_and_radius(bin_indices: collections.abc.Sequence[typing.SupportsInt | typing.SupportsIndex], radius_km: collections.abc.Sequence[typing.SupportsFloat | typing.SupportsIndex]) -> list[int]:
    ...
def load_naif_lsk(path: str) -> None:
    ...
def load_spk_segment_evaluator(path: str, start_i: typing.SupportsInt | typing.SupportsIndex, end_i: typing.SupportsInt | typing.SupportsIndex, little_endian: bool, data_type: typing.SupportsInt | typing.SupportsIndex) -> SpkSegmentEvaluator:
    ...
def longitude_difference(arg0: IEvaluator, arg1: IEvaluator, arg2: IEvaluator, arg3: typing.SupportsFloat | typing.SupportsIndex) -> float:
    ...
def longitude_difference_batch(arg0: IEvaluator, arg1: IEvaluator, arg2: IEvaluator, arg3: collections.abc.Sequence[typing.SupportsFloat | typing.SupportsIndex]) -> list[float]:
    ...
def lonlat_to_vec3(lon_deg: typing.SupportsFloat | typing.SupportsIndex, lat_deg: typing.SupportsFloat | typing.SupportsIndex, dist: typing.SupportsFloat | typing.SupportsIndex = 1.0) -> Vec3:
    ...
def mc_from_armc(armc: typing.SupportsFloat | typing.SupportsIndex, obliquity: typing.SupportsFloat | typing.SupportsIndex) -> float:
    ...
def mean_obliquity_p03(jd_tt: typing.SupportsFloat | typing.SupportsIndex) -> float:
    """
    IAU 2006 Mean Obliquity (P03 model).
    """
def newton_safe(f: collections.abc.Callable, df: collections.abc.Callable, a: typing.SupportsFloat | typing.SupportsIndex, b: typing.SupportsFloat | typing.SupportsIndex, tol: typing.SupportsFloat | typing.SupportsIndex = 1e-12, max_iter: typing.SupportsInt | typing.SupportsIndex = 100) -> float:
    ...
@typing.overload
def normalize_longitude_bulk(lon_deg: collections.abc.Buffer) -> list:
    ...
@typing.overload
def normalize_longitude_bulk(lon_deg: collections.abc.Sequence[typing.SupportsFloat | typing.SupportsIndex]) -> list:
    ...
@typing.overload
def normalize_vectors_bulk(x: collections.abc.Buffer, y: collections.abc.Buffer, z: collections.abc.Buffer) -> tuple:
    ...
@typing.overload
def normalize_vectors_bulk(x: collections.abc.Sequence[typing.SupportsFloat | typing.SupportsIndex], y: collections.abc.Sequence[typing.SupportsFloat | typing.SupportsIndex], z: collections.abc.Sequence[typing.SupportsFloat | typing.SupportsIndex]) -> tuple:
    ...
def nutation_2000a(jd_tt: typing.SupportsFloat | typing.SupportsIndex) -> tuple[float, float]:
    ...
def nutation_2000r06_series_ready() -> bool:
    ...
def open_pck_kernel(path: str) -> NativePckKernelHandle:
    ...
def open_spk_kernel(path: str) -> NativeSpkKernelHandle:
    ...
def penumbral_envelope_candidates(shadow_row: typing.Annotated[collections.abc.Sequence[typing.SupportsFloat | typing.SupportsIndex], "FixedSize(15)"], before_shadow_row: typing.Annotated[collections.abc.Sequence[typing.SupportsFloat | typing.SupportsIndex], "FixedSize(8)"], after_shadow_row: typing.Annotated[collections.abc.Sequence[typing.SupportsFloat | typing.SupportsIndex], "FixedSize(8)"]) -> list[PenumbralEnvelopeCandidate]:
    ...
def penumbral_lawful_azimuth_interval(shadow_row: typing.Annotated[collections.abc.Sequence[typing.SupportsFloat | typing.SupportsIndex], "FixedSize(15)"]) -> typing.Annotated[list[float], "FixedSize(3)"]:
    ...
def placidian_mundane_arc(sig_f: typing.SupportsFloat | typing.SupportsIndex, prom_ha: typing.SupportsFloat | typing.SupportsIndex, prom_dsa: typing.SupportsFloat | typing.SupportsIndex, prom_nsa: typing.SupportsFloat | typing.SupportsIndex) -> float:
    """
    Direct Placidian mundane primary direction arc in degrees [0, 360).
    """
def placidian_required_ha(f: typing.SupportsFloat | typing.SupportsIndex, dsa: typing.SupportsFloat | typing.SupportsIndex, nsa: typing.SupportsFloat | typing.SupportsIndex) -> float:
    """
    Required hour angle for temporal fraction under Placidian semi-arcs.
    """
@typing.overload
def project_onto_plane_bulk(x_in: collections.abc.Buffer, y_in: collections.abc.Buffer, z_in: collections.abc.Buffer, plane_normal: Vec3) -> tuple:
    ...
@typing.overload
def project_onto_plane_bulk(x_in: collections.abc.Sequence[typing.SupportsFloat | typing.SupportsIndex], y_in: collections.abc.Sequence[typing.SupportsFloat | typing.SupportsIndex], z_in: collections.abc.Sequence[typing.SupportsFloat | typing.SupportsIndex], plane_normal: Vec3) -> tuple:
    ...
def radec_to_vec3(ra_deg: typing.SupportsFloat | typing.SupportsIndex, dec_deg: typing.SupportsFloat | typing.SupportsIndex, dist: typing.SupportsFloat | typing.SupportsIndex = 1.0) -> Vec3:
    ...
def ray_hull_intersection(hull: collections.abc.Sequence[Point2D], position_angle_deg: typing.SupportsFloat | typing.SupportsIndex, fallback_radius_km: typing.SupportsFloat | typing.SupportsIndex) -> float:
    ...
def read_daf_catalog(path: str) -> dict:
    ...
def read_spk_chebyshev_segment_payload(path: str, start_i: typing.SupportsInt | typing.SupportsIndex, end_i: typing.SupportsInt | typing.SupportsIndex, little_endian: bool, data_type: typing.SupportsInt | typing.SupportsIndex) -> dict:
    ...
def read_spk_type13_segment_payload(path: str, start_i: typing.SupportsInt | typing.SupportsIndex, end_i: typing.SupportsInt | typing.SupportsIndex, little_endian: bool) -> dict:
    ...
def reduce_local_angles(jd_ut: typing.SupportsFloat | typing.SupportsIndex, jd_tt: typing.SupportsFloat | typing.SupportsIndex, lat: typing.SupportsFloat | typing.SupportsIndex, lon: typing.SupportsFloat | typing.SupportsIndex) -> tuple[float, float, float, float, float, float, float]:
    ...
def regiomontanus_pole_height(dec: typing.SupportsFloat | typing.SupportsIndex, ha: typing.SupportsFloat | typing.SupportsIndex, geo_lat: typing.SupportsFloat | typing.SupportsIndex) -> float:
    """
    Pole height in degrees under the Regiomontanus circle of position.
    """
def regiomontanus_under_pole_arc(sig_ra: typing.SupportsFloat | typing.SupportsIndex, sig_dec: typing.SupportsFloat | typing.SupportsIndex, sig_ha: typing.SupportsFloat | typing.SupportsIndex, sig_is_eastern: bool, prom_ra: typing.SupportsFloat | typing.SupportsIndex, prom_dec: typing.SupportsFloat | typing.SupportsIndex, geo_lat: typing.SupportsFloat | typing.SupportsIndex) -> float:
    """
    Regiomontanus under-pole direct arc in degrees [0, 360).
    """
def rotation_matrix_apply(matrix: typing.Any, vector: typing.Any) -> tuple[float, float, float]:
    ...
def rotation_matrix_multiply(a: typing.Any, b: typing.Any) -> tuple[tuple[float, float, float], tuple[float, float, float], tuple[float, float, float]]:
    ...
def search_heliacal_rising(star_eval: IEvaluator, sun_eval: IEvaluator, jd_start: typing.SupportsFloat | typing.SupportsIndex, lat: typing.SupportsFloat | typing.SupportsIndex, lon: typing.SupportsFloat | typing.SupportsIndex, arcus_visionis_val: typing.SupportsFloat | typing.SupportsIndex, search_days: typing.SupportsInt | typing.SupportsIndex, delta_t: typing.SupportsFloat | typing.SupportsIndex = 64.184, earth_eval: IEvaluator | None = None, delta_t_rate_seconds_per_day: typing.SupportsFloat | typing.SupportsIndex = 0.0, nutation_cache: NutationEpochCache | None = None) -> HeliacalEvent:
    """
    Native fast-path search for star heliacal rising (morning appearance).
    """
def search_heliacal_setting(star_eval: IEvaluator, sun_eval: IEvaluator, jd_start: typing.SupportsFloat | typing.SupportsIndex, lat: typing.SupportsFloat | typing.SupportsIndex, lon: typing.SupportsFloat | typing.SupportsIndex, arcus_visionis_val: typing.SupportsFloat | typing.SupportsIndex, search_days: typing.SupportsInt | typing.SupportsIndex, delta_t: typing.SupportsFloat | typing.SupportsIndex = 64.184, earth_eval: IEvaluator | None = None, setting_elongation_threshold: typing.SupportsFloat | typing.SupportsIndex = 12.0, setting_visibility_factor: typing.SupportsFloat | typing.SupportsIndex = 0.5, delta_t_rate_seconds_per_day: typing.SupportsFloat | typing.SupportsIndex = 0.0, nutation_cache: NutationEpochCache | None = None) -> HeliacalEvent:
    """
    Native fast-path search for star heliacal setting (morning disappearance).
    """
def select_max_radius_per_bin(bin_indices: collections.abc.Sequence[typing.SupportsInt | typing.SupportsIndex], radius_km: collections.abc.Sequence[typing.SupportsFloat | typing.SupportsIndex]) -> MaxPerBin:
    ...
def set_nutation_2000a_tables(ls_terms: typing.Any, pl_terms: typing.Any, ls_j0_count: typing.SupportsInt | typing.SupportsIndex, pl_j0_count: typing.SupportsInt | typing.SupportsIndex) -> None:
    ...
def solve_light_time(target_ephemeris: collections.abc.Callable, observer_pos: Vec3, t_obs: typing.SupportsFloat | typing.SupportsIndex, initial_tau: typing.SupportsFloat | typing.SupportsIndex = 0.0, tol: typing.SupportsFloat | typing.SupportsIndex = 1e-12, max_iter: typing.SupportsInt | typing.SupportsIndex = 10) -> float:
    ...
@typing.overload
def spherical_to_cartesian_bulk(lon_deg: collections.abc.Buffer, lat_deg: collections.abc.Buffer, radius_km: collections.abc.Buffer) -> tuple:
    ...
@typing.overload
def spherical_to_cartesian_bulk(lon_deg: collections.abc.Sequence[typing.SupportsFloat | typing.SupportsIndex], lat_deg: collections.abc.Sequence[typing.SupportsFloat | typing.SupportsIndex], radius_km: collections.abc.Sequence[typing.SupportsFloat | typing.SupportsIndex]) -> tuple:
    ...
def spk_chebyshev_record(coeff_record: typing.Any, s: typing.SupportsFloat | typing.SupportsIndex) -> list:
    ...
def spk_chebyshev_record_with_derivative(coeff_record: typing.Any, s: typing.SupportsFloat | typing.SupportsIndex, derivative_scale: typing.SupportsFloat | typing.SupportsIndex) -> tuple:
    ...
def spk_chebyshev_series_bulk_evaluate(coeff_series: typing.Any, record_indices: collections.abc.Sequence[typing.SupportsInt | typing.SupportsIndex], s_values: typing.Any, derivative_scales: typing.Any, need_rates: bool) -> tuple[list, typing.Any]:
    ...
def spk_chebyshev_series_record(coefficients: typing.Any, record_index: typing.SupportsInt | typing.SupportsIndex, s: typing.SupportsFloat | typing.SupportsIndex) -> list:
    ...
def spk_chebyshev_series_record_with_derivative(coefficients: typing.Any, record_index: typing.SupportsInt | typing.SupportsIndex, s: typing.SupportsFloat | typing.SupportsIndex, derivative_scale: typing.SupportsFloat | typing.SupportsIndex) -> tuple[list, list]:
    ...
def spk_type13_record(epochs: typing.Any, states: typing.Any, window_size: typing.SupportsInt | typing.SupportsIndex, jd: typing.SupportsFloat | typing.SupportsIndex) -> list:
    ...
def target_topocentric_altitude(target_eval: IEvaluator, jd_ut: typing.SupportsFloat | typing.SupportsIndex, lat_deg: typing.SupportsFloat | typing.SupportsIndex, lon_deg: typing.SupportsFloat | typing.SupportsIndex, pressure_mbar: typing.SupportsFloat | typing.SupportsIndex = 1013.25, temperature_c: typing.SupportsFloat | typing.SupportsIndex = 10.0, use_refraction: bool = True, delta_t: typing.SupportsFloat | typing.SupportsIndex = 64.184, earth_eval: IEvaluator | None = None) -> float:
    """
    Compute topocentric altitude with optional annual aberration via Earth evaluator.
    """
def topocentric_pole_height(ha: typing.SupportsFloat | typing.SupportsIndex, dsa: typing.SupportsFloat | typing.SupportsIndex, nsa: typing.SupportsFloat | typing.SupportsIndex, upper: bool, geo_lat: typing.SupportsFloat | typing.SupportsIndex) -> float:
    """
    Pole height in degrees under the Topocentric proportional semi-arc law.
    """
def topocentric_under_pole_arc(sig_ra: typing.SupportsFloat | typing.SupportsIndex, sig_dec: typing.SupportsFloat | typing.SupportsIndex, sig_ha: typing.SupportsFloat | typing.SupportsIndex, sig_dsa: typing.SupportsFloat | typing.SupportsIndex, sig_nsa: typing.SupportsFloat | typing.SupportsIndex, sig_upper: bool, sig_is_eastern: bool, prom_ra: typing.SupportsFloat | typing.SupportsIndex, prom_dec: typing.SupportsFloat | typing.SupportsIndex, geo_lat: typing.SupportsFloat | typing.SupportsIndex) -> float:
    """
    Topocentric under-pole direct arc in degrees [0, 360).
    """
def under_pole_arc_native(sig_ra: typing.SupportsFloat | typing.SupportsIndex, sig_dec: typing.SupportsFloat | typing.SupportsIndex, sig_is_eastern: bool, prom_ra: typing.SupportsFloat | typing.SupportsIndex, prom_dec: typing.SupportsFloat | typing.SupportsIndex, pole_deg: typing.SupportsFloat | typing.SupportsIndex) -> float:
    """
    Direct arc under pole in degrees [0, 360).
    """
def under_pole_w(ra: typing.SupportsFloat | typing.SupportsIndex, dec: typing.SupportsFloat | typing.SupportsIndex, is_eastern: bool, pole_deg: typing.SupportsFloat | typing.SupportsIndex) -> float:
    """
    Oblique ascension/descension under pole height in degrees [0, 360).
    """
def vec3_to_lonlat(arg0: Vec3) -> tuple:
    ...
def vec3_to_lonlat_signed(arg0: Vec3) -> tuple:
    ...
def vec3_to_radec(arg0: Vec3) -> tuple:
    ...
def vertex_from_armc(armc: typing.SupportsFloat | typing.SupportsIndex, obliquity: typing.SupportsFloat | typing.SupportsIndex, lat: typing.SupportsFloat | typing.SupportsIndex) -> float:
    ...
INGRESS: EventType
OCCULTATION: EventType
STATION: EventType
_CRESCENT_COLUMNS: list = ['flag', 'sunset_jd_tt', 'moonset_jd_tt', 'lag_minutes', 'best_jd_tt', 'moon_age_hours', 'arcl_geocentric', 'arcl_topocentric', 'arcv_geocentric', 'arcv_topocentric', 'daz', 'moon_altitude', 'moon_azimuth', 'sun_altitude', 'sun_azimuth', 'semidiameter_topocentric', 'width_topocentric', 'width_odeh', 'yallop_q', 'odeh_v', 'yallop_category', 'odeh_zone']
LagrangeEvaluator = Type13Evaluator
