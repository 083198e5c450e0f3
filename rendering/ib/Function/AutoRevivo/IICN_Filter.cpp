// The noise reduction's filters: the flat-area judgement and the blends.
#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <vector>

#include "Function/AutoRevivo/IICN.h"
#include "Image/CIBException.h"

namespace {

// Copies the first and last rows of the band x0..x1, y0..y1 outwards, then its first and
// last columns in every row (n values per pixel).
template <class T>
void FillBorder(T* base, int64_t stride, int w, int h, int n, int x0, int x1, int y0, int y1) {
    // Rows are filled first, and only between x0 and x1, since the band's rows hold nothing
    // outside those columns yet.
    for (int y = 0; y < h; ++y) {
        if (y >= y0 && y <= y1) continue;
        const T* from = base + (y < y0 ? y0 : y1) * stride;
        T* to = base + y * stride;
        std::copy(from + x0 * n, from + (x1 + 1) * n, to + x0 * n);
    }
    // This pass runs over every row, including those just copied, so the four corners receive the
    // nearest corner pixel of the band. Run before the row pass, it would spread unset values into
    // the corners.
    for (int y = 0; y < h; ++y) {
        T* row = base + y * stride;
        for (int x = 0; x < x0; ++x) std::copy(row + x0 * n, row + (x0 + 1) * n, row + x * n);
        for (int x = x1 + 1; x < w; ++x) std::copy(row + x1 * n, row + (x1 + 1) * n, row + x * n);
    }
}

// Mask value at the position of (x, y) of a w x h picture, sampled at the mask's own size.
struct MaskSampler {
    const uint8_t* pixels;
    int stride;
    std::vector<int> column;
    int mw, mh, h;
    // The column map is computed once per picture, so the per-pixel loops need no division. Since
    // x < w, x * mw / w stays below mw: a mask 100 wide under a picture 400 wide maps x = 399 to
    // 99. A mask without pixels throws here, before a loop can read it.
    MaskSampler(CIBImageY8* mask, int w, int hgt) : h(hgt) {
        pixels = static_cast<const uint8_t*>(mask->GetImagePtr());
        stride = mask->GetStride();
        mw = mask->GetWidth();
        mh = mask->GetHeight();
        if (pixels == nullptr || mw <= 0 || mh <= 0) {
            throw CIBException(CIBException::IBEX_NOT_COMPUTABLE);
        }
        column.resize(static_cast<size_t>(w));
        for (int x = 0; x < w; ++x) column[x] = static_cast<int>(static_cast<int64_t>(x) * mw / w);
    }
    const uint8_t* Row(int y) const {
        return pixels + static_cast<int64_t>(static_cast<int64_t>(y) * mh / h) * stride;
    }
};

// 255 up to lo, falling linearly to 0 at hi, 0 from hi.
void Falling(int lo, int hi, int table[256]) {
    for (int v = 0; v < 256; ++v) {
        if (v <= lo) {
            table[v] = 255;
        } else if (v < hi) {
            // Reached only for lo < v < hi, so the divisor is positive even if a caller passes lo
            // == hi. With lo 198 and hi 255, v = 200 gives 255 * 55 / 57 = 246.
            table[v] = 255 * (hi - v) / (hi - lo);
        } else {
            table[v] = 0;
        }
    }
}

// Maps a strength to a share of 0 to 1, linear between 80 and 120: 100 gives 0.5.
double StrengthShare(double a) {
    if (a < 80.0) return 0.0;
    if (a > 120.0) return 1.0;
    return (a - 80.0) / 40.0;
}

// The filters index both pictures with the same x and y, so equal sizes are a precondition for
// staying inside the buffers. Strides may differ, because rows are reached through each image's
// own RowPtr.
void RequirePair(CIBImageRAW8_8* src, CIBImageRAW8_8* dst) {
    if (src == nullptr || dst == nullptr || src->GetImagePtr() == nullptr ||
        dst->GetImagePtr() == nullptr) {
        throw CIBException(CIBException::IBEX_INVALID_ARGUMENT);
    }
    if (dst->GetWidth() != src->GetWidth() || dst->GetHeight() != src->GetHeight()) {
        throw CIBException(CIBException::IBEX_INVALID_ARGUMENT);
    }
}

}  // namespace

void IICN_JudgeArea_Flat(CIBImageY8* grey, CIBImageY8* flat) {
    if (grey == nullptr || flat == nullptr || grey->GetImagePtr() == nullptr) {
        throw CIBException(CIBException::IBEX_INVALID_ARGUMENT);
    }
    const int w = grey->GetWidth(), h = grey->GetHeight();
    // The corner blocks reach three pixels each way, so 7 x 7 is the smallest image with one
    // computable pixel; the first sums below already read row 6.
    if (w < 7 || h < 7) throw CIBException(CIBException::IBEX_NOT_COMPUTABLE);
    flat->Create(w, h);
    // Column sums of rows y-3..y, y..y+3 and y-1..y+1, slid down one row at a time; along the
    // row, prefix sums of them give every block sum in constant time.
    std::vector<int> up(w), down(w), mid(w);
    std::vector<int> pu(w + 1), pd(w + 1), pm(w + 1);
    auto px = [&](int x, int y) { return static_cast<int>(grey->RowPtr(y)[x]); };
    // Sums for y = 3, the first row whose blocks fit; the main loop slides them only from y = 4
    // on.
    for (int x = 0; x < w; ++x) {
        up[x] = px(x, 0) + px(x, 1) + px(x, 2) + px(x, 3);
        down[x] = px(x, 3) + px(x, 4) + px(x, 5) + px(x, 6);
        mid[x] = px(x, 2) + px(x, 3) + px(x, 4);
    }
    for (int y = 3; y <= h - 4; ++y) {
        if (y > 3) {
            for (int x = 0; x < w; ++x) {
                up[x] += px(x, y) - px(x, y - 4);
                down[x] += px(x, y + 3) - px(x, y - 1);
                mid[x] += px(x, y + 1) - px(x, y - 2);
            }
        }
        for (int x = 0; x < w; ++x) {
            // pu[x + 1] is the sum of columns 0..x and pu[0] stays 0, so columns a..b add up to
            // pu[b + 1] - pu[a].
            pu[x + 1] = pu[x] + up[x];
            pd[x + 1] = pd[x] + down[x];
            pm[x + 1] = pm[x] + mid[x];
        }
        uint8_t* out = flat->RowPtr(y);
        for (int x = 3; x <= w - 4; ++x) {
            // Blocks up-left, up-right, down-left and down-right; each covers 4 x 4 pixels and
            // includes (x, y) itself.
            const int b[4] = {pu[x + 1] - pu[x - 3], pu[x + 4] - pu[x], pd[x + 1] - pd[x - 3],
                              pd[x + 4] - pd[x]};
            const int bmax = *std::max_element(b, b + 4) / 16;
            const int bmin = *std::min_element(b, b + 4) / 16;
            const int c = (pm[x + 2] - pm[x - 1]) / 9;
            // All five means lie in 0..255 and the maximum is never below the minimum, so the
            // difference fits a byte. Beside a vertical edge, with 0 up to column x and 160 after
            // it, the right blocks average 120, the left ones 0 and the centre 53, which gives
            // 120.
            out[x] = static_cast<uint8_t>(std::max(bmax, c) - std::min(bmin, c));
        }
    }
    // The loops leave a three-pixel frame unset; it takes the flatness of the nearest computed
    // pixel.
    FillBorder(flat->RowPtr(0), flat->GetStride(), w, h, 1, 3, w - 4, 3, h - 4);
}

int IICN_BoxWindow(int width, int height, int level, int base, int perLevel) {
    // Short sides below 500 count as 500, so level 1 still yields a window of 3 with base 350 and
    // 50 per level: 400 * 500 / 100000 = 2, raised to 3. A short side of 3000 gives 12, raised to
    // 13.
    const int64_t s = std::max(std::min(width, height), 500);
    int k = static_cast<int>((perLevel * static_cast<int64_t>(level) + base) * s / 100000);
    if (k % 2 == 0) ++k;
    return std::min(k, 90);
}

void IICN_Filter_AveALL(CIBImageRAW8_8* src, CIBImageRAW8_8* dst, int level) {
    RequirePair(src, dst);
    const int w = src->GetWidth(), h = src->GetHeight();
    const int k = IICN_BoxWindow(w, h, level, 350, 50);
    // A window of one pixel would change nothing, so dst is left as it came in. Level 0 with a
    // short side of 500 ends here: 350 * 500 / 100000 = 1.
    if (k < 3) return;
    // Possible for tiny pictures, because the window is sized for a short side of at least 500:
    // level 10 gives 5, which a picture 4 pixels high cannot hold.
    if (k > std::min(w, h)) throw CIBException(CIBException::IBEX_NOT_COMPUTABLE);
    const int half = k / 2;
    const uint32_t area = static_cast<uint32_t>(k) * static_cast<uint32_t>(k);
    // Division by the area as a multiplication: with 45 fractional bits the error stays below
    // 1/area, so the quotient is exact, and sum / area <= 65280 keeps the product in 64 bits.
    const uint64_t reciprocal = (uint64_t{1} << 45) / area + 1;
    // Column sums of k rows per channel, slid down a row at a time; the window sum slides
    // along the row, so the cost does not grow with k. A source that is also the destination
    // is read from a copy of the rows still needed.
    CIBImageRAW8_8 copy;
    CIBImageRAW8_8* in = src;
    if (src->GetImagePtr() == dst->GetImagePtr()) {
        copy.Create(w, h);
        src->CopyTo(&copy);
        in = &copy;
    }
    const int n = 3 * w;
    std::vector<uint32_t> col(static_cast<size_t>(n), 0);
    for (int y = 0; y < k; ++y) {
        const uint16_t* r = in->RowPtr(y);
        for (int i = 0; i < n; ++i) col[i] += r[i];
    }
    for (int y = half; y <= h - half - 1; ++y) {
        if (y > half) {
            const uint16_t* add = in->RowPtr(y + half);
            const uint16_t* sub = in->RowPtr(y - half - 1);
            // The unsigned difference may wrap when the leaving value is larger, but the addition
            // wraps back, so the column sum stays exact. Even 90 * 90 * 65535 fits 32 bits.
            for (int i = 0; i < n; ++i) col[i] += add[i] - static_cast<uint32_t>(sub[i]);
        }
        uint16_t* out = dst->RowPtr(y);
        uint32_t sum[3] = {0, 0, 0};
        for (int x = 0; x < k; ++x)
            for (int c = 0; c < 3; ++c) sum[c] += col[3 * x + c];
        for (int x = half;; ++x) {
            for (int c = 0; c < 3; ++c)
                out[3 * x + c] = static_cast<uint16_t>((sum[c] * reciprocal) >> 45);
            // The exit sits between writing the last pixel and sliding, since one more slide would
            // read column sums past the row's end.
            if (x + half + 1 >= w) break;
            for (int c = 0; c < 3; ++c) {
                sum[c] += col[3 * (x + half + 1) + c] - col[3 * (x - half) + c];
            }
        }
    }
    // FillBorder counts in 16-bit samples, hence the halved byte stride.
    FillBorder(dst->RowPtr(0), dst->GetStride() / 2, w, h, 3, half, w - half - 1, half,
               h - half - 1);
}

// Fills p0..p6 for IICN_Filter_Mask; level and strength must be set before. At level 1 the
// flatness thresholds are 0, 10, 10 and 56, and p6 runs from 0 at share 0 to 200 at share 1. At
// level 10, e0 reaches 255.
void IICN_GetParam_Ave(stIICN_PARAM* param) {
    const int L = param->level;
    const double f = StrengthShare(param->strength);
    param->p[0] = 0;
    param->p[1] = 2 * L + 8;
    param->p[2] = 2 * L + 8;
    param->p[3] = 2 * L + 54;
    param->p[4] = 198;
    param->p[5] = 255;
    const int e0 = (55 * L - 55) / 9 + 200;
    param->p[6] = static_cast<int32_t>(e0 * ((L - 1) * (1.0 - f) / 9.0 + f));
}

// Overwrites p0, p1, p4 and p5 of the same record, so it must run after the blend has used them.
// p7 is the largest channel difference a swap may bridge, in 1/256 levels: at most 2048, or 8
// levels.
void IICN_GetParam_SimpleDNR(stIICN_PARAM* param) {
    const int L = param->level;
    const double f = StrengthShare(param->strength);
    param->p[0] = 0;
    param->p[1] = 5;
    param->p[4] = 120;
    param->p[5] = 245;
    param->p[7] = static_cast<int32_t>(((L - 1) * (1.0 - f) / 9.0 + f) * 2048.0);
}

void IICN_Filter_Mask(CIBImageRAW8_8* src, CIBImageRAW8_8* dst, CIBImageY8* drcMask,
                      CIBImageY8* flatMask, const stIICN_PARAM* param) {
    RequirePair(src, dst);
    if (drcMask == nullptr || flatMask == nullptr || param == nullptr) {
        throw CIBException(CIBException::IBEX_INVALID_ARGUMENT);
    }
    const int32_t* p = param->p;
    // Sharpening gets about half the smoothing strength: p6 = 200 gives -100.
    const int n = -128 * p[6] / 255;
    int t1[256], t2[256];
    // A positive weight pulls towards the box mean, a negative one pushes away from it. With p6 =
    // 200 and the level 1 thresholds, flatness 0 gives 200, 5 gives 100, 10 gives 0, 33 gives -50
    // and anything above 56 gives -100.
    for (int v = 0; v < 256; ++v) {
        if (v <= p[0]) {
            t1[v] = p[6];
        } else if (v <= p[1]) {
            t1[v] = (p[1] - v) * p[6] / (p[1] - p[0]);
        } else if (v <= p[2]) {
            t1[v] = 0;
        } else if (v <= p[3]) {
            t1[v] = (v - p[2]) * n / (p[3] - p[2]);
        } else {
            t1[v] = n;
        }
    }
    // High values of the drc mask fade both smoothing and sharpening out; at p5 and above the
    // source pixel is kept.
    Falling(p[4], p[5], t2);
    const int w = src->GetWidth(), h = src->GetHeight();
    const MaskSampler flat(flatMask, w, h);
    const MaskSampler drc(drcMask, w, h);
    for (int y = 0; y < h; ++y) {
        const uint8_t* fr = flat.Row(y);
        const uint8_t* dr = drc.Row(y);
        const uint16_t* s = src->RowPtr(y);
        uint16_t* d = dst->RowPtr(y);
        for (int x = 0; x < w; ++x) {
            // At most 255 * 255 >> 8 = 254, so a pixel never moves the full way to the mean.
            const int weight = (t2[dr[drc.column[x]]] * t1[fr[flat.column[x]]]) >> 8;
            for (int c = 0; c < 3; ++c) {
                const int sv = s[3 * x + c];
                // With source 10000, mean 12000 and weight 199 the result is 11554; with weight
                // -100 it is 9218, as the shift rounds down.
                const int v = sv + (((d[3 * x + c] - sv) * weight) >> 8);
                // Sharpening can overshoot either end; 65280 is 255 in 8.8 form.
                d[3 * x + c] = static_cast<uint16_t>(std::clamp(v, 0, 65280));
            }
        }
    }
}

void IICN_Filter_SimpleDNR(CIBImageRAW8_8* img, CIBImageY8* drcMask, CIBImageY8* flatMask,
                           const stIICN_PARAM* param, const uint16_t* rand, int count) {
    if (img == nullptr || img->GetImagePtr() == nullptr || drcMask == nullptr ||
        flatMask == nullptr || param == nullptr || rand == nullptr || count <= 0) {
        throw CIBException(CIBException::IBEX_INVALID_ARGUMENT);
    }
    const int32_t* p = param->p;
    int t3[256], t4[256];
    Falling(p[0], p[1], t3);
    Falling(p[4], p[5], t4);
    const int w = img->GetWidth(), h = img->GetHeight();
    const int k = IICN_BoxWindow(w, h, param->level, 370, 30);
    if (k < 3) return;
    const int half = k / 2;
    const int area = k * k;
    const int64_t stride = img->GetStride() / 2;
    // Window offsets column by column, as sample offsets into the picture.
    std::vector<int64_t> offset(static_cast<size_t>(area));
    // i % k picks the row and i / k the column: for k = 3, i = 5 is one row down in the same
    // column.
    for (int i = 0; i < area; ++i) offset[i] = (i % k - half) * stride + 3 * (i / k - half);
    const MaskSampler flat(flatMask, w, h);
    const MaskSampler drc(drcMask, w, h);
    uint16_t* base = img->RowPtr(0);
    int64_t counter = 0;
    // The margin of half a window keeps every partner inside the picture. A picture smaller than
    // the window gives empty loops, so no size check is needed.
    for (int y = half; y < h - half; ++y) {
        const uint8_t* fr = flat.Row(y);
        const uint8_t* dr = drc.Row(y);
        for (int x = half; x < w - half; ++x) {
            const int m = t4[dr[drc.column[x]]] * t3[fr[flat.column[x]]];
            // Here m >> 8 would be 0 and so would the threshold, leaving nothing to swap. No
            // random value is consumed, so the masks influence which partners later pixels draw.
            if (m <= 255) continue;
            uint16_t* a = base + y * stride + 3 * x;
            uint16_t* b = a + offset[rand[counter % count] % area];
            ++counter;
            if (a[0] == b[0] && a[1] == b[1] && a[2] == b[2]) continue;
            // The largest m, 65025, with p7 = 2048 gives 254 * 2048 / 255 = 2039.
            const int t = ((m >> 8) * p[7]) / 255;
            if (std::abs(a[0] - b[0]) <= t && std::abs(a[1] - b[1]) <= t &&
                std::abs(a[2] - b[2]) <= t) {
                // Swapping moves whole pixels and creates no new colours. It works in place, so a
                // swapped pixel can be met and moved again later in the scan.
                for (int c = 0; c < 3; ++c) std::swap(a[c], b[c]);
            }
        }
    }
}
