// Host binding of the DAF catalogue reader.
#include <pybind11/pybind11.h>

#include "module/daf_dict.hpp"
#include "module/registrations.hpp"

namespace orrim::native::bind {

namespace py = pybind11;

py::str latin1(const std::string& text) {
    return py::reinterpret_steal<py::str>(
        PyUnicode_DecodeLatin1(text.data(), static_cast<Py_ssize_t>(text.size()), nullptr));
}

py::dict catalog_to_dict(const DafCatalog& cat) {
    py::dict out;
    out["locidw"] = latin1(cat.locidw);
    out["locfmt"] = cat.locfmt;
    out["nd"] = cat.nd;
    out["ni"] = cat.ni;
    out["fward"] = cat.fward;
    out["bward"] = cat.bward;
    out["free"] = cat.free;
    out["little_endian"] = cat.little_endian;
    py::list summaries(cat.summaries.size());
    for (std::size_t i = 0; i < cat.summaries.size(); ++i) {
        const DafSummary& s = cat.summaries[i];
        py::tuple descriptor(s.doubles.size() + s.ints.size());
        std::size_t k = 0;
        for (double d : s.doubles) {
            descriptor[k++] = py::float_(d);
        }
        for (std::int32_t v : s.ints) {
            descriptor[k++] = py::int_(v);
        }
        py::dict entry;
        entry["name"] = py::bytes(s.name);
        entry["descriptor"] = std::move(descriptor);
        summaries[i] = std::move(entry);
    }
    out["summaries"] = std::move(summaries);
    return out;
}

void register_daf_catalog(py::module_& m) {
    m.def(
        "read_daf_catalog",
        [](const std::string& path) {
            DafCatalog cat;
            {
                py::gil_scoped_release release;
                cat = read_daf_catalog(path);
            }
            return catalog_to_dict(cat);
        },
        py::arg("path"));
}

} // namespace orrim::native::bind
