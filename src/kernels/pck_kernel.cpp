#include "kernels/pck_kernel.hpp"

#include <cmath>
#include <stdexcept>

#include "kernels/daf.hpp"
#include "kernels/spk_payload.hpp"
#include "math/constants.hpp"

namespace orrim::native {

NativePckKernelHandle::NativePckKernelHandle(const std::string& path)
    : path_(path), file_(KernelFile::open(path)) {
    naming_path(path_, [&] { read_segments(); });
}

void NativePckKernelHandle::read_segments() {
    const DafCatalog catalog = read_daf_catalog(*file_);
    if (catalog.locidw != "DAF/PCK" || catalog.nd != 2 || catalog.ni != 5) {
        throw std::runtime_error("PCK catalog requires a DAF/PCK ND=2 NI=5 kernel");
    }
    locidw_ = catalog.locidw;
    locfmt_ = catalog.locfmt;
    nd_ = catalog.nd;
    ni_ = catalog.ni;
    little_endian_ = catalog.little_endian;
    segments_.reserve(catalog.summaries.size());
    for (const DafSummary& summary : catalog.summaries) {
        if (summary.doubles.size() != 2 || summary.ints.size() != 5) {
            throw std::runtime_error("PCK summary requires ND=2 and NI=5");
        }
        PckSegment s;
        s.name = summary.name;
        s.start_et = summary.doubles[0];
        s.end_et = summary.doubles[1];
        s.frame_class_id = summary.ints[0];
        s.inertial_frame = summary.ints[1];
        s.data_type = summary.ints[2];
        s.start_i = summary.ints[3];
        s.end_i = summary.ints[4];
        if (!std::isfinite(s.start_et) || !std::isfinite(s.end_et) || !(s.start_et <= s.end_et) ||
            s.start_i < 1 || s.end_i < s.start_i) {
            throw std::runtime_error("PCK descriptor metadata is invalid");
        }
        segments_.push_back(std::move(s));
    }
    if (segments_.empty()) {
        throw std::runtime_error("PCK kernel contains no segments");
    }
    for (const PckSegment& s : segments_) {
        if (s.data_type != 2) {
            throw std::runtime_error("only PCK type 2 segments are supported");
        }
        if (s.inertial_frame != 1) {
            throw std::runtime_error("PCK segment inertial frame must be J2000 (frame 1)");
        }
    }
}

std::pair<double, double> NativePckKernelHandle::coverage(std::int32_t frame_class_id) const {
    bool found = false;
    double start = 0.0;
    double end = 0.0;
    for (const PckSegment& s : segments_) {
        if (s.frame_class_id != frame_class_id) {
            continue;
        }
        start = found ? std::fmin(start, s.start_et) : s.start_et;
        end = found ? std::fmax(end, s.end_et) : s.end_et;
        found = true;
    }
    if (!found) {
        throw std::invalid_argument("PCK frame class ID is not present in the kernel");
    }
    return {seconds_past_j2000_to_jd(start), seconds_past_j2000_to_jd(end)};
}

std::shared_ptr<const SpkSegment> NativePckKernelHandle::segment_payload(std::size_t index) {
    std::lock_guard<std::mutex> lock(mutex_);
    if (closed_) {
        throw std::runtime_error("native PCK kernel handle is closed");
    }
    if (const auto hit = cache_.find(index); hit != cache_.end()) {
        return hit->second;
    }
    const PckSegment& segment = segments_[index];
    ChebyshevPayload payload = naming_path(path_, [&] {
        const ChebyshevLayout layout = read_chebyshev_layout(
            *file_, segment.start_i, segment.end_i, little_endian_, segment.data_type);
        check_chebyshev_coverage(layout, segment.start_et, segment.end_et, "SpkSegmentEvaluator");
        return lazy_chebyshev_payload(file_, layout, "SpkSegmentEvaluator");
    });
    auto loaded = std::make_shared<SpkSegment>();
    loaded->data_type = 2;
    loaded->start_jd = seconds_past_j2000_to_jd(segment.start_et);
    loaded->end_jd = seconds_past_j2000_to_jd(segment.end_et);
    loaded->chebyshev = std::move(payload);
    cache_.emplace(index, loaded);
    return loaded;
}

Vec3 NativePckKernelHandle::euler_angles(std::int32_t frame_class_id, double jd_tdb) {
    if (!std::isfinite(jd_tdb)) {
        throw std::invalid_argument("PCK evaluation epoch must be finite JD TDB");
    }
    const double et = jd_to_seconds_past_j2000(jd_tdb);
    std::size_t covering = segments_.size();
    for (std::size_t i = segments_.size(); i-- > 0;) {
        const PckSegment& s = segments_[i];
        if (s.frame_class_id == frame_class_id && s.start_et <= et && et <= s.end_et) {
            covering = i;
            break;
        }
    }
    if (covering == segments_.size()) {
        throw std::out_of_range("PCK epoch is outside descriptor coverage");
    }
    const Vec3 angles = evaluate_euler_angles(*segment_payload(covering), jd_tdb);
    if (!std::isfinite(angles.x) || !std::isfinite(angles.y) || !std::isfinite(angles.z)) {
        throw std::runtime_error("PCK type 2 evaluation produced non-finite Euler angles");
    }
    return angles;
}

Mat3 NativePckKernelHandle::rotation_matrix(std::int32_t frame_class_id, double jd_tdb) {
    const Vec3 a = euler_angles(frame_class_id, jd_tdb);
    const double cp = std::cos(a.x);
    const double sp = std::sin(a.x);
    const double cd = std::cos(a.y);
    const double sd = std::sin(a.y);
    const double cw = std::cos(a.z);
    const double sw = std::sin(a.z);
    Mat3 r;
    r.m = {cw * cp - sw * cd * sp,
           cw * sp + sw * cd * cp,
           sw * sd,
           -sw * cp - cw * cd * sp,
           -sw * sp + cw * cd * cp,
           cw * sd,
           sd * sp,
           -sd * cp,
           cd};
    return r;
}

void NativePckKernelHandle::close() {
    std::lock_guard<std::mutex> lock(mutex_);
    if (closed_) {
        return;
    }
    cache_.clear();
    file_.reset();
    closed_ = true;
}

std::size_t NativePckKernelHandle::segment_cache_size() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return cache_.size();
}

std::shared_ptr<NativePckKernelHandle> open_pck_kernel(const std::string& path) {
    return std::make_shared<NativePckKernelHandle>(path);
}

} // namespace orrim::native
