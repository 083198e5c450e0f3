// Helpers shared by the tone, colour and dust operations.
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

// to[k] = from[k] for n samples, written past the caches (streaming stores) where whole aligned
// 16-byte pieces allow; complete for other threads when the call returns. For rows of images far
// larger than the caches, which nothing reads again soon.
inline void IB_StreamRow(const uint16_t* from, uint16_t* to, int64_t n) {
    int64_t i = 0;
    while (i < n && (reinterpret_cast<uintptr_t>(to + i) & 15) != 0) {
        to[i] = from[i];
        ++i;
    }
    for (; i + 8 <= n; i += 8) {
        _mm_stream_si128(reinterpret_cast<__m128i*>(to + i),
                         _mm_loadu_si128(reinterpret_cast<const __m128i*>(from + i)));
    }
    for (; i < n; ++i) to[i] = from[i];
    _mm_sfence();
}

// R, G, B = tableR/G/B[R, G, B] row by row; each table holds 65536 entries and must outlive the
// object. For images far larger than the caches the rows are written past the caches (streaming
// stores), so that they do not push the tables out.
class IBChannelTables {
public:
    IBChannelTables(const uint16_t* r, const uint16_t* g, const uint16_t* b) {
        m_at[CIBImageRAW8_8::kPosR] = r;
        m_at[CIBImageRAW8_8::kPosG] = g;
        m_at[CIBImageRAW8_8::kPosB] = b;
    }

    // True for images whose samples are worth writing past the caches.
    static bool Streams(const CIBImageRAW8_8& image) {
        return static_cast<int64_t>(image.GetWidth()) * image.GetHeight() * kStep * 2 >=
               (int64_t{16} << 20);
    }

    // w pixels of s into d (apart from s, or s itself); `stream` writes past the caches, and
    // the row is complete for other threads when the call returns.
    void ApplyRow(const uint16_t* s, uint16_t* d, int w, bool stream = false) const {
        const int n = kStep * w;
        if (!stream) {
            const uint16_t *t0 = m_at[0], *t1 = m_at[1], *t2 = m_at[2];
            for (int i = 0; i < n; i += kStep) {
                const uint16_t a = s[i], b = s[i + 1], c = s[i + 2];
                d[i] = t0[a];
                d[i + 1] = t1[b];
                d[i + 2] = t2[c];
            }
            return;
        }
        // Sample i is at position i mod 3 of its pixel; 24 samples, a whole number of pixels,
        // per three 16-byte stores.
        int i = 0;
        while (i < n && (reinterpret_cast<uintptr_t>(d + i) & 15) != 0) {
            d[i] = m_at[i % kStep][s[i]];
            ++i;
        }
        const uint16_t *t0 = m_at[i % kStep], *t1 = m_at[(i + 1) % kStep],
                       *t2 = m_at[(i + 2) % kStep];
        for (; i + 24 <= n; i += 24) {
            alignas(16) uint16_t part[24];
            for (int k = 0; k < 24; k += kStep) {
                part[k] = t0[s[i + k]];
                part[k + 1] = t1[s[i + k + 1]];
                part[k + 2] = t2[s[i + k + 2]];
            }
            for (int k = 0; k < 24; k += 8) {
                _mm_stream_si128(reinterpret_cast<__m128i*>(d + i + k),
                                 _mm_load_si128(reinterpret_cast<const __m128i*>(part + k)));
            }
        }
        for (; i < n; ++i) d[i] = m_at[i % kStep][s[i]];
        _mm_sfence();
    }

private:
    static constexpr int kStep = CIBImageRAW8_8::kChannels;
    const uint16_t* m_at[kStep];  // the table of each sample position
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

// dst sample = table[src sample] for every sample of every row; `table` holds 65536 entries.
inline void IB_ApplySampleTable(CIBImageRAW8_8* src, CIBImageRAW8_8* dst, const uint16_t* table) {
    IB_ApplyChannelTables(src, dst, table, table, table);
}
