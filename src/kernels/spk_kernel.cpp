#include "kernels/spk_kernel.hpp"

#include <cerrno>
#include <cmath>
#include <cstdlib>
#include <stdexcept>
#include <utility>

#include "kernels/spk_payload.hpp"
#include "math/constants.hpp"

namespace orrim::native {

namespace {

constexpr std::uint64_t kDefaultSegmentCacheLimit = 16;
constexpr const char* kLabel = "SpkSegmentEvaluator";

std::shared_ptr<SpkSegmentEvaluator> read_segment(const std::shared_ptr<KernelFile>& file,
                                                  const DafCatalog& catalog, const SegmentKey& key,
                                                  bool little_endian, bool highest_first,
                                                  bool whole);

// The first summary with the key's addresses and type; throws std::invalid_argument
// "SPK segment payload has no matching descriptor coverage" when there is none.
const SpkDescriptor& find_spk_descriptor(const DafCatalog& catalog, const SegmentKey& key) {
    for (const DafSummary& summary : catalog.summaries) {
        const SpkDescriptor& d = summary.spk;
        if (d.start_i == key.start_i && d.end_i == key.end_i && d.data_type == key.data_type) {
            return d;
        }
    }
    throw std::invalid_argument("SPK segment payload has no matching descriptor coverage");
}

// Reads and validates one segment's payload and wraps it in an evaluator. Chebyshev
// records are read from the file on demand (or whole now when `whole`, after which the
// evaluator no longer needs the file); type 13 states are read whole.
// Errors name the file, except the lookup of a key the catalogue does not hold (the
// caller's error, not the file's).
std::shared_ptr<SpkSegmentEvaluator> load_segment(const std::shared_ptr<KernelFile>& file,
                                                  const DafCatalog& catalog, const SegmentKey& key,
                                                  bool little_endian, bool highest_first,
                                                  bool whole) {
    find_spk_descriptor(catalog, key);
    return naming_path(file->path(), [&] {
        return read_segment(file, catalog, key, little_endian, highest_first, whole);
    });
}

std::shared_ptr<SpkSegmentEvaluator> read_segment(const std::shared_ptr<KernelFile>& file,
                                                  const DafCatalog& catalog, const SegmentKey& key,
                                                  bool little_endian, bool highest_first,
                                                  bool whole) {
    double start_jd = 0.0;
    double end_jd = 0.0;
    const SpkDescriptor& d = find_spk_segment_coverage(catalog, key, start_jd, end_jd);
    if (key.data_type == 13) {
        Type13Payload payload = read_type13_payload(*file, key.start_i, key.end_i, little_endian);
        validate_type13_payload(payload.epochs_jd, payload.states, payload.window_size, kLabel);
        return std::make_shared<SpkSegmentEvaluator>(start_jd, end_jd, std::move(payload));
    }
    ChebyshevLayout layout =
        read_chebyshev_layout(*file, key.start_i, key.end_i, little_endian, key.data_type);
    layout.highest_first = highest_first;
    check_chebyshev_coverage(layout, d.start_et, d.end_et, kLabel);
    ChebyshevPayload payload = lazy_chebyshev_payload(file, layout, kLabel);
    if (whole) {
        auto records = std::const_pointer_cast<ChebyshevRecords>(payload.records);
        records->load_all();
        records->release_file();
    }
    return std::make_shared<SpkSegmentEvaluator>(key.data_type, start_jd, end_jd,
                                                 std::move(payload));
}

} // namespace

std::size_t SegmentKeyHash::operator()(const SegmentKey& key) const noexcept {
    // Addresses are distinct per segment; mixing the start address with the other two
    // fields spreads them over the buckets.
    std::uint64_t h = static_cast<std::uint32_t>(key.start_i);
    h = h * 0x9E3779B97F4A7C15ull ^ static_cast<std::uint32_t>(key.end_i);
    h = h * 0x9E3779B97F4A7C15ull ^ static_cast<std::uint32_t>(key.data_type);
    return static_cast<std::size_t>(h ^ (h >> 29));
}

std::uint64_t parse_segment_cache_limit(const char* text) {
    if (text == nullptr || *text == '\0') {
        return kDefaultSegmentCacheLimit;
    }
    char* end = nullptr;
    errno = 0;
    const unsigned long long value = std::strtoull(text, &end, 10);
    if (end == text || *end != '\0') {
        return kDefaultSegmentCacheLimit;
    }
    return static_cast<std::uint64_t>(value);
}

const SpkDescriptor& find_spk_segment_coverage(const DafCatalog& catalog, const SegmentKey& key,
                                               double& start_jd, double& end_jd) {
    for (const DafSummary& summary : catalog.summaries) {
        const SpkDescriptor& d = summary.spk;
        if (d.start_i == key.start_i && d.end_i == key.end_i && d.data_type == key.data_type) {
            start_jd = seconds_past_j2000_to_jd(d.start_et);
            end_jd = seconds_past_j2000_to_jd(d.end_et);
            if (!std::isfinite(start_jd) || !std::isfinite(end_jd) || !(start_jd <= end_jd)) {
                throw std::invalid_argument("SPK descriptor coverage is invalid");
            }
            return d;
        }
    }
    throw std::invalid_argument("SPK segment payload has no matching descriptor coverage");
}

NativeSpkKernelHandle::NativeSpkKernelHandle(const std::string& path)
    : path_(path), file_(KernelFile::open(path)),
      cache_limit_(parse_segment_cache_limit(std::getenv("ORRIM_NATIVE_SEGMENT_CACHE_MAX"))) {
    catalog_ = naming_path(path_, [&] { return read_daf_catalog(*file_); });
    if (!(catalog_.locidw == "DAF/SPK" || catalog_.locidw == "NAIF/DAF") || catalog_.nd != 2 ||
        catalog_.ni != 6) {
        throw std::runtime_error(
            with_path("native SPK handle requires a DAF/SPK ND=2 NI=6 kernel", path_));
    }
}

std::shared_ptr<SpkSegmentEvaluator>
NativeSpkKernelHandle::get_segment_evaluator(const SegmentKey& key) {
    std::lock_guard<BlockingMutex> lock(mutex_);
    if (closed_) {
        throw std::runtime_error("native SPK kernel handle is closed");
    }
    // The most recently used segment is asked for again without a hash lookup; it is
    // already at the front of the recency list.
    if (front_entry_ != nullptr && *front_entry_->position == key) {
        return front_entry_->evaluator;
    }
    if (const auto hit = cache_.find(key); hit != cache_.end()) {
        recency_.splice(recency_.begin(), recency_, hit->second.position);
        front_entry_ = &hit->second;
        return hit->second.evaluator;
    }
    auto evaluator = load_segment(file_, catalog_, key, catalog_.little_endian, false, false);
    if (cache_limit_ > 0) {
        recency_.push_front(key);
        CacheEntry* entry = nullptr;
        try {
            entry = &cache_.emplace(key, CacheEntry{evaluator, recency_.begin()}).first->second;
        } catch (...) {
            recency_.pop_front();
            throw;
        }
        // The new entry is at the front; eviction takes entries from the back only.
        while (cache_.size() > cache_limit_) {
            cache_.erase(recency_.back());
            recency_.pop_back();
        }
        front_entry_ = entry;
    }
    return evaluator;
}

Vec3 NativeSpkKernelHandle::segment_position(const SegmentKey& key, double jd, double jd2) {
    return get_segment_evaluator(key)->evaluate_segment_position(jd, jd2);
}

StateVector NativeSpkKernelHandle::segment_state(const SegmentKey& key, double jd, double jd2) {
    return get_segment_evaluator(key)->evaluate_segment_state(jd, jd2);
}

std::vector<StateVector> NativeSpkKernelHandle::segment_states(const std::vector<SegmentKey>& keys,
                                                               double jd, double jd2) {
    std::vector<StateVector> out(keys.size());
    for (std::size_t i = 0; i < keys.size(); ++i) {
        out[i] = segment_state(keys[i], jd, jd2);
    }
    return out;
}

std::vector<Vec3>
NativeSpkKernelHandle::segment_positions(const std::vector<SegmentRequest>& requests) {
    std::vector<Vec3> out(requests.size());
    for (std::size_t i = 0; i < requests.size(); ++i) {
        out[i] = segment_position(requests[i].key, requests[i].jd, requests[i].jd2);
    }
    return out;
}

void NativeSpkKernelHandle::close() {
    std::lock_guard<BlockingMutex> lock(mutex_);
    if (closed_) {
        return;
    }
    front_entry_ = nullptr;
    cache_.clear();
    recency_.clear();
    file_.reset(); // evaluators handed out keep the file open for their records
    
    closed_ = true;
}

std::size_t NativeSpkKernelHandle::segment_cache_size() const {
    std::lock_guard<BlockingMutex> lock(mutex_);
    return cache_.size();
}

std::shared_ptr<NativeSpkKernelHandle> open_spk_kernel(const std::string& path) {
    return std::make_shared<NativeSpkKernelHandle>(path);
}

std::shared_ptr<SpkSegmentEvaluator>
load_spk_segment_evaluator(const std::string& path, const SegmentKey& key, bool little_endian) {
    const std::shared_ptr<KernelFile> file = KernelFile::open(path);
    const DafCatalog catalog = naming_path(path, [&] { return read_daf_catalog(*file); });
    return load_segment(file, catalog, key, little_endian, true, true);
}

std::shared_ptr<SpkDifferenceLineEvaluator>
load_spk_difference_line_evaluator(const std::string& path, const SegmentKey& key) {
    const std::shared_ptr<KernelFile> file = KernelFile::open(path);
    const DafCatalog catalog = naming_path(path, [&] { return read_daf_catalog(*file); });
    if (!(catalog.locidw == "DAF/SPK" || catalog.locidw == "NAIF/DAF") || catalog.nd != 2 ||
        catalog.ni != 6) {
        throw std::runtime_error(
            with_path("native SPK handle requires a DAF/SPK ND=2 NI=6 kernel", path));
    }
    find_spk_descriptor(catalog, key);
    return naming_path(path, [&] {
        double start_jd = 0.0;
        double end_jd = 0.0;
        find_spk_segment_coverage(catalog, key, start_jd, end_jd);
        DifferenceLinePayload payload = read_difference_line_payload(
            *file, key.start_i, key.end_i, catalog.little_endian, key.data_type);
        return std::make_shared<SpkDifferenceLineEvaluator>(start_jd, end_jd,
                                                            std::move(payload));
    });
}

} // namespace orrim::native
