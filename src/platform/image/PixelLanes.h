#pragma once
// FM_VECTOR_CLONES: marks a hot pixel loop to be built twice on x86-64, for AVX2 (wider
// vectors, 32-bit multiplies and byte widening in one instruction) and for the baseline,
// with the loader picking the version the processor runs. Elsewhere it does nothing.
//
// Not under sanitizers: the loader runs the version picker before a sanitizer's runtime
// is up, and an instrumented picker crashes there.

#if defined(__x86_64__) && defined(__GNUC__) && !defined(__clang__) && !defined(__SANITIZE_THREAD__)         \
    && !defined(__SANITIZE_ADDRESS__)
#define FM_VECTOR_CLONES __attribute__((target_clones("avx2", "default")))
#else
#define FM_VECTOR_CLONES
#endif
