// Scaling of RGBA records: separable, first along each source row, then down the columns, on
// colour weighted by alpha so that transparent pixels lend no colour to their neighbours.
#include <algorithm>
#include <cmath>
#include <cstring>
#include <exception>
#include <vector>

#include "core/image/DumaPngInfo.h"

namespace {

constexpr int kChannels = 4;

// The source samples that make up each output sample along one axis.
struct AxisTaps {
    std::vector<int32_t> first;  // first source index per output index
    std::vector<int32_t> count;  // number of source samples per output index
    std::vector<size_t> offset;  // position of the output's weights in weights
    std::vector<float> weights;
    int32_t widest = 0;
};

// Output index i covers position (i + shift) of the axis scaled from sourceLength to
// scaledLength. Shrinking averages the covered source interval; enlarging (or keeping the size)
// interpolates between the two nearest source samples, centres aligned.
AxisTaps makeTaps(int32_t sourceLength, int64_t scaledLength, int32_t outputLength, int64_t shift) {
    AxisTaps taps;
    taps.first.resize(static_cast<size_t>(outputLength));
    taps.count.resize(static_cast<size_t>(outputLength));
    taps.offset.resize(static_cast<size_t>(outputLength));
    const double scale = static_cast<double>(sourceLength) / static_cast<double>(scaledLength);
    for (int32_t i = 0; i < outputLength; ++i) {
        const double position = static_cast<double>(i + shift);
        taps.offset[static_cast<size_t>(i)] = taps.weights.size();
        int32_t first = 0;
        int32_t count = 0;
        if (scale > 1.0) {
            const double begin = position * scale;
            const double end = std::min(begin + scale, static_cast<double>(sourceLength));
            first = std::clamp(static_cast<int32_t>(std::floor(begin)), 0, sourceLength - 1);
            for (int32_t s = first; s < sourceLength && static_cast<double>(s) < end; ++s) {
                const double covered =
                    std::min(end, s + 1.0) - std::max(begin, static_cast<double>(s));
                if (covered > 0.0) {
                    if (count == 0) {
                        first = s;
                    }
                    taps.weights.push_back(static_cast<float>(covered / scale));
                    ++count;
                }
            }
            if (count == 0) {  // rounding at the far edge: take the last sample
                first = sourceLength - 1;
                taps.weights.push_back(1.0f);
                count = 1;
            }
        } else {
            double at = (position + 0.5) * scale - 0.5;
            at = std::clamp(at, 0.0, static_cast<double>(sourceLength - 1));
            first = static_cast<int32_t>(std::floor(at));
            const double fraction = at - first;
            if (fraction > 0.0 && first + 1 < sourceLength) {
                taps.weights.push_back(static_cast<float>(1.0 - fraction));
                taps.weights.push_back(static_cast<float>(fraction));
                count = 2;
            } else {
                taps.weights.push_back(1.0f);
                count = 1;
            }
        }
        taps.first[static_cast<size_t>(i)] = first;
        taps.count[static_cast<size_t>(i)] = count;
        taps.widest = std::max(taps.widest, count);
    }
    return taps;
}

// One source row, alpha-premultiplied and scaled along the row.
void scaleRow(const uint8_t* source, int32_t sourceWidth, const AxisTaps& taps,
              std::vector<float>& premultiplied, float* output) {
    for (int32_t x = 0; x < sourceWidth; ++x) {
        const uint8_t* p = source + static_cast<size_t>(x) * kChannels;
        const float alpha = p[3];
        const float factor = alpha * (1.0f / 255.0f);
        float* q = premultiplied.data() + static_cast<size_t>(x) * kChannels;
        q[0] = p[0] * factor;
        q[1] = p[1] * factor;
        q[2] = p[2] * factor;
        q[3] = alpha;
    }
    const size_t outputs = taps.first.size();
    for (size_t i = 0; i < outputs; ++i) {
        const float* w = taps.weights.data() + taps.offset[i];
        const float* q = premultiplied.data() + static_cast<size_t>(taps.first[i]) * kChannels;
        float sum[kChannels] = {0.0f, 0.0f, 0.0f, 0.0f};
        for (int32_t k = 0; k < taps.count[i]; ++k) {
            for (int c = 0; c < kChannels; ++c) {
                sum[c] += w[k] * q[static_cast<size_t>(k) * kChannels + static_cast<size_t>(c)];
            }
        }
        std::memcpy(output + i * kChannels, sum, sizeof(sum));
    }
}

uint8_t toByte(float value) {
    if (!(value > 0.0f)) {
        return 0;
    }
    return value >= 255.0f ? 255 : static_cast<uint8_t>(value + 0.5f);
}

}  // namespace

int duma_resize_png_rows(const DUMA_PNGINFO* source, DUMA_PNGINFO* target, int32_t width,
                         int32_t height) {
    if (source == nullptr || target == nullptr || !source->pixels || !target->pixels ||
        source->format != DUMA_FORMAT_RGBA8 || target->format != DUMA_FORMAT_RGBA8 ||
        source->width < 1 || source->height < 1 || width < target->width ||
        height < target->height || target->width < 1 || target->height < 1) {
        return 1;
    }
    if (width == source->width && height == source->height) {
        // Kept at its size: the target is the centre of the source, byte for byte.
        const int64_t left = (int64_t{width} - target->width) / 2;
        const int64_t top = (int64_t{height} - target->height) / 2;
        const size_t sourceStride = static_cast<size_t>(source->width) * kChannels;
        const size_t targetStride = static_cast<size_t>(target->width) * kChannels;
        for (int32_t y = 0; y < target->height; ++y) {
            std::memcpy(target->pixels.get() + static_cast<size_t>(y) * targetStride,
                        source->pixels.get() + static_cast<size_t>(top + y) * sourceStride +
                            static_cast<size_t>(left) * kChannels,
                        targetStride);
        }
        return 0;
    }
    try {
        // A scaled image larger than the target keeps its centre.
        const int64_t shiftX = (int64_t{width} - target->width) / 2;
        const int64_t shiftY = (int64_t{height} - target->height) / 2;
        const AxisTaps columns = makeTaps(source->width, width, target->width, shiftX);
        const AxisTaps rows = makeTaps(source->height, height, target->height, shiftY);

        const size_t rowFloats = static_cast<size_t>(target->width) * kChannels;
        std::vector<float> premultiplied(static_cast<size_t>(source->width) * kChannels);
        // Ring of rows scaled along the row, indexed by source row: a window of output rows
        // never spans more rows than the ring holds.
        const size_t ringRows = static_cast<size_t>(rows.widest);
        std::vector<float> ring(ringRows * rowFloats);
        int64_t nextSourceRow = 0;
        std::vector<float> sum(rowFloats);
        const size_t sourceStride = static_cast<size_t>(source->width) * kChannels;
        const size_t targetStride = rowFloats;

        for (int32_t y = 0; y < target->height; ++y) {
            const int32_t first = rows.first[static_cast<size_t>(y)];
            const int32_t count = rows.count[static_cast<size_t>(y)];
            nextSourceRow = std::max<int64_t>(nextSourceRow, first);
            for (; nextSourceRow < int64_t{first} + count; ++nextSourceRow) {
                scaleRow(source->pixels.get() + static_cast<size_t>(nextSourceRow) * sourceStride,
                         source->width, columns, premultiplied,
                         ring.data() + (static_cast<size_t>(nextSourceRow) % ringRows) * rowFloats);
            }
            const float* w = rows.weights.data() + rows.offset[static_cast<size_t>(y)];
            std::fill(sum.begin(), sum.end(), 0.0f);
            for (int32_t k = 0; k < count; ++k) {
                const float* line =
                    ring.data() + (static_cast<size_t>(first + k) % ringRows) * rowFloats;
                const float weight = w[k];
                for (size_t i = 0; i < rowFloats; ++i) {
                    sum[i] += weight * line[i];
                }
            }
            uint8_t* out = target->pixels.get() + static_cast<size_t>(y) * targetStride;
            for (int32_t x = 0; x < target->width; ++x) {
                const float* p = sum.data() + static_cast<size_t>(x) * kChannels;
                const float alpha = p[3];
                uint8_t* q = out + static_cast<size_t>(x) * kChannels;
                if (alpha > 0.0f) {
                    const float factor = 255.0f / alpha;
                    q[0] = toByte(p[0] * factor);
                    q[1] = toByte(p[1] * factor);
                    q[2] = toByte(p[2] * factor);
                    q[3] = toByte(alpha);
                } else {
                    q[0] = q[1] = q[2] = q[3] = 0;
                }
            }
        }
        return 0;
    } catch (const std::exception&) {
        return 1;
    }
}
