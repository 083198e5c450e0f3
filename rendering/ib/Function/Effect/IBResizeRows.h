#pragma once

#include <cstdint>

// Row kernels of the resize passes over interleaved R, G, B rows of 8.8 samples, with an AVX2
// form chosen at run time. Each result is the one of the plain per-sample double arithmetic:
// the vector forms only compute the three channels of a pixel side by side.

// The linear pass along a row: output pixel i is source pixel c[i] alone where copy[i], else
// each channel a + trunc((b - a) x f[i]) of source pixels c[i] and c[i] + 1, limited to
// 0 .. high. c must not decrease; `sourceWidth` bounds the reads.
void IB_LinearRow3(const uint16_t* in, int sourceWidth, uint16_t* out, int outWidth, const int* c,
                   const double* f, const char* copy, int high);

// The area pass along a row: output pixel i sums, per channel and each truncated on its own,
// source pixel first[i] x wFirst[i] (left out when 0), every pixel strictly between first[i]
// and last[i] x whole, and last[i] x wLast[i] (left out when 0), limited to 0 .. 65280.
void IB_AreaRow3(const uint16_t* in, int sourceWidth, uint16_t* out, int outWidth, const int* first,
                 const int* last, const double* wFirst, const double* wLast, double whole);
