/*
 * Exposes the spherical and sky-plane records, the per-bin maxima, the point cloud and the free
 * hull and binning functions to the host through pybind11. The record types are bound field by
 * field, while the cloud is bound mostly by pointing at its own methods. The binning functions go
 * through lambdas that take already converted vectors, check lengths where two columns must agree,
 * and compute with the interpreter lock released. Results turn into host objects only once the
 * lock is held again. No state is kept between calls.
 */
#include <cstdint>
#include <limits>
#include <optional>
#include <vector>

#include <pybind11/stl.h>

#include "lola/limb_profile.hpp"
#include "lola/point_cloud.hpp"
#include "module/registrations.hpp"

namespace orrim::native::bind {

namespace py = pybind11;
using namespace orrim::native::lola;

namespace {

// Address of the first coordinate as a host integer; 0 for an empty cloud.
std::uintptr_t data_address(const std::vector<double>& v) {
    // The data() pointer of an empty vector may or may not be null, so the empty case is fixed at
    // 0 by an explicit test.
    return v.empty() ? 0 : reinterpret_cast<std::uintptr_t>(v.data());
}

} // namespace

void register_spherical_coords(py::module_& m) {
    // No constructor is registered, so host code can only receive these objects from bound calls,
    // though it may then change their fields.
    py::class_<SphericalCoords>(m, "SphericalCoords")
        .def_readwrite("lon_deg", &SphericalCoords::lon_deg)
        .def_readwrite("lat_deg", &SphericalCoords::lat_deg)
        .def_readwrite("radius_km", &SphericalCoords::radius_km);
}

void register_sky_plane_types(py::module_& m) {
    // As with the spherical record, there is no host constructor for either sky-plane type.
    py::class_<SkyPlaneProjection>(m, "SkyPlaneProjection")
        .def_readwrite("east_km", &SkyPlaneProjection::east_km)
        .def_readwrite("north_km", &SkyPlaneProjection::north_km)
        .def_readwrite("radius_km", &SkyPlaneProjection::radius_km)
        .def_readwrite("pa_deg", &SkyPlaneProjection::pa_deg);
    py::class_<SkyPlanePaBinMaxima>(m, "SkyPlanePaBinMaxima")
        .def_readwrite("bin_indices", &SkyPlanePaBinMaxima::bin_indices)
        .def_readwrite("bin_centers_unwrapped_deg", &SkyPlanePaBinMaxima::bin_centers_unwrapped_deg)
        .def_readwrite("radii_km", &SkyPlanePaBinMaxima::radii_km)
        .def_readwrite("point_indices", &SkyPlanePaBinMaxima::point_indices)
        .def_readwrite("bin_count", &SkyPlanePaBinMaxima::bin_count)
        .def_readwrite("admitted_source_point_count",
                       &SkyPlanePaBinMaxima::admitted_source_point_count);
}

void register_hull_types(py::module_& m) {
    // The getter for bins returns a copy, so changing the list in place on the host side does not
    // alter the object; a whole new list has to be assigned. The setter takes its vector by value
    // and moves it in, which avoids a second copy.
    py::class_<MaxPerBin>(m, "MaxPerBin")
        .def_property(
            "bins", [](const MaxPerBin& self) { return self.bins; },
            [](MaxPerBin& self, std::vector<std::int32_t> bins) { self.bins = std::move(bins); })
        .def_readwrite("radii_km", &MaxPerBin::radii_km)
        .def_readwrite("point_indices", &MaxPerBin::point_indices);
    py::class_<Point2D>(m, "Point2D")
        .def(py::init([](double x, double y) {
            // Both coordinates are required, since this is the one constructor registered.
            return Point2D{x, y};
        }))
        .def_readwrite("x", &Point2D::x)
        .def_readwrite("y", &Point2D::y);
}

void register_lola_point_cloud(py::module_& m) {
    // The x_data, y_data and z_data results are plain integers that own nothing: holding one does
    // not keep the cloud alive, so the host must keep the cloud itself for as long as it uses the
    // address. Leaving out observer_distance_km passes positive infinity, and each raw radius
    // bound can be left out on its own because both default to None.
    py::class_<LolaPointCloud>(m, "LolaPointCloud")
        .def(py::init<>())
        .def(py::init<std::vector<double>, std::vector<double>, std::vector<double>>())
        .def("size", &LolaPointCloud::size)
        .def("x_data", [](const LolaPointCloud& c) { return data_address(c.x()); })
        .def("y_data", [](const LolaPointCloud& c) { return data_address(c.y()); })
        .def("z_data", [](const LolaPointCloud& c) { return data_address(c.z()); })
        .def("get_x", &LolaPointCloud::x)
        .def("get_y", &LolaPointCloud::y)
        .def("get_z", &LolaPointCloud::z)
        .def("filter_by_visibility", &LolaPointCloud::filter_by_visibility)
        .def("filter_by_position_angle", &LolaPointCloud::filter_by_position_angle)
        .def("filter_by_radius", &LolaPointCloud::filter_by_radius)
        .def("filter_combined", &LolaPointCloud::filter_combined)
        .def("to_spherical", &LolaPointCloud::to_spherical)
        .def("project_to_sky_plane", &LolaPointCloud::project_to_sky_plane, py::arg("observer_dir"),
             py::arg("sky_east"), py::arg("sky_north"),
             py::arg("observer_distance_km") = std::numeric_limits<double>::infinity())
        .def("project_max_radius_per_pa_bin", &LolaPointCloud::project_max_radius_per_pa_bin,
             py::arg("observer_dir"), py::arg("sky_east"), py::arg("sky_north"),
             py::arg("pa_lower_unwrapped_deg"), py::arg("pa_upper_unwrapped_deg"),
             py::arg("bin_width_deg"),
             py::arg("observer_distance_km") = std::numeric_limits<double>::infinity(),
             py::arg("raw_radius_min_km") = py::none(), py::arg("raw_radius_max_km") = py::none());
}

void register_hull_and_binning_functions(py::module_& m) {
    m.def(
        "bin_by_position_angle",
        [](const std::vector<double>& pa_deg, double target_pa_deg, double bin_width_deg) {
            // Declared outside the inner block so that the result outlives the unlocked section
            // and is returned with the lock held.
            std::vector<std::int32_t> bins;
            {
                py::gil_scoped_release release;
                bins = bin_by_position_angle(pa_deg, target_pa_deg, bin_width_deg);
            }
            return bins;
        },
        py::arg("pa_deg"), py::arg("target_pa_deg"), py::arg("bin_width_deg"));
    // Bin indices are 32-bit: pybind11 refuses a host integer outside that range, such as
    // 2147483648, instead of wrapping it.
    m.def(
        "select_max_radius_per_bin",
        [](const std::vector<std::int32_t>& bin_indices, const std::vector<double>& radius_km) {
            // The lengths are compared first, while the lock is still held, because the selection
            // pairs the two columns by index.
            require_bins_match_radii(bin_indices.size(), radius_km.size());
            py::gil_scoped_release release;
            // The return value is built before `release` is destroyed, so the lock is back when
            // pybind11 converts the result for the host.
            return select_max_radius_per_bin(bin_indices, radius_km);
        },
        py::arg("bin_indices"), py::arg("radius_km"));
    m.def(
        "lexsort_by_bin_and_radius",
        [](const std::vector<std::int32_t>& bin_indices, const std::vector<double>& radius_km) {
            require_bins_match_radii(bin_indices.size(), radius_km.size());
            std::vector<std::uint64_t> order;
            {
                py::gil_scoped_release release;
                order = lexsort_by_bin_and_radius(bin_indices, radius_km);
            }
            return order;
        },
        py::arg("bin_indices"), py::arg("radius_km"));
    // Both hull functions are bound directly with no call guard, so unlike the binning functions
    // above they run with the interpreter lock held.
    m.def("convex_hull_2d", &convex_hull_2d, py::arg("points"));
    m.def("ray_hull_intersection", &ray_hull_intersection, py::arg("hull"),
          py::arg("position_angle_deg"), py::arg("fallback_radius_km"));
}

} // namespace orrim::native::bind
