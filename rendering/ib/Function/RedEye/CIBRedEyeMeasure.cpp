// The pixel measures of red-eye detection, on 8-bit R, G, B; integer divisions truncate.
#include "Function/RedEye/CIBRedEyeMeasure.h"

#include <cmath>
#include <cstdlib>
#include <vector>

namespace ibredeye {
namespace {

// Calls f(x, y, r, g, b) for every pixel of the area, row by row.
template <class F>
void ForEach(const CIBImagesRAW8_0* image, const CIBRect& a, F&& f) {
    for (int y = a.y1; y < a.y2; ++y) {
        const uint8_t* row = image->RowPtr(y);
        for (int x = a.x1; x < a.x2; ++x) {
            const uint8_t* p = row + 3 * x;
            f(x, y, p[0], p[1], p[2]);
        }
    }
}

int Clamp(int v, int lo, int hi) {
    return v < lo ? lo : (v > hi ? hi : v);
}

int Mean(int64_t sum, int64_t count) {
    return count > 0 ? static_cast<int>(sum / count) : 0;
}

int Sobel(const CIBImagesRAW8_0* image, int x, int y, int c) {
    if (image == nullptr || x <= 0 || y <= 0 || x >= image->GetWidth() - 1 ||
        y >= image->GetHeight() - 1) {
        return 0;
    }
    const uint8_t* up = image->RowPtr(y - 1) + 3 * x + c;
    const uint8_t* mid = image->RowPtr(y) + 3 * x + c;
    const uint8_t* down = image->RowPtr(y + 1) + 3 * x + c;
    const int gx = (2 * mid[-3] + up[-3] + down[-3]) - (2 * mid[3] + up[3] + down[3]);
    const int gy = (2 * up[0] + up[-3] + up[3]) - (2 * down[0] + down[-3] + down[3]);
    return std::min(std::abs(gx) + std::abs(gy), 1020) >> 2;
}

// The three channels' Sobel magnitudes folded into one edge strength.
int EdgeStrength(const CIBImagesRAW8_0* image, int x, int y) {
    const double e = 0.299 * Sobel(image, x, y, 0) + 0.587 * Sobel(image, x, y, 1) +
                     0.114 * Sobel(image, x, y, 2);
    return Clamp(static_cast<int>(e), 0, 255);
}

}  // namespace

bool Shape(const CIBImagesRAW8_0* image, CIBRect& rect, Measure& m) {
    const int width = image->GetWidth();
    const int height = image->GetHeight();
    if (rect.x1 < 0 || rect.y1 < 0 || rect.x2 > width || rect.y2 > height || rect.x2 <= rect.x1 ||
        rect.y2 <= rect.y1) {
        return false;
    }
    const int w0 = rect.x2 - rect.x1;
    const int h0 = rect.y2 - rect.y1;
    if (h0 > w0) {
        const int t = (h0 - w0) / 2;
        rect.x1 -= t;
        rect.x2 += t;
        if (rect.x1 < 1 || rect.x2 >= width) return false;
    }
    m.rect = rect;
    m.w = rect.x2 - rect.x1;
    m.h = rect.y2 - rect.y1;
    m.cx = (rect.x1 + rect.x2) / 2;
    m.cy = (rect.y1 + rect.y2) / 2;
    CIBRedEyeCorrectAuto::RedEyePrv_CalcAroundBlockPos(image, rect, m.rings);
    return true;
}

void Surround(const CIBImagesRAW8_0* image, Measure& m) {
    const int r = (std::max(m.w, m.h) + 1) / 2;
    double sum = 0.0;
    int64_t count = 0;
    ForEach(image, m.rect, [&](int x, int y, int R, int G, int B) {
        if (RedDominant(R, G, B) && G <= 199 && std::abs(x - m.cx) + std::abs(y - m.cy) <= r) {
            sum += Redness(R, G);
            ++count;
        }
    });
    m.centreRedness = count > 0 ? sum / static_cast<double>(count) : 0.0;
    for (int b = 0; b < 8; ++b) {
        double bs = 0.0;
        int64_t bc = 0;
        ForEach(image, m.rings.block[1][b], [&](int, int, int R, int G, int B) {
            if (RedDominant(R, G, B)) {
                bs += Redness(R, G);
                ++bc;
            }
        });
        m.blockRedness[b] = bc > 0 ? bs / static_cast<double>(bc) : 0.0;
    }
}

void RectStats(const CIBImagesRAW8_0* image, Measure& m) {
    int64_t sumS = 0, sumY = 0;
    int maxS = 0, minS = 255, maxY = 0, minY = 255;
    int64_t hueTotal = 0, hueRed = 0;
    int64_t redCount = 0, redSum = 0, redSq = 0;
    int64_t darkCount = 0, darkSum = 0;
    int64_t hueCount = 0, hueSum = 0;
    int hueMax = 0, hueMin = 255;
    int maxSStep = 0;
    int64_t rStepSum = 0;
    int prevS = 0, prevR = 0;
    ForEach(image, m.rect, [&](int x, int, int R, int G, int B) {
        const int s = SatPercent(R, G, B);
        const int yv = Luma(R, G, B);
        const int h = Hue(R, G, B);
        sumS += s;
        sumY += yv;
        maxS = std::max(maxS, s);
        minS = std::min(minS, s);
        maxY = std::max(maxY, yv);
        minY = std::min(minY, yv);
        ++hueTotal;
        if (h <= 20 || h >= 331) ++hueRed;
        if (RedDominant(R, G, B)) {
            ++redCount;
            redSum += R;
            redSq += static_cast<int64_t>(R) * R;
        }
        if (yv <= 200) {
            ++darkCount;
            darkSum += yv;
        }
        if (RedHue(h)) {
            ++hueCount;
            hueSum += s;
            hueMax = std::max(hueMax, s);
            hueMin = std::min(hueMin, s);
        }
        if (x > m.rect.x1) {
            maxSStep = std::max(maxSStep, std::abs(s - prevS));
            rStepSum += std::abs(R - prevR);
        }
        prevS = s;
        prevR = R;
    });
    m.n = m.w * m.h;
    m.meanS = Mean(sumS, m.n);
    m.meanY = Mean(sumY, m.n);
    m.maxS = maxS;
    m.minS = m.n > 0 ? minS : 0;
    m.maxY = maxY;
    m.minY = m.n > 0 ? minY : 0;
    m.hueTotal = hueTotal;
    m.hueRed = hueRed;
    m.redMeanR = Mean(redSum, redCount);
    if (redCount > 0) {
        // The sum of (R - mean)^2 with the integer mean, from the sums of R and R^2.
        const int64_t mean = m.redMeanR;
        const int64_t sq = redSq - 2 * mean * redSum + redCount * mean * mean;
        m.redDevR = static_cast<int>(std::sqrt(static_cast<double>(sq / redCount)));
    } else {
        m.redDevR = 0;
    }
    m.darkMeanY = Mean(darkSum, darkCount);
    m.hueMeanS = Mean(hueSum, hueCount);
    m.hueMaxS = hueCount > 0 ? hueMax : 0;
    m.hueMinS = hueCount > 0 ? hueMin : 0;
    m.maxSStep = maxSStep;
    const int64_t pairs = static_cast<int64_t>(m.h) * (m.w - 1);
    m.meanRStep = pairs > 0 ? static_cast<int>(rStepSum / pairs) : 0;
}

void RingLuma(const CIBImagesRAW8_0* image, Measure& m) {
    int ring1Max = m.maxY, ring1Min = m.minY;
    int rgMax = -1, rgMin = 256;
    for (int k = 0; k < 4; ++k) {
        int64_t ringSum = 0, ringCount = 0;
        for (int b = 0; b < 8; ++b) {
            int64_t count = 0, sum = 0;
            int maxY = 0, minY = 255, maxRG = 0, minRG = 255;
            ForEach(image, m.rings.block[k][b], [&](int, int, int R, int G, int B) {
                const int yv = Luma(R, G, B);
                const int rg = std::max(R - G, 0);
                ++count;
                sum += yv;
                maxY = std::max(maxY, yv);
                minY = std::min(minY, yv);
                maxRG = std::max(maxRG, rg);
                minRG = std::min(minRG, rg);
            });
            m.blockCount[k][b] = static_cast<int>(count);
            m.blockMeanY[k][b] = Mean(sum, count);
            ringSum += sum;
            ringCount += count;
            if (k == 0 && count > 0) {
                ring1Max = std::max(ring1Max, maxY);
                ring1Min = std::min(ring1Min, minY);
                rgMax = std::max(rgMax, maxRG);
                rgMin = std::min(rgMin, minRG);
            }
        }
        m.ringMeanY[k] = Mean(ringSum, ringCount);
    }
    m.ring1LumaRange = ring1Max - ring1Min;
    m.ring1RGRange = rgMax >= 0 ? rgMax - rgMin : 0;
    int largest = 0, smallest = 255;
    for (int b = 0; b < 8; ++b) {
        largest = std::max(largest, m.blockMeanY[1][b]);
        smallest = std::min(smallest, m.blockMeanY[1][b]);
    }
    m.ring2LumaSpread = largest - smallest;
}

void RingSaturation(const CIBImagesRAW8_0* image, const CIBRedEyeParam& p, Measure& m) {
    int32_t hist[360] = {};
    for (int k = 0; k < 4; ++k) {
        int64_t ringSum = 0, ringCount = 0, jointSum = static_cast<int64_t>(m.meanS) * m.n;
        for (int b = 0; b < 8; ++b) {
            int64_t count = 0, sum = 0, low = 0;
            ForEach(image, m.rings.block[k][b], [&](int, int, int R, int G, int B) {
                const int s = SatPercent(R, G, B);
                ++count;
                sum += s;
                if (p.useLowSatRing && s < ValuePercent(R, G, B) * p.lowSatFactor) ++low;
                if (k == 3) ++hist[Hue(R, G, B)];
            });
            m.blockMeanS[k][b] = Mean(sum, count);
            ringSum += sum;
            ringCount += count;
            jointSum += static_cast<int64_t>(m.blockMeanS[k][b]) * count;
            if (k == 1) m.ring2LowSat += low;
        }
        m.ringCount[k] = ringCount;
        m.ringMeanS[k] = Mean(ringSum, ringCount);
        m.jointCount[k] = m.n + ringCount;
        m.jointMeanS[k] = Mean(jointSum, m.jointCount[k]);
    }
    m.ring4NonRed = NonRedSum(hist, p.outerRedHueWidth);

    // The saturated pixels of ring 4 around the rectangle (its bounds taken inclusively).
    int32_t satHist[360] = {};
    const CIBRect& r = m.rect;
    const int limit = m.jointMeanS[3];
    ForEach(image, m.rings.box[3], [&](int x, int y, int R, int G, int B) {
        if ((x < r.x1 || x > r.x2 || y < r.y1 || y > r.y2) && SatPercent(R, G, B) >= limit) {
            ++satHist[Hue(R, G, B)];
        }
    });
    m.ring4SatNonRed = NonRedSum(satHist, p.outerSatRedHueWidth);
}

void RingEdges(const CIBImagesRAW8_0* image, CIBImageY8* map, Measure& m) {
    // Edge strengths depend on the image only: compute them once over the largest box and read
    // every ring from there.
    const CIBRect& box4 = m.rings.box[3];
    const int bw = box4.x2 - box4.x1;
    const int bh = box4.y2 - box4.y1;
    std::vector<uint8_t> edge(static_cast<size_t>(bw) * static_cast<size_t>(bh));
    for (int y = box4.y1; y < box4.y2; ++y) {
        uint8_t* e = edge.data() + static_cast<size_t>(y - box4.y1) * bw;
        for (int x = box4.x1; x < box4.x2; ++x)
            e[x - box4.x1] = static_cast<uint8_t>(EdgeStrength(image, x, y));
    }
    auto at = [&](int x, int y) {
        return edge[static_cast<size_t>(y - box4.y1) * bw + (x - box4.x1)];
    };

    for (int k = 0; k < 4; ++k) {
        const CIBRect& box = m.rings.box[k];
        int64_t count = 0, sum = 0;
        int mx = 0, mn = 255;
        for (int y = box.y1; y < box.y2; ++y) {
            for (int x = box.x1; x < box.x2; ++x) {
                const int e = at(x, y);
                ++count;
                sum += e;
                mx = std::max(mx, e);
                mn = std::min(mn, e);
            }
        }
        const int mean = Mean(sum, count);
        m.edgeMean[k] = mean;
        m.edgeMax[k] = count > 0 ? mx : 0;
        m.edgeMin[k] = count > 0 ? mn : 0;
        // The strong-edge pixels (E >= mean) are the 0 pixels of the thresholded map.
        int64_t zeros = 0, zx = 0, zy = 0;
        int64_t inner = 0, innerZeros = 0, outer = 0, outerZeros = 0;
        const int qw = (box.x2 - box.x1) / 4;
        const int qh = (box.y2 - box.y1) / 4;
        for (int y = box.y1; y < box.y2; ++y) {
            for (int x = box.x1; x < box.x2; ++x) {
                const bool zero = at(x, y) >= mean;
                if (zero) {
                    ++zeros;
                    zx += x;
                    zy += y;
                }
                if (k == 3) {
                    if (std::abs(x - m.cx) <= qw && std::abs(y - m.cy) <= qh) {
                        ++inner;
                        innerZeros += zero;
                    } else {
                        ++outer;
                        outerZeros += zero;
                    }
                }
            }
        }
        m.centroidX[k] = zeros > 0 ? static_cast<int>(zx / zeros) : 0;
        m.centroidY[k] = zeros > 0 ? static_cast<int>(zy / zeros) : 0;
        if (k == 3) {
            m.innerDensity = 0.0;
            m.densityRatio = 0.0;
            if (inner > 0 && outer > 0) {
                m.innerDensity = static_cast<double>(innerZeros) / static_cast<double>(inner);
                const double outerDensity =
                    static_cast<double>(outerZeros) / static_cast<double>(outer);
                if (outerDensity > 0.0) m.densityRatio = m.innerDensity / outerDensity;
            }
            // The map keeps the last ring's result inside its box.
            for (int y = box.y1; y < box.y2; ++y) {
                uint8_t* row = map->RowPtr(y);
                for (int x = box.x1; x < box.x2; ++x) row[x] = at(x, y) < mean ? 255 : 0;
            }
        }
    }
}

}  // namespace ibredeye

void CIBRedEyeCorrectAuto::RedEyePrv_CalcAroundBlockPos(const CIBImageBase* image, const CIBRect& r,
                                                        IBRedEyeRings& rings) {
    const int width = image->GetWidth();
    const int height = image->GetHeight();
    const int hw = (r.x2 - r.x1) / 2;
    const int hh = (r.y2 - r.y1) / 2;
    auto cx = [&](int v) { return ibredeye::Clamp(v, 0, width); };
    auto cy = [&](int v) { return ibredeye::Clamp(v, 0, height); };
    for (int k = 1; k <= 4; ++k) {
        const int xl = cx(r.x1 - k * hw), xr = cx(r.x2 + k * hw);
        const int yt = cy(r.y1 - k * hh), yb = cy(r.y2 + k * hh);
        const int x1 = cx(r.x1), x2 = cx(r.x2), y1 = cy(r.y1), y2 = cy(r.y2);
        CIBRect* b = rings.block[k - 1];
        b[0] = {xl, yt, x1, y1};
        b[1] = {x1, yt, x2, y1};
        b[2] = {x2, yt, xr, y1};
        b[3] = {xl, y1, x1, y2};
        b[4] = {x2, y1, xr, y2};
        b[5] = {xl, y2, x1, yb};
        b[6] = {x1, y2, x2, yb};
        b[7] = {x2, y2, xr, yb};
        rings.box[k - 1] = {xl, yt, xr, yb};
    }
}

int CIBRedEyeCorrectAuto::RedEyePrv_B10GetOrignalSobelR(const CIBImagesRAW8_0* image, int x,
                                                        int y) {
    return ibredeye::Sobel(image, x, y, 0);
}

int CIBRedEyeCorrectAuto::RedEyePrv_B10GetOrignalSobelG(const CIBImagesRAW8_0* image, int x,
                                                        int y) {
    return ibredeye::Sobel(image, x, y, 1);
}

int CIBRedEyeCorrectAuto::RedEyePrv_B10GetOrignalSobelB(const CIBImagesRAW8_0* image, int x,
                                                        int y) {
    return ibredeye::Sobel(image, x, y, 2);
}
