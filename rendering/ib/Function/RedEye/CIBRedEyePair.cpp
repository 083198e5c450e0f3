// Red-eye detection's pairing: nearest candidates dropped, feature values of eye pairs.
#include <cmath>
#include <cstdlib>
#include <utility>

#include "Function/RedEye/CIBRedEyeCorrectAuto.h"
#include "Function/RedEye/CIBRedEyeMeasure.h"

namespace {

// Sizes of a candidate with its sides counted inclusively.
struct Extent {
    // The shorter side s is the unit in which both passes below measure distance, so their limits
    // scale with the size of the eye.
    int w, h, s;
    int64_t area;
};

// Both corners belong to the rectangle: x1 = 10 and x2 = 19 give a width of 10. The area is
// multiplied in 64 bits so that large sides cannot overflow it.
Extent InclusiveExtent(const CIBRect& r) {
    const int w = r.x2 - r.x1 + 1;
    const int h = r.y2 - r.y1 + 1;
    return {w, h, std::min(w, h), static_cast<int64_t>(w) * h};
}

double Distance(double x1, double y1, double x2, double y2) {
    return std::sqrt((x1 - x2) * (x1 - x2) + (y1 - y2) * (y1 - y2));
}

// Narrows without clamping, so callers scale their measures to small figures, mostly percentages,
// before they pass them in.
int16_t Value(int64_t v) {
    return static_cast<int16_t>(v);
}

}  // namespace

// Drops a candidate when a larger one lies close to it. Survivors fill the first count slots in no
// fixed order, and whatever stands behind them is stale. A kept candidate needs no second look,
// because later deletions only take neighbours away.
void CIBRedEyeCorrectAuto::RedEyePrv_DeleteNearestRedEye(RectArray* rects, int& count) {
    if (rects == nullptr) {
        throw CIBException(CIBException::IBEX_INVALID_ARGUMENT);
    }
    int i = 0;
    while (i < count) {
        const CIBRect ri = rects->ElementAt(i);
        const Extent ei = InclusiveExtent(ri);
        // The division is done in integers before the conversion, so centres are whole pixels: 10
        // and 19 give 15, not 14.5.
        const double xi = (ri.x1 + ri.x2 + 1) / 2;
        const double yi = (ri.y1 + ri.y2 + 1) / 2;
        bool deleted = false;
        for (int j = 0; j < count && !deleted; ++j) {
            if (j == i) continue;
            const CIBRect rj = rects->ElementAt(j);
            const Extent ej = InclusiveExtent(rj);
            // Only a candidate at least as large can displace this one. Of two equal areas both
            // stay, because f is never below 1 and the final comparison is strict.
            if (ei.area > ej.area) continue;
            const double d = Distance(xi, yi, (rj.x1 + rj.x2 + 1) / 2, (rj.y1 + rj.y2 + 1) / 2);
            const double s = ei.s;
            if (d > 5 * s) continue;
            // The area needed to displace grows with distance: factor 1 up to three short sides,
            // rising evenly to 2 at five. With s = 10 and d = 40, f is 1 + 10 / 20 = 1.5, so an
            // area of 100 is dropped only for a neighbour above 150.
            const double f = d < 3 * s ? 1.0 : 1.0 + (d - 3 * s) / (2 * s);
            deleted = f * static_cast<double>(ei.area) < static_cast<double>(ej.area);
        }
        if (deleted) {
            // The last candidate moves into the gap and i stays put, so that the moved one is
            // tested next.
            rects->ElementAt(i) = rects->ElementAt(count - 1);
            --count;
        } else {
            ++i;
        }
    }
}

// Fills features[i] for rects[i], so the caller must supply count entries and keep both arrays in
// step until the pairing. Shape runs first because the later measures work on the rectangle and
// rings it stores in m.
void CIBRedEyeCorrectAuto::RedEyePrv_SetFeatureValue(const CIBImagesRAW8_0* image, CIBImageY8* map,
                                                     const CIBRedEyeParam* param, RectArray* rects,
                                                     int count, tagFEATUREVALUE* features) {
    if (image == nullptr || map == nullptr || param == nullptr || rects == nullptr ||
        features == nullptr) {
        throw CIBException(CIBException::IBEX_INVALID_ARGUMENT);
    }
    const CIBRedEyeParam& p = *param;
    for (int i = 0; i < count; ++i) {
        tagFEATUREVALUE& f = features[i];
        f = tagFEATUREVALUE{};
        // Works on a copy: the widening done by Shape does not reach the candidate array.
        CIBRect rect = rects->ElementAt(i);
        ibredeye::Measure m;
        // A candidate that cannot be shaped keeps its freshly reset record and its place in the
        // list.
        if (!ibredeye::Shape(image, rect, m)) continue;
        ibredeye::RectStats(image, m);
        if (p.useSurroundRedness) ibredeye::Surround(image, m);
        ibredeye::RingLuma(image, m);
        ibredeye::RingSaturation(image, p, m);
        ibredeye::RingEdges(image, map, m);

        int16_t* v = f.value;
        // Lumas are scaled from 0..255 to percent so that the features have comparable weight when
        // summed: a range of 150 becomes 58.
        v[0] = Value((m.maxY - m.minY) * 100 / 255);
        v[1] = Value(m.meanY * 100 / 255);
        v[2] = Value(m.meanS);
        v[3] = p.useSurroundRedness ? Value(static_cast<int64_t>(m.centreRedness * 100)) : 0;
        v[4] = Value(m.redDevR * 100 / 128);
        // Slots 5 to 12 hold the block lumas of the ring with index 1, slots 13 to 20 the redness
        // of the eight surround blocks.
        for (int b = 0; b < 8; ++b) {
            v[5 + b] = Value(m.blockMeanY[1][b] * 100 / 255);
            v[13 + b] =
                p.useSurroundRedness ? Value(static_cast<int64_t>(m.blockRedness[b] * 100)) : 0;
        }
        // The switch is the same for all candidates of a call, so the fixed -100 cancels out when
        // two records are compared.
        v[21] = p.useBlockLumaSpreadMax ? Value(m.ring2LumaSpread * 100 / 255) : -100;
        // The divisor is twice the pixel count, so 30 of 100 pixels give 15. An empty ring gives 0
        // instead of a division by zero.
        const int64_t doubled = 2 * m.ringCount[3];
        v[22] =
            p.useOuterSatNonRedShare && doubled > 0 ? Value(m.ring4SatNonRed * 100 / doubled) : 0;
        v[23] = Value((m.edgeMax[1] - m.edgeMin[1]) * 100 / 255);
    }
}

// Keeps only candidates with at least one partner, so a lone candidate is always removed. The
// features must come from RedEyePrv_SetFeatureValue for the same order of rects.
void CIBRedEyeCorrectAuto::RedEyePrv_EvaluatePair(RectArray* rects, int& count,
                                                  tagFEATUREVALUE* features,
                                                  const CIBRedEyeParam* param) {
    if (rects == nullptr || features == nullptr || param == nullptr) {
        throw CIBException(CIBException::IBEX_INVALID_ARGUMENT);
    }
    const CIBRedEyeParam& p = *param;
    // The test is symmetric in i and j. A candidate without a partner is therefore nobody's
    // partner, and removing it cannot break another pair.
    auto partners = [&](int i, int j) {
        const CIBRect ri = rects->ElementAt(i);
        const CIBRect rj = rects->ElementAt(j);
        const Extent ei = InclusiveExtent(ri);
        const Extent ej = InclusiveExtent(rj);
        // The smaller area must reach the given share of the larger: at 0.5, areas of 100 and 200
        // pass, 100 and 201 do not.
        if (p.pairAreaRatioMin * static_cast<double>(ei.area) > static_cast<double>(ej.area) ||
            p.pairAreaRatioMin * static_cast<double>(ej.area) > static_cast<double>(ei.area)) {
            return false;
        }
        // The distance is cut to whole pixels and compared in units of the smaller short side.
        // With m = 10 and limits of 5 and 13, values from 50 to 130 pass, and 130.9 still counts
        // as 130.
        const int d = static_cast<int>(Distance((ri.x1 + ri.x2) / 2, (ri.y1 + ri.y2) / 2,
                                                (rj.x1 + rj.x2) / 2, (rj.y1 + rj.y2) / 2));
        const int m = std::min(ei.s, ej.s);
        if (d < p.pairDistanceMin * m || d > p.pairDistanceMax * m) return false;
        // The differences of all 24 features add up, so several small deviations can reject a pair
        // as well as one large one.
        int sum = 0;
        for (int k = 0; k < 24; ++k) {
            sum += std::abs(features[i].value[k] - features[j].value[k]);
        }
        return sum < p.pairFeatureDiffMax;
    };
    int i = 0;
    while (i < count) {
        bool paired = false;
        for (int j = 0; j < count && !paired; ++j) {
            paired = j != i && partners(i, j);
        }
        if (paired) {
            ++i;
            continue;
        }
        // Rectangle and features move together, otherwise later comparisons would use another
        // candidate's values. The index stays, so the moved candidate is tested too.
        rects->ElementAt(i) = rects->ElementAt(count - 1);
        features[i] = features[count - 1];
        --count;
    }
}
