// The processor's vector intrinsics the point writers use: the 512-bit set
// on x86-64 (each use is guarded by a check of the running processor), the
// 128-bit set elsewhere where the compiler offers it.
#ifndef TWEM_SRC_ENCODING_VECTOR_INTRINSICS_INTERNAL_H
#define TWEM_SRC_ENCODING_VECTOR_INTRINSICS_INTERNAL_H

#if defined(__x86_64__)
// g++ 12 warns that the 512-bit intrinsics' own placeholder vectors may be
// used uninitialized: they are set in full before use.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wmaybe-uninitialized"
#include <immintrin.h>
#pragma GCC diagnostic pop
#elif defined(__SSE2__)
#include <emmintrin.h>
#endif

#endif
