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
#define TAB_AVX512 1
#define TAB_AVX512_TARGET \
  __attribute__((target("avx512f,avx512bw,avx512vl,avx512vbmi,avx512vbmi2,bmi2,popcnt,pclmul")))
#else
#define TAB_AVX512 0
#endif

namespace tab {

// Whether this processor runs the functions marked TAB_AVX512_TARGET: it
// has AVX-512 F, BW, VL, VBMI and VBMI2, BMI2, POPCNT and PCLMULQDQ. Asked
// once.
inline bool processor_runs_avx512() {
#if TAB_AVX512
  static const bool runs =
      __builtin_cpu_supports("avx512f") && __builtin_cpu_supports("avx512bw") &&
      __builtin_cpu_supports("avx512vl") && __builtin_cpu_supports("avx512vbmi") &&
      __builtin_cpu_supports("avx512vbmi2") && __builtin_cpu_supports("bmi2") &&
      __builtin_cpu_supports("popcnt") && __builtin_cpu_supports("pclmul");
  return runs;
#else
  return false;
#endif
}

}  // namespace tab
