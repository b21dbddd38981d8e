// Host surface of the SPK payload layer: the numerical kernels as plain functions and
// the two payload dumps.
#include <cstdint>
#include <fstream>
#include <stdexcept>
#include <string>
#include <vector>

#include <pybind11/stl.h>

#include "kernels/chebyshev.hpp"
#include "kernels/daf.hpp"
#include "kernels/hermite.hpp"
#include "kernels/lagrange.hpp"
#include "kernels/spk_payload.hpp"
#include "module/convert.hpp"
#include "module/registrations.hpp"

namespace orrim::native::bind {
namespace {

py::list record_values(const Table& t, double s) {
    std::vector<double> values(t.rows);
    chebyshev_rows_highest_first(t.values.data(), t.rows, t.cols, s, values.data(), nullptr, 0.0);
    return to_list(values);
}

py::tuple record_values_and_rates(const Table& t, double s, double scale) {
    std::vector<double> values(t.rows);
    std::vector<double> rates(t.rows);
    chebyshev_rows_highest_first(t.values.data(), t.rows, t.cols, s, values.data(), rates.data(),
                                 scale);
    return py::make_tuple(to_list(values), to_list(rates));
}

} // namespace

void register_spk_numeric_functions(py::module_& m) {
    m.def(
        "horner",
        [](py::object coeffs, double x) {
            const std::vector<double> c = read_value_list(coeffs, "Horner coefficients");
            return horner(c.data(), c.size(), x);
        },
        py::arg("coeffs"), py::arg("x"));

    m.def(
        "lagrange_interpolate",
        [](py::object x_pts, py::object y_pts, double x) {
            const std::vector<double> xs = read_value_list(x_pts, "Lagrange x points");
            const std::vector<double> ys = read_value_list(y_pts, "Lagrange y points");
            if (xs.size() != ys.size()) {
                throw std::runtime_error("Lagrange points must have same size");
            }
            return lagrange_interpolate(xs.data(), ys.data(), xs.size(), x);
        },
        py::arg("x_pts"), py::arg("y_pts"), py::arg("x"));

    m.def(
        "spk_chebyshev_record",
        [](py::object coeff_record, double s) {
            return record_values(read_table(coeff_record, "Evaluator coefficients"), s);
        },
        py::arg("coeff_record"), py::arg("s"));

    m.def(
        "spk_chebyshev_record_with_derivative",
        [](py::object coeff_record, double s, double derivative_scale) {
            return record_values_and_rates(read_table(coeff_record, "Evaluator coefficients"), s,
                                           derivative_scale);
        },
        py::arg("coeff_record"), py::arg("s"), py::arg("derivative_scale"));

    m.def(
        "spk_chebyshev_series_record",
        [](py::object coefficients, std::int64_t record_index, double s) {
            const Cube q = read_cube(coefficients, "Series evaluator coefficients");
            std::vector<double> values(q.n1);
            chebyshev_rows_highest_first(
                chebyshev_series_record(q.values.data(), q.n0, q.n1 * q.n2, record_index), q.n1,
                q.n2, s, values.data(), nullptr, 0.0);
            return to_list(values);
        },
        py::arg("coefficients"), py::arg("record_index"), py::arg("s"));

    m.def(
        "spk_chebyshev_series_record_with_derivative",
        [](py::object coefficients, std::int64_t record_index, double s, double derivative_scale) {
            const Cube q = read_cube(coefficients, "Series evaluator coefficients");
            std::vector<double> values(q.n1);
            std::vector<double> rates(q.n1);
            chebyshev_rows_highest_first(
                chebyshev_series_record(q.values.data(), q.n0, q.n1 * q.n2, record_index), q.n1,
                q.n2, s, values.data(), rates.data(), derivative_scale);
            return py::make_tuple(to_list(values), to_list(rates));
        },
        py::arg("coefficients"), py::arg("record_index"), py::arg("s"),
        py::arg("derivative_scale"));

    m.def(
        "spk_chebyshev_series_bulk_evaluate",
        [](py::object coeff_series, const std::vector<std::int64_t>& record_indices,
           py::object s_values, py::object derivative_scales, bool need_rates) {
            const Cube q = read_cube(coeff_series, "Bulk evaluator coefficients");
            if (record_indices.empty()) {
                throw std::runtime_error("Bulk evaluator record indices cannot be empty");
            }
            const std::vector<double> s = read_value_list(s_values, "Bulk evaluator s values");
            const std::vector<double> scales =
                read_value_list(derivative_scales, "Bulk evaluator derivative scales");
            const std::size_t n = record_indices.size();
            if (s.size() != n || scales.size() != n) {
                throw std::runtime_error(
                    "Bulk evaluator workload arrays must have matching length");
            }
            const std::size_t K = q.n1;
            std::vector<double> values(n * K);
            std::vector<double> rates(need_rates ? n * K : 0);
            {
                py::gil_scoped_release release;
                chebyshev_series_bulk_evaluate(q.values.data(), q.n0, K, q.n2,
                                               record_indices.data(), s.data(), scales.data(), n,
                                               values.data(), need_rates ? rates.data() : nullptr);
            }
            py::list out_values(n);
            py::object out_rates = py::none();
            py::list rate_rows(need_rates ? n : 0);
            for (std::size_t i = 0; i < n; ++i) {
                out_values[i] = to_list({values.begin() + i * K, values.begin() + (i + 1) * K});
                if (need_rates) {
                    rate_rows[i] = to_list({rates.begin() + i * K, rates.begin() + (i + 1) * K});
                }
            }
            if (need_rates) {
                out_rates = rate_rows;
            }
            return py::make_tuple(out_values, out_rates);
        },
        py::arg("coeff_series"), py::arg("record_indices"), py::arg("s_values"),
        py::arg("derivative_scales"), py::arg("need_rates"));

    m.def(
        "spk_type13_record",
        [](py::object epochs, py::object states, std::int64_t window_size, double jd) {
            const std::vector<double> e = read_value_list(epochs, "Type13 epochs");
            const Table t = read_table(states, "Type13 states");
            validate_type13_payload(e, t.values, window_size, "spk_type13_record");
            if (t.rows != 6) {
                throw std::invalid_argument(
                    "spk_type13_record: states must contain six rows per epoch");
            }
            const StateVector v =
                hermite_state(e.data(), t.values.data(), static_cast<int>(e.size()),
                              static_cast<int>(window_size), jd);
            return to_list({v.begin(), v.end()});
        },
        py::arg("epochs"), py::arg("states"), py::arg("window_size"), py::arg("jd"));
}

void register_chebyshev_payload_reader(py::module_& m) {
    m.def(
        "read_spk_chebyshev_segment_payload",
        [](const std::string& path, std::int32_t start_i, std::int32_t end_i, bool little_endian,
           int data_type) {
            ChebyshevPayload p;
            {
                py::gil_scoped_release release;
                const std::shared_ptr<KernelFile> file = KernelFile::open(path);
                p = naming_path(path, [&] {
                    return read_chebyshev_payload(*file, start_i, end_i, little_endian,
                                                  data_type, true);
                });
            }
            const auto K = static_cast<std::size_t>(p.component_count);
            const auto C = static_cast<std::size_t>(p.coefficient_count);
            py::list records(static_cast<std::size_t>(p.record_count));
            for (std::size_t r = 0; r < records.size(); ++r) {
                py::tuple components(K);
                for (std::size_t k = 0; k < K; ++k) {
                    components[k] = doubles_tuple(p.coefficients.data() + (r * K + k) * C, C);
                }
                records[r] = components;
            }
            py::dict d;
            d["init"] = p.init;
            d["intlen"] = p.intlen;
            d["record_count"] = p.record_count;
            d["component_count"] = p.component_count;
            d["coefficient_count"] = p.coefficient_count;
            d["coefficients"] = records;
            return d;
        },
        py::arg("path"), py::arg("start_i"), py::arg("end_i"), py::arg("little_endian"),
        py::arg("data_type"));
}

void register_type13_payload_reader(py::module_& m) {
    m.def(
        "read_spk_type13_segment_payload",
        [](const std::string& path, std::int32_t start_i, std::int32_t end_i, bool little_endian) {
            Type13Payload p;
            {
                py::gil_scoped_release release;
                p = read_type13_payload(path, start_i, end_i, little_endian);
            }
            const auto n = static_cast<std::size_t>(p.state_count);
            py::list states(6);
            for (std::size_t c = 0; c < 6; ++c) {
                states[c] = doubles_tuple(p.states.data() + c * n, n);
            }
            py::dict d;
            d["epochs_jd"] = doubles_tuple(p.epochs_jd.data(), n);
            d["states"] = states;
            d["window_size"] = p.window_size;
            return d;
        },
        py::arg("path"), py::arg("start_i"), py::arg("end_i"), py::arg("little_endian"));
}

} // namespace orrim::native::bind
