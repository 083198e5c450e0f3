#include "Function/CIBAdjustImage.h"

#include <algorithm>
#include <cstdint>

#include "Function/IBToneUtil.h"
#include "Image/CIBArray.h"
#include "Image/IBBuffer.h"

namespace {

constexpr int kTableSize = 65536;

// Reports the rows done on every odd row whenever the percentage changes from the last value
// reported (0 at the start), then 100; a false answer cancels the operation.
class RowProgress {
public:
    RowProgress(int height, CIBAdjustImage::Progress progress, void* context)
        : m_height(height), m_progress(progress), m_context(context) {}

    void Row(int y) {
        if (m_progress == nullptr || (y & 1) == 0) {
            return;
        }
        Report(static_cast<int>(static_cast<int64_t>(y) * 100 / m_height));
    }
    void Done() {
        if (m_progress != nullptr && m_last != 100) {
            Report(100);
        }
    }

private:
    void Report(int percent) {
        if (percent == m_last) {
            return;
        }
        m_last = percent;
        if (!m_progress(percent, m_context)) {
            throw CIBException(CIBException::IBEX_NOT_COMPUTABLE);
        }
    }

    int m_height;
    CIBAdjustImage::Progress m_progress;
    void* m_context;
    int m_last = 0;
};

// Divides by a fixed divisor through a reciprocal and one correction step: the exact integer
// quotient without a division per sample.
class Divider {
public:
    explicit Divider(uint32_t d) : m_d(d), m_inv(1.0 / d) {}
    uint32_t operator()(uint32_t n) const {
        uint32_t q = static_cast<uint32_t>(static_cast<double>(n) * m_inv);
        if (static_cast<uint64_t>(q) * m_d > n) {
            --q;
        } else if (static_cast<uint64_t>(q + 1) * m_d <= n) {
            ++q;
        }
        return q;
    }

private:
    uint32_t m_d;
    double m_inv;
};

enum class MeanUse { ShadeOff, Sharpness };

// The local mean of every pixel over the square of side 2r + 1 centred on it, clipped to the
// image, divided by the pixels inside. Column sums over the clipped rows are kept and moved by
// one row in and one row out per row; each row then runs a sum along the column sums, so a
// pixel costs the same whatever the radius.
template <MeanUse Use>
void LocalMean(CIBImageRAW8_8* src, CIBImageRAW8_8* dst, int r, RowProgress& progress) {
    const int w = src->GetWidth();
    const int h = src->GetHeight();
    const int64_t n = static_cast<int64_t>(w) * 3;
    // (2 x 90 + 1)^2 samples of 65280 stay below 2^32.
    IBBuffer<uint32_t> columns(static_cast<size_t>(n));
    IBBuffer<uint32_t> sums(static_cast<size_t>(n));
    std::fill(columns.get(), columns.get() + n, 0u);
    const int firstRows = std::min(r, h - 1);
    for (int y = 0; y <= firstRows; ++y) {
        const uint16_t* s = src->RowPtr(y);
        uint32_t* c = columns.get();
        for (int64_t i = 0; i < n; ++i) c[i] += s[i];
    }
    for (int y = 0; y < h; ++y) {
        if (y > 0) {
            uint32_t* c = columns.get();
            if (y + r < h) {
                const uint16_t* in = src->RowPtr(y + r);
                for (int64_t i = 0; i < n; ++i) c[i] += in[i];
            }
            if (y - r - 1 >= 0) {
                const uint16_t* out = src->RowPtr(y - r - 1);
                for (int64_t i = 0; i < n; ++i) c[i] -= out[i];
            }
        }
        const uint32_t rows =
            static_cast<uint32_t>(std::min(y + r, h - 1) - std::max(y - r, 0) + 1);
        // Window sums along the row.
        const uint32_t* c = columns.get();
        uint32_t* out = sums.get();
        uint32_t s0 = 0, s1 = 0, s2 = 0;
        const int first = std::min(r, w - 1);
        for (int x = 0; x <= first; ++x) {
            s0 += c[3 * x];
            s1 += c[3 * x + 1];
            s2 += c[3 * x + 2];
        }
        for (int x = 0; x < w; ++x) {
            if (x > 0) {
                if (x + r < w) {
                    s0 += c[3 * (x + r)];
                    s1 += c[3 * (x + r) + 1];
                    s2 += c[3 * (x + r) + 2];
                }
                if (x - r - 1 >= 0) {
                    s0 -= c[3 * (x - r - 1)];
                    s1 -= c[3 * (x - r - 1) + 1];
                    s2 -= c[3 * (x - r - 1) + 2];
                }
            }
            out[3 * x] = s0;
            out[3 * x + 1] = s1;
            out[3 * x + 2] = s2;
        }
        // Means and results: the interior columns share one divisor.
        const uint16_t* sp = src->RowPtr(y);
        uint16_t* d = dst->RowPtr(y);
        auto emit = [&](int x0, int x1, const Divider& div) {
            for (int64_t i = 3 * static_cast<int64_t>(x0); i < 3 * static_cast<int64_t>(x1); ++i) {
                const uint32_t mean = div(out[i]);
                if constexpr (Use == MeanUse::ShadeOff) {
                    d[i] = static_cast<uint16_t>(std::min<uint32_t>(mean, 65280u));
                } else {
                    d[i] = IB_Clamp88(2 * static_cast<int64_t>(sp[i]) - mean);
                }
            }
        };
        const int innerBegin = std::min(r + 1, w);
        const int innerEnd = std::max(innerBegin, w - r);
        for (int x = 0; x < innerBegin; ++x) {
            const uint32_t cols =
                static_cast<uint32_t>(std::min(x + r, w - 1) - std::max(x - r, 0) + 1);
            emit(x, x + 1, Divider(rows * cols));
        }
        if (innerEnd > innerBegin) {
            emit(innerBegin, innerEnd, Divider(rows * static_cast<uint32_t>(2 * r + 1)));
        }
        for (int x = innerEnd; x < w; ++x) {
            const uint32_t cols =
                static_cast<uint32_t>(std::min(x + r, w - 1) - std::max(x - r, 0) + 1);
            emit(x, x + 1, Divider(rows * cols));
        }
        progress.Row(y);
    }
    progress.Done();
}

template <MeanUse Use>
void RunLocalMean(CIBImageRAW8_8* src, CIBImageRAW8_8* dst, int level,
                  CIBAdjustImage::Progress progress, void* context) {
    IB_RequireImages(src, dst);
    IB_RequireLevel(level, 1, 10);
    IB_RunCorrection(src, dst, [&] {
        const int w = src->GetWidth();
        const int h = src->GetHeight();
        if (w <= 0 || h <= 0 || src->GetImagePtr() == nullptr) {
            IB_PassThrough(src, dst);
            return;
        }
        const int r = CIBAdjustImage::WindowRadius(w, h, level);
        RowProgress rows(h, progress, context);
        if (dst->GetImagePtr() == src->GetImagePtr()) {
            // The window reads pixels already written: work from a copy.
            CIBImageRAW8_8 copy(src->GetColorSpace());
            src->CopyTo(&copy);
            LocalMean<Use>(&copy, dst, r, rows);
            return;
        }
        IB_PrepareDestination(src, dst);
        LocalMean<Use>(src, dst, r, rows);
    });
}

}  // namespace

int CIBAdjustImage::WindowRadius(int width, int height, int level) {
    const int r = static_cast<int>(std::min(width, height) * static_cast<double>(level) / 1200.0);
    return r > level ? std::min(r, 90) : level;
}

void CIBAdjustImage::MakeLookUpTable(int contrast, int brightness,
                                     CIBArray<unsigned short, 256>& curve) {
    IB_RequireLevel(contrast, -100, 100);
    IB_RequireLevel(brightness, -100, 100);
    try {
        curve.RemoveAll();
        CIBArray<unsigned short, 256> made;
        for (int k = 0; k < kTableSize; ++k) {
            const int32_t x = std::clamp(k + 256 * brightness, 0, 65535) - 32768;
            int32_t y = x;
            if (contrast > 0) {
                const int32_t v = 65536 - contrast * 65535 / 100;
                y = static_cast<int32_t>(static_cast<int64_t>(x) * 65536 / v);
            } else if (contrast < 0) {
                const int32_t c = 65536 + contrast * 65535 / 100;
                y = static_cast<int32_t>(static_cast<int64_t>(x) * c / 65536);
            }
            made.Add(static_cast<unsigned short>(std::clamp(y, -32768, 32512) + 32768));
        }
        curve.Swap(made);
    } catch (const CIBException& e) {
        if (!e.canRecoveryException()) {
            throw;
        }
        for (int k = 0; k < curve.GetCount(); ++k) {
            curve[k] = static_cast<unsigned short>(std::min(k, 65280));
        }
    } catch (...) {
        throw CIBException(CIBException::IBEX_INTERNAL_ERROR);
    }
}

void CIBAdjustImage::AdjustImage(CIBImageRAW8_8* src, CIBImageRAW8_8* dst,
                                 const CIBArray<unsigned short, 256>& curve) {
    IB_RequireImages(src, dst);
    // Every 16-bit sample indexes the curve.
    if (curve.GetCount() < kTableSize || curve.GetData() == nullptr) {
        throw CIBException(CIBException::IBEX_INVALID_ARGUMENT);
    }
    IB_RunCorrection(src, dst, [&] {
        IB_PrepareDestination(src, dst);
        IB_ApplySampleTable(src, dst, curve.GetData());
    });
}

void CIBAdjustImage::ShadeOff(CIBImageRAW8_8* src, CIBImageRAW8_8* dst, int level,
                              Progress progress, void* context) {
    RunLocalMean<MeanUse::ShadeOff>(src, dst, level, progress, context);
}

void CIBAdjustImage::Sharpness(CIBImageRAW8_8* src, CIBImageRAW8_8* dst, int level,
                               Progress progress, void* context) {
    RunLocalMean<MeanUse::Sharpness>(src, dst, level, progress, context);
}

void CIBAdjustImage::RemoveGroundwork(CIBImageRAW8_8* src, CIBImageRAW8_8* dst, int level) {
    IB_RequireImages(src, dst);
    IB_RequireLevel(level, 1, 10);
    IB_RunCorrection(src, dst, [&] {
        IB_PrepareDestination(src, dst);
        const int w = src->GetWidth();
        const int h = src->GetHeight();
        const double gain = level / 2097152.0;
        for (int y = 0; y < h; ++y) {
            const uint16_t* s = src->RowPtr(y);
            uint16_t* d = dst->RowPtr(y);
            for (int x = 0; x < w; ++x) {
                const double c[3] = {s[3 * x] / 256.0, s[3 * x + 1] / 256.0, s[3 * x + 2] / 256.0};
                const double g = c[0] * c[1] * c[2] * gain;
                for (int k = 0; k < 3; ++k) {
                    const double v = c[k] + g;
                    d[3 * x + k] = v > 0.0 ? static_cast<uint16_t>(std::min(255.0, v) * 256.0) : 0;
                }
            }
        }
    });
}
