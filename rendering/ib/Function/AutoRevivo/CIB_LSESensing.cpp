// The light-source estimation's sensing: face and block colours and the estimate.
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <new>
#include <vector>

#include "CIBParamPrv.h"
#include "Function/AutoRevivo/CIB_LSE.h"

namespace {

// Candidate k stands for a temperature of 3000 + 1000 * k, so the six run from 3000 to 8000.
constexpr int kCandidates = 6;

struct Rgb {
    int r;
    int g;
    int b;
};

Rgb ToRgb(int y, int cb, int cr) {
    return {static_cast<int>(y + 1.401978 * cr), static_cast<int>(y - 0.34412 * cb - 0.71411 * cr),
            static_cast<int>(y + 1.771973 * cb)};
}

// Fills two neighbouring records, Y, Cb, Cr at slot and the matching R, G, B after it, so slots
// must be at least two apart.
void StoreColour(CIBParamPrv* prv, int slot, int y, int cb, int cr) {
    const Rgb c = ToRgb(y, cb, cr);
    prv->lseColors[slot] = {{y, cb, cr}};
    prv->lseColors[slot + 1] = {{c.r, c.g, c.b}};
}

// Every conversion of the estimate to an integer; a value that is not finite ends the estimate
// with the recoverable 15 instead of becoming an arbitrary integer.
int Truncate(double v) {
    if (!std::isfinite(v)) throw CIBException(CIBException::IBEX_MATH_DOMAIN);
    return static_cast<int>(v);
}

double Distance(double x0, double y0, double x1, double y1) {
    return std::sqrt((x0 - x1) * (x0 - x1) + (y0 - y1) * (y0 - y1));
}

int Distance3(const int* a, const int* b) {
    const int dr = a[0] - b[0];
    const int dg = a[1] - b[1];
    const int db = a[2] - b[2];
    return Truncate(std::sqrt(static_cast<double>(dr * dr + dg * dg + db * db)));
}

// Distinct colours (R, G, B rounded down to multiples of 4) with their counts, in order of
// first appearance.
class ColourList {
public:
    ColourList() : m_slot(64 * 64 * 64, -1) {}
    void Add(int r, int g, int b) {
        // Six bits per channel form an 18-bit index into m_slot, where -1 marks a colour not yet
        // seen. 13, 7, 255 is kept as 12, 4, 252. The arguments must be byte values, or the index
        // leaves the table.
        const int key = ((r >> 2) << 12) | ((g >> 2) << 6) | (b >> 2);
        int& slot = m_slot[key];
        if (slot < 0) {
            slot = static_cast<int>(m_colours.size());
            m_colours.push_back({{r & ~3, g & ~3, b & ~3}, 0});
        }
        ++m_colours[slot].count;
    }
    struct Entry {
        int rgb[3];
        int count;
    };
    const std::vector<Entry>& Colours() const { return m_colours; }

private:
    std::vector<int> m_slot;
    std::vector<Entry> m_colours;
};

// The image statistics every path starts from.
struct Histograms {
    std::vector<int32_t> chroma;  // [(Cr byte) * 256 + Cb byte]
    int64_t count[256] = {};
    int64_t cbSum[256] = {};
    int64_t crSum[256] = {};
    int64_t total = 0;

    Histograms() : chroma(256 * 256, 0) {}
    // Both means divide by the level's count, so callers must skip empty levels.
    int MeanCb(int level) const { return static_cast<int>(cbSum[level] / count[level]); }
    int MeanCr(int level) const { return static_cast<int>(crSum[level] / count[level]); }
    // Takes chroma centred on zero and reads bins outside the byte range as empty, so a search
    // window may hang over the edge.
    int32_t At(int cb, int cr) const {
        if (cb < -128 || cb > 127 || cr < -128 || cr > 127) return 0;
        return chroma[(cr + 128) * 256 + cb + 128];
    }
};

// Walks three-byte pixels row by row through the stride, so padding at row ends is not passed to
// fn. The 64-bit product keeps the offset of large images from overflowing.
template <class Fn>
void ForEachPixel(const CIBImageBase& image, Fn&& fn) {
    const auto* base = static_cast<const uint8_t*>(image.GetImagePtr());
    for (int y = 0; y < image.GetHeight(); ++y) {
        const uint8_t* p = base + static_cast<int64_t>(y) * image.GetStride();
        for (int x = 0; x < image.GetWidth(); ++x, p += 3) fn(x, y, p);
    }
}

// Averages the bright levels whose chroma has higher cb and lower cr than the mean face and stores
// the result as the highlight; its distance from the face chroma becomes the reliability. No
// temperature is estimated: at both 10000 and 20000 the parameter making does nothing. The caller
// must make sure that samples exist, since their count is a divisor.
void FacePath(const Histograms& h, CIBParamPrv* prv) {
    const CIBArray<LSEColorRecord, 256>& faces = prv->lseFaceSamples;
    int64_t cbSum = 0;
    int64_t crSum = 0;
    for (int i = 0; i < faces.GetCount(); ++i) {
        cbSum += faces[i].value[1];
        crSum += faces[i].value[2];
    }
    const int cbf = static_cast<int>(cbSum / faces.GetCount());
    const int crf = static_cast<int>(crSum / faces.GetCount());
    const int64_t limit = static_cast<int64_t>(0.01 * static_cast<double>(h.total));
    int64_t sums[4] = {0, 0, 0, 0};
    int64_t running = 0;
    // Starts at 254, leaving out level 255, though h.total still counts it. The level that crosses
    // the limit is itself included: with 1000000 pixels the scan ends once more than 10000 have
    // been counted.
    for (int level = 254; level >= 0; --level) {
        if (h.count[level] == 0) continue;
        const int cb = h.MeanCb(level);
        const int cr = h.MeanCr(level);
        if (cb > cbf && cr < crf) {
            sums[0] += level * h.count[level];
            sums[1] += cb * h.count[level];
            sums[2] += cr * h.count[level];
            sums[3] += h.count[level];
        }
        running += h.count[level];
        if (running > limit) break;
    }
    if (sums[3] == 0) {
        prv->colorTemperature = 10000;
        prv->lseReliability = 0;
        return;
    }
    const int y = static_cast<int>(sums[0] / sums[3]);
    const int cb = static_cast<int>(sums[1] / sums[3]);
    const int cr = static_cast<int>(sums[2] / sums[3]);
    StoreColour(prv, 0, y, cb, cr);
    prv->colorTemperature = 20000;
    const double d = Distance(cr, cb, crf, cbf);
    // A distance of 9 gives 60.
    prv->lseReliability = d > 15.0 ? 100 : Truncate(6.666666666666667 * d);
}

// The highlight chroma is kept near the white locus and neutralised far from it.
void WhiteLocus(int& cb, int& cr, const LSETables& t) {
    double dist[7];
    int index[7];
    for (int i = 0; i < 7; ++i) {
        dist[i] = Distance(cb, cr, t.whiteCb[i], t.whiteCr[i]);
        index[i] = i;
    }
    for (int k = 0; k < 7; ++k) {
        for (int j = k + 1; j < 7; ++j) {
            if (dist[j] < dist[k]) {
                std::swap(dist[j], dist[k]);
                std::swap(index[j], index[k]);
            }
        }
    }
    // The extra length of the path through the chroma between its two nearest locus points: zero
    // on the segment that joins them, growing away from it. L = 10 gives E = 0.5, which halves cb
    // and cr.
    const double L = dist[0] + dist[1] -
                     Distance(t.whiteCb[index[0]], t.whiteCr[index[0]], t.whiteCb[index[1]],
                              t.whiteCr[index[1]]);
    const double E = L < 5.0 ? 1.0 : (L > 15.0 ? 0.0 : 1.0 - 0.1 * (L - 5.0));
    cb = Truncate(cb * E);
    cr = Truncate(cr * E);
}

// Where on the skin locus the skin centre lies, and which illuminants can explain it.
struct SkinClass {
    int L1;
    int L2;
    int L3;
    int m;
    int x0;
    int y0;
    int anchorX;
    int anchorY;
    // Upper bound for the summed distances to the anchor and to x0, y0, which makes an ellipse in
    // the chroma plane.
    int limit;
    int first;  // candidate illuminants first .. last
    int last;
};

// Compares the skin centre's radius with those of three locus points, about -17, 22 for L1, -43.8,
// 41.9 for L2 and 0.3, 10.8 for L3, and picks the candidates by the nearest. Ties go to L2, then
// L3. Only the two branches on the L2 side call CIB_LSEIndoorReliability, which replaces the 100
// set here.
SkinClass ClassifySkin(int cbc, int crc, CIBParamPrv* prv) {
    const double rho = std::sqrt(static_cast<double>(cbc * cbc + crc * crc));
    SkinClass s{};
    s.L1 = Truncate(std::fabs(27.80287754891569 - rho));
    s.L2 = Truncate(std::fabs(60.61574065038635 - rho));
    s.L3 = Truncate(std::fabs(10.787559116618736 - rho));
    s.m = std::min({s.L2, s.L3, s.L1});
    prv->indoorReliability = 100;
    double x0 = 0.0;
    double y0 = 0.0;
    if (s.L2 == s.m) {
        // L2 = 10 and L1 = 22 give p = 0.625 and a point that truncates to -27, 29. It lies 20
        // from the anchor -43, 41, so limit becomes 25. The radii are too far apart for both
        // distances to be zero.
        const double p = 2.0 * s.L2 / (s.L1 + s.L2);
        x0 = 26.8029 * p - 43.8029;
        y0 = -19.89957 * p + 41.89957;
        CIB_LSEIndoorReliability(prv);
        s.first = 0;
        s.last = 2;
        s.anchorX = -43;
        s.anchorY = 41;
    } else if (s.L3 == s.m) {
        const double p = 2.0 * s.L3 / (s.L1 + s.L3);
        x0 = -17.256888 * p + 0.256888;
        y0 = 11.2155 * p + 10.7845;
        s.first = 3;
        s.last = 5;
        s.anchorX = 0;
        s.anchorY = 10;
    } else if (s.L2 < s.L3) {
        const double p = 2.0 * s.L1 / (s.L1 + s.L2);
        x0 = -26.8029 * p - 17.0;
        y0 = 19.89957 * p + 22.0;
        CIB_LSEIndoorReliability(prv);
        s.first = 2;
        s.last = 3;
        s.anchorX = -17;
        s.anchorY = 22;
    } else {
        const double p = 2.0 * s.L1 / (s.L1 + s.L3);
        x0 = 17.256888 * p - 17.0;
        y0 = -11.2155 * p + 22.0;
        s.first = 3;
        s.last = 4;
        s.anchorX = -17;
        s.anchorY = 22;
    }
    s.x0 = Truncate(x0);
    s.y0 = Truncate(y0);
    s.limit = Truncate(Distance(s.anchorX, s.anchorY, s.x0, s.y0)) + 5;
    return s;
}

constexpr int kGainsR[] = {102, 532, 962, 1392, 1822};
constexpr int kGainsG[] = {102, 655, 1208, 1761};
constexpr int kGainsB[] = {102, 594, 1086, 1578};

// Fixed point with 1024 as 1.0, for the offset too: v = 100, gain 1392 and offset -1232 give
// 137968 >> 10 = 134.
int Channel(int v, int gain, int offset) {
    return (v * gain + offset) >> 10;
}

// Counts pixels, not distinct colours. The two distances together may not exceed limit, so a
// colour votes when its adjusted value lies in an ellipsoid with dark and bright as foci.
int Votes(const std::vector<ColourList::Entry>& list, const int (&gain)[3], const int (&off)[3],
          const int* dark, const int* bright, int limit) {
    int votes = 0;
    for (const ColourList::Entry& e : list) {
        const int c[3] = {Channel(e.rgb[0], gain[0], off[0]), Channel(e.rgb[1], gain[1], off[1]),
                          Channel(e.rgb[2], gain[2], off[2])};
        if (Distance3(c, dark) + Distance3(c, bright) <= limit) votes += e.count;
    }
    return votes;
}

// The grid search over per-channel gains and offsets; the temperature from the votes, or the
// fallback when no combination was accepted.
double GridSearch(const SkinClass& s, const Rgb& skin, int skinY, const ColourList& skinList,
                  const ColourList& whiteList, bool analysisFaces, const LSETables& t) {
    double acc[kCandidates] = {};
    int counted = 0;
    // 80 gain triples times 810 offset triples make 64800 combinations, so the cheap tests on the
    // one mean skin colour come before the passes over the colour lists.
    for (int gr : kGainsR) {
        for (int gg : kGainsG) {
            for (int gb : kGainsB) {
                for (int kr = 0; kr < 9; ++kr) {
                    const int orr = -20480 + 4812 * kr;
                    const int r = Channel(skin.r, gr, orr);
                    for (int kg = 0; kg < 10; ++kg) {
                        const int og = -20480 + 4301 * kg;
                        const int g = Channel(skin.g, gg, og);
                        for (int kb = 0; kb < 9; ++kb) {
                            const int ob = -20480 + 4812 * kb;
                            const int b = Channel(skin.b, gb, ob);
                            const int lum = Truncate(0.299 * r + 0.587 * g + 0.114 * b);
                            if (std::abs(lum - skinY) > 60) continue;
                            const int cb = Truncate(-0.1687 * r - 0.3312 * g + 0.5 * b);
                            const int cr = Truncate(0.5 * r - 0.4187 * g - 0.0813 * b);
                            if (Truncate(Distance(cb, cr, s.x0, s.y0)) +
                                    Truncate(Distance(cb, cr, s.anchorX, s.anchorY)) >
                                s.limit) {
                                continue;
                            }
                            const int gain[3] = {gr, gg, gb};
                            const int off[3] = {orr, og, ob};
                            int votes[kCandidates] = {};
                            bool any = false;
                            for (int k = s.first; k <= s.last; ++k) {
                                votes[k] = Votes(skinList.Colours(), gain, off, t.skinDark[k],
                                                 t.skinBright[k], t.skinLimit[k]);
                                any = any || votes[k] != 0;
                            }
                            // Whites can add votes but can't make a combination count: without a
                            // skin vote for some candidate it is dropped.
                            if (!any) continue;
                            for (int k = s.first; k <= s.last; ++k) {
                                votes[k] += Votes(whiteList.Colours(), gain, off, t.greyDark[k],
                                                  t.greyBright[k], t.greyLimit[k]);
                                acc[k] += votes[k];
                            }
                            ++counted;
                        }
                    }
                }
            }
        }
    }
    if (counted > 0) {
        double weighted = 0.0;
        double sum = 0.0;
        for (int k = 0; k < kCandidates; ++k) {
            // Mean temperature weighted by votes: 300 votes for 4000 and 100 for 5000 give 4250.
            weighted += (3000.0 + 1000.0 * k) * acc[k];
            sum += acc[k];
        }
        if (sum > 0.0) return weighted / sum;
    }
    // Without an accepted combination the position between the radii decides: L2 = 10 and L1 = 22
    // give q = 0.625 and 3781.25. 5500 is left for the other skin classes and for photos without
    // analysed faces.
    if (analysisFaces) {
        if (s.L2 == s.m) {
            const double q = 2.0 * s.L2 / (s.L1 + s.L2);
            return (1.0 - q) * 3000.0 + q * 4250.0;
        }
        if (s.L3 == s.m) {
            const double q = 2.0 * s.L3 / (s.L1 + s.L3);
            return (1.0 - q) * 8000.0 + q * 6750.0;
        }
    }
    return 5500.0;
}

// Works in order: the highlight, the skin centre from the chroma histogram, the pixels around
// both, then the temperature. 30000 and 40000 mark the two early ends, and the parameter making
// does nothing for either.
void NoFacePath(CIBImagesRAW8_0* rgb, CIBImageYCC24* ycc, const Histograms& h, CIBParamPrv* prv) {
    const LSETables& t = CIB_LSETables();
    prv->lseReliability = 0;
    int yh = 0;
    int cbh = 0;
    int crh = 0;
    CIB_LSECalcHLP(yh, cbh, crh, prv);
    WhiteLocus(cbh, crh, t);
    StoreColour(prv, 0, yh, cbh, crh);

    // Skin-like colours sit 17 towards -Cb and 22 towards +Cr of the highlight.
    const int c0 = std::clamp(cbh, -108, 147);
    int64_t n = 0;
    int64_t cbSum = 0;
    int64_t crSum = 0;
    if (c0 - 6 <= cbh) {
        // Covers 3 bins on each side of the offset, 7 by 7 in all. The clamp on c0 keeps cb from
        // starting below -128.
        for (int cb = c0 - 20; cb <= cbh - 14; ++cb) {
            for (int cr = crh + 19; cr <= crh + 25; ++cr) {
                const int64_t k = h.At(cb, cr);
                n += k;
                cbSum += cb * k;
                crSum += cr * k;
            }
        }
    }
    if (n == 0) {
        prv->colorTemperature = 30000;
        return;
    }
    const int cbc = static_cast<int>(cbSum / n);
    const int crc = static_cast<int>(crSum / n);

    int64_t skin[4] = {0, 0, 0, 0};
    ColourList skinList;
    ColourList whiteList;
    const auto* rgbBase = static_cast<const uint8_t*>(rgb->GetImagePtr());
    // The RGB pixel is read at the YCC pixel's coordinates, which works because CIB_LSESensing
    // insists on equal sizes. A squared distance of 24 admits chroma up to about 4.9 from either
    // centre.
    ForEachPixel(*ycc, [&](int x, int y, const uint8_t* p) {
        const int cb = p[1] - 128;
        const int cr = p[2] - 128;
        const uint8_t* q = rgbBase + static_cast<int64_t>(y) * rgb->GetStride() + 3 * x;
        if ((cb - cbh) * (cb - cbh) + (cr - crh) * (cr - crh) <= 24) {
            whiteList.Add(q[0], q[1], q[2]);
        } else if ((cb - cbc) * (cb - cbc) + (cr - crc) * (cr - crc) <= 24) {
            skin[0] += p[0];
            skin[1] += cb;
            skin[2] += cr;
            ++skin[3];
            skinList.Add(q[0], q[1], q[2]);
        }
    });
    // No pixel close enough to the skin centre leaves a black skin colour.
    const int ys = skin[3] > 0 ? static_cast<int>(skin[0] / skin[3]) : 0;
    const int cbs = skin[3] > 0 ? static_cast<int>(skin[1] / skin[3]) : 0;
    const int crs = skin[3] > 0 ? static_cast<int>(skin[2] / skin[3]) : 0;
    StoreColour(prv, 2, ys, cbs, crs);
    const Rgb skinRgb = ToRgb(ys, cbs, crs);
    // Gains have no effect on a skin of zero, so the search is not started.
    if (skinRgb.r == 0 && skinRgb.g == 0 && skinRgb.b == 0) {
        prv->colorTemperature = 40000;
        return;
    }
    const SkinClass s = ClassifySkin(cbc, crc, prv);
    const double T =
        GridSearch(s, skinRgb, ys, skinList, whiteList, prv->analysisInfo.faceCount > 0, t);
    prv->colorTemperature = Truncate(T + 0.5);
}

}  // namespace

void CIB_LSECalcHLP(int& y, int& cb, int& cr, CIBParamPrv* prv) {
    const LSEColorRecord* parts = prv->blockColors;
    constexpr int kParts = 36;
    int ymax = 0;
    int ymin = 255;
    for (int i = 0; i < kParts; ++i) {
        ymax = std::max(ymax, parts[i].value[0]);
        ymin = std::min(ymin, parts[i].value[0]);
    }
    const int m = std::max(ymax - 50, ymin);
    double w = 0.0;
    double cbSum = 0.0;
    double crSum = 0.0;
    for (int i = 0; i < kParts; ++i) {
        const int py = parts[i].value[0];
        double k = 0.0;
        // Tested first so that equally bright blocks, where ymax equals m, don't reach the
        // division.
        if (py >= ymax) {
            k = 1.0;
        } else if (py > m) {
            k = static_cast<double>(py - m) / (ymax - m);
        }
        w += k;
        cbSum += k * parts[i].value[1];
        crSum += k * parts[i].value[2];
    }
    y = ymax;
    cb = 0;
    cr = 0;
    if (w > 0.1) {
        cb = Truncate(cbSum / w + 0.5);
        cr = Truncate(crSum / w + 0.5);
    }
}

// Adds up the luma means of the blocks where blue is at least red and green and the luma variance
// is at most 99. Half of the sum, capped at 200, is taken off 100: a sum of 120 leaves 40, and 200
// or more leaves 0.
int CIB_LSEIndoorReliability(CIBParamPrv* prv) {
    int s = 0;
    for (const auto& row : prv->analysisInfo.part) {
        for (const _ANALYSIS_BLOCK& part : row) {
            const int r = part.channel[_ANALYSIS_BLOCK::kR].mean;
            const int g = part.channel[_ANALYSIS_BLOCK::kG].mean;
            const int b = part.channel[_ANALYSIS_BLOCK::kB].mean;
            if (b >= r && b >= g && part.channel[_ANALYSIS_BLOCK::kY].variance <= 99) {
                s += part.channel[_ANALYSIS_BLOCK::kY].mean;
            }
        }
    }
    prv->indoorReliability = 100 - std::min(s, 200) / 2;
    return prv->indoorReliability;
}

// Gathers the histograms in one pass, then takes FacePath when face samples exist and NoFacePath
// otherwise. The results stay in prv for the parameter making: the temperature, or a marker of
// 10000 and above, with the reliabilities and colour records.
void CIB_LSESensing(CIBImagesRAW8_0* rgb, CIBImageYCC24* ycc, CIBParamPrv* prv) {
    if (rgb == nullptr || ycc == nullptr || prv == nullptr) {
        throw CIBException(CIBException::IBEX_INVALID_ARGUMENT);
    }
    // NoFacePath uses one set of coordinates for both images, so a smaller RGB image would be read
    // out of bounds.
    if (rgb->GetWidth() != ycc->GetWidth() || rgb->GetHeight() != ycc->GetHeight()) {
        throw CIBException(CIBException::IBEX_INVALID_ARGUMENT);
    }
    try {
        Histograms h;
        ForEachPixel(*ycc, [&](int, int, const uint8_t* p) {
            ++h.chroma[p[2] * 256 + p[1]];
            ++h.count[p[0]];
            h.cbSum[p[0]] += p[1] - 128;
            h.crSum[p[0]] += p[2] - 128;
            ++h.total;
        });
        if (prv->lseFaceSamples.GetCount() > 0) {
            FacePath(h, prv);
        } else {
            prv->lseReliability = 0;
            NoFacePath(rgb, ycc, h, prv);
        }
    } catch (const std::bad_alloc&) {
        // The histograms and colour lists allocate vectors; a failed allocation reaches the caller
        // as a CIBException like the other errors here.
        throw CIBException(CIBException::IBEX_OUT_OF_MEMORY);
    }
}
