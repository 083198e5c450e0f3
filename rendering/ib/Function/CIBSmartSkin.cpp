// Skin smoothing inside faces.
#include "Function/CIBSmartSkin.h"

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <vector>

#include "Function/CFaceColorAverage.h"
#include "Function/IBFaceRegion.h"

// A smaller divisor pulls harder. Under a mask of 255 a pixel moves 255 / 900 = 28 % of the way to
// its target at level 1 and 255 / 380 = 67 % at level 10. Each divisor is above 255, so no pixel
// overshoots.
const int g_nSSLevelDivs[10] = {900, 800, 700, 650, 600, 550, 500, 460, 420, 380};

namespace {

// The faces pointer is untyped so that the list and the single-face entry can share this check.
void CheckEntry(CIBImageRAW8_8* src, CIBImageRAW8_8* dst, const void* faces, int level) {
    IB_RequireImages(src, dst);
    if (faces == nullptr) {
        throw CIBException(CIBException::IBEX_INVALID_ARGUMENT);
    }
    IB_RequireLevel(level, 0, 10);
}

void CheckWorker(CIBImageRAW8_8* src, int level) {
    if (!IB_HasPixels(src)) {
        throw CIBException(CIBException::IBEX_INVALID_ARGUMENT);
    }
    IB_RequireLevel(level, 1, 10);
}

// Smooths one face from src into dst through its mask.
void SmoothFace(CIBImageRAW8_8* src, CIBImageRAW8_8* dst, const CIBFacePosition& face,
                const CFaceColorAverage& model, const CIBImageY8& mask, int level) {
    // The local mean is a box filter of (2t + 1) x (2t + 1) pixels, kept as column sums that slide
    // down and a window sum that slides right. src and dst need separate buffers: a row is
    // subtracted later with the values it was added with.
    const int w = src->GetWidth();
    const int h = src->GetHeight();
    const IBFaceBox box = IB_FaceBox(face, w, h);
    if (box.Width() <= 0 || box.Height() <= 0) return;
    // Half the window's size follows the face: a top edge of 480 pixels gives t = 10, a 21 x 21
    // window.
    const int t = std::max(1, static_cast<int>(IB_Distance(face.topLeft, face.topRight)) / 48);
    const double div = g_nSSLevelDivs[level - 1];

    // Column sums of each channel over the rows of the current window, for every column a
    // window of the box can reach.
    const int c0 = std::max(0, box.x0 - t - 1);
    const int c1 = std::min(w - 1, box.x1 - 1 + t);
    const int nc = c1 - c0 + 1;
    std::vector<int64_t> cols(static_cast<size_t>(nc) * 3, 0);
    auto addRow = [&](int y, int sign) {
        const uint16_t* row = src->RowPtr(y) + 3 * static_cast<int64_t>(c0);
        for (int i = 0; i < nc * 3; ++i) cols[static_cast<size_t>(i)] += sign * row[i];
    };
    int rowsFrom = std::max(0, box.y0 - t);
    int rowsTo = std::min(box.y0 + t, h - 1);
    for (int y = rowsFrom; y <= rowsTo; ++y) addRow(y, 1);

    for (int y = box.y0; y < box.y1; ++y) {
        if (y > box.y0) {
            const int from = std::max(0, y - t);
            const int to = std::min(y + t, h - 1);
            // While the window is clipped at the top, from stays 0 and no row leaves; at the
            // bottom, to stays h - 1 and none enters.
            if (from > rowsFrom) addRow(rowsFrom, -1);
            if (to > rowsTo) addRow(to, 1);
            rowsFrom = from;
            rowsTo = to;
        }
        const int rows = rowsTo - rowsFrom + 1;
        const uint8_t* m = mask.RowPtr(y);
        const uint16_t* s = src->RowPtr(y);
        uint16_t* d = dst->RowPtr(y);
        int64_t sum[3] = {0, 0, 0};
        int64_t count = 0;
        bool previous = false;
        for (int x = box.x0; x < box.x1; ++x) {
            if (m[x] == 0) {
                // Outside the skin: step over the rest of a run of zeros eight at a time.
                for (uint64_t word; x + 9 <= box.x1; x += 8) {
                    // Tests the bytes x + 1 .. x + 8. After a jump x stands on the last zero of
                    // the block, and the outer loop's step moves on to the first untested byte.
                    std::memcpy(&word, m + x + 1, 8);
                    if (word != 0) break;
                }
                // The window sum was not carried across the gap, so the next skin pixel has to
                // rebuild it.
                previous = false;
                continue;
            }
            const int right = std::min(x + t, w - 1);
            // Sliding needs a column that has left the window. With x - t at 0 or below the window
            // still grows on the right, so sum and count are rebuilt.
            if (previous && x - t > 0) {
                // Sliding on: near the right border the last column is added again for each
                // further pixel while the pixel count stays.
                const int64_t* out = &cols[static_cast<size_t>(x - t - 1 - c0) * 3];
                const int64_t* in = &cols[static_cast<size_t>(right - c0) * 3];
                for (int c = 0; c < 3; ++c) sum[c] += in[c] - out[c];
            } else {
                const int left = std::max(0, x - t);
                sum[0] = sum[1] = sum[2] = 0;
                for (int cx = left; cx <= right; ++cx) {
                    const int64_t* col = &cols[static_cast<size_t>(cx - c0) * 3];
                    for (int c = 0; c < 3; ++c) sum[c] += col[c];
                }
                count = static_cast<int64_t>(right - left + 1) * rows;
            }
            previous = true;
            if (count <= 0) {
                throw CIBException(CIBException::IBEX_NO_USABLE_PIXELS);
            }
            const CFaceColorTerm* terms[3] = {&model.red, &model.green, &model.blue};
            for (int c = 0; c < 3; ++c) {
                // Sums of samples / 256 are exact in double, so the sum is divided once.
                const double mean =
                    static_cast<double>(sum[c]) / 256.0 / static_cast<double>(count);
                const int p = std::max(0, std::min(255, model.ValueAt(*terms[c], x, y)));
                const double v = s[3 * x + c] / 256.0;
                // The target is 65 % local mean and 35 % model colour. Example: mean 100, p 120
                // give 107; v = 90 with mask 255 at level 1 becomes 90 + 17 x 255 / 900 = 94.8.
                const double out = (((mean * 65 + p * 35) / 100 - v) * m[x] / div + v) * 256;
                d[3 * x + c] = IB_Sample88(static_cast<int>(out));
            }
        }
    }
}

void Guarded(CIBImageRAW8_8* src, CIBImageRAW8_8* dst, const CIBFaceArray* faces, int level) {
    IB_RunGuarded(src, dst, [&] { CIBSmartSkin::AutoSmartSkin(src, dst, faces, level); });
}

}  // namespace

void CIBSmartSkin::SmartSkin(CIBImageRAW8_8* src, CIBImageRAW8_8* dst, const CIBFaceArray* faces,
                             int level) {
    CheckEntry(src, dst, faces, level);
    Guarded(src, dst, faces, level);
}

void CIBSmartSkin::SmartSkin(CIBImageRAW8_8* src, CIBImageRAW8_8* dst, const CIBFacePosition* face,
                             int level) {
    // Has to come first, since the next test reads the source's size. A single invalid face is
    // refused here, while the list version skips it.
    CheckEntry(src, dst, face, level);
    if (!IBQuadrangle_IsValid(face, src->GetWidth(), src->GetHeight(), nullptr)) {
        throw CIBException(CIBException::IBEX_INVALID_ARGUMENT);
    }
    IB_RunGuarded(src, dst, [&] { ManualSmartSkin(src, dst, face, level); });
}

void CIBSmartSkin::ManualSmartSkin(CIBImageRAW8_8* src, CIBImageRAW8_8* dst,
                                   const CIBFacePosition* face, int level) {
    CheckWorker(src, level);
    // A list of one takes the same path as several faces, and with a count of 1 the source is not
    // written back.
    CIBFaceArray faces;
    faces.InsertAt(0, *face);
    AutoSmartSkin(src, dst, &faces, level);
}

void CIBSmartSkin::AutoSmartSkin(CIBImageRAW8_8* src, CIBImageRAW8_8* dst,
                                 const CIBFaceArray* faces, int level) {
    CheckWorker(src, level);
    IB_RequireImages(src, dst);
    if (faces == nullptr || faces->GetCount() < 1) {
        throw CIBException(CIBException::IBEX_NOT_COMPUTABLE);
    }
    const int w = src->GetWidth();
    const int h = src->GetHeight();
    if (dst->GetWidth() != w || dst->GetHeight() != h) {
        throw CIBException(CIBException::IBEX_INVALID_ARGUMENT);
    }
    for (int i = 0; i < faces->GetCount(); ++i) {
        const CIBFacePosition* slot = faces->GetAt(i);
        if (slot == nullptr) continue;
        const CIBFacePosition& face = *slot;
        if (!IBQuadrangle_IsValid(&face, w, h, nullptr)) continue;
        const IBQuadExtent e = IB_QuadExtent(face);
        if (e.maxX - e.minX < 2 && e.maxY - e.minY < 2) continue;
        // A new, cleared mask for each face keeps one face's skin from being smoothed again with
        // the next face's colour model.
        CIBImageY8 mask;
        mask.Create(w, h);
        mask.Clear();
        const CFaceColorAverage model(src, &face);
        SetFaceMask(src, &face, &model, mask, false);
        // Writes only pixels under the mask, so dst must already hold the photo when this method
        // is called directly.
        SmoothFace(src, dst, face, model, mask, level);
        // The next face is modelled on this result. The copy overwrites src, also after the last
        // face, so with several faces the caller's source changes.
        if (faces->GetCount() > 1) {
            dst->CopyTo(src);
        }
    }
}
