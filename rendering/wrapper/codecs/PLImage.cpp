// The platform's image services: sRGB test, sizes, pixels as sRGB, JPEG and PNG files.
#include "wrapper/codecs/PLImage.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <new>

#include "util/CBase64.h"
#include "util/CFilePtr.h"
#include "util/CFileUtil.h"
#include "wrapper/codecs/PLColorConverter.h"
#include "wrapper/codecs/PLImageDecoder.h"
#include "wrapper/codecs/PLJpegEncoder.h"
#include "wrapper/codecs/PLPngWriter.h"

namespace pelor::sdk::rendering::OCWrapper {
namespace {

// The platform's compression factor 1.0.
constexpr int kHighestJpegQuality = 100;

// Scales R, G and B in place by alpha, rounding to the nearest: 201 at alpha 128 gives (25728 +
// 127) / 255 = 101, where plain division would give 100. Opaque pixels are skipped because the
// formula would leave them unchanged.
void Premultiply(uint8_t* rgba, uint64_t width) {
    for (uint64_t x = 0; x < width; ++x, rgba += 4) {
        const unsigned a = rgba[3];
        if (a != 255) {
            for (int c = 0; c < 3; ++c) {
                rgba[c] = static_cast<uint8_t>((rgba[c] * a + 127) / 255);
            }
        }
    }
}

// Area-average weights of one axis: output pixel j covers source [j * s, (j + 1) * s).
struct AxisTable {
    // Both lengths must be at least 1. Scaling 5 pixels to 2 gives s = 2.5: output 0 takes pixels
    // 0 to 2 with weights 0.4, 0.4, 0.2, and output 1 takes pixels 2 to 4 with 0.2, 0.4, 0.4. The
    // entries of first never decrease, and ResizeTo relies on that to read the source rows in one
    // pass.
    AxisTable(uint64_t source, uint64_t target) {
        const double scale = static_cast<double>(source) / static_cast<double>(target);
        first.resize(target);
        count.resize(target);
        offset.resize(target);
        for (uint64_t j = 0; j < target; ++j) {
            const double a = static_cast<double>(j) * scale;
            const double b =
                std::min(static_cast<double>(j + 1) * scale, static_cast<double>(source));
            // The bounds on lo and hi absorb rounding in the products, so an output pixel has at
            // least one source pixel and none past the end.
            uint64_t lo = std::min(static_cast<uint64_t>(a), source - 1);
            uint64_t hi = std::max(lo + 1, std::min(static_cast<uint64_t>(std::ceil(b)), source));
            first[j] = lo;
            count[j] = static_cast<uint32_t>(hi - lo);
            offset[j] = weights.size();
            double sum = 0;
            const size_t start = weights.size();
            for (uint64_t c = lo; c < hi; ++c) {
                double w =
                    std::min(b, static_cast<double>(c + 1)) - std::max(a, static_cast<double>(c));
                w = std::max(w, 0.0);
                weights.push_back(static_cast<float>(w));
                sum += w;
            }
            // Dividing by the sum makes the weights add up to 1, so a flat area keeps its value at
            // any scale. If no overlap is left, the pixels share equally and nothing is divided by
            // zero.
            for (size_t k = start; k < weights.size(); ++k) {
                weights[k] = sum > 0 ? static_cast<float>(weights[k] / sum)
                                     : 1.0f / static_cast<float>(hi - lo);
            }
        }
    }
    // For output j, the weights of source pixels first[j] to first[j] + count[j] - 1 start at
    // weights[offset[j]].
    std::vector<uint64_t> first;
    std::vector<uint32_t> count;
    std::vector<uint64_t> offset;
    std::vector<float> weights;
};

}  // namespace

// A row comes from one of three places: whole once it is filled, lastRow when the same row is
// asked for again, or the decoder moving forward. The path is kept so that DecodeWhole and
// ResizeTo can open the file again from its first row.
struct PLImage::Impl {
    std::string path;
    bool opened = false;
    std::unique_ptr<PLImageDecoder> decoder;
    std::unique_ptr<PLColorConverter> converter;
    PLImageHeader header;
    std::vector<uint8_t> native;   // one decoded row in the file's layout
    std::vector<uint8_t> lastRow;  // the last row streamed, premultiplied R,G,B,A
    // No row has this index, so nothing matches before the first row is streamed.
    uint64_t lastRowIndex = UINT64_MAX;
    std::vector<uint8_t> whole;  // the whole image, premultiplied, once read out of order

    // Row y of the kept image as premultiplied R,G,B,A; null when it cannot be decoded.
    const uint8_t* Row(uint64_t y) {
        // The result points into this object's buffers, and the next streamed row overwrites
        // lastRow, so callers copy a row before asking for another. With rows 0 to 99 passed, row
        // 120 skips 20 rows and decodes one, row 99 comes from lastRow, and row 50 needs the whole
        // image.
        const uint64_t rowBytes = header.width * 4;
        if (!whole.empty()) {
            return whole.data() + y * rowBytes;
        }
        if (y == lastRowIndex) {
            return lastRow.data();
        }
        if (!decoder || y < decoder->NextRow()) {
            return DecodeWhole() ? whole.data() + y * rowBytes : nullptr;
        }
        if (!decoder->SkipRows(y - decoder->NextRow()) || !decoder->ReadRow(native.data())) {
            // lastRow still holds the earlier row, as the failed read could write only to native.
            // Without a decoder, later requests for other rows go to DecodeWhole, which starts
            // afresh.
            decoder.reset();
            return nullptr;
        }
        converter->ToRGBA(native.data(), lastRow.data(), header.width);
        Premultiply(lastRow.data(), header.width);
        lastRowIndex = y;
        return lastRow.data();
    }

    // Reads through a second decoder and fills whole only after the last row succeeds. On failure
    // the streaming decoder stays where it was, so rows still ahead of it can be read.
    bool DecodeWhole() {
        if (header.width * header.height > kPLMaxWholePixels) {
            return false;
        }
        auto fresh = PLOpenImageDecoder(path);
        if (!fresh) {
            return false;
        }
        const uint64_t rowBytes = header.width * 4;
        std::vector<uint8_t> image(rowBytes * header.height);
        for (uint64_t y = 0; y < header.height; ++y) {
            uint8_t* out = image.data() + y * rowBytes;
            if (!fresh->ReadRow(native.data())) {
                return false;
            }
            converter->ToRGBA(native.data(), out, header.width);
            Premultiply(out, header.width);
        }
        whole = std::move(image);
        decoder.reset();
        return true;
    }
};

PLImage::PLImage() : m_Impl(std::make_unique<Impl>()) {}
PLImage::~PLImage() = default;

// After the first success the path is ignored. opened is set last, so a failure on the way leaves
// it false and the next call tries again, possibly with another file.
bool PLImage::setOriginalImageRef(const std::string& path) {
    Impl& impl = *m_Impl;
    if (impl.opened) {
        return true;
    }
    try {
        auto decoder = PLOpenImageDecoder(path);
        if (!decoder) {
            return false;
        }
        impl.header = decoder->Header();
        impl.converter = std::make_unique<PLColorConverter>(impl.header);
        impl.native.resize(impl.header.width * PLPixelLayoutChannels(impl.header.layout));
        impl.lastRow.resize(impl.header.width * 4);
        impl.decoder = std::move(decoder);
        impl.path = path;
        impl.opened = true;
    } catch (const std::bad_alloc&) {
        return false;
    }
    return true;
}

bool PLImage::isSRGB(const std::string& path) {
    return setOriginalImageRef(path) && m_Impl->converter->IsSRGB();
}

// Uses a decoder of its own and leaves the kept image alone, so the path may name a different file
// here. On failure width and height are unchanged.
bool PLImage::GetImageSize(const std::string& path, uint64_t& width, uint64_t& height) {
    try {
        auto decoder = PLOpenImageDecoder(path);
        if (!decoder) {
            return false;
        }
        width = decoder->Header().width;
        height = decoder->Header().height;
    } catch (const std::bad_alloc&) {
        return false;
    }
    return true;
}

bool PLImage::GetBitmapData(const std::string& path, uint64_t x, uint64_t y, uint64_t width,
                            uint64_t height, std::vector<uint8_t>& out) {
    if (!setOriginalImageRef(path)) {
        return false;
    }
    Impl& impl = *m_Impl;
    const uint64_t imageWidth = impl.header.width;
    const uint64_t imageHeight = impl.header.height;
    // The sides are bounded before they are multiplied, so the product cannot wrap, and x and y
    // inside the image keep the subtractions below from wrapping.
    if (width == 0 || height == 0 || x >= imageWidth || y >= imageHeight ||
        width > kPLMaxImageSide || height > kPLMaxImageSide || width * height > kPLMaxWholePixels) {
        return false;
    }
    try {
        out.assign(width * height * 4, 0);
        // In an image 100 wide, x = 90 and width = 20 copy 10 columns a row; the other 10 pixels
        // keep the zeros from assign.
        const uint64_t rows = std::min(height, imageHeight - y);
        const uint64_t columns = std::min(width, imageWidth - x);
        for (uint64_t r = 0; r < rows; ++r) {
            const uint8_t* row = impl.Row(y + r);
            if (row == nullptr) {
                out.clear();
                return false;
            }
            std::copy(row + x * 4, row + (x + columns) * 4, out.data() + r * width * 4);
        }
    } catch (const std::bad_alloc&) {
        out.clear();
        return false;
    }
    return true;
}

void PLImage::CoverSize(uint64_t w, uint64_t h, uint64_t width, uint64_t height, uint64_t& outWidth,
                        uint64_t& outHeight) {
    const double r = static_cast<double>(w) / static_cast<double>(h);
    const double W = static_cast<double>(width);
    const double H = static_cast<double>(height);
    double newWidth = 0;
    double newHeight = 0;
    // A 300 x 400 image asked to cover 100 x 100 has r = 0.75, below 1, so the width is matched
    // and the height becomes 133. A 400 x 300 image takes the other branch and becomes 133 x 100.
    // h must not be 0.
    if (r < W / H) {
        newWidth = W;
        newHeight = W / r;
    } else {
        newWidth = H * r;
        newHeight = H;
    }
    // The exact size to the nearest pixel, never below the request. Rounding up instead would
    // grow a copy of a copy by a pixel at each step (a 741 x 500 photo through a 370 x 250 copy
    // came back 741 x 502).
    outWidth = std::max<uint64_t>({1, width, static_cast<uint64_t>(std::llround(newWidth))});
    outHeight = std::max<uint64_t>({1, height, static_cast<uint64_t>(std::llround(newHeight))});
}

bool PLImage::writeToPNG(const std::string& source, const std::string& target) {
    if (!setOriginalImageRef(source)) {
        return false;
    }
    // Asking for the image's own size gives each output pixel a single source pixel of weight 1,
    // so nothing is blended.
    return resizeToPNG(source, target, m_Impl->header.width, m_Impl->header.height);
}

bool PLImage::resizeToPNG(const std::string& source, const std::string& target, uint64_t width,
                          uint64_t height) {
    return ResizeTo(source, target, width, height, true, PLWritePng);
}

bool PLImage::ResizeJPEGFile(const std::string& source, const std::string& target, double width,
                             double height) {
    // Whole pixels of at least one; NaN and sides beyond any image are refused.
    if (!(width >= 0.5 && height >= 0.5 && width <= kPLMaxImageSide && height <= kPLMaxImageSide))
        return false;
    const auto w = static_cast<uint64_t>(std::llround(width));
    const auto h = static_cast<uint64_t>(std::llround(height));
    // The lambda captures nothing, which lets it convert to the plain function pointer RowWriter.
    // Passing false for alpha makes fill deliver 3 bytes a pixel.
    return ResizeTo(source, target, w, h, false,
                    [](const std::string& path, uint64_t outWidth, uint64_t outHeight, bool,
                       const std::function<bool(uint64_t, uint8_t*)>& fill) {
                        return PLWriteJpeg(path, outWidth, outHeight, kHighestJpegQuality, fill);
                    });
}

bool PLImage::ToJPEGFile(const std::string& rawPath, const std::string& target, uint64_t width,
                         uint64_t height) {
    if (width == 0 || height == 0 || width > kPLMaxImageSide || height > kPLMaxImageSide) {
        return false;
    }
    util::CFilePtr raw(util::CFileUtil::FileOpen(rawPath, "rb"));
    if (!raw) {
        return false;
    }
    const size_t rowBytes = width * 3;
    // The row index is ignored: each call takes the next width x 3 bytes of the file, so rows must
    // be asked for once each, in order.
    return PLWriteJpeg(target, width, height, kHighestJpegQuality, [&](uint64_t, uint8_t* row) {
        return std::fread(row, 1, rowBytes, raw.get()) == rowBytes;
    });
}

std::string PLImage::ToBase64String(const std::string& path) {
    std::string text;
    if (!util::CBase64::EncodeFile(path, text)) {
        return {};
    }
    return text;
}

// Scales across first, then down, holding just the source rows that the current output row needs.
// The writer drives the work by calling fill, which pulls rows from the decoder through scaledRow.
bool PLImage::ResizeTo(const std::string& source, const std::string& target, uint64_t width,
                       uint64_t height, bool writerTakesAlpha, RowWriter writer) {
    if (width == 0 || height == 0 || !setOriginalImageRef(source)) {
        return false;
    }
    Impl& impl = *m_Impl;
    const uint64_t w = impl.header.width;
    const uint64_t h = impl.header.height;
    uint64_t outWidth = 0;
    uint64_t outHeight = 0;
    CoverSize(w, h, width, height, outWidth, outHeight);
    // Covering can stretch one side far past the request: 10000 x 10 made to cover 100 x 100 would
    // be 100000 wide and is refused.
    if (outWidth > kPLMaxImageSide || outHeight > kPLMaxImageSide) {
        return false;
    }
    try {
        // A decoder of its own: the scaling reads the image from its first row.
        auto decoder = PLOpenImageDecoder(impl.path);
        if (!decoder) {
            return false;
        }
        const AxisTable columns(w, outWidth);
        const AxisTable rows(h, outHeight);
        const bool alpha = writerTakesAlpha && PLPixelLayoutHasAlpha(impl.header.layout);
        std::vector<uint8_t> native(w * PLPixelLayoutChannels(impl.header.layout));
        std::vector<uint8_t> rgba(w * 4);
        std::vector<float> premultiplied(w * 4);
        // Horizontally scaled source rows, premultiplied, for the source rows [window, ...).
        std::vector<std::vector<float>> held;
        uint64_t window = 0;
        std::vector<float> sum(outWidth * 4);

        auto scaledRow = [&](std::vector<float>& out) {
            if (!decoder->ReadRow(native.data())) {
                return false;
            }
            impl.converter->ToRGBA(native.data(), rgba.data(), w);
            // Premultiplied in floating point, so that faint pixels keep their colour.
            for (uint64_t x = 0; x < w; ++x) {
                const float a = rgba[x * 4 + 3];
                for (int c = 0; c < 3; ++c) {
                    premultiplied[x * 4 + c] = rgba[x * 4 + c] * a / 255.0f;
                }
                premultiplied[x * 4 + 3] = a;
            }
            out.assign(outWidth * 4, 0.0f);
            for (uint64_t j = 0; j < outWidth; ++j) {
                const float* weight = columns.weights.data() + columns.offset[j];
                const float* in = premultiplied.data() + columns.first[j] * 4;
                float* o = out.data() + j * 4;
                for (uint32_t k = 0; k < columns.count[j]; ++k, in += 4) {
                    for (int c = 0; c < 4; ++c) {
                        o[c] += weight[k] * in[c];
                    }
                }
            }
            return true;
        };

        // Rows must be asked for in increasing order, as neither window nor the decoder can go
        // back. Scaling 5 rows to 2, row 0 loads source rows 0 to 2; row 1 drops 0 and 1, keeps 2
        // and loads 3 and 4. When enlarging, one held row can serve several output rows.
        auto fill = [&](uint64_t i, uint8_t* out) {
            const uint64_t first = rows.first[i];
            const uint64_t last = first + rows.count[i];
            while (window < first && !held.empty()) {
                held.erase(held.begin());
                ++window;
            }
            // With nothing held, the decoder stands at or before first, so the subtraction cannot
            // wrap.
            if (held.empty()) {
                window = first;
                if (!decoder->SkipRows(first - decoder->NextRow())) {
                    return false;
                }
            }
            while (window + held.size() < last) {
                held.emplace_back();
                if (!scaledRow(held.back())) {
                    return false;
                }
            }
            std::fill(sum.begin(), sum.end(), 0.0f);
            const float* weight = rows.weights.data() + rows.offset[i];
            for (uint32_t k = 0; k < rows.count[i]; ++k) {
                const std::vector<float>& in = held[first - window + k];
                for (uint64_t n = 0; n < sum.size(); ++n) {
                    sum[n] += weight[k] * in[n];
                }
            }
            for (uint64_t j = 0; j < outWidth; ++j) {
                const float* p = sum.data() + j * 4;
                const float a = p[3];
                uint8_t* o = out + j * (alpha ? 4 : 3);
                for (int c = 0; c < 3; ++c) {
                    float v = p[c];
                    // Undoes the premultiplication. Averaging opaque red with a fully transparent
                    // pixel gives red 127.5 and alpha 127.5, and 127.5 x 255 / 127.5 restores 255.
                    // Alpha from 254.5 up is stored as 255 and needs no division; at 0.5 or less
                    // the colour becomes 0, which avoids dividing by zero.
                    if (alpha && a < 254.5f) {
                        v = a > 0.5f ? v * 255.0f / a : 0.0f;
                    }
                    o[c] = static_cast<uint8_t>(std::clamp(v + 0.5f, 0.0f, 255.0f));
                }
                if (alpha) {
                    o[3] = static_cast<uint8_t>(std::clamp(a + 0.5f, 0.0f, 255.0f));
                }
            }
            return true;
        };
        // fill refers to the local buffers and decoder, so the writer must be done with it when it
        // returns.
        return writer(target, outWidth, outHeight, alpha, fill);
    } catch (const std::bad_alloc&) {
        return false;
    }
}

}  // namespace pelor::sdk::rendering::OCWrapper
