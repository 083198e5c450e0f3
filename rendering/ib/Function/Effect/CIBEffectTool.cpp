// Building blocks of the picture effects.
#include "Function/Effect/CIBEffectTool.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <type_traits>
#include <vector>

#include "Function/Effect/IBEffectRows.h"
#include "Function/Effect/IBEffectStream.h"
#include "Function/Effect/IBEffectTables.h"
#include "Function/Effect/IBResizeRows.h"
#include "Image/CIBException.h"

namespace {

using Raw = CIBImageRAW8_8;
constexpr int kCh = Raw::kChannels;

using ib_effect::AreaTable;
using ib_effect::Ensure;
using ib_effect::LerpRows;
using ib_effect::Limit;
using ib_effect::LinearRow;
using ib_effect::LinearTable;
using ib_effect::Negligible;
using ib_effect::RequirePixels;
using ib_effect::RequireSize;
using ib_effect::Wrap;

bool HasKernel(int radius) {
    return radius >= 1 && radius <= 3;
}

template <class Image>
void CopyRows(Image& src, Image& dst) {
    const int64_t n = static_cast<int64_t>(src.GetWidth()) * Image::kChannels;
    for (int y = 0; y < src.GetHeight(); ++y) {
        const auto* s = src.RowPtr(y);
        std::copy(s, s + n, dst.RowPtr(y));
    }
}

// Linear pass along x for any layout; `high` is the largest sample.
template <class Image>
void LinearHorizon(Image& src, Image& dst, int high) {
    const int s = src.GetWidth(), d = dst.GetWidth(), h = src.GetHeight();
    if (s == d) {
        CopyRows(src, dst);
        return;
    }
    const LinearTable t(s, d);
    for (int y = 0; y < h; ++y) {
        LinearRow<typename Image::sample_type, Image::kChannels>(src.RowPtr(y), s, dst.RowPtr(y), t,
                                                                 d, high);
    }
}

// The two-pass resize when both passes interpolate: the rows of the pass along x are made as the
// pass down needs them, two at a time, instead of into a whole intermediate image. Output row i
// is written where `at`(i) points, then handed to `done`(i). The samples are those of the two
// passes one after the other.
template <class Image, class At, class Done>
void StreamLinearRows(Image& src, int width, int height, int high, At&& at, Done&& done) {
    using Sample = typename Image::sample_type;
    constexpr int ch = Image::kChannels;
    const int sw = src.GetWidth(), sh = src.GetHeight();
    const int64_t n = static_cast<int64_t>(width) * ch;
    const LinearTable across(sw, width), down(sh, height);
    std::vector<Sample> rows[2] = {std::vector<Sample>(n), std::vector<Sample>(n)};
    int made[2] = {-1, -1};
    const auto row = [&](int y) -> const Sample* {
        const int slot = y & 1;
        if (made[slot] != y) {
            if (sw == width) {
                std::copy(src.RowPtr(y), src.RowPtr(y) + n, rows[slot].data());
            } else {
                LinearRow<Sample, ch>(src.RowPtr(y), sw, rows[slot].data(), across, width, high);
            }
            made[slot] = y;
        }
        return rows[slot].data();
    };
    for (int i = 0; i < height; ++i) {
        const int c = down.c[i];
        Sample* out = at(i);
        const Sample* a = row(c);
        if (down.copy[i]) {
            std::copy(a, a + n, out);
        } else {
            LerpRows(a, row(c + 1), out, n, down.f[i], high);
        }
        done(i);
    }
}

// The same into dst, apart from src.
template <class Image>
void StreamLinear(Image& src, Image& dst, int width, int height, int high) {
    Ensure(dst, width, height);
    StreamLinearRows(
        src, width, height, high, [&](int i) { return dst.RowPtr(i); }, [](int) {});
}

template <class Image>
void LinearVertical(Image& src, Image& dst, int high) {
    const int s = src.GetHeight(), d = dst.GetHeight();
    const int64_t n = static_cast<int64_t>(src.GetWidth()) * Image::kChannels;
    if (s == d) {
        CopyRows(src, dst);
        return;
    }
    const LinearTable t(s, d);
    for (int i = 0; i < d; ++i) {
        const auto* a = src.RowPtr(t.c[i]);
        auto* out = dst.RowPtr(i);
        if (t.copy[i]) {
            std::copy(a, a + n, out);
            continue;
        }
        LerpRows(a, src.RowPtr(t.c[i] + 1), out, n, t.f[i], high);
    }
}

// The area passes of the working image: each contribution truncated on its own.
void AreaRowRaw(const uint16_t* in, int s, uint16_t* out, const AreaTable& t, int d) {
    IB_AreaRow3(in, s, out, d, t.first.data(), t.last.data(), t.wFirst.data(), t.wLast.data(),
                t.whole);
}

void AreaHorizonRaw(Raw& src, Raw& dst) {
    const int s = src.GetWidth(), d = dst.GetWidth(), h = src.GetHeight();
    const AreaTable t(s, d);
    for (int y = 0; y < h; ++y) AreaRowRaw(src.RowPtr(y), s, dst.RowPtr(y), t, d);
}

// The area passes of masks: the exact sum, rounded once.
uint8_t Round8(double sum) {
    return Limit(static_cast<int>(sum + 0.5), 255);
}

// The area pass of a mask along rows of s samples into d. Masks are mostly long runs of 0 or
// 255: the outputs whose contributors all lie in one such run are 0, or take the sum worked out
// once for them with the same operations; any other is summed on the spot.
class MaskAreaRow {
public:
    MaskAreaRow(int s, int d) : t_(s, d), s_(s), full_(d), span_(d) {
        const std::vector<uint8_t> full(s, 255);
        for (int i = 0; i < d; ++i) {
            full_[i] = Sum(full.data(), i);
            span_[i] = (t_.wLast[i] != 0.0 ? t_.last[i] : t_.last[i] - 1) - t_.first[i] + 1;
        }
    }

    void operator()(const uint8_t* in, uint8_t* out) const {
        const int d = static_cast<int>(full_.size());
        for (int i = 0; i < d;) {
            const int a = t_.first[i];
            const uint8_t v = in[a];
            if (v == 0 || v == 255) {
                // The outputs from i on whose contributors lie in the run of v from a.
                const int end = RunEnd(in, a, v);
                for (; i < d && t_.first[i] + span_[i] <= end; ++i) out[i] = v == 0 ? 0 : full_[i];
                if (i == d) break;
            }
            out[i] = Sum(in, i);
            ++i;
        }
    }

private:
    uint8_t Sum(const uint8_t* in, int i) const {
        const int a = t_.first[i], b = t_.last[i];
        double sum = in[a] * t_.wFirst[i];
        for (int x = a + 1; x < b; ++x) sum += in[x] * t_.whole;
        if (t_.wLast[i] != 0.0) sum += in[b] * t_.wLast[i];
        return Round8(sum);
    }

    // The first position from x on whose byte is not v (s at the row's end), eight at a time.
    int RunEnd(const uint8_t* in, int x, uint8_t v) const {
        const uint64_t run = v * uint64_t{0x0101010101010101};
        for (uint64_t word; x + 8 <= s_; x += 8) {
            std::memcpy(&word, in + x, 8);
            if (word != run) break;
        }
        while (x < s_ && in[x] == v) ++x;
        return x;
    }

    const AreaTable t_;
    const int s_;
    std::vector<uint8_t> full_;
    std::vector<int> span_;
};

void AreaHorizonY8(CIBImageY8& src, CIBImageY8& dst) {
    const int s = src.GetWidth(), d = dst.GetWidth(), h = src.GetHeight();
    const MaskAreaRow row(s, d);
    for (int y = 0; y < h; ++y) row(src.RowPtr(y), dst.RowPtr(y));
}

// The area pass down from s input rows into the d rows of dst, output row by output row, each
// summing its contributors in the order first, whole, last; row(y) gives input row y. The
// working image sums in 16-bit accumulators (the weights of an output add up to one), masks in
// double.
template <class Image, class Row>
void AreaDown(int s, Image& dst, Row&& row) {
    using Sample = typename Image::sample_type;
    using Acc = std::conditional_t<std::is_same_v<Image, Raw>, uint16_t, double>;
    const int d = dst.GetHeight();
    const int64_t n = static_cast<int64_t>(dst.GetWidth()) * Image::kChannels;
    const AreaTable t(s, d);
    std::vector<Acc> acc(n);
    auto add = [&](int y, double w) {
        const Sample* in = row(y);
        IB_AreaAddRow(acc.data(), in, n, w);
    };
    for (int i = 0; i < d; ++i) {
        std::fill(acc.begin(), acc.end(), Acc{0});
        const int a = t.first[i], b = t.last[i];
        if (t.wFirst[i] != 0.0) add(a, t.wFirst[i]);
        for (int y = a + 1; y < b; ++y) add(y, t.whole);
        if (t.wLast[i] != 0.0) add(b, t.wLast[i]);
        Sample* out = dst.RowPtr(i);
        for (int64_t k = 0; k < n; ++k) {
            if constexpr (std::is_same_v<Image, Raw>) {
                out[k] = std::min<uint16_t>(acc[k], 65280);
            } else {
                out[k] = Round8(acc[k]);
            }
        }
    }
}

template <class Image>
void AreaVertical(Image& src, Image& dst) {
    AreaDown(
        src.GetHeight(), dst, [&](int y) -> const auto* { return src.RowPtr(y); });
}

// The two-pass resize when both passes average areas and dst is apart from src: each row of
// the pass along x (`across`(in, out)) is made once, as the pass down reaches it, instead of
// into a whole intermediate image. The samples are those of the two passes one after the other.
template <class Image, class Across>
void StreamArea(Image& src, Image& dst, int width, int height, const Across& across) {
    using Sample = typename Image::sample_type;
    std::vector<Sample> row(static_cast<size_t>(width) * Image::kChannels);
    int made = -1;
    Ensure(dst, width, height);
    AreaDown(src.GetHeight(), dst, [&](int y) -> const Sample* {
        if (made != y) {
            across(src.RowPtr(y), row.data());
            made = y;
        }
        return row.data();
    });
}

void StreamArea(Raw& src, Raw& dst, int width, int height) {
    const int sw = src.GetWidth();
    const AreaTable t(sw, width);
    StreamArea(src, dst, width, height,
               [&](const uint16_t* in, uint16_t* out) { AreaRowRaw(in, sw, out, t, width); });
}

void StreamArea(CIBImageY8& src, CIBImageY8& dst, int width, int height) {
    StreamArea(src, dst, width, height, MaskAreaRow(src.GetWidth(), width));
}

// The dispatch of the two-pass resize, shared by both image kinds.
template <class Image, class Tool>
void TwoPass(Tool& tool, Image& src, Image& dst, int width, int height) {
    RequireSize(width, height);
    RequirePixels(src);
    if (width >= src.GetWidth() && height > src.GetHeight() &&
        src.GetImagePtr() != dst.GetImagePtr()) {
        StreamLinear(src, dst, width, height, std::is_same_v<Image, Raw> ? 65280 : 255);
        return;
    }
    if (width < src.GetWidth() && height < src.GetHeight() &&
        src.GetImagePtr() != dst.GetImagePtr()) {
        StreamArea(src, dst, width, height);
        return;
    }
    Image mid;
    mid.Create(width, src.GetHeight());
    if (width < src.GetWidth()) {
        tool.ResizeAveHorizon(src, mid);
    } else {
        tool.ResizeLinearHorizon(src, mid);
    }
    const int sourceHeight = src.GetHeight();
    Ensure(dst, width, height);
    if (height < sourceHeight) {
        tool.ResizeAveVertical(mid, dst);
    } else {
        tool.ResizeLinearVertical(mid, dst);
    }
}

// The vertical binomial pass into `out`, from a ring of the input rows that the outputs still
// need: `load`(j, slot) puts input row j into its slot (j mod taps). Row y + radius is loaded
// before output row y is written, so the input may be `out` itself.
template <class Load>
void DownThroughRing(Raw& out, int radius, Load&& load) {
    const int h = out.GetHeight(), taps = 2 * radius + 1;
    const int64_t n = static_cast<int64_t>(out.GetWidth()) * kCh;
    std::vector<std::vector<uint16_t>> ring(taps, std::vector<uint16_t>(n));
    for (int j = 0; j < std::min(radius, h); ++j) load(j, ring[j % taps].data());
    const uint16_t* rows[7];
    for (int y = 0; y < h; ++y) {
        if (y + radius < h) load(y + radius, ring[(y + radius) % taps].data());
        for (int t = 0; t < taps; ++t) {
            rows[t] = ring[std::clamp(y - radius + t, 0, h - 1) % taps].data();
        }
        IB_BinomialDown(rows, out.RowPtr(y), n, radius);
    }
}

// The one-image resize: the two-image form reads the image through a view of its own pixels and
// re-creates it only after the last read.
template <class Image, class Tool>
void InPlace(Tool& tool, Image& image, int width, int height) {
    Image view;
    Wrap(image, view);
    tool.ResizeFast(view, image, width, height);
}

}  // namespace

bool IB_StreamsEnlargement(int fromWidth, int fromHeight, int width, int height) {
    return fromWidth >= 1 && fromHeight >= 1 && width >= fromWidth && height > fromHeight;
}

void IB_EnlargeRows(CIBImageRAW8_8& src, int width, int height,
                    const std::function<void(int, const uint16_t*)>& row) {
    RequirePixels(src);
    if (!IB_StreamsEnlargement(src.GetWidth(), src.GetHeight(), width, height)) {
        throw CIBException(CIBException::IBEX_INVALID_ARGUMENT);
    }
    std::vector<uint16_t> out(static_cast<size_t>(width) * kCh);
    StreamLinearRows(
        src, width, height, 65280, [&](int) { return out.data(); },
        [&](int i) { row(i, out.data()); });
}

bool CIBEffectTool::isZero(double value) {
    return Negligible(value);
}

void CIBEffectTool::GaussianFiller(CIBImageRAW8_8& src, CIBImageRAW8_8& dst, int radius) {
    if (src.GetImagePtr() != dst.GetImagePtr() && HasKernel(radius)) {
        if (dst.GetColorSpace() == CIBImageBase::CS_UNSET) {
            dst.SetColorSpace(src.GetColorSpace());
        }
        if (dst.GetColorSpace() == src.GetColorSpace()) {
            // The copy and both passes in one: each row of src is blurred across into a ring of
            // the rows that the vertical pass still needs, and dst is written once.
            const int w = src.GetWidth();
            Ensure(dst, w, src.GetHeight());
            std::vector<uint16_t> padded;
            DownThroughRing(dst, radius, [&](int j, uint16_t* slot) {
                IB_BinomialRow(src.RowPtr(j), slot, w, radius, padded);
            });
            return;
        }
    }
    src.CopyTo(&dst);
    GaussianFillerHorizon(dst, radius);
    GaussianFillerVertical(dst, radius);
}

void CIBEffectTool::GaussianFiller(CIBImageRAW8_8& image, int radius) {
    CIBImageRAW8_8 view;
    Wrap(image, view);
    GaussianFiller(view, image, radius);
}

void CIBEffectTool::GaussianFillerHorizon(CIBImageRAW8_8& image, int radius) {
    if (!HasKernel(radius)) return;
    const int w = image.GetWidth(), h = image.GetHeight();
    std::vector<uint16_t> padded;
    for (int y = 0; y < h; ++y) IB_BinomialRow(image.RowPtr(y), image.RowPtr(y), w, radius, padded);
}

void CIBEffectTool::GaussianFillerVertical(CIBImageRAW8_8& image, int radius) {
    if (!HasKernel(radius)) return;
    const int64_t n = static_cast<int64_t>(image.GetWidth()) * kCh;
    DownThroughRing(image, radius, [&](int j, uint16_t* slot) {
        const uint16_t* row = image.RowPtr(j);
        std::copy(row, row + n, slot);
    });
}

void CIBEffectTool::ResizeFast(CIBImageRAW8_8& src, CIBImageRAW8_8& dst, int width, int height) {
    TwoPass(*this, src, dst, width, height);
}

void CIBEffectTool::ResizeFast(CIBImageRAW8_8& image, int width, int height) {
    InPlace(*this, image, width, height);
}

void CIBEffectTool::ResizeFast(CIBImageY8& src, CIBImageY8& dst, int width, int height) {
    TwoPass(*this, src, dst, width, height);
}

void CIBEffectTool::ResizeFast(CIBImageY8& image, int width, int height) {
    InPlace(*this, image, width, height);
}

void CIBEffectTool::ResizeAveHorizon(CIBImageRAW8_8& src, CIBImageRAW8_8& dst) {
    AreaHorizonRaw(src, dst);
}

void CIBEffectTool::ResizeAveVertical(CIBImageRAW8_8& src, CIBImageRAW8_8& dst) {
    AreaVertical(src, dst);
}

void CIBEffectTool::ResizeAveHorizon(CIBImageY8& src, CIBImageY8& dst) {
    AreaHorizonY8(src, dst);
}

void CIBEffectTool::ResizeAveVertical(CIBImageY8& src, CIBImageY8& dst) {
    AreaVertical(src, dst);
}

void CIBEffectTool::ResizeLinearHorizon(CIBImageRAW8_8& src, CIBImageRAW8_8& dst) {
    LinearHorizon(src, dst, 65280);
}

void CIBEffectTool::ResizeLinearVertical(CIBImageRAW8_8& src, CIBImageRAW8_8& dst) {
    LinearVertical(src, dst, 65280);
}

void CIBEffectTool::ResizeLinearHorizon(CIBImageY8& src, CIBImageY8& dst) {
    LinearHorizon(src, dst, 255);
}

void CIBEffectTool::ResizeLinearVertical(CIBImageY8& src, CIBImageY8& dst) {
    LinearVertical(src, dst, 255);
}

void CIBEffectTool::LinearResize(CIBImageRAW8_8& src, CIBImageRAW8_8& dst, int width, int height) {
    RequireSize(width, height);
    RequirePixels(src);
    const int sw = src.GetWidth(), sh = src.GetHeight();
    if (width == sw && height == sh) {
        src.CopyTo(&dst);
        return;
    }
    const double sx = static_cast<double>(sw) / width;
    const double sy = static_cast<double>(sh) / height;
    if (sw < width && sh < height) {
        // Enlarging both ways: two separable passes.
        CIBImageRAW8_8 mid;
        mid.Create(width, sh);
        std::vector<int> u(width);
        std::vector<double> fx(width);
        for (int j = 0; j < width; ++j) {
            const double x = sx * j;
            u[j] = static_cast<int>(x);
            fx[j] = x - u[j];
            if (u[j] + 1 >= sw || Negligible(fx[j])) fx[j] = 0.0;
        }
        for (int y = 0; y < sh; ++y) {
            const uint16_t* in = src.RowPtr(y);
            uint16_t* out = mid.RowPtr(y);
            for (int j = 0; j < width; ++j) {
                const uint16_t* p = in + kCh * u[j];
                for (int c = 0; c < kCh; ++c) {
                    out[kCh * j + c] =
                        fx[j] == 0.0
                            ? p[c]
                            : Limit(p[c] + static_cast<int>((p[kCh + c] - p[c]) * fx[j]), 65280);
                }
            }
        }
        Ensure(dst, width, height);
        const int64_t n = static_cast<int64_t>(width) * kCh;
        for (int i = 0; i < height; ++i) {
            const double y = sy * i;
            const int v = static_cast<int>(y);
            const double g = y - v;
            const uint16_t* a = mid.RowPtr(v);
            uint16_t* out = dst.RowPtr(i);
            if (v + 1 >= sh || Negligible(g)) {
                std::copy(a, a + n, out);
                continue;
            }
            IB_LerpRow(a, mid.RowPtr(v + 1), out, n, g);
        }
        return;
    }
    // A reduction on at least one axis: one bilinear pass.
    Ensure(dst, width, height);
    std::vector<int> u(width);
    std::vector<double> fx(width);
    for (int j = 0; j < width; ++j) {
        const double x = sx * j;
        u[j] = static_cast<int>(x);
        fx[j] = x - u[j];
    }
    for (int i = 0; i < height; ++i) {
        const double y = sy * i;
        const int v = static_cast<int>(y);
        const double fy = y - v;
        const uint16_t* r0 = src.RowPtr(v);
        const uint16_t* r1 = v + 1 < sh ? src.RowPtr(v + 1) : nullptr;
        uint16_t* out = dst.RowPtr(i);
        for (int j = 0; j < width; ++j) {
            const uint16_t* p0 = r0 + kCh * u[j];
            if (r1 == nullptr || u[j] + 1 >= sw) {
                for (int c = 0; c < kCh; ++c) out[kCh * j + c] = p0[c];
                continue;
            }
            const uint16_t* p1 = r1 + kCh * u[j];
            const double w00 = (1 - fy) * (1 - fx[j]), w01 = (1 - fy) * fx[j];
            const double w10 = fy * (1 - fx[j]), w11 = fy * fx[j];
            for (int c = 0; c < kCh; ++c) {
                const double v2 = w00 * p0[c] + w01 * p0[kCh + c] + w10 * p1[c] + w11 * p1[kCh + c];
                out[kCh * j + c] = static_cast<uint16_t>(std::min(v2, 65280.0));
            }
        }
    }
}

void CIBEffectTool::LinearResize(CIBImageRAW8_8& image, int width, int height) {
    CIBImageRAW8_8 copy;
    image.CopyTo(&copy);
    LinearResize(copy, image, width, height);
}

void CIBEffectTool::LinearResizeDouble(CIBImageRAW8_8& src, CIBImageRAW8_8& dst) {
    RequirePixels(src);
    if (src.GetImagePtr() == dst.GetImagePtr()) {
        LinearResizeDouble(dst);
        return;
    }
    const int w = src.GetWidth(), h = src.GetHeight();
    const int64_t n = static_cast<int64_t>(2 * w) * kCh;
    // The doubled rows along x are made as the rows down need them, two at a time.
    std::vector<uint16_t> rows[2] = {std::vector<uint16_t>(n), std::vector<uint16_t>(n)};
    int made[2] = {-1, -1};
    const auto row = [&](int y) -> const uint16_t* {
        const int slot = y & 1;
        if (made[slot] != y) {
            const uint16_t* in = src.RowPtr(y);
            uint16_t* out = rows[slot].data();
            for (int j = 0; j < 2 * w; ++j) {
                const uint16_t* p = in + kCh * (j / 2);
                const bool copy = j % 2 == 0 || j / 2 + 1 >= w;
                for (int c = 0; c < kCh; ++c) {
                    out[kCh * j + c] =
                        copy ? p[c] : static_cast<uint16_t>((p[c] + p[kCh + c]) >> 1);
                }
            }
            made[slot] = y;
        }
        return rows[slot].data();
    };
    Ensure(dst, 2 * w, 2 * h);
    for (int i = 0; i < 2 * h; ++i) {
        const uint16_t* a = row(i / 2);
        uint16_t* out = dst.RowPtr(i);
        if (i % 2 == 0 || i / 2 + 1 >= h) {
            std::copy(a, a + n, out);
            continue;
        }
        const uint16_t* b = row(i / 2 + 1);
        for (int64_t k = 0; k < n; ++k) out[k] = static_cast<uint16_t>((a[k] + b[k]) >> 1);
    }
}

void CIBEffectTool::LinearResizeDouble(CIBImageRAW8_8& image) {
    CIBImageRAW8_8 copy;
    image.CopyTo(&copy);
    LinearResizeDouble(copy, image);
}
