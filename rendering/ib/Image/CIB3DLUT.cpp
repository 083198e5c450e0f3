// A 3D lookup table: output colours at the nodes of a grid over the input cube.
#include "Image/CIB3DLUT.h"

#include <algorithm>

#include "Image/IBMath.h"
#include "Image/IBMemory.h"

// Allocates and fills the tables that turn a fixed-point sample into a node number and a weight,
// and gives access to the node colours. SetUpLUT has to run before node values are written, since
// it provides their memory and discards earlier contents. After that SetStraightTable can write
// the identity in one pass, or a caller can select a node, read its colour with GetCurrentsYCC and
// store a changed one with SetCurrentsYCC. Those two share the current node and the colour-space
// word.
#define IB_3DLUT_TEMPLATE template <typename T, int Grid, int Step, int Max, int Min, int FracBits>
#define IB_3DLUT CIB3DLUT<T, Grid, Step, Max, Min, FracBits>

IB_3DLUT_TEMPLATE
void IB_3DLUT::SetUpLUT() {
    // Besides releasing old tables, this nulls the three pointers, so the catch block below frees
    // only what this call obtained.
    Delete();
    try {
        m_table = static_cast<T*>(IBAlloc(sizeof(T) * static_cast<unsigned long>(kNodeValues)));
        m_weight = static_cast<int32_t*>(
            IBAlloc(sizeof(int32_t) * static_cast<unsigned long>(kPositions)));
        m_index = static_cast<int32_t*>(
            IBAlloc(sizeof(int32_t) * static_cast<unsigned long>(kPositions)));
    } catch (...) {
        Delete();
        throw;
    }

    // Distances in elements, three values per node with B running fastest. For Grid 17 they are 3,
    // 51 and 867, which puts the RGB corner 921 elements on.
    constexpr int g1 = 3;
    constexpr int g2 = 3 * Grid;
    constexpr int g3 = 3 * Grid * Grid;
    m_offset[kB] = g1;
    m_offset[kRB] = g3 + g1;
    m_offset[kR] = g3;
    m_offset[kGB] = g2 + g1;
    m_offset[kG] = g2;
    m_offset[kRG] = g3 + g2;
    m_offset[kRGB] = g3 + g2 + g1;

    // Full cells of W positions, then the last, shorter one of L positions whose top, Max
    // itself, puts all weight on the last node.
    constexpr int W = Step << FracBits;
    constexpr int P = (Grid - 2) * W;
    constexpr int L = kLastPosition - P;
    for (int k = 0; k < P; ++k) {
        // With Step 16 and 8 fraction bits W is 4096, so position 6144 gets node 1 and weight 2048
        // * 1024 / 4096 = 512.
        m_index[k] = k / W;
        m_weight[k] = (k % W) * kWeightOne / W;
    }
    // The shorter cell divides by its own length: for Grid 17, P is 61440 and L is 3840, so
    // position 65280 gets weight 1024. The index stays at Grid - 2, so a node above it exists even
    // there.
    for (int k = P; k <= kLastPosition; ++k) {
        m_index[k] = Grid - 2;
        m_weight[k] = (k - P) * kWeightOne / L;
    }
    m_allocated = true;
}

IB_3DLUT_TEMPLATE
void IB_3DLUT::Delete() {
    IBFree(m_table);
    IBFree(m_weight);
    IBFree(m_index);
    m_table = nullptr;
    m_weight = nullptr;
    m_index = nullptr;
    m_allocated = false;
    m_filled = false;
}

IB_3DLUT_TEMPLATE
T* IB_3DLUT::CurrentNodeValues() const {
    // SetCurrentNode stores its arguments unchecked, so they are tested here before they become an
    // offset.
    for (int32_t c : m_current) {
        if (c < 0 || c >= Grid) {
            throw CIBException(CIBException::IBEX_INVALID_ARGUMENT);
        }
    }
    if (m_table == nullptr) {
        throw CIBException(CIBException::IBEX_INVALID_ARGUMENT);
    }
    return m_table + NodeStart(m_current[0], m_current[1], m_current[2]);
}

IB_3DLUT_TEMPLATE
void IB_3DLUT::SetStraightTable() requires std::is_unsigned_v<T> {
    if (m_table == nullptr) {
        throw CIBException(CIBException::IBEX_INVALID_ARGUMENT);
    }
    auto nodeValue = [](int n) {
        // The minimum matters at the last node: 256 * 256 would wrap to 0 in an unsigned 16-bit
        // value, while 255 * 256 = 65280 fits.
        return static_cast<T>(std::min(Min + n * Step, Max) * (1 << FracBits));
    };
    for (int r = 0; r < Grid; ++r) {
        for (int g = 0; g < Grid; ++g) {
            for (int b = 0; b < Grid; ++b) {
                T* node = m_table + NodeStart(r, g, b);
                node[0] = nodeValue(r);
                node[1] = nodeValue(g);
                node[2] = nodeValue(b);
            }
        }
    }
    m_filled = true;
}

namespace {

// The sRGB curve, continued to negative values and not clamped.
double EncodeSRGBExtended(double v) {
    if (v < -0.0031308) {
        return -1.055 * IBpow(-v, 0.4166666666666667) + 0.055;
    }
    if (v <= 0.0031308) {
        return 12.92 * v;
    }
    return 1.055 * IBpow(v, 0.4166666666666667) - 0.055;
}

// Takes a value on the 0-255 scale and returns linear light with 1.0 as full scale; negatives take
// the linear branch and never reach the power.
double DecodeSRGB(double v) {
    const double u = v / 255.0;
    return u <= 0.04045 ? u / 12.92 : IBpow((u + 0.055) / 1.055, 2.4);
}

// Gamma 1/2.2 onto 0..255, kept to the range.
double EncodeAdobeClamped(double v) {
    if (v >= 1.0) {
        return 255.0;
    }
    if (v <= 0.0) {
        return 0.0;
    }
    return IBpow(v, 0.45454545454545453) * 255.0;
}

[[noreturn]] void ThrowColorSpace() {
    throw CIBException(CIBException::IBEX_UNSUPPORTED_COLOR_SPACE);
}

}  // namespace

IB_3DLUT_TEMPLATE
void IB_3DLUT::GetCurrentsYCC(double& y, double& cb,
                              double& cr) const requires std::is_unsigned_v<T> {
    if (m_colorSpace != 0 && m_colorSpace != 1) {
        ThrowColorSpace();
    }
    for (int32_t c : m_current) {
        // Unlike CurrentNodeValues, this asks for no node table, so a node's colour can be read
        // before set-up.
        if (c < 0 || c >= Grid) {
            throw CIBException(CIBException::IBEX_INVALID_ARGUMENT);
        }
    }
    // The node's nominal colour: Step units per node, so the last node reads one step past
    // Max here.
    double R = static_cast<double>(Step * m_current[0]);
    double G = static_cast<double>(Step * m_current[1]);
    double B = static_cast<double>(Step * m_current[2]);
    if (m_colorSpace == 1) {
        const double r = IBpow(R / 255.0, 2.2);
        const double g = IBpow(G / 255.0, 2.2);
        const double b = IBpow(B / 255.0, 2.2);
        const double r2 = 1.3978 * r - 0.3982 * g - 0.0001 * b;
        const double g2 = 0.0004 * r + g;
        const double b2 = 0.0001 * r - 0.0429 * g + 1.0427 * b;
        // The matrix can leave the range: pure green gives r2 = -0.3982, which the extended curve
        // carries on as a negative value.
        R = EncodeSRGBExtended(r2) * 255.0;
        G = EncodeSRGBExtended(g2) * 255.0;
        B = EncodeSRGBExtended(b2) * 255.0;
    }
    y = (0.299 * R + 0.587 * G) + 0.114 * B;
    cb = (-0.1687 * R - 0.3312 * G) + 0.5 * B;
    cr = (0.5 * R - 0.4187 * G) - 0.0813 * B;
}

IB_3DLUT_TEMPLATE
void IB_3DLUT::SetCurrentsYCC(double y, double cb, double cr) requires std::is_unsigned_v<T> {
    if (m_colorSpace != 0 && m_colorSpace != 1) {
        ThrowColorSpace();
    }
    T* node = CurrentNodeValues();
    double R = 1.401978 * cr + y;
    double G = (y - 0.34412 * cb) - 0.71411 * cr;
    double B = 1.771973 * cb + y;
    if (m_colorSpace == 1) {
        const double r = DecodeSRGB(R);
        const double g = DecodeSRGB(G);
        const double b = DecodeSRGB(B);
        R = EncodeAdobeClamped(0.7152 * r + 0.2848 * g);
        G = EncodeAdobeClamped(g - 0.0001 * b);
        B = EncodeAdobeClamped(0.0412 * g + 0.9591 * b);
    }
    static constexpr double kFull = static_cast<double>(Max * (1 << FracBits));
    auto store = [this](double v) {
        // The cast below truncates, so adding 0.5 rounds to nearest: at scale 256, 100.3 becomes
        // 25677.3 and is stored as 25677.
        const double d = v * m_scale + 0.5;
        if (!(d > 0.0)) {
            return static_cast<T>(0);  // negative (or not a number)
        }
        return static_cast<T>(d >= kFull ? kFull : d);
    };
    node[0] = store(R);
    node[1] = store(G);
    node[2] = store(B);
}

// These supply the definitions that the header declares extern. The signed table gets no
// SetStraightTable or YCC methods, as their constraint requires an unsigned T.
template class CIB3DLUT<unsigned short, 17, 16, 255, 0, 8>;
template class CIB3DLUT<short, 33, 16, 383, -128, 6>;
