// The background-blur effect.
#include "Function/Effect/CIBBackgroundBlur.h"

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <utility>
#include <vector>

#include "Function/Effect/CIBEffectTool.h"
#include "Function/Effect/IBEffectTables.h"
#include "Function/Effect/IBEffectUtil.h"
#include "Function/Effect/IBResizeRows.h"
#include "Function/IBPassThrough.h"
#include "Function/IBToneUtil.h"

namespace {

using Raw = CIBImageRAW8_8;
using Y8 = CIBImageY8;
constexpr int kCh = Raw::kChannels;

// A sum of channels of 3 x 245 (8-bit) and the span up to 3 x 255; a neighbour must differ by
// at least the span.
constexpr int kHighlightLow = 188160;
// In 8.8 these are 3 x 245 x 256 = 188160 and 3 x 10 x 256 = 7680; together they make 195840, the
// sum of a white pixel.
constexpr int kHighlightSpan = 7680;

bool HasPixels(const Y8& mask) {
    return mask.GetImagePtr() != nullptr && mask.GetWidth() >= 1 && mask.GetHeight() >= 1;
}

int Sum(const uint16_t* p) {
    return p[0] + p[1] + p[2];
}

// The binomial kernels of radius 1 to 3.
const double* Kernel(int radius) {
    // Any radius other than 1 and 2 gets the largest kernel, so GaussianFiller limits the radius
    // to 1 .. 3 before it asks.
    switch (radius) {
        case 1:
            return CIBEffectTool::GaussianFillter3x3;
        case 2:
            return CIBEffectTool::GaussianFillter5x5;
        default:
            return CIBEffectTool::GaussianFillter7x7;
    }
}

// Whether every byte of the mask is 0 or 255, eight at a time where they are runs.
bool IsBinary(Y8& mask) {
    const int mw = mask.GetWidth();
    for (int y = 0; y < mask.GetHeight(); ++y) {
        const uint8_t* row = mask.RowPtr(y);
        int x = 0;
        for (uint64_t word; x + 8 <= mw; x += 8) {
            std::memcpy(&word, row + x, 8);
            // A mixed word is no failure yet, since it may hold both 0 and 255. The byte loop
            // below judges it and the rest of the row.
            if (word != 0 && word != ~uint64_t{0}) break;
        }
        for (; x < mw; ++x) {
            if (row[x] != 0 && row[x] != 255) return false;
        }
    }
    return true;
}

// 255 under the object, 0 elsewhere, softened at a shorter side of 480 (still to be brought
// back to the mask's size). A mask of only 0 and 255 is that image already.
void SmallSoftMask(Y8& mask, Y8& small, CIBBackgroundBlur& effect) {
    const int mw = mask.GetWidth(), mh = mask.GetHeight();
    int sw = 0, sh = 0;
    CIBBackgroundBlur::SoftMaskSize(mw, mh, sw, sh);
    if (IsBinary(mask)) {
        CIBEffectTool().ResizeFast(mask, small, sw, sh);
    } else {
        // The mask is made binary before it shrinks. A faint value such as 3 counts as full
        // object; averaged first, it would all but vanish.
        Y8 binary;
        binary.Create(mw, mh);
        for (int y = 0; y < mh; ++y) {
            const uint8_t* in = mask.RowPtr(y);
            uint8_t* out = binary.RowPtr(y);
            for (int x = 0; x < mw; ++x) out[x] = in[x] != 0 ? 255 : 0;
        }
        CIBEffectTool().ResizeFast(binary, small, sw, sh);
    }
    effect.GaussianFiller(small, 1);
}

// out = blurred x (1 - a) + sharp x a with a = v / 255 for the pixels x0 .. x1 - 1 of one row
// whose mask value is v; out may be blurred.
void CompositeRun(const uint16_t* blurred, const uint16_t* sharp, uint16_t* out, int v, int x0,
                  int x1) {
    // The offsets count samples, not pixels, and are 64-bit like the other sample offsets here.
    const int64_t from = static_cast<int64_t>(kCh) * x0, to = static_cast<int64_t>(kCh) * x1;
    if (v == 0) {
        // a = 0: the blurred sample itself.
        if (blurred != out) std::copy(blurred + from, blurred + to, out + from);
        return;
    }
    if (v == 255) {
        // a = 1 exactly: the sharp sample itself.
        std::copy(sharp + from, sharp + to, out + from);
        return;
    }
    // The factor is 1 / 255. Example: v = 128 with blurred 10000 and sharp 20000 gives 15019. The
    // result lies between the two samples, so it needs no clamp.
    const double a = v * 0.00392156862745098;
    for (int64_t c = from; c < to; ++c) {
        out[c] = static_cast<uint16_t>(blurred[c] * (1.0 - a) + sharp[c] * a);
    }
}

// The composite of one row of w pixels, pixel x taking the mask value m[column[x]], or m[x]
// itself without a column map; out may be blurred.
void CompositeRow(const uint16_t* blurred, const uint16_t* sharp, uint16_t* out, const uint8_t* m,
                  const int* column, int w) {
    if (column != nullptr) {
        // Neighbouring pixels may take distant mask columns here, so each is its own run.
        for (int x = 0; x < w; ++x) CompositeRun(blurred, sharp, out, m[column[x]], x, x + 1);
        return;
    }
    // Runs of one mask value, eight bytes at a time where they are long.
    for (int x = 0; x < w;) {
        const uint8_t v = m[x];
        uint64_t word = v;
        // Repeats the mask byte in all eight positions, which makes the comparison below
        // independent of byte order.
        word |= word << 8;
        word |= word << 16;
        word |= word << 32;
        // Starting one past x makes every run at least one pixel long, so the loop moves on.
        int end = x + 1;
        for (uint64_t next; end + 8 <= w; end += 8) {
            std::memcpy(&next, m + end, 8);
            if (next != word) break;
        }
        while (end < w && m[end] == v) ++end;
        CompositeRun(blurred, sharp, out, v, x, end);
        x = end;
    }
}

// The mask column of each of w image columns; none when they are the same.
std::vector<int> MaskColumns(int w, int mw) {
    if (w == mw) return {};
    std::vector<int> column(w);
    // The nearest column to the left: w = 4000 and mw = 1000 map x = 3999 to 999. As x < w the
    // result stays below mw, and the 64-bit product cannot overflow for int sizes.
    for (int x = 0; x < w; ++x) column[x] = static_cast<int>(static_cast<int64_t>(x) * mw / w);
    return column;
}

// The same mapping for rows. It does not decrease as y grows, which the row sources below depend
// on.
int MaskRow(int y, int h, int mh) {
    return static_cast<int>(static_cast<int64_t>(y) * mh / h);
}

// dst = dst x (1 - a) + src x a with a = soft mask / 255 at each pixel's mask position.
void Composite(Raw& src, Raw& dst, Y8& soft) {
    const int w = dst.GetWidth(), h = dst.GetHeight();
    const std::vector<int> column = MaskColumns(w, soft.GetWidth());
    for (int y = 0; y < h; ++y) {
        uint16_t* out = dst.RowPtr(y);
        // dst is both the blurred input and the output, which CompositeRow permits.
        CompositeRow(out, src.RowPtr(y), out, soft.RowPtr(MaskRow(y, h, soft.GetHeight())),
                     column.empty() ? nullptr : column.data(), w);
    }
}

// The rows of an image, made on demand. Rows are asked for in increasing order (one may be
// asked again); a row's pointer holds until the next request.
template <class Sample>
class Rows {
public:
    Rows(int width, int height) : width(width), height(height) {}
    virtual ~Rows() = default;
    virtual const Sample* Row(int y) = 0;
    const int width, height;
};

// Presents a finished image as a row source. It keeps only a reference, so the image must outlive
// it, and its pointers lead straight into the image's buffer.
template <class Image>
class ImageRows : public Rows<typename Image::sample_type> {
public:
    explicit ImageRows(Image& image)
        : Rows<typename Image::sample_type>(image.GetWidth(), image.GetHeight()), image_(image) {}
    const typename Image::sample_type* Row(int y) override { return image_.RowPtr(y); }

private:
    Image& image_;
};

// The 2x linear enlargement of the toolkit (even positions copy, odd ones average their two
// neighbours, the last one copies) of a source of rows.
class DoubledRows : public Rows<uint16_t> {
public:
    // width and height belong to the base class and so are set before the buffers are sized from
    // them. The source is held by reference and must outlive this object.
    explicit DoubledRows(Rows<uint16_t>& src)
        : Rows<uint16_t>(2 * src.width, 2 * src.height),
          src_(src),
          across_(static_cast<size_t>(width) * kCh),
          out_(static_cast<size_t>(width) * kCh) {}

    const uint16_t* Row(int i) override {
        // Output row i lies on source row i / 2, or halfway to the next one. From 5 source rows, i
        // = 5 averages rows 2 and 3, while i = 9 has no row below and repeats row 4. The pointer a
        // must stay valid while b is fetched, so across_ has to hold two rows at once.
        const uint16_t* a = Across(i / 2);
        if (i % 2 == 0 || i / 2 + 1 >= src_.height) return a;
        const uint16_t* b = Across(i / 2 + 1);
        for (size_t k = 0; k < out_.size(); ++k) {
            out_[k] = static_cast<uint16_t>((a[k] + b[k]) >> 1);
        }
        return out_.data();
    }

private:
    const uint16_t* Across(int y) {
        return across_.Get(y, [&](int row, uint16_t* out) {
            const uint16_t* in = src_.Row(row);
            const int w = src_.width;
            // Handles all pixels that have a right neighbour; the last one is written twice below.
            // A row 10, 20, 30 becomes 10, 15, 20, 25, 30, 30.
            for (int m = 0; m + 1 < w; ++m) {
                const uint16_t* p = in + kCh * m;
                uint16_t* q = out + 2 * kCh * m;
                for (int c = 0; c < kCh; ++c) {
                    q[c] = p[c];
                    q[kCh + c] = static_cast<uint16_t>((p[c] + p[kCh + c]) >> 1);
                }
            }
            const uint16_t* last = in + kCh * (w - 1);
            for (int c = 0; c < kCh; ++c) out[2 * kCh * (w - 1) + c] = last[c];
            for (int c = 0; c < kCh; ++c) out[2 * kCh * (w - 1) + kCh + c] = last[c];
        });
    }

    Rows<uint16_t>& src_;
    ib_effect::RowPair<uint16_t> across_;
    std::vector<uint16_t> out_;
};

// The toolkit's two-pass resize of a source of rows to a size at least as wide and higher,
// where both passes interpolate linearly (along x a copy at the same width).
template <class Sample, int ch>
class EnlargedRows : public Rows<Sample> {
public:
    // The caller must have checked Streams first, because the tables are used here only for
    // interpolation or copying. high is the top sample value handed to the interpolators: 65280
    // for image samples, 255 for a mask.
    EnlargedRows(Rows<Sample>& src, int width, int height, int high)
        : Rows<Sample>(width, height),
          src_(src),
          across_(src.width, width),
          down_(src.height, height),
          high_(high),
          n_(static_cast<size_t>(width) * ch),
          rows_(n_),
          out_(n_) {}

    // Row i into out.
    void Into(int i, Sample* out) {
        // Builds the row from source rows c and c + 1 with the fraction f. It writes straight into
        // the caller's buffer and leaves out_ and last_ alone, so it can be mixed with Row().
        const Sample* a = Across(down_.c[i]);
        if (down_.copy[i]) {
            std::copy(a, a + n_, out);
            return;
        }
        ib_effect::LerpRows(a, Across(down_.c[i] + 1), out, static_cast<int64_t>(n_), down_.f[i],
                            high_);
    }

    const Sample* Row(int i) override {
        // A mask lower than the photo is asked for the same row several times in a row, for
        // example four times at 1000 against 4000 rows. Remembering the last one saves the
        // interpolation.
        if (i != last_) {
            Into(i, out_.data());
            last_ = i;
        }
        return out_.data();
    }

private:
    const Sample* Across(int y) {
        return rows_.Get(y, [&](int row, Sample* out) {
            const Sample* in = src_.Row(row);
            // At equal width there is nothing to interpolate, so the row is copied as it is.
            if (src_.width == this->width) {
                std::copy(in, in + n_, out);
            } else {
                ib_effect::LinearRow<Sample, ch>(in, src_.width, out, across_, this->width, high_);
            }
        });
    }

    Rows<Sample>& src_;
    const ib_effect::LinearTable across_, down_;
    const int high_;
    const size_t n_;
    ib_effect::RowPair<Sample> rows_;
    std::vector<Sample> out_;
    int last_ = -1;
};

// Whether the toolkit's resize from sw x sh to w x h makes its rows along x as the rows down
// need them (both passes interpolate).
bool Streams(int sw, int sh, int w, int h) {
    // Equal width is allowed, equal height is not: a photo already at the size reached by doubling
    // takes the whole-image path in Finish.
    return w >= sw && h > sh;
}

// The end of the effect: the blurred working image doubled while it fits, resized to dst's
// size and laid under the sharp photo through the softened mask. Where the resize streams,
// every row of every step is made as the next step needs it, and dst is written once.
void Finish(Raw& work, Raw& sharp, Raw& dst, Y8& mask, CIBBackgroundBlur& effect) {
    const int w = sharp.GetWidth(), h = sharp.GetHeight();
    const int mw = mask.GetWidth(), mh = mask.GetHeight();
    int doublings = 0, dw = work.GetWidth(), dh = work.GetHeight();
    // Doubles only while both sides still fit. A 1280 x 960 working image for a 4000 x 3000 photo
    // is doubled once, to 2560 x 1920, and the resize covers the rest. The working image must not
    // be empty, or this loop would not end.
    while (2 * dw <= w && 2 * dh <= h) {
        dw *= 2;
        dh *= 2;
        ++doublings;
    }
    CIBEffectTool tool;
    Y8 small;
    SmallSoftMask(mask, small, effect);
    if (!Streams(dw, dh, w, h)) {
        // The steps one whole image after the other.
        Raw other(work.GetColorSpace());
        // The two images take turns as source and target, and from ends up on the newest one. This
        // consumes the caller's working image, which is freed along the way.
        Raw* from = &work;
        Raw* to = &other;
        for (int k = 0; k < doublings; ++k) {
            to->Delete();
            tool.LinearResizeDouble(*from, *to);
            std::swap(from, to);
        }
        to->Delete();
        tool.ResizeFast(*from, dst, w, h);
        // The enlarged photo is in dst now, so the last working image is released before the mask
        // is brought to full size.
        from->Delete();
        Y8 soft;
        tool.ResizeFast(small, soft, mw, mh);
        Composite(sharp, dst, soft);
        return;
    }
    ImageRows<Raw> base(work);
    // Each level refers to the one below it. Holding them by pointer keeps those references valid
    // when the vector grows.
    std::vector<std::unique_ptr<DoubledRows>> levels;
    Rows<uint16_t>* top = &base;
    for (int k = 0; k < doublings; ++k) {
        levels.push_back(std::make_unique<DoubledRows>(*top));
        top = levels.back().get();
    }
    // Nothing is computed yet: a request for a row here pulls the rows it needs down through the
    // doublings to the working image.
    EnlargedRows<uint16_t, kCh> blurred(*top, w, h, 65280);
    ImageRows<Y8> smallRows(small);
    std::unique_ptr<Rows<uint8_t>> soft;
    Y8 softImage;
    // The mask has its own size and may not stream even when the photo does. It is then resized
    // whole and wrapped, so the loop below sees a row source either way.
    if (Streams(small.GetWidth(), small.GetHeight(), mw, mh)) {
        soft = std::make_unique<EnlargedRows<uint8_t, 1>>(smallRows, mw, mh, 255);
    } else {
        tool.ResizeFast(small, softImage, mw, mh);
        soft = std::make_unique<ImageRows<Y8>>(softImage);
    }
    // From here on dst is overwritten row by row while sharp is still read, so the two must not
    // share a buffer.
    ib_effect::Ensure(dst, w, h);
    const std::vector<int> column = MaskColumns(w, mw);
    for (int y = 0; y < h; ++y) {
        uint16_t* out = dst.RowPtr(y);
        // The blurred row goes into dst first and is then mixed with the sharp row in place, so no
        // row buffer is needed between them.
        blurred.Into(y, out);
        CompositeRow(out, sharp.RowPtr(y), out, soft->Row(MaskRow(y, h, mh)),
                     column.empty() ? nullptr : column.data(), w);
    }
}

}  // namespace

void CIBBackgroundBlur::FitShorterSide(int width, int height, int shorter, int longest,
                                       int& outWidth, int& outHeight) {
    // Both sides must be at least 1, as the shorter one is a divisor. Example with 960 and 5000:
    // 4000 x 3000 gives 1280 x 960, and a 400 x 300 photo is enlarged to the same. A 12000 x 1000
    // panorama would need 11520 and is cut to 5000, so its proportions change.
    const int small = std::min(width, height), large = std::max(width, height);
    const int along =
        std::min(static_cast<int>(static_cast<double>(shorter) * large / small), longest);
    if (width < height) {
        outWidth = shorter;
        outHeight = along;
    } else {
        outWidth = along;
        outHeight = shorter;
    }
}

void CIBBackgroundBlur::WorkingSize(int width, int height, int& outWidth, int& outHeight) {
    FitShorterSide(width, height, 960, 5000, outWidth, outHeight);
}

void CIBBackgroundBlur::SoftMaskSize(int width, int height, int& outWidth, int& outHeight) {
    // Half the limits of the working size: a 4000 x 3000 mask is softened at 640 x 480.
    FitShorterSide(width, height, 480, 2400, outWidth, outHeight);
}

void CIBBackgroundBlur::BlurSize(int workWidth, int workHeight, int level, int& outWidth,
                                 int& outHeight) {
    // The working size divided by twice the level, rounded to nearest: 1280 x 960 becomes 128 x 96
    // at level 5 and 64 x 48 at level 10. A higher level keeps less detail and so blurs more. The
    // level must not be 0.
    outWidth = static_cast<int>(static_cast<double>(workWidth) / level * 0.5 + 0.5);
    outHeight = static_cast<int>(static_cast<double>(workHeight) / level * 0.5 + 0.5);
}

void CIBBackgroundBlur::DiscHalfWidths(int level, int* halfWidths) {
    // Traces the outline of a circle of radius 2 x level in integers and stores, for each row from
    // top to bottom, how far the disc extends to either side. The caller's array needs 4 x level +
    // 1 entries. Level 1 gives 1, 2, 2, 2, 1.
    const int radius = 2 * level, rows = 4 * level + 1;
    std::fill(halfWidths, halfWidths + rows, 0);
    const auto set = [&](int row, int value) {
        if (row >= 0 && row < rows) halfWidths[row] = value;
    };
    // x starts one outside the radius and d above 0, so the first turn steps x onto the radius
    // before anything is stored.
    int x = radius + 1, y = 0, d = 1, stepX = -8 * radius, stepY = 4;
    for (;;) {
        const bool stepped = d > 0;
        if (stepped) --x;
        set(radius + y, x);
        set(radius + x, y);
        set(radius - y, x);
        set(radius - x, y);
        // d takes the increments as they were for this step; only afterwards do they grow for the
        // next. Each turn stores one point mirrored into the upper and lower half and with x and y
        // exchanged, so the walk can stop once y reaches x.
        d += stepY + (stepped ? stepX : 0);
        if (stepped) stepX += 8;
        stepY += 8;
        if (y >= x) break;
        ++y;
    }
}

double CIBBackgroundBlur::DiscWeight(int d2, int radius) {
    // The weight rises from 0.05 in the centre to 0.1 at the radius, which gives the disc a
    // brighter rim. Outline pixels just beyond the radius get slightly more: d2 = 5 at radius 2
    // gives 0.1125.
    return 0.1 * (0.5 + 0.5 * d2 / (static_cast<double>(radius) * radius));
}

void CIBBackgroundBlur::PaintBokeh(CIBImageRAW8_8& work, CIBImageRAW8_8& half, const Points& points,
                                   CIBImageY8& mask, int level) {
    if (!HasPixels(mask) || level < 1) {
        throw CIBException(CIBException::IBEX_INVALID_ARGUMENT);
    }
    const int radius = 2 * level, rows = 4 * level + 1;
    std::vector<int> halfWidth(rows);
    DiscHalfWidths(level, halfWidth.data());
    const int w = work.GetWidth(), h = work.GetHeight();
    const int mw = mask.GetWidth(), mh = mask.GetHeight();
    for (int n = 0; n < points.GetCount(); ++n) {
        const CIBPoint* point = points.GetAt(n);
        // Points are coordinates in the half-size image and are used to read its colour, so one
        // outside it has to be skipped.
        if (point == nullptr || point->x < 0 || point->y < 0 || point->x >= half.GetWidth() ||
            point->y >= half.GetHeight()) {
            continue;
        }
        const uint16_t* colour = half.RowPtr(point->y) + kCh * point->x;
        const int bright = Sum(colour);
        // The half-size image is half the working image each way, so doubling the point gives the
        // disc's centre there.
        const int cx = 2 * point->x, cy = 2 * point->y;
        for (int y = std::max(cy - radius, 0); y <= std::min(cy + radius, h - 1); ++y) {
            const int s = halfWidth[y - cy + radius];
            const uint8_t* m = mask.RowPtr(static_cast<int>(static_cast<int64_t>(y) * mh / h));
            uint16_t* row = work.RowPtr(y);
            for (int x = std::max(cx - s, 0); x <= std::min(cx + s, w - 1); ++x) {
                // Pixels under the object are left alone, so a disc is cut off at the object's
                // edge.
                if (m[static_cast<int64_t>(x) * mw / w] != 0) continue;
                uint16_t* p = row + kCh * x;
                // A disc only lightens: pixels whose sum is above the highlight's keep their
                // value.
                if (Sum(p) > bright) continue;
                const int dx = x - cx, dy = y - cy;
                const double weight = DiscWeight(dx * dx + dy * dy, radius);
                for (int c = 0; c < kCh; ++c) {
                    // Discs that overlap add up, since each blends with what the earlier ones
                    // left. Example: 20000 under a highlight of 64000 becomes 22200 at the disc's
                    // centre.
                    p[c] = IB_Sample88(p[c] * (1.0 - weight) + colour[c] * weight);
                }
            }
        }
    }
}

void CIBBackgroundBlur::backgroundBlur(CIBImageRAW8_8* src, CIBImageRAW8_8* dst, int level,
                                       CIBImageY8& mask) {
    IB_RequireImages(src, dst);
    IB_RequireLevel(level, 1, 10);
    if (!IB_HasPixels(src) || !HasPixels(mask)) {
        throw CIBException(CIBException::IBEX_INVALID_ARGUMENT);
    }
    IB_RunCorrection(src, dst, [&] {
        // The sharp photo is needed to the end; one that is dst's own buffer is kept aside.
        Raw kept;
        Raw* sharp = src;
        // Buffers are compared, not image objects, because two objects can refer to the same
        // pixels.
        if (src->GetImagePtr() == dst->GetImagePtr()) {
            src->CopyTo(&kept);
            sharp = &kept;
        }
        const int w = sharp->GetWidth(), h = sharp->GetHeight();
        int ww = 0, wh = 0;
        WorkingSize(w, h, ww, wh);
        CIBEffectTool tool;
        if (dst->GetColorSpace() == CIBImageBase::CS_UNSET) {
            dst->SetColorSpace(sharp->GetColorSpace());
        }
        // The working images are the effect's own; dst is written once, at the end, and keeps
        // a buffer it already has at the photo's size.
        Raw first(sharp->GetColorSpace()), second(sharp->GetColorSpace());
        Raw* work = &first;
        Raw* spare = &second;
        tool.ResizeFast(*sharp, *work, ww, wh);
        {
            // The scope frees the small mask and the half-size image before Finish needs memory
            // for the full-size steps.
            Y8 small;
            tool.ResizeFast(mask, small, ww, wh);
            Raw half;
            // Taken before the blur, as the highlights must be found in the sharp working image;
            // blurring would smear small lights below the threshold.
            tool.LinearResize(*work, half, ww / 2, wh / 2);
            int bw = 0, bh = 0;
            BlurSize(ww, wh, level, bw, bh);
            tool.ExpandShrinkBlur(*work, *spare, bw, bh, small);
            // work now points to the blurred image, which the discs are painted on, and spare to
            // the sharp one, which is no longer needed.
            std::swap(work, spare);
            Points points;
            hightLightSensing(half, points, mask);
            PaintBokeh(*work, half, points, mask, level);
        }
        spare->Delete();
        Finish(*work, *sharp, *dst, mask, *this);
    });
}

void CIBBackgroundBlur::hightLightSensing(CIBImageRAW8_8& image, Points& points, CIBImageY8& mask) {
    const int w = image.GetWidth(), h = image.GetHeight();
    if (w == 0 || h == 0) {
        throw CIBException(CIBException::IBEX_NOT_COMPUTABLE);
    }
    if (!HasPixels(mask)) {
        throw CIBException(CIBException::IBEX_INVALID_ARGUMENT);
    }
    const int mw = mask.GetWidth(), mh = mask.GetHeight();
    const double rowStep = static_cast<double>(mh) / h;
    std::vector<CIBPoint> found;
    for (int y = 0; y < h; ++y) {
        const uint8_t* m = mask.RowPtr(static_cast<int>(rowStep * y));
        const uint16_t* row = image.RowPtr(y);
        // The neighbours are 5 pixels away, clamped to the image. On the outermost rows and
        // columns a clamped neighbour is the pixel itself, with difference 0, so no highlight is
        // reported there.
        const int up = std::max(y - 5, 0), down = std::min(y + 5, h - 1);
        const uint16_t* rowUp = image.RowPtr(up);
        const uint16_t* rowDown = image.RowPtr(down);
        for (int x = 0; x < w; ++x) {
            if (m[static_cast<int64_t>(x) * mw / w] != 0) continue;
            const int e = Sum(row + kCh * x);
            if (e < kHighlightLow || e > kHighlightLow + kHighlightSpan) continue;
            const int left = kCh * std::max(x - 5, 0), right = kCh * std::min(x + 5, w - 1);
            const int at = kCh * x;
            const uint16_t* around[8] = {row + left,     row + right,    rowUp + at,
                                         rowDown + at,   rowUp + left,   rowUp + right,
                                         rowDown + left, rowDown + right};
            bool standsOut = true;
            for (const uint16_t* p : around) {
                // One similar neighbour is enough to reject: a sum of 190000 next to 183000
                // differs by only 7000. Broad bright areas such as sky therefore give no points
                // inside, while small lights do.
                if (std::abs(Sum(p) - e) < kHighlightSpan) {
                    standsOut = false;
                    break;
                }
            }
            if (standsOut) found.push_back(CIBPoint{x, y});
        }
    }
    // Without a find the caller's list is left as it is.
    if (found.empty()) return;
    // One allocation for the whole list, the earlier points kept in front.
    const int before = points.GetCount();
    Points all;
    // The new list is filled completely before the swap, so the caller's list stays intact if the
    // allocation throws.
    all.Create(before + static_cast<int>(found.size()));
    for (int i = 0; i < before; ++i) {
        const CIBPoint* p = points.GetAt(i);
        if (p != nullptr) all.ElementAt(i) = *p;
    }
    for (size_t i = 0; i < found.size(); ++i)
        all.ElementAt(before + static_cast<int>(i)) = found[i];
    points.Swap(all);
}

void CIBBackgroundBlur::GaussianFiller(CIBImageY8& src, CIBImageY8& dst, int radius) {
    // An unsupported radius or an empty source is not an error: the method returns and dst keeps
    // its content.
    if (radius < 1 || radius > 3) return;
    const int w = src.GetWidth(), h = src.GetHeight();
    if (w < 1 || h < 1 || src.GetImagePtr() == nullptr) return;
    const double* k = Kernel(radius);
    const int taps = 2 * radius + 1;
    // The blur is split into a pass down the columns and one along the rows. The first goes into a
    // buffer of its own, so src is read completely before dst is written and the two may share
    // pixels.
    Y8 temp;
    temp.Create(w, h);
    for (int y = 0; y < h; ++y) {
        uint8_t* out = temp.RowPtr(y);
        const uint8_t* rows[7];
        // Rows beyond the border repeat the edge row: at y = 0 and radius 1 the rows are 0, 0 and
        // 1. The array's 7 entries fit the largest radius, 3.
        for (int t = 0; t < taps; ++t) rows[t] = src.RowPtr(std::clamp(y - radius + t, 0, h - 1));
        for (int x = 0; x < w; ++x) {
            double sum = 0;
            for (int t = 0; t < taps; ++t) sum += rows[t][x] * k[t];
            // The sum is truncated without an upper limit, so the kernel's weights must not add up
            // to more than 1.
            out[x] = static_cast<uint8_t>(sum);
        }
    }
    // A fitting buffer is reused. The in-place overload depends on this, because its source is a
    // view of that same buffer.
    if (dst.GetImagePtr() == nullptr || dst.GetWidth() != w || dst.GetHeight() != h) {
        dst.Create(w, h);
    }
    for (int y = 0; y < h; ++y) {
        const uint8_t* in = temp.RowPtr(y);
        uint8_t* out = dst.RowPtr(y);
        for (int x = 0; x < w; ++x) {
            double sum = 0;
            for (int t = 0; t < taps; ++t) sum += in[std::clamp(x - radius + t, 0, w - 1)] * k[t];
            out[x] = static_cast<uint8_t>(sum);
        }
    }
}

void CIBBackgroundBlur::GaussianFiller(CIBImageY8& image, int radius) {
    // The view shares the image's buffer and stride. It has the image's size, so the call writes
    // the result back into the same pixels.
    Y8 view;
    view.SetBufferWithoutCopy(image.GetImagePtr(), image.GetWidth(), image.GetHeight(),
                              image.GetStride());
    GaussianFiller(view, image, radius);
}

void CIBBackgroundBlur::ShadeOff(CIBImageY8* src, CIBImageY8* dst, int level) {
    if (src == nullptr || dst == nullptr || level < 0 || level > 30) {
        throw CIBException(CIBException::IBEX_INVALID_ARGUMENT);
    }
    try {
        try {
            const int w = src->GetWidth(), h = src->GetHeight();
            if (src->GetImagePtr() == nullptr || w < 1 || h < 1) {
                throw CIBException(CIBException::IBEX_NOT_COMPUTABLE);
            }
            // The radius grows with the mask but is at least the level and, beyond that, at most
            // 90. A shorter side of 480 at level 10 gives 5 and so 10; 1920 gives 20; 3000 at
            // level 30 gives 93 and so 90. Level 0 gives radius 0, a plain copy.
            int r = static_cast<int>(static_cast<int64_t>(std::min(w, h)) * level / 960);
            r = r > level ? std::min(r, 90) : level;
            // Column sums of the clipped window of each row, then running sums across.
            std::vector<int64_t> columns(w, 0);
            // The result is collected apart from dst, as source rows are needed again when they
            // leave the window; src and dst may thus be one image.
            std::vector<uint8_t> out(static_cast<size_t>(w) * h);
            // Fills the column sums with the window of row 0; each later row only adds the row
            // that enters and subtracts the one that leaves.
            for (int y = 0; y <= std::min(r, h - 1); ++y) {
                const uint8_t* in = src->RowPtr(y);
                for (int x = 0; x < w; ++x) columns[x] += in[x];
            }
            for (int y = 0; y < h; ++y) {
                if (y > 0) {
                    if (y + r < h) {
                        const uint8_t* in = src->RowPtr(y + r);
                        for (int x = 0; x < w; ++x) columns[x] += in[x];
                    }
                    if (y - r - 1 >= 0) {
                        const uint8_t* in = src->RowPtr(y - r - 1);
                        for (int x = 0; x < w; ++x) columns[x] -= in[x];
                    }
                }
                // Only rows and columns inside the mask are counted, so the border is a mean of
                // real pixels and does not darken. At y = 0 and r = 2 there are 3 rows, not 5.
                const int64_t rowsIn = std::min(y + r, h - 1) - std::max(y - r, 0) + 1;
                int64_t sum = 0;
                for (int x = 0; x <= std::min(r, w - 1); ++x) sum += columns[x];
                for (int x = 0; x < w; ++x) {
                    if (x > 0) {
                        if (x + r < w) sum += columns[x + r];
                        if (x - r - 1 >= 0) sum -= columns[x - r - 1];
                    }
                    const int64_t colsIn = std::min(x + r, w - 1) - std::max(x - r, 0) + 1;
                    out[static_cast<size_t>(y) * w + x] =
                        static_cast<uint8_t>(std::min<int64_t>(sum / (rowsIn * colsIn), 255));
                }
            }
            if (dst->GetImagePtr() == nullptr || dst->GetWidth() != w || dst->GetHeight() != h) {
                dst->Create(w, h);
            }
            for (int y = 0; y < h; ++y) {
                std::copy(&out[static_cast<size_t>(y) * w], &out[static_cast<size_t>(y) * w] + w,
                          dst->RowPtr(y));
            }
        } catch (const CIBException& e) {
            // A recoverable error ends with an unchanged copy of the mask in dst; any other goes
            // on to the outer handlers. An exception from the copy itself reaches them too.
            if (!e.canRecoveryException()) throw;
            src->CopyTo(dst);
        }
    } catch (const CIBException&) {
        // Passes the library's own exceptions on with their code, which the handler below would
        // otherwise replace.
        throw;
    } catch (...) {
        // Turns foreign exceptions, such as a failed vector allocation, into the library's own
        // type.
        throw CIBException(CIBException::IBEX_INTERNAL_ERROR);
    }
}
