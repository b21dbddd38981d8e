// Host surface of the linear algebra, the coordinate conversions and the bulk column
// functions. The bulk functions take either contiguous float64 buffers (NumPy arrays,
// array.array('d'), memoryviews), read in place, or any host sequences of reals; the
// loops run with the interpreter lock released and results come back as host lists.
#include <array>
#include <bit>
#include <cstring>
#include <span>
#include <vector>

#include <pybind11/pybind11.h>
#include <pybind11/stl.h>

#include "math/bulk.hpp"
#include "math/coordinates.hpp"
#include "math/vec3.hpp"
#include "module/convert.hpp"
#include "module/registrations.hpp"

namespace py = pybind11;

namespace orrim::native::bind {

// A read-only view of a C-contiguous buffer of native doubles, borrowed from the host
// object for the duration of one call.
struct Float64Buffer {
    // Copying this struct copies the view and not the numbers, so it must not outlive the type
    // caster below, which holds the host buffer open.
    std::span<const double> values;
};

} // namespace orrim::native::bind

namespace pybind11::detail {

// Accepts only objects exporting a one-dimensional C-contiguous buffer of native-endian
// float64; anything else (lists, other dtypes, strided or multi-dimensional arrays)
// declines so that the sequence form is tried.
template <> class type_caster<orrim::native::bind::Float64Buffer> {
  public:
    // The macro declares the `value` member that load() fills. No conversion back to the host is
    // defined, so the type works as an argument and not as a return value.
    PYBIND11_TYPE_CASTER(orrim::native::bind::Float64Buffer, const_name("collections.abc.Buffer"));

    // Has to be spelled out, because declaring the copy constructor suppresses the implicit
    // default one.
    type_caster() = default;
    // Copying is disabled because two casters holding the same view would each release it.
    type_caster(const type_caster&) = delete;
    type_caster& operator=(const type_caster&) = delete;
    ~type_caster() {
        // pybind11 keeps its argument casters until the bound function has returned, so the view
        // stays open through the whole computation and is released here with the interpreter lock
        // held again.
        if (held_) {
            PyBuffer_Release(&view_);
        }
    }

    bool load(handle src, bool /*convert*/) {
        // Returning false, here and below, raises nothing; it tells pybind11 to go on to the next
        // overload.
        if (!PyObject_CheckBuffer(src.ptr())) {
            return false;
        }
        // The contiguity flag makes the exporter refuse strided data, and PyBUF_FORMAT makes it
        // fill in view_.format, which the element type check below depends on.
        if (PyObject_GetBuffer(src.ptr(), &view_, PyBUF_C_CONTIGUOUS | PyBUF_FORMAT) != 0) {
            // The failed request leaves a host exception pending. It must be cleared, or it would
            // still be set while the next overload is tried.
            PyErr_Clear();
            return false;
        }
        // Set as soon as the view is acquired, so that from here on the destructor releases it.
        held_ = true;
        // Item size alone is not enough: a 64-bit integer array also has 8-byte items and is told
        // apart only by its format.
        if (view_.ndim != 1 || view_.itemsize != static_cast<Py_ssize_t>(sizeof(double)) ||
            !is_native_double(view_.format)) {
            PyBuffer_Release(&view_);
            // Resetting the flag keeps the destructor from releasing the view a second time.
            held_ = false;
            return false;
        }
        // view_.len counts bytes, so a 24-byte buffer gives 3 values and an empty buffer gives an
        // empty span.
        value.values = {static_cast<const double*>(view_.buf),
                        static_cast<std::size_t>(view_.len) / sizeof(double)};
        return true;
    }

  private:
    static bool is_native_double(const char* format) {
        // In the buffer protocol a missing format stands for unsigned bytes, so it can never mean
        // doubles.
        if (format == nullptr) {
            return false;
        }
        // These three spellings all mean a double in the machine's own byte order.
        if (std::strcmp(format, "d") == 0 || std::strcmp(format, "@d") == 0 ||
            std::strcmp(format, "=d") == 0) {
            return true;
        }
        // An explicit byte order is accepted only when it matches the machine: on a little-endian
        // host \"<d\" passes and \">d\" is declined, since the values are read in place without
        // swapping.
        constexpr bool little = std::endian::native == std::endian::little;
        return std::strcmp(format, little ? "<d" : ">d") == 0;
    }

    Py_buffer view_{};
    bool held_ = false;
};

} // namespace pybind11::detail

namespace orrim::native::bind {

namespace {

using Rows = std::array<std::array<double, 3>, 3>;

// The nine elements are stored row by row, so row r, column c is m[3 * r + c]; for example m[5] is
// row 1, column 2.
Rows to_rows(const Mat3& a) {
    return {{{a.m[0], a.m[1], a.m[2]}, {a.m[3], a.m[4], a.m[5]}, {a.m[6], a.m[7], a.m[8]}}};
}

// Inverse of to_rows. The std::array conversion has already refused anything but three rows of
// three numbers, so the fixed indices are in range.
Mat3 from_rows(const Rows& r) {
    return {{r[0][0], r[0][1], r[0][2], r[1][0], r[1][1], r[1][2], r[2][0], r[2][1], r[2][2]}};
}

// The same three slots serve every conversion that returns a LonLatDist, so for vec3_to_radec the
// first two carry right ascension and declination.
py::tuple lonlat_dist_tuple(const LonLatDist& s) {
    return py::make_tuple(s.lon_deg, s.lat_deg, s.dist);
}

// Three output columns of length n, computed by `loop` with the interpreter lock released.
template <typename Loop> py::tuple three_columns(std::size_t n, Loop loop) {
    // The columns are sized before the lock is released and the loop only fills them. They live
    // outside the inner block because to_list creates host objects and so needs the lock back. If
    // the loop throws, unwinding destroys `release` first, which also retakes the lock.
    std::vector<double> a(n), b(n), c(n);
    {
        py::gil_scoped_release release;
        loop(OutColumn(a), OutColumn(b), OutColumn(c));
    }
    return py::make_tuple(to_list(a), to_list(b), to_list(c));
}

// One output column of length n, computed by `loop` with the interpreter lock released.
template <typename Loop> py::list one_column(std::size_t n, Loop loop) {
    // Follows the same order as three_columns: allocate, compute unlocked, then build the list
    // under the lock.
    std::vector<double> out(n);
    {
        py::gil_scoped_release release;
        loop(OutColumn(out));
    }
    return to_list(out);
}

// These two overloads give the templates below one common column type, so each operation is
// written once for both kinds of input.
Column column(const Float64Buffer& b) {
    return b.values;
}
Column column(const std::vector<double>& v) {
    return v;
}

// The bulk operations over either column kind (buffer views or converted host sequences):
// check lengths before allocating, then run the loop with the lock released.
template <typename Col> py::tuple normalize_vectors(const Col& x, const Col& y, const Col& z) {
    // The output length is taken from x alone, so unequal columns have to be stopped here, before
    // the loop indexes all three together.
    check_same_size(column(x).size(), column(y).size(), column(z).size());
    return three_columns(column(x).size(), [&](OutColumn a, OutColumn b, OutColumn c) {
        normalize_vectors_bulk(column(x), column(y), column(z), a, b, c);
    });
}

template <typename Col>
py::list dot_product(const Col& x, const Col& y, const Col& z, const Vec3& reference) {
    check_same_size(column(x).size(), column(y).size(), column(z).size());
    // Capturing by reference is sound because one_column runs the loop before it returns, while
    // the columns and the reference vector are still alive.
    return one_column(column(x).size(), [&](OutColumn out) {
        dot_product_bulk(column(x), column(y), column(z), reference, out);
    });
}

template <typename Col>
py::tuple cross_product(const Col& x, const Col& y, const Col& z, const Vec3& reference) {
    check_same_size(column(x).size(), column(y).size(), column(z).size());
    return three_columns(column(x).size(), [&](OutColumn a, OutColumn b, OutColumn c) {
        cross_product_bulk(column(x), column(y), column(z), reference, a, b, c);
    });
}

template <typename Col>
py::tuple project_onto_plane(const Col& x, const Col& y, const Col& z, const Vec3& normal) {
    check_same_size(column(x).size(), column(y).size(), column(z).size());
    return three_columns(column(x).size(), [&](OutColumn a, OutColumn b, OutColumn c) {
        project_onto_plane_bulk(column(x), column(y), column(z), normal, a, b, c);
    });
}

template <typename Col> py::tuple cartesian_to_spherical(const Col& x, const Col& y, const Col& z) {
    check_same_size(column(x).size(), column(y).size(), column(z).size());
    return three_columns(column(x).size(), [&](OutColumn a, OutColumn b, OutColumn c) {
        cartesian_to_spherical_bulk(column(x), column(y), column(z), a, b, c);
    });
}

template <typename Col>
py::tuple spherical_to_cartesian(const Col& lon, const Col& lat, const Col& radius) {
    check_same_size(column(lon).size(), column(lat).size(), column(radius).size());
    return three_columns(column(lon).size(), [&](OutColumn a, OutColumn b, OutColumn c) {
        spherical_to_cartesian_bulk(column(lon), column(lat), column(radius), a, b, c);
    });
}

// With a single input column there are no lengths to compare.
template <typename Col> py::list normalize_longitude(const Col& lon) {
    return one_column(column(lon).size(),
                      [&](OutColumn out) { normalize_longitude_bulk(column(lon), out); });
}

// Buffer form first, then the sequence form, under one host name.
template <typename Register> void both_forms(Register reg) {
    // The null pointer only carries a type: the callback deduces Col from it and must not
    // dereference it. Order matters, because pybind11 tries overloads in registration order and a
    // float64 NumPy array would also fit the sequence form, which copies it element by element.
    reg(static_cast<const Float64Buffer*>(nullptr));
    reg(static_cast<const std::vector<double>*>(nullptr));
}

} // namespace

void register_vec3_mat3(py::module_& m) {
    // The host constructor needs all three components; none has a default.
    py::class_<Vec3>(m, "Vec3")
        .def(py::init([](double x, double y, double z) {
            return Vec3{x, y, z};
        }))
        .def_readwrite("x", &Vec3::x)
        .def_readwrite("y", &Vec3::y)
        .def_readwrite("z", &Vec3::z)
        .def("norm", &Vec3::norm)
        .def("unit", &Vec3::unit);

    // Reading `data` builds a new nested list, so writing to one of its elements leaves the matrix
    // unchanged. Assigning `data` replaces all nine elements at once.
    py::class_<Mat3>(m, "Mat3")
        .def(py::init<>())
        .def(py::init([](const Rows& rows) { return from_rows(rows); }), py::arg("rows"))
        .def_property(
            "data", [](const Mat3& a) { return to_rows(a); },
            [](Mat3& a, const Rows& rows) { a = from_rows(rows); })
        .def_static("identity", &Mat3::identity)
        .def_static("mul_vec", &Mat3::mul_vec, py::arg("m"), py::arg("v"))
        .def_static("mul_mat", &Mat3::mul_mat, py::arg("a"), py::arg("b"))
        .def_static("compose", &Mat3::compose, py::arg("a"), py::arg("b"))
        .def("transpose", &Mat3::transpose)
        .def("determinant", &Mat3::determinant)
        .def("inverse", &Mat3::inverse)
        .def("is_orthonormal", &Mat3::is_orthonormal, py::arg("epsilon") = 1e-12)
        .def("orthonormalize", &Mat3::orthonormalize)
        .def_static("rot_x", &Mat3::rot_x, py::arg("angle"))
        .def_static("rot_y", &Mat3::rot_y, py::arg("angle"))
        .def_static("rot_z", &Mat3::rot_z, py::arg("angle"));
}

void register_rotation_matrix_functions(py::module_& m) {
    m.def(
        "rotation_matrix_multiply",
        [](py::object a, py::object b) {
            // The operands arrive as plain host objects and are read by read_mat3 instead of
            // pybind11's class conversion. The product goes back as nested tuples, row by row, and
            // not as a Mat3.
            const Mat3 p = Mat3::mul_mat(read_mat3(a), read_mat3(b));
            return py::make_tuple(py::make_tuple(p.m[0], p.m[1], p.m[2]),
                                  py::make_tuple(p.m[3], p.m[4], p.m[5]),
                                  py::make_tuple(p.m[6], p.m[7], p.m[8]));
        },
        py::arg("a"), py::arg("b"));
    m.def(
        "rotation_matrix_apply",
        [](py::object matrix, py::object vector) {
            // The matrix is read in its own statement, so when both arguments are bad it is the
            // matrix error that the host sees.
            const Mat3 a = read_mat3(matrix);
            const Vec3 v = Mat3::mul_vec(a, read_vec3(vector));
            return py::make_tuple(v.x, v.y, v.z);
        },
        py::arg("matrix"), py::arg("vector"));
}

void register_angular_separation_vectors(py::module_& m) {
    // Declared with Vec3 parameters, so unlike the rotation functions above it relies on
    // pybind11's argument conversion and not on read_vec3.
    m.def("angular_separation",
          [](const Vec3& a, const Vec3& b) { return angular_separation_deg(a, b); });
}

void register_coordinate_conversions(py::module_& m) {
    // Leaving out dist gives a vector for distance 1; the same default applies to lonlat_to_vec3.
    m.def("radec_to_vec3", &radec_to_vec3, py::arg("ra_deg"), py::arg("dec_deg"),
          py::arg("dist") = 1.0);
    m.def("vec3_to_radec", [](const Vec3& v) { return lonlat_dist_tuple(vec3_to_radec(v)); });
    m.def("lonlat_to_vec3", &lonlat_to_vec3, py::arg("lon_deg"), py::arg("lat_deg"),
          py::arg("dist") = 1.0);
    m.def("vec3_to_lonlat", [](const Vec3& v) { return lonlat_dist_tuple(vec3_to_lonlat(v)); });
    m.def("vec3_to_lonlat_signed",
          [](const Vec3& v) { return lonlat_dist_tuple(vec3_to_lonlat_signed(v)); });
    m.def("geodetic_to_cartesian_wgs84", &geodetic_to_cartesian_wgs84, py::arg("lon_deg"),
          py::arg("lat_deg"), py::arg("elevation_m") = 0.0);
    m.def(
        "ecliptic_to_equatorial",
        [](double lon_deg, double lat_deg, double obliquity_deg) {
            // LonLat is the result type in both directions, so here lon_deg and lat_deg hold right
            // ascension and declination, while in the function below they hold ecliptic
            // coordinates.
            const LonLat e = ecliptic_to_equatorial(lon_deg, lat_deg, obliquity_deg);
            return py::make_tuple(e.lon_deg, e.lat_deg);
        },
        py::arg("lon_deg"), py::arg("lat_deg"), py::arg("obliquity_deg"));
    m.def(
        "equatorial_to_ecliptic",
        [](double ra_deg, double dec_deg, double obliquity_deg) {
            const LonLat e = equatorial_to_ecliptic(ra_deg, dec_deg, obliquity_deg);
            return py::make_tuple(e.lon_deg, e.lat_deg);
        },
        py::arg("ra_deg"), py::arg("dec_deg"), py::arg("obliquity_deg"));
}

void register_bulk_vector_functions(py::module_& m) {
    // Each both_forms call registers two overloads under one name. The buffer overload needs every
    // column to be a matching buffer: with two arrays and one list it declines, and the sequence
    // overload then converts all three columns.
    both_forms([&]<typename Col>(const Col*) {
        m.def("normalize_vectors_bulk", &normalize_vectors<Col>, py::arg("x"), py::arg("y"),
              py::arg("z"));
    });
    both_forms([&]<typename Col>(const Col*) {
        m.def("dot_product_bulk", &dot_product<Col>, py::arg("x"), py::arg("y"), py::arg("z"),
              py::arg("reference"));
    });
    both_forms([&]<typename Col>(const Col*) {
        m.def("cross_product_bulk", &cross_product<Col>, py::arg("x"), py::arg("y"), py::arg("z"),
              py::arg("reference"));
    });
    both_forms([&]<typename Col>(const Col*) {
        // The keyword names here differ from those of the other bulk functions, and host code
        // calling by keyword depends on them.
        m.def("project_onto_plane_bulk", &project_onto_plane<Col>, py::arg("x_in"), py::arg("y_in"),
              py::arg("z_in"), py::arg("plane_normal"));
    });
    both_forms([&]<typename Col>(const Col*) {
        m.def("cartesian_to_spherical_bulk", &cartesian_to_spherical<Col>, py::arg("x"),
              py::arg("y"), py::arg("z"));
    });
    both_forms([&]<typename Col>(const Col*) {
        m.def("spherical_to_cartesian_bulk", &spherical_to_cartesian<Col>, py::arg("lon_deg"),
              py::arg("lat_deg"), py::arg("radius_km"));
    });
    both_forms([&]<typename Col>(const Col*) {
        m.def("normalize_longitude_bulk", &normalize_longitude<Col>, py::arg("lon_deg"));
    });
}

} // namespace orrim::native::bind
