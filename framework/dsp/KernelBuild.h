#pragma once

// Included by the kernel sources only. The build compiles each of them once per instruction-set
// level, with ORVANE_KERNEL_LEVEL set to 0 (baseline), 1 (AVX2) or 2 (AVX-512), and each build
// exports its table under a name of its own: LA_KERNEL_NAME (tapeKernels) is tapeKernelsAvx2 in
// the AVX2 build. Everything else in a kernel source has internal linkage, so no function built
// for one level can stand in, at link time, for another level's.

#ifndef ORVANE_KERNEL_LEVEL
#define ORVANE_KERNEL_LEVEL 0
#endif

#if ORVANE_KERNEL_LEVEL == 2
#define LA_KERNEL_SUFFIX Avx512
#elif ORVANE_KERNEL_LEVEL == 1
#define LA_KERNEL_SUFFIX Avx2
#else
#define LA_KERNEL_SUFFIX Baseline
#endif

#define LA_KERNEL_CONCAT_(a, b) a##b
#define LA_KERNEL_CONCAT(a, b) LA_KERNEL_CONCAT_ (a, b)
#define LA_KERNEL_NAME(base) LA_KERNEL_CONCAT (base, LA_KERNEL_SUFFIX)

/** Picks a table of one of the three builds by the active level. Only the baseline build defines
    the accessor; builds for other processors than x86-64 have only the baseline table. */
#if ORVANE_SIMD_X86
#define LA_KERNEL_PICK(Type, base)                     \
    extern const Type LA_KERNEL_CONCAT (base, Avx2);   \
    extern const Type LA_KERNEL_CONCAT (base, Avx512); \
    return la::dsp::simd::pick (LA_KERNEL_CONCAT (base, Baseline), LA_KERNEL_CONCAT (base, Avx2), LA_KERNEL_CONCAT (base, Avx512))
#else
#define LA_KERNEL_PICK(Type, base) return LA_KERNEL_CONCAT (base, Baseline)
#endif
