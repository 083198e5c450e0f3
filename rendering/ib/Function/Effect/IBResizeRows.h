// Row kernels of the resize passes over interleaved R, G, B rows of 8.8 samples.
#pragma once

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <type_traits>
#include <vector>

#include "Function/Effect/IBEffectRows.h"
#include "Function/Effect/IBEffectTables.h"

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

// One contributor row of the area pass down: acc[k] = acc[k] + trunc(in[k] x weight), wrapping
// at 16 bits, for n samples.
void IB_AreaAddRow(uint16_t* acc, const uint16_t* in, int64_t n, double weight);

// The same for a mask row summed in double: acc[k] = acc[k] + in[k] x weight.
void IB_AreaAddRow(double* acc, const uint8_t* in, int64_t n, double weight);

namespace ib_effect {

// One row of the linear pass along x for any layout: d outputs from the row `in` of s pixels
// by the table.
template <class Sample, int ch>
void LinearRow(const Sample* in, int s, Sample* out, const LinearTable& t, int d, int high) {
    if constexpr (std::is_same_v<Sample, uint16_t> && ch == 3) {
        IB_LinearRow3(in, s, out, d, t.c.data(), t.f.data(), t.copy.data(), high);
        return;
    }
    for (int i = 0; i < d; ++i) {
        const Sample* p = in + ch * t.c[i];
        if (t.copy[i]) {
            for (int k = 0; k < ch; ++k) out[ch * i + k] = p[k];
            continue;
        }
        const double f = t.f[i];
        for (int k = 0; k < ch; ++k) {
            const int a = p[k];
            out[ch * i + k] = Limit(a + static_cast<int>((p[ch + k] - a) * f), high);
        }
    }
}

// out = a + trunc((b - a) x f) per sample, limited to 0 .. high.
template <class Sample>
void LerpRows(const Sample* a, const Sample* b, Sample* out, int64_t n, double f, int high) {
    if constexpr (std::is_same_v<Sample, uint16_t>) {
        (void)high;
        IB_LerpRow(a, b, out, n, f);
    } else {
        // Mask rows mostly agree over long runs, where each result is the sample itself,
        // limited (a + trunc(0 x f) = a).
        constexpr int64_t kRun = 8;
        int64_t k = 0;
        for (; k + kRun <= n; k += kRun) {
            const bool same = std::memcmp(a + k, b + k, kRun * sizeof(Sample)) == 0;
            for (int64_t j = k; j < k + kRun; ++j) {
                out[j] = same ? Limit(a[j], high)
                              : Limit(a[j] + static_cast<int>((b[j] - a[j]) * f), high);
            }
        }
        for (; k < n; ++k) out[k] = Limit(a[k] + static_cast<int>((b[k] - a[k]) * f), high);
    }
}

// The last two rows a pass along x made, by their source row: a pass down asks for rows y and
// y + 1, and then for the same or later ones.
template <class Sample>
class RowPair {
public:
    explicit RowPair(size_t n) {
        for (auto& row : rows_) row.resize(n);
    }

    // Row y, made into its slot by make(y, out) unless it is there.
    template <class Make>
    const Sample* Get(int y, Make&& make) {
        const int slot = y & 1;
        if (made_[slot] != y) {
            make(y, rows_[slot].data());
            made_[slot] = y;
        }
        return rows_[slot].data();
    }

private:
    std::vector<Sample> rows_[2];
    int made_[2] = {-1, -1};
};

}  // namespace ib_effect
