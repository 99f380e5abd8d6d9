// Which vector instructions the code may use: the one place that asks the
// build's target and the processor. SSE2 is used where the build targets
// it (always on x86-64); elsewhere the block scans go a 64-bit word at a
// time (common/byte_blocks.h). AVX-512 code is built for its own target in
// functions marked TAB_AVX512_TARGET, whatever the build's target, and is
// run only where processor_runs_avx512(). Header-only, so that format/,
// which links nothing of common/, may use it too.
#pragma once

#if defined(__SSE2__)
#define TAB_SSE2 1
#include <emmintrin.h>
#else
#define TAB_SSE2 0
#endif

// GCC and clang build a function for a target of its own on x86-64.
#if defined(__x86_64__) && (defined(__GNUC__) || defined(__clang__))
#include <cpuid.h>
#define TAB_AVX512 1
#define TAB_AVX512_TARGET \
  __attribute__((target("avx512f,avx512bw,avx512vl,avx512vbmi,avx512vbmi2,bmi2,popcnt,pclmul")))
#else
#define TAB_AVX512 0
#endif

namespace tab {

// Whether this processor runs the functions marked TAB_AVX512_TARGET: it
// has AVX-512 F, BW, VL, VBMI and VBMI2, BMI2, POPCNT and PCLMUL, and the
// system keeps the AVX-512 registers. Asked once, of the processor itself
// in three CPUID instructions: each is slow where a hypervisor answers it
// (microseconds), and the compiler's own check (__builtin_cpu_supports)
// asks of every feature it knows at the start of the process.
inline bool processor_runs_avx512() {
#if TAB_AVX512
  static const bool runs = [] {
    unsigned a = 0, b = 0, c = 0, d = 0;
    if (__get_cpuid_max(0, nullptr) < 7) return false;
    __cpuid(1, a, b, c, d);
    const bool osxsave = (c >> 27 & 1) != 0, popcnt = (c >> 23 & 1) != 0;
    const bool pclmul = (c >> 1 & 1) != 0;
    if (!osxsave || !popcnt || !pclmul) return false;
    // XCR0: the SSE, AVX, mask and both halves of the ZMM registers.
    unsigned xcr0 = 0, xcr0_high = 0;
    __asm__("xgetbv" : "=a"(xcr0), "=d"(xcr0_high) : "c"(0));
    if ((xcr0 & 0xE6) != 0xE6) return false;
    __cpuid_count(7, 0, a, b, c, d);
    const bool f = (b >> 16 & 1) != 0, bw = (b >> 30 & 1) != 0, vl = (b >> 31 & 1) != 0;
    const bool bmi2 = (b >> 8 & 1) != 0, vbmi = (c >> 1 & 1) != 0, vbmi2 = (c >> 6 & 1) != 0;
    return f && bw && vl && bmi2 && vbmi && vbmi2;
  }();
  return runs;
#else
  return false;
#endif
}

}  // namespace tab
