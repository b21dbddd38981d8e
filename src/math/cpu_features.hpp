// Processor features detected once when the module is loaded.
#pragma once

namespace orrim::native {

// True when the processor reports AVX2 (CPUID leaf 7) and the operating system saves
// the YMM register state (OSXSAVE with XGETBV bits 1 and 2). Evaluated once at load.
bool runtime_avx2_available() noexcept;

} // namespace orrim::native
