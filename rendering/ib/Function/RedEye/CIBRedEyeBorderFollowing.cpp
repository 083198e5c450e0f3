// Red-eye detection's border following: candidate rectangles from the bi-level map.
#include <algorithm>
#include <initializer_list>
#include <vector>

#include "Function/RedEye/CIBRedEyeCorrectAuto.h"
#include "Function/RedEye/CIBRedEyeParam.h"

namespace {

// Directions 1 east, 2 north-east, 3 north, 4 north-west, 5 west, 6 south-west, 7 south,
// 8 south-east (north is the row above); index 0 is unused.
constexpr int kDx[9] = {0, 1, 1, 0, -1, -1, -1, 0, 1};
constexpr int kDy[9] = {0, 0, -1, -1, -1, 0, 1, 1, 1};

// kVisited is non-zero too, so a traced pixel still counts as part of its shape in At and NonZero
// and differs from kRed only where a test names the value.
constexpr uint8_t kRed = 255;
constexpr uint8_t kVisited = 128;

// The box is inclusive on all four sides. steps counts the start pixel as 1, so it ends one above
// the sum of dir, which holds the moves made in each direction.
struct Contour {
    int xmin, ymin, xmax, ymax;
    int64_t steps;
    int dir[9];
};

// Works directly on the caller's map without owning it. Its marks outlive each trace, which keeps
// later scan positions from starting on the same contour pixels.
class Tracer {
public:
    explicit Tracer(CIBImageY8* map)
        : m_map(map), m_width(map->GetWidth()), m_height(map->GetHeight()) {}

    // Outside the map reads as background, so the neighbour search can look past an edge without a
    // check of its own.
    int At(int x, int y) const {
        if (x < 0 || y < 0 || x >= m_width || y >= m_height) return 0;
        return m_map->RowPtr(y)[x];
    }

    // A start is an untraced red pixel whose west, north-west, north and north-east neighbours are
    // all background. A visited neighbour is non-zero and therefore also rules the pixel out.
    bool IsStart(int x, int y) const {
        return At(x, y) == kRed && At(x - 1, y) == 0 && At(x - 1, y - 1) == 0 &&
               At(x, y - 1) == 0 && At(x + 1, y - 1) == 0;
    }

    // Follows the contour from its start pixel; true when it closes. Every visited pixel stays
    // marked. A trace that outlasts 16 steps per map pixel does not close and is dropped.
    bool Trace(int sx, int sy, Contour& c) {
        const int64_t maxSteps = 16 * static_cast<int64_t>(m_width) * m_height;
        Mark(sx, sy);
        c = Contour{sx, sy, sx, sy, 1, {}};
        bool closing = false;
        // IsStart has shown directions 2 to 5 to be empty, so the counter-clockwise sweep begins
        // at 6, south-west.
        int search = 6;
        int x = sx, y = sy;
        for (;;) {
            int d = 0;
            int v = 0;
            for (int i = 0; i < 8; ++i) {
                const int cand = (search - 1 + i) % 8 + 1;
                v = At(x + kDx[cand], y + kDy[cand]);
                if (v != 0) {
                    d = cand;
                    break;
                }
            }
            if (d == 0) return false;  // an isolated pixel
            const int nx = x + kDx[d];
            const int ny = y + kDy[d];
            // Being back at the start is not enough: a start pixel that joins two branches may
            // still lead to an unvisited pixel. The contour closes only when the next pixel has
            // been walked already.
            if (closing && v == kVisited) return true;
            ++c.dir[d];
            Mark(nx, ny);
            // The shape rises above its start row, so this start is not its top; the trace is
            // given up but its marks stay.
            if (ny < sy) return false;
            c.xmin = std::min(c.xmin, nx);
            c.xmax = std::max(c.xmax, nx);
            c.ymin = std::min(c.ymin, ny);
            c.ymax = std::max(c.ymax, ny);
            if (++c.steps > maxSteps) return false;
            closing = nx == sx && ny == sy;
            x = nx;
            y = ny;
            // Resume one direction past the way back. After a move east (1) the way back is 5 and
            // the search starts at 6.
            search = (d + 4) % 8 + 1;
        }
    }

    int64_t NonZero(const CIBRect& r) const {
        int64_t n = 0;
        for (int y = r.y1; y < r.y2; ++y) {
            const uint8_t* row = m_map->RowPtr(y);
            for (int x = r.x1; x < r.x2; ++x) n += row[x] != 0;
        }
        return n;
    }

private:
    void Mark(int x, int y) { m_map->RowPtr(y)[x] = kVisited; }

    CIBImageY8* m_map;
    int m_width;
    int m_height;
};

bool ShapeFits(const CIBRedEyeParam& p, const Contour& c, const CIBRect& r, int side,
               const Tracer& tracer) {
    const int w = r.x2 - r.x1;
    const int h = r.y2 - r.y1;
    const int shortSide = std::min(w, h);
    const int longSide = std::max(w, h);
    if (longSide * p.shapeAspectMin > shortSide) return false;
    const double relative = static_cast<double>(shortSide) / side;
    if (longSide < 3 || longSide > 10000 || relative > 0.1 || relative < p.shapeSizeMin) {
        return false;
    }
    // 0.785398 is pi / 4, which turns the box's perimeter into that of a circle when w equals h: a
    // 20 by 20 box gives 62.8 to compare with the steps walked.
    const double perimeter = 2.0 * (w + h) * 0.785398;
    const double steps = static_cast<double>(c.steps);
    if (std::min(steps, perimeter) / std::max(steps, perimeter) < p.shapeCircularityMin) {
        return false;
    }
    const int* d = c.dir;
    const int64_t total =
        static_cast<int64_t>(d[1]) + d[2] + d[3] + d[4] + d[5] + d[6] + d[7] + d[8];
    if (total > 64) {
        const double limit = total * p.shapeDirectionShareMax;
        // Each opposite pair of directions occurs in two of the four sums, so they average half of
        // total. An evenly round contour stays near that half, while a slanted or straight one
        // pushes a sum above the limit.
        for (int64_t s : {int64_t{d[1]} + d[5] + d[4] + d[8], int64_t{d[1]} + d[5] + d[2] + d[6],
                          int64_t{d[2]} + d[6] + d[3] + d[7], int64_t{d[3]} + d[7] + d[4] + d[8]}) {
            if (s > limit) return false;
        }
    }
    return tracer.NonZero(r) >= static_cast<double>(w) * h * p.shapeFillMin;
}

// The array may still hold entries from earlier use; those are overwritten before it grows.
void Store(CIBClassArray<CIBRect, 256>* rects, int index, const CIBRect& r) {
    if (index < rects->GetCount()) {
        rects->ElementAt(index) = r;
    } else {
        rects->InsertAt(index, r);
    }
}

}  // namespace

// Leaves visited marks in the map. Only the first count entries of rects are results, since the
// array can hold a rejected rectangle or older ones after them.
void CIBRedEyeCorrectAuto::RedEyePrv_BorderFollowing(const CIBRedEyeParam* param, CIBImageY8* map,
                                                     RectArray* rects, int& count) {
    if (param == nullptr || map == nullptr || rects == nullptr) {
        throw CIBException(CIBException::IBEX_INVALID_ARGUMENT);
    }
    count = 0;
    const int width = map->GetWidth();
    const int height = map->GetHeight();
    if (height < 2) {
        return;
    }
    const int side = std::min(width, height);
    Tracer tracer(map);
    std::vector<CIBRect> accepted;
    for (int y = 1; y < height - 1; ++y) {
        for (int x = 1; x < width - 1; ++x) {
            if (!tracer.IsStart(x, y)) continue;
            Contour c;
            if (!tracer.Trace(x, y, c)) continue;
            if (c.xmin < 1 || c.ymin < 1 || c.xmax > width - 2 || c.ymax > height - 2 ||
                count >= kMaxRects) {
                continue;
            }
            // From the inclusive contour box to a rectangle whose x2 and y2 are exclusive.
            const CIBRect r{c.xmin, c.ymin, c.xmax + 1, c.ymax + 1};
            // Stored before it is judged: count moves on only on acceptance, so the next candidate
            // overwrites a rejected one.
            Store(rects, count, r);
            const bool repeated =
                std::any_of(accepted.begin(), accepted.end(), [&](const CIBRect& a) {
                    return a.x1 == r.x1 && a.y1 == r.y1 && a.x2 == r.x2 && a.y2 == r.y2;
                });
            if (!repeated && ShapeFits(*param, c, r, side, tracer)) {
                accepted.push_back(r);
                ++count;
            }
        }
    }
}
