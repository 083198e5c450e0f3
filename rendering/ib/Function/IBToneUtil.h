#pragma once

#include <emmintrin.h>

#include <algorithm>
#include <cstdint>

#include "Function/IBPassThrough.h"
#include "Image/CIBException.h"
#include "Image/CIBImageClasses.h"
#include "Image/IBBuffer.h"

// Helpers shared by the tone, colour and dust operations.

// Gives the destination the source's size (and colour space when it has none) unless both are
// one buffer; a wrapped destination of another size is code 3.
inline void IB_PrepareDestination(CIBImageRAW8_8* src, CIBImageRAW8_8* dst) {
    if (dst->GetColorSpace() == CIBImageBase::CS_UNSET) {
        dst->SetColorSpace(src->GetColorSpace());
    }
    if (dst->GetImagePtr() == src->GetImagePtr() && dst->GetWidth() == src->GetWidth() &&
        dst->GetHeight() == src->GetHeight()) {
        return;
    }
    if (dst->GetImagePtr() == nullptr || dst->GetWidth() != src->GetWidth() ||
        dst->GetHeight() != src->GetHeight()) {
        dst->Create(src->GetWidth(), src->GetHeight());
    }
}

// Copies the samples of one image into another of the same size, whatever their colour spaces.
inline void IB_CopySamples(const CIBImageRAW8_8* from, CIBImageRAW8_8* to) {
    const int64_t n = static_cast<int64_t>(from->GetWidth()) * CIBImageRAW8_8::kChannels;
    for (int y = 0; y < from->GetHeight(); ++y) {
        const uint16_t* s = from->RowPtr(y);
        std::copy(s, s + n, to->RowPtr(y));
    }
}

// The operations' error rule: a recoverable error leaves the destination a copy of the source,
// another engine error propagates, anything else becomes code 11.
template <class Body>
void IB_RunCorrection(CIBImageRAW8_8* src, CIBImageRAW8_8* dst, Body&& body) {
    try {
        IB_RunRecoverable(src, dst, body);
    } catch (const CIBException&) {
        throw;
    } catch (...) {
        throw CIBException(CIBException::IBEX_INTERNAL_ERROR);
    }
}

// An 8.8 sample from a double: truncated toward zero, limited to 0 .. 65280 (NaN gives 0).
inline uint16_t IB_Sample88(double v) {
    if (v >= 65280.0) return 65280;
    if (v > 0.0) return static_cast<uint16_t>(v);
    return 0;
}

inline uint16_t IB_Clamp88(int64_t v) {
    return static_cast<uint16_t>(v < 0 ? 0 : (v > 65280 ? 65280 : v));
}

// dst sample = table[src sample] for every sample of every row; `table` holds 65536 entries.
inline void IB_ApplySampleTable(CIBImageRAW8_8* src, CIBImageRAW8_8* dst, const uint16_t* table) {
    const int w = src->GetWidth();
    const int h = src->GetHeight();
    const int64_t n = static_cast<int64_t>(w) * CIBImageRAW8_8::kChannels;
    for (int y = 0; y < h; ++y) {
        const uint16_t* s = src->RowPtr(y);
        uint16_t* d = dst->RowPtr(y);
        for (int64_t i = 0; i < n; ++i) d[i] = table[s[i]];
    }
}

// R, G, B = tableR/G/B[R, G, B] row by row; each table holds 65536 entries. The three tables are
// interleaved first (one entry of each per input value): the channels of a pixel mostly have
// near values, so their three look-ups share cache lines and the tables take the room of about
// one in the cache. For images far larger than the caches the rows are written past the caches
// (streaming stores), so that they do not push the tables out.
class IBChannelTables {
public:
    IBChannelTables(const uint16_t* r, const uint16_t* g, const uint16_t* b)
        : m_joint(static_cast<size_t>(kStep) * 65536) {
        uint16_t* t = m_joint.get();
        for (int i = 0; i < 65536; ++i) {
            t[kStep * i + CIBImageRAW8_8::kPosR] = r[i];
            t[kStep * i + CIBImageRAW8_8::kPosG] = g[i];
            t[kStep * i + CIBImageRAW8_8::kPosB] = b[i];
        }
    }

    // True for images whose samples are worth writing past the caches.
    static bool Streams(const CIBImageRAW8_8& image) {
        return static_cast<int64_t>(image.GetWidth()) * image.GetHeight() * kStep * 2 >=
               (int64_t{16} << 20);
    }

    // w pixels of s into d (apart from s, or s itself); `stream` writes past the caches, and
    // the row is complete for other threads when the call returns.
    void ApplyRow(const uint16_t* s, uint16_t* d, int w, bool stream = false) const {
        const uint16_t* t = m_joint.get();
        const int n = kStep * w;
        int i = 0;
        if (stream) {
            // Sample i belongs to channel i mod 3 (the table entry's position); 24 samples, a
            // whole number of pixels, per three 16-byte stores.
            while (i < n && (reinterpret_cast<uintptr_t>(d + i) & 15) != 0) {
                d[i] = t[kStep * s[i] + i % kStep];
                ++i;
            }
            const int c0 = i % kStep, c1 = (i + 1) % kStep, c2 = (i + 2) % kStep;
            for (; i + 24 <= n; i += 24) {
                alignas(16) uint16_t part[24];
                for (int k = 0; k < 24; k += kStep) {
                    part[k] = t[kStep * s[i + k] + c0];
                    part[k + 1] = t[kStep * s[i + k + 1] + c1];
                    part[k + 2] = t[kStep * s[i + k + 2] + c2];
                }
                for (int k = 0; k < 24; k += 8) {
                    _mm_stream_si128(reinterpret_cast<__m128i*>(d + i + k),
                                     _mm_load_si128(reinterpret_cast<const __m128i*>(part + k)));
                }
            }
            for (; i < n; ++i) d[i] = t[kStep * s[i] + i % kStep];
            _mm_sfence();
            return;
        }
        for (int x = 0; x < w; ++x) {
            const int j = 3 * x;
            const uint16_t sr = s[j + CIBImageRAW8_8::kPosR];
            const uint16_t sg = s[j + CIBImageRAW8_8::kPosG];
            const uint16_t sb = s[j + CIBImageRAW8_8::kPosB];
            d[j + CIBImageRAW8_8::kPosR] = t[kStep * sr + CIBImageRAW8_8::kPosR];
            d[j + CIBImageRAW8_8::kPosG] = t[kStep * sg + CIBImageRAW8_8::kPosG];
            d[j + CIBImageRAW8_8::kPosB] = t[kStep * sb + CIBImageRAW8_8::kPosB];
        }
    }

private:
    static constexpr int kStep = CIBImageRAW8_8::kChannels;
    IBBuffer<uint16_t> m_joint;
};

// dst R, G, B = tableR/G/B[src R, G, B] over the whole image.
inline void IB_ApplyChannelTables(CIBImageRAW8_8* src, CIBImageRAW8_8* dst, const uint16_t* r,
                                  const uint16_t* g, const uint16_t* b) {
    const IBChannelTables tables(r, g, b);
    const int w = src->GetWidth();
    const int h = src->GetHeight();
    const bool stream = IBChannelTables::Streams(*src);
    for (int y = 0; y < h; ++y) tables.ApplyRow(src->RowPtr(y), dst->RowPtr(y), w, stream);
}
