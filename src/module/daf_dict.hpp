// Host form of a DAF catalogue, shared by read_daf_catalog and the SPK kernel handle.
#pragma once

#include <string>

#include <pybind11/pybind11.h>

#include "kernels/daf.hpp"

namespace orrim::native::bind {

// Identification words are ASCII in valid kernels; a damaged one may hold any byte, so
// it is decoded byte for byte (Latin-1) rather than failing as UTF-8.
pybind11::str latin1(const std::string& text);

// Dict with keys locidw, locfmt, nd, ni, fward, bward, free, little_endian, summaries;
// each summary is {"name": bytes, "descriptor": (doubles..., ints...)}.
pybind11::dict catalog_to_dict(const DafCatalog& cat);

} // namespace orrim::native::bind
