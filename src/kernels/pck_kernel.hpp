// Binary PCK kernel handle: orientation of body-fixed frames relative to J2000 from
// type 2 (Chebyshev Euler angle) segments, with an unbounded per-segment cache of
// loaded segment payloads, safe for concurrent use.
#pragma once

#include <cstddef>
#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <utility>
#include <vector>

#include "kernels/spk_payload.hpp"
#include "math/vec3.hpp"

namespace orrim::native {

// One binary PCK segment summary (ND = 2, NI = 5).
struct PckSegment {
    std::string name;
    double start_et = 0.0; // coverage start, TDB seconds past J2000
    double end_et = 0.0;   // coverage end, TDB seconds past J2000
    std::int32_t frame_class_id = 0;
    std::int32_t inertial_frame = 0;
    std::int32_t data_type = 0;
    std::int32_t start_i = 0; // first double-word address of the payload (1-based)
    std::int32_t end_i = 0;   // last double-word address of the payload (1-based)
};

inline constexpr std::int32_t kDefaultPckFrameClassId = 31008;

class NativePckKernelHandle {
  public:
    // Opens path and reads its segment list. Throws std::runtime_error
    // "unable to open DAF file", the catalogue reader's errors, and the fixed messages
    // for a file that is not a "DAF/PCK" with ND = 2, NI = 5, invalid segment
    // metadata, no segments, a segment type other than 2 or an inertial frame other
    // than J2000 (1).
    explicit NativePckKernelHandle(const std::string& path);
    NativePckKernelHandle(const NativePckKernelHandle&) = delete;
    NativePckKernelHandle& operator=(const NativePckKernelHandle&) = delete;

    const std::string& path() const noexcept { return path_; }
    const std::string& locidw() const noexcept { return locidw_; }
    const std::string& locfmt() const noexcept { return locfmt_; }
    std::uint32_t nd() const noexcept { return nd_; }
    std::uint32_t ni() const noexcept { return ni_; }
    bool little_endian() const noexcept { return little_endian_; }
    const std::vector<PckSegment>& segments() const noexcept { return segments_; }

    // Earliest start and latest end (TDB Julian dates) over the segments of a frame
    // class; gaps are not reported. Throws std::invalid_argument "PCK frame class ID
    // is not present in the kernel".
    std::pair<double, double> coverage(std::int32_t frame_class_id) const;

    // Euler angles (phi, delta, w) in radians, as tabulated, at a TDB Julian date,
    // from the last segment in the file that covers it (bounds inclusive).
    // Throws std::invalid_argument for a non-finite epoch, std::out_of_range
    // "PCK epoch is outside descriptor coverage", std::runtime_error after close,
    // the payload reading and validation errors, and std::runtime_error for
    // non-finite angles.
    Vec3 euler_angles(std::int32_t frame_class_id, double jd_tdb);

    // Rotation from J2000 into the body-fixed frame, R3(w) R1(delta) R3(phi), built
    // from euler_angles (NAIF PCK Required Reading, type 2 Euler angles).
    Mat3 rotation_matrix(std::int32_t frame_class_id, double jd_tdb);

    // Drops every cached payload and closes the file; a second call does nothing.
    void close();
    std::size_t segment_cache_size() const;

  private:
    // The cached or newly loaded payload of segments_[index], with that summary's
    // coverage.
    std::shared_ptr<const SpkSegment> segment_payload(std::size_t index);

    void read_segments();

    std::string path_;
    std::shared_ptr<KernelFile> file_; // null after close
    std::string locidw_;
    std::string locfmt_;
    std::uint32_t nd_ = 0;
    std::uint32_t ni_ = 0;
    bool little_endian_ = true;
    std::vector<PckSegment> segments_;
    mutable std::mutex mutex_;
    bool closed_ = false;
    // Keyed by the segment's position in segments_: two summaries may share a payload
    // with different coverage, and each entry carries its own summary's coverage.
    std::map<std::size_t, std::shared_ptr<const SpkSegment>> cache_;
};

// Opens a binary PCK kernel handle (see NativePckKernelHandle's constructor).
std::shared_ptr<NativePckKernelHandle> open_pck_kernel(const std::string& path);

} // namespace orrim::native
