// Row kernels of the effects, built for AVX2 and for the baseline processor (chosen at load time).
#pragma once

#include <cstdint>
#include <vector>

// Row kernels of the effects, built for AVX2 and for the baseline processor (chosen at load
// time). Every result is the one of the plain double arithmetic the effects state.

// out[k] = a[k] + trunc((b[k] - a[k]) x f), limited to 0 .. 65280.
void IB_LerpRow(const uint16_t* a, const uint16_t* b, uint16_t* out, int64_t n, double f);

// out[k] = trunc(in[k] x w).
void IB_TruncatedProducts(const uint16_t* in, double w, int32_t* out, int64_t n);

// out[k] = p[k] + p[k + step] + ... + p[k + (count - 1) step] for k < n.
void IB_StridedSums(const int32_t* p, int64_t n, int step, int count, int32_t* out);

// acc[k] += trunc(in[k] x w), kept to 16 bits.
void IB_AddTruncatedProducts(const uint16_t* in, double w, uint16_t* acc, int64_t n);

// out[k] = trunc(x[k] x p + y[k] x q) for a convex pair of weights (p + q = 1); out may be x or
// y.
void IB_MixRow(const uint16_t* x, double p, const uint16_t* y, double q, uint16_t* out, int64_t n);

// The binomial kernel of a radius (1 to 3) across a row of interleaved samples: out[k] = the
// weighted sum of in[k + step x t] for t = 0 .. 2 radius, divided by the kernel's total (a power
// of two, so the truncated double sum and the shifted integer sum agree).
void IB_BinomialAcross(const uint16_t* in, int step, uint16_t* out, int64_t n, int radius);

// The same kernel down: out[k] = the weighted sum of rows[t][k].
void IB_BinomialDown(const uint16_t* const* rows, uint16_t* out, int64_t n, int radius);

// The kernel across one row of w R, G, B pixels, its end pixels repeated past its ends; in and
// out may be one row. `padded` is scratch.
void IB_BinomialRow(const uint16_t* in, uint16_t* out, int w, int radius,
                    std::vector<uint16_t>& padded);
