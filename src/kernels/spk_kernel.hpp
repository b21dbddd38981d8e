// SPK kernel handle: an open SPK file, its DAF catalogue and a bounded
// least-recently-used cache of loaded segment evaluators, safe for concurrent use.
#pragma once

#include <cstddef>
#include <cstdint>
#include <list>
#include <memory>
#include <mutex>
#include <string>
#include <unordered_map>
#include <vector>

#include "evaluators/leaf_evaluators.hpp"
#include "kernels/daf.hpp"
#include "math/locks.hpp"
#include "math/state_vector.hpp"
#include "math/vec3.hpp"

namespace orrim::native {

// An SPK segment as the catalogue lists it: first and last 1-based double-word
// addresses of its payload and its segment type.
struct SegmentKey {
    std::int32_t start_i = 0;
    std::int32_t end_i = 0;
    std::int32_t data_type = 0;
    bool operator==(const SegmentKey&) const = default;
};

struct SegmentKeyHash {
    std::size_t operator()(const SegmentKey& key) const noexcept;
};

// A segment position request at its own two-part TDB epoch jd + jd2.
struct SegmentRequest {
    SegmentKey key;
    double jd = 0.0;
    double jd2 = 0.0;
};

// Segment-cache limit from the text of ORRIM_NATIVE_SEGMENT_CACHE_MAX: an unsigned
// decimal integer (leading blanks and a sign accepted, a negative value wrapping as
// in strtoull); 16 when text is null, empty, has no digits or trails other characters.
std::uint64_t parse_segment_cache_limit(const char* text);

// Finds the first summary of an SPK catalogue whose payload addresses and type equal
// key and returns its coverage as TDB Julian dates (seconds / 86400 + 2451545).
// Throws std::invalid_argument "SPK segment payload has no matching descriptor
// coverage" when none matches and "SPK descriptor coverage is invalid" for non-finite
// or reversed coverage.
// Returns the summary's SPK view.
const SpkDescriptor& find_spk_segment_coverage(const DafCatalog& catalog, const SegmentKey& key,
                                               double& start_jd, double& end_jd);

class NativeSpkKernelHandle {
  public:
    // Opens path, reads its catalogue and the cache limit from the environment.
    // Throws std::runtime_error "unable to open DAF file", the catalogue reader's
    // errors, and "native SPK handle requires a DAF/SPK ND=2 NI=6 kernel" unless the
    // file is an SPK ("DAF/SPK" or legacy "NAIF/DAF") with ND = 2 and NI = 6.
    explicit NativeSpkKernelHandle(const std::string& path);
    NativeSpkKernelHandle(const NativeSpkKernelHandle&) = delete;
    NativeSpkKernelHandle& operator=(const NativeSpkKernelHandle&) = delete;

    const std::string& path() const noexcept { return path_; }
    // Catalogue read at open; still available after close.
    const DafCatalog& catalog() const noexcept { return catalog_; }

    // The cached evaluator of a segment, or a newly loaded one (payload read once from
    // the open stream, or by path for type 13, in the catalogue's byte order, and
    // validated). Loads run under the handle's mutex; the least recently used entry
    // beyond the cache limit is dropped. Throws std::runtime_error "native SPK kernel
    // handle is closed" after close, the lookup errors of find_spk_segment_coverage,
    // and the payload reading and validation errors.
    std::shared_ptr<SpkSegmentEvaluator> get_segment_evaluator(const SegmentKey& key);

    // Position (km) of a segment at the TDB epoch jd + jd2.
    Vec3 segment_position(const SegmentKey& key, double jd, double jd2);
    // Position (km) and velocity (km/day) of a segment at the TDB epoch jd + jd2.
    StateVector segment_state(const SegmentKey& key, double jd, double jd2);
    // States of several segments at one epoch, in order; the first failure ends the call.
    std::vector<StateVector> segment_states(const std::vector<SegmentKey>& keys, double jd,
                                            double jd2);
    // Positions for requests each at its own epoch, in order; the first failure ends the
    // call.
    std::vector<Vec3> segment_positions(const std::vector<SegmentRequest>& requests);

    // Drops every cached evaluator and closes the file; a second call does nothing.
    // Evaluators already handed out stay valid.
    void close();
    std::size_t segment_cache_size() const;
    std::uint64_t segment_cache_limit() const noexcept { return cache_limit_; }

  private:
    struct CacheEntry {
        std::shared_ptr<SpkSegmentEvaluator> evaluator;
        std::list<SegmentKey>::iterator position;
    };

    std::string path_;
    std::shared_ptr<KernelFile> file_; // null after close
    DafCatalog catalog_;
    mutable BlockingMutex mutex_;
    bool closed_ = false;
    std::uint64_t cache_limit_ = 16;
    std::list<SegmentKey> recency_; // most recently used first
    std::unordered_map<SegmentKey, CacheEntry, SegmentKeyHash> cache_;
    // The map entry whose key is at the front of the recency list, or null; map entries
    // keep their address when the map rehashes.
    CacheEntry* front_entry_ = nullptr;
};

// Opens an SPK kernel handle (see NativeSpkKernelHandle's constructor).
std::shared_ptr<NativeSpkKernelHandle> open_spk_kernel(const std::string& path);

// Builds one uncached segment evaluator straight from a file: the segment is found in
// the file's catalogue by key, its payload read in the given byte order (Chebyshev
// coefficients highest degree first) and validated. The file is closed on return.
// Throws the errors of the catalogue reader, find_spk_segment_coverage and the
// payload readers and validators.
std::shared_ptr<SpkSegmentEvaluator>
load_spk_segment_evaluator(const std::string& path, const SegmentKey& key, bool little_endian);

// Builds the evaluator of a type 1 or 21 segment of the SPK kernel at path, found by key
// in its catalogue, its difference lines read whole in the catalogue's byte order and
// validated. Throws the catalogue reader's errors, "native SPK handle requires a DAF/SPK
// ND=2 NI=6 kernel", find_spk_segment_coverage's errors and read_difference_line_payload's;
// every error about the file names it.
std::shared_ptr<SpkDifferenceLineEvaluator> load_spk_difference_line_evaluator(
    const std::string& path, const SegmentKey& key);

} // namespace orrim::native
