// The effect toolkit's passes under an object mask.
#include <algorithm>
#include <cstdint>
#include <utility>
#include <vector>

#include "Function/Effect/CIBEffectTool.h"
#include "Function/Effect/IBEffectTables.h"
#include "Function/Effect/IBResizeRows.h"
#include "IBVectorPaths.h"
#include "Image/CIBException.h"

#if defined(__x86_64__) || defined(__i386__)
#include <immintrin.h>
#define IB_MASKED_X86 1
#endif

// The toolkit's passes under an object mask. Every mask map, index and fraction table is built
// once per call; the per-pixel work reads bytes and table entries only.
namespace {

using Raw = CIBImageRAW8_8;
using Y8 = CIBImageY8;
constexpr int kCh = Raw::kChannels;

using ib_effect::AreaTable;
using ib_effect::Ensure;
using ib_effect::Limit;
using ib_effect::LinearTable;
using ib_effect::Negligible;
using ib_effect::RequirePixels;
using ib_effect::RequireSize;
using ib_effect::Wrap;

// trunc(k x m / n) for k = 0 .. n - 1, and m at k = n: the first mask position of each of n
// image positions over m mask positions.
std::vector<int> CellStarts(int n, int m) {
    std::vector<int> q(n + 1);
    for (int k = 0; k < n; ++k) q[k] = static_cast<int>(static_cast<int64_t>(k) * m / n);
    q[n] = m;
    return q;
}

// trunc(x x m / n) for x = 0 .. n - 1: the mask position of each source position.
std::vector<int> SourceMap(int n, int m) {
    std::vector<int> map(n);
    for (int x = 0; x < n; ++x) map[x] = static_cast<int>(static_cast<int64_t>(x) * m / n);
    return map;
}

// trunc((m / n) x j) in double, for j = 0 .. n - 1: the mask position of a destination position.
std::vector<int> ScaledMap(int n, int m) {
    std::vector<int> map(n);
    const double step = static_cast<double>(m) / n;
    for (int j = 0; j < n; ++j) map[j] = static_cast<int>(step * j);
    return map;
}

void RequireMask(Y8& mask) {
    if (mask.GetImagePtr() == nullptr || mask.GetWidth() < 1 || mask.GetHeight() < 1) {
        throw CIBException(CIBException::IBEX_INVALID_ARGUMENT);
    }
}

// Whether a mask cell holds a background byte and whether it holds an object byte (an empty
// cell holds neither).
struct CellFlags {
    std::vector<uint8_t> background, object;
    explicit CellFlags(size_t n) : background(n, 0), object(n, 0) {}
    void Clear() {
        std::fill(background.begin(), background.end(), 0);
        std::fill(object.begin(), object.end(), 0);
    }
    void Add(size_t k, uint8_t value) {
        if (value == 0) {
            background[k] = 1;
        } else {
            object[k] = 1;
        }
    }
};

// The 3-tap kernel 0.25, 0.5, 0.25 on three samples: the truncated double sum, exact in
// integers since the weights are binary fractions.
inline uint16_t Tap3(int a, int b, int c) {
    return static_cast<uint16_t>((a + 2 * b + c) >> 2);
}

// The contributor positions and weights of output i, in the order first, whole, last.
void ListContributors(const AreaTable& t, int i, std::vector<int>& pos, std::vector<double>& w) {
    pos.clear();
    w.clear();
    const int a = t.first[i], b = t.last[i];
    if (t.wFirst[i] != 0.0) {
        pos.push_back(a);
        w.push_back(t.wFirst[i]);
    }
    for (int x = a + 1; x < b; ++x) {
        pos.push_back(x);
        w.push_back(t.whole);
    }
    if (t.wLast[i] != 0.0) {
        pos.push_back(b);
        w.push_back(t.wLast[i]);
    }
}

// The contributor lists of every output of an area table.
struct AreaPlan {
    std::vector<int> start;  // output i's contributors are start[i] .. start[i + 1] - 1
    std::vector<int> pos;
    std::vector<double> weight;

    AreaPlan(int s, int d) : start(d + 1) {
        const AreaTable t(s, d);
        std::vector<int> p;
        std::vector<double> w;
        for (int i = 0; i < d; ++i) {
            start[i] = static_cast<int>(pos.size());
            ListContributors(t, i, p, w);
            pos.insert(pos.end(), p.begin(), p.end());
            weight.insert(weight.end(), w.begin(), w.end());
        }
        start[d] = static_cast<int>(pos.size());
    }
};

// The index of the background contributor of largest weight (the first of equal ones), or -1
// when every contributor is object, or -2 when every one is background.
int Substitute(const uint8_t* masks, const double* weights, int n) {
    int best = -1;
    bool anyObject = false;
    for (int t = 0; t < n; ++t) {
        if (masks[t] != 0) {
            anyObject = true;
        } else if (best < 0 || weights[t] > weights[best]) {
            best = t;
        }
    }
    if (!anyObject) return -2;
    return best;
}

// One row of the masked area pass along x into d pixels, `masks` holding the mask value of each
// of the plan's contributors on this row: a contributor on the object takes the colour of the
// heaviest background contributor of its pixel, where there is one.
void AreaRowMasked(const uint16_t* in, uint16_t* out, int d, const AreaPlan& plan,
                   const uint8_t* masks) {
    for (int i = 0; i < d; ++i) {
        const int from = plan.start[i], n = plan.start[i + 1] - from;
        const int* pos = &plan.pos[from];
        const double* wt = &plan.weight[from];
        const uint8_t* mv = &masks[from];
        const int best = Substitute(mv, wt, n);
        int sum[kCh] = {0, 0, 0};
        for (int t = 0; t < n; ++t) {
            const int x = (best >= 0 && mv[t] != 0) ? pos[best] : pos[t];
            const uint16_t* p = in + kCh * x;
            for (int ch = 0; ch < kCh; ++ch) sum[ch] += static_cast<int>(p[ch] * wt[t]);
        }
        for (int ch = 0; ch < kCh; ++ch) out[kCh * i + ch] = Limit(sum[ch], 65280);
    }
}

#ifdef IB_MASKED_X86
// The same row with the three products of a contributor in one vector: the same double
// products, cut toward zero and summed as integers. A vector reads a fourth sample, so the
// row's last pixel (s - 1 of s) is taken one sample at a time.
__attribute__((target("avx2"))) void AreaRowMaskedAvx2(const uint16_t* in, int s, uint16_t* out,
                                                       int d, const AreaPlan& plan,
                                                       const uint8_t* masks) {
    for (int i = 0; i < d; ++i) {
        const int from = plan.start[i], n = plan.start[i + 1] - from;
        const int* pos = &plan.pos[from];
        const double* wt = &plan.weight[from];
        const uint8_t* mv = &masks[from];
        const int best = Substitute(mv, wt, n);
        __m128i sums = _mm_setzero_si128();
        int last[kCh] = {0, 0, 0};
        for (int t = 0; t < n; ++t) {
            const int x = (best >= 0 && mv[t] != 0) ? pos[best] : pos[t];
            const uint16_t* p = in + kCh * x;
            if (x < s - 1) {
                const __m256d v = _mm256_cvtepi32_pd(
                    _mm_cvtepu16_epi32(_mm_loadl_epi64(reinterpret_cast<const __m128i*>(p))));
                sums = _mm_add_epi32(sums,
                                     _mm256_cvttpd_epi32(_mm256_mul_pd(v, _mm256_set1_pd(wt[t]))));
            } else {
                for (int ch = 0; ch < kCh; ++ch) last[ch] += static_cast<int>(p[ch] * wt[t]);
            }
        }
        alignas(16) int32_t sum[4];
        _mm_store_si128(reinterpret_cast<__m128i*>(sum), sums);
        for (int ch = 0; ch < kCh; ++ch) out[kCh * i + ch] = Limit(sum[ch] + last[ch], 65280);
    }
}
#endif

// A masked linear pass from s to d positions: its table, the mask positions of the source's
// columns (xs of them) and rows (ys), and the length n of its rows.
struct MaskedLinearPass {
    LinearTable t;
    std::vector<int> xmap, ymap;
    Y8& mask;
    int n;

    MaskedLinearPass(int s, int d, int xs, int ys, Y8& mask, int n)
        : t(s, d),
          xmap(SourceMap(xs, mask.GetWidth())),
          ymap(SourceMap(ys, mask.GetHeight())),
          mask(mask),
          n(n) {}
};

// The pass along x from s to d pixels of h rows, row by row: an output between a background
// and an object pixel takes the background one.
struct MaskedLinearAcross : MaskedLinearPass {
    MaskedLinearAcross(int s, int d, int h, Y8& mask) : MaskedLinearPass(s, d, s, h, mask, d) {}

    void Row(const uint16_t* in, int y, uint16_t* out) const {
        const uint8_t* m = mask.RowPtr(ymap[y]);
        for (int i = 0; i < n; ++i) {
            const int c = t.c[i];
            const uint16_t* p = in + kCh * c;
            bool single = t.copy[i] != 0;
            if (!single) {
                const bool objectHere = m[xmap[c]] != 0, objectNext = m[xmap[c + 1]] != 0;
                if (!objectHere && objectNext) {
                    single = true;
                } else if (objectHere && !objectNext) {
                    p += kCh;
                    single = true;
                }
            }
            if (single) {
                for (int ch = 0; ch < kCh; ++ch) out[kCh * i + ch] = p[ch];
                continue;
            }
            const double f = t.f[i];
            for (int ch = 0; ch < kCh; ++ch) {
                const int a = p[ch];
                out[kCh * i + ch] = Limit(a + static_cast<int>((p[kCh + ch] - a) * f), 65280);
            }
        }
    }
};

// The pass down from s to d rows of w pixels, row by row.
struct MaskedLinearDown : MaskedLinearPass {
    MaskedLinearDown(int s, int d, int w, Y8& mask) : MaskedLinearPass(s, d, w, s, mask, w) {}

    // Output row i from the rows c = t.c[i] (a) and c + 1 (b, unused where the table copies).
    void Row(int i, const uint16_t* a, const uint16_t* b, uint16_t* out) const {
        const int c = t.c[i];
        if (t.copy[i]) {
            std::copy(a, a + static_cast<size_t>(n) * kCh, out);
            return;
        }
        const uint8_t* ma = mask.RowPtr(ymap[c]);
        const uint8_t* mb = mask.RowPtr(ymap[c + 1]);
        const double f = t.f[i];
        for (int x = 0; x < n; ++x) {
            const bool objectHere = ma[xmap[x]] != 0, objectNext = mb[xmap[x]] != 0;
            const uint16_t* pa = a + kCh * x;
            const uint16_t* pb = b + kCh * x;
            uint16_t* o = out + kCh * x;
            if (objectHere != objectNext) {
                const uint16_t* p = objectHere ? pb : pa;
                for (int ch = 0; ch < kCh; ++ch) o[ch] = p[ch];
                continue;
            }
            for (int ch = 0; ch < kCh; ++ch) {
                o[ch] = Limit(pa[ch] + static_cast<int>((pb[ch] - pa[ch]) * f), 65280);
            }
        }
    }
};

}  // namespace

void CIBEffectTool::GaussianFiller3x3(CIBImageRAW8_8& src, CIBImageRAW8_8& dst, CIBImageY8& mask) {
    if (src.GetImagePtr() != dst.GetImagePtr()) src.CopyTo(&dst);
    GaussianFillerHorizon3x3(dst, mask);
    GaussianFillerVertical3x3(dst, mask);
}

void CIBEffectTool::GaussianFiller3x3(CIBImageRAW8_8& image, CIBImageY8& mask) {
    CIBImageRAW8_8 view;
    Wrap(image, view);
    GaussianFiller3x3(view, image, mask);
}

void CIBEffectTool::GaussianFillerHorizon3x3(CIBImageRAW8_8& image, CIBImageY8& mask) {
    RequireMask(mask);
    const int w = image.GetWidth(), h = image.GetHeight();
    if (w < 1 || h < 1 || image.GetImagePtr() == nullptr) return;
    const int mw = mask.GetWidth(), mh = mask.GetHeight();
    const std::vector<int> q = CellStarts(w, mw);
    const std::vector<int> r = CellStarts(h, mh);
    CellFlags cell(w);
    std::vector<uint16_t> line(static_cast<size_t>(w) * kCh);
    for (int j = 0; j < h; ++j) {
        const uint8_t* m = mask.RowPtr(r[j]);
        cell.Clear();
        for (int k = 0; k < w; ++k) {
            for (int x = q[k]; x < q[k + 1]; ++x) cell.Add(k, m[x]);
        }
        uint16_t* row = image.RowPtr(j);
        std::copy(row, row + line.size(), line.begin());
        for (int k = 0; k < w; ++k) {
            int left = std::max(k - 1, 0), right = std::min(k + 1, w - 1);
            if (cell.background[k]) {
                if (cell.object[left]) left = k;
                if (cell.object[right]) right = k;
            }
            const uint16_t* a = &line[kCh * left];
            const uint16_t* b = &line[kCh * k];
            const uint16_t* c = &line[kCh * right];
            for (int ch = 0; ch < kCh; ++ch) row[kCh * k + ch] = Tap3(a[ch], b[ch], c[ch]);
        }
    }
}

void CIBEffectTool::GaussianFillerVertical3x3(CIBImageRAW8_8& image, CIBImageY8& mask) {
    RequireMask(mask);
    const int w = image.GetWidth(), h = image.GetHeight();
    if (w < 1 || h < 1 || image.GetImagePtr() == nullptr) return;
    const int mh = mask.GetHeight();
    const std::vector<int> q = SourceMap(w, mask.GetWidth());
    const std::vector<int> r = CellStarts(h, mh);
    // The cell flags of every row, then a full copy of the image to read from.
    std::vector<CellFlags> cells(h, CellFlags(w));
    for (int j = 0; j < h; ++j) {
        for (int y = r[j]; y < r[j + 1]; ++y) {
            const uint8_t* m = mask.RowPtr(y);
            for (int k = 0; k < w; ++k) cells[j].Add(k, m[q[k]]);
        }
    }
    CIBImageRAW8_8 copy;
    image.CopyTo(&copy);
    for (int j = 0; j < h; ++j) {
        const int up = std::max(j - 1, 0), down = std::min(j + 1, h - 1);
        const uint16_t* a = copy.RowPtr(up);
        const uint16_t* b = copy.RowPtr(j);
        const uint16_t* c = copy.RowPtr(down);
        uint16_t* out = image.RowPtr(j);
        const CellFlags& here = cells[j];
        const CellFlags& above = cells[up];
        const CellFlags& below = cells[down];
        for (int k = 0; k < w; ++k) {
            const uint16_t* pa = a + kCh * k;
            const uint16_t* pc = c + kCh * k;
            const uint16_t* pb = b + kCh * k;
            if (here.background[k]) {
                if (above.object[k]) pa = pb;
                if (below.object[k]) pc = pb;
            }
            for (int ch = 0; ch < kCh; ++ch) out[kCh * k + ch] = Tap3(pa[ch], pb[ch], pc[ch]);
        }
    }
}

void CIBEffectTool::ResizeFast(CIBImageRAW8_8& src, CIBImageRAW8_8& dst, int width, int height,
                               CIBImageY8& mask) {
    RequireSize(width, height);
    RequirePixels(src);
    RequireMask(mask);
    const int sw = src.GetWidth(), sh = src.GetHeight();
    if (width >= sw && height >= sh && src.GetImagePtr() != dst.GetImagePtr()) {
        // Both passes interpolate: the rows along x are made as the rows down need them, two
        // at a time, instead of into a whole intermediate image.
        const MaskedLinearAcross across(sw, width, sh, mask);
        const MaskedLinearDown down(sh, height, width, mask);
        ib_effect::RowPair<uint16_t> rows(static_cast<size_t>(width) * kCh);
        const auto make = [&](int y, uint16_t* out) { across.Row(src.RowPtr(y), y, out); };
        Ensure(dst, width, height);
        for (int i = 0; i < height; ++i) {
            const int c = down.t.c[i];
            const uint16_t* a = rows.Get(c, make);
            down.Row(i, a, down.t.copy[i] ? a : rows.Get(c + 1, make), dst.RowPtr(i));
        }
        return;
    }
    CIBImageRAW8_8 mid;
    mid.Create(width, sh);
    if (width < sw) {
        ResizeAveHorizon(src, mid, mask);
    } else {
        ResizeLinearHorizon(src, mid, mask);
    }
    const int sourceHeight = src.GetHeight();
    Ensure(dst, width, height);
    if (height < sourceHeight) {
        ResizeAveVertical(mid, dst, mask);
    } else {
        ResizeLinearVertical(mid, dst, mask);
    }
}

void CIBEffectTool::ResizeFast(CIBImageRAW8_8& image, int width, int height, CIBImageY8& mask) {
    CIBImageRAW8_8 view;
    Wrap(image, view);
    ResizeFast(view, image, width, height, mask);
}

void CIBEffectTool::ResizeAveHorizon(CIBImageRAW8_8& src, CIBImageRAW8_8& dst, CIBImageY8& mask) {
    RequireMask(mask);
    const int s = src.GetWidth(), d = dst.GetWidth(), h = src.GetHeight();
    const AreaPlan plan(s, d);
    const std::vector<int> xmap = SourceMap(s, mask.GetWidth());
    const std::vector<int> ymap = SourceMap(h, mask.GetHeight());
    std::vector<uint8_t> masks(plan.pos.size());
#ifdef IB_MASKED_X86
    const bool wide = IB_UseVectorPaths();
#endif
    for (int y = 0; y < h; ++y) {
        const uint8_t* m = mask.RowPtr(ymap[y]);
        for (size_t t = 0; t < plan.pos.size(); ++t) masks[t] = m[xmap[plan.pos[t]]];
        const uint16_t* in = src.RowPtr(y);
        uint16_t* out = dst.RowPtr(y);
#ifdef IB_MASKED_X86
        if (wide) {
            AreaRowMaskedAvx2(in, s, out, d, plan, masks.data());
            continue;
        }
#endif
        AreaRowMasked(in, out, d, plan, masks.data());
    }
}

void CIBEffectTool::ResizeAveVertical(CIBImageRAW8_8& src, CIBImageRAW8_8& dst, CIBImageY8& mask) {
    RequireMask(mask);
    const int s = src.GetHeight(), d = dst.GetHeight(), w = src.GetWidth();
    const AreaPlan plan(s, d);
    const std::vector<int> xmap = SourceMap(w, mask.GetWidth());
    const std::vector<int> ymap = SourceMap(s, mask.GetHeight());
    std::vector<uint16_t> acc(static_cast<size_t>(w) * kCh);
    // Per column: the source row whose colour object contributors take (-1: no background
    // contributor), whether any contributor is object, and the weight of the chosen row.
    std::vector<int> substitute(w);
    std::vector<uint8_t> anyObject(w);
    std::vector<double> bestWeight(w);
    for (int i = 0; i < d; ++i) {
        const int from = plan.start[i], n = plan.start[i + 1] - from;
        const int* pos = &plan.pos[from];
        const double* wt = &plan.weight[from];
        std::fill(substitute.begin(), substitute.end(), -1);
        std::fill(anyObject.begin(), anyObject.end(), 0);
        std::fill(bestWeight.begin(), bestWeight.end(), -1.0);
        for (int t = 0; t < n; ++t) {
            const uint8_t* m = mask.RowPtr(ymap[pos[t]]);
            for (int x = 0; x < w; ++x) {
                if (m[xmap[x]] != 0) {
                    anyObject[x] = 1;
                } else if (wt[t] > bestWeight[x]) {
                    bestWeight[x] = wt[t];
                    substitute[x] = pos[t];
                }
            }
        }
        std::fill(acc.begin(), acc.end(), 0);
        for (int t = 0; t < n; ++t) {
            const uint8_t* m = mask.RowPtr(ymap[pos[t]]);
            const uint16_t* own = src.RowPtr(pos[t]);
            const double weight = wt[t];
            for (int x = 0; x < w; ++x) {
                const uint16_t* p = own + kCh * x;
                if (m[xmap[x]] != 0 && anyObject[x] && substitute[x] >= 0) {
                    p = src.RowPtr(substitute[x]) + kCh * x;
                }
                uint16_t* a = &acc[kCh * x];
                for (int ch = 0; ch < kCh; ++ch) {
                    a[ch] = static_cast<uint16_t>(a[ch] + static_cast<int>(p[ch] * weight));
                }
            }
        }
        uint16_t* out = dst.RowPtr(i);
        for (size_t k = 0; k < acc.size(); ++k) out[k] = std::min<uint16_t>(acc[k], 65280);
    }
}

void CIBEffectTool::ResizeLinearHorizon(CIBImageRAW8_8& src, CIBImageRAW8_8& dst,
                                        CIBImageY8& mask) {
    RequireMask(mask);
    const int h = src.GetHeight();
    const MaskedLinearAcross across(src.GetWidth(), dst.GetWidth(), h, mask);
    for (int y = 0; y < h; ++y) across.Row(src.RowPtr(y), y, dst.RowPtr(y));
}

void CIBEffectTool::ResizeLinearVertical(CIBImageRAW8_8& src, CIBImageRAW8_8& dst,
                                         CIBImageY8& mask) {
    RequireMask(mask);
    const MaskedLinearDown down(src.GetHeight(), dst.GetHeight(), src.GetWidth(), mask);
    for (int i = 0; i < dst.GetHeight(); ++i) {
        const int c = down.t.c[i];
        const uint16_t* a = src.RowPtr(c);
        down.Row(i, a, down.t.copy[i] ? a : src.RowPtr(c + 1), dst.RowPtr(i));
    }
}

void CIBEffectTool::ResizeNN(CIBImageRAW8_8& src, CIBImageRAW8_8& dst, int width, int height,
                             CIBImageY8& mask) {
    RequireSize(width, height);
    RequirePixels(src);
    RequireMask(mask);
    const int sw = src.GetWidth(), sh = src.GetHeight();
    const int mw = mask.GetWidth(), mh = mask.GetHeight();
    const std::vector<int> kx = ScaledMap(width, sw);    // source column of each column
    const std::vector<int> ky = ScaledMap(height, sh);   // source row of each row
    const std::vector<int> dmx = ScaledMap(width, mw);   // mask column of each column
    const std::vector<int> dmy = ScaledMap(height, mh);  // mask row of each row
    const std::vector<int> xmap = SourceMap(sw, mw);
    const std::vector<int> ymap = SourceMap(sh, mh);

    // The rows along x, made as the rows down need them (source rows k and k + 1, k never
    // decreasing), unless dst is src's own buffer.
    const auto across = [&](int y, uint16_t* out) {
        const uint8_t* m = mask.RowPtr(ymap[y]);
        const uint16_t* in = src.RowPtr(y);
        for (int j = 0; j < width; ++j) {
            int k = kx[j];
            if (m[xmap[k]] != 0 && k + 1 < sw && m[dmx[j]] == 0) ++k;
            const uint16_t* p = in + kCh * k;
            for (int ch = 0; ch < kCh; ++ch) out[kCh * j + ch] = p[ch];
        }
    };
    const bool apart = src.GetImagePtr() != dst.GetImagePtr();
    CIBImageRAW8_8 mid;
    if (!apart) {
        mid.Create(width, sh);
        for (int y = 0; y < sh; ++y) across(y, mid.RowPtr(y));
    }
    ib_effect::RowPair<uint16_t> rows(apart ? static_cast<size_t>(width) * kCh : 0);
    const auto row = [&](int y) -> const uint16_t* {
        return apart ? rows.Get(y, across) : mid.RowPtr(y);
    };
    Ensure(dst, width, height);
    for (int i = 0; i < height; ++i) {
        const int k = ky[i];
        const uint8_t* mSource = mask.RowPtr(ymap[k]);
        const uint8_t* mHere = mask.RowPtr(dmy[i]);
        const uint16_t* a = row(k);
        const uint16_t* b = k + 1 < sh ? row(k + 1) : a;
        uint16_t* out = dst.RowPtr(i);
        for (int j = 0; j < width; ++j) {
            const bool step = mSource[dmx[j]] != 0 && k + 1 < sh && mHere[dmx[j]] == 0;
            const uint16_t* p = (step ? b : a) + kCh * j;
            for (int ch = 0; ch < kCh; ++ch) out[kCh * j + ch] = p[ch];
        }
    }
}

void CIBEffectTool::ResizeNN(CIBImageRAW8_8& image, int width, int height, CIBImageY8& mask) {
    CIBImageRAW8_8 view;
    Wrap(image, view);
    ResizeNN(view, image, width, height, mask);
}

void CIBEffectTool::ExpandShrinkBlur(CIBImageRAW8_8& src, CIBImageRAW8_8& dst, int width,
                                     int height, CIBImageY8& mask) {
    const int sw = src.GetWidth(), sh = src.GetHeight();
    if (width <= 0 || height <= 0 || width > sw || height > sh) {
        throw CIBException(CIBException::IBEX_NOT_COMPUTABLE);
    }
    if (width == sw && height == sh) {
        GaussianFiller3x3(src, dst, mask);
        return;
    }
    ResizeFast(src, dst, width, height, mask);
    {
        CIBImageY8 small;
        ResizeFast(mask, small, width, height);
        GaussianFiller3x3(dst, small);
    }
    // The doublings go back and forth between dst and a second image, so that each resize
    // reads an image apart from the one it writes.
    CIBImageRAW8_8 other;
    CIBImageRAW8_8* now = &dst;
    CIBImageRAW8_8* next = &other;
    while (sw >= 2 * now->GetWidth() && 2 * now->GetHeight() <= sh) {
        ResizeNN(*now, *next, 2 * now->GetWidth(), 2 * now->GetHeight(), mask);
        GaussianFiller3x3(*next, mask);
        std::swap(now, next);
    }
    if (now == &dst) {
        ResizeFast(dst, sw, sh, mask);
    } else {
        ResizeFast(*now, dst, sw, sh, mask);
    }
}

void CIBEffectTool::ExpandShrinkBlur(CIBImageRAW8_8& image, int width, int height,
                                     CIBImageY8& mask) {
    CIBImageRAW8_8 copy;
    image.CopyTo(&copy);
    ExpandShrinkBlur(copy, image, width, height, mask);
}
