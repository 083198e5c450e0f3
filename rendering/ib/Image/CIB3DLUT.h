// A 3D lookup table: output colours at the nodes of a grid over the input cube.
#pragma once

#include <cstdint>
#include <type_traits>
#include <utility>

#include "Image/CIBException.h"

// A 3D lookup table: output colours at the nodes of a grid over the input cube, R the outermost
// axis and B the innermost. Parameters:
//   T         type of the stored node values
//   Grid      nodes per axis
//   Step      distance between neighbouring nodes, in whole sample units
//   Max, Min  range of input values, in whole sample units
//   FracBits  fraction bits of the fixed-point samples that index the table
// Node n of an axis stands for Min + n * Step, except the last, which stands for Max; the last
// cell is therefore narrower than the others.
//
// Per table position k (a fixed-point sample taken relative to Min) the index table holds the
// node below k and the weight table the 10-bit weight (0 to 1024) of the node above, so the
// interpolation needs no division.
template <typename T, int Grid, int Step, int Max, int Min, int FracBits>
class CIB3DLUT {
public:
    using node_type = T;
    static constexpr int kGrid = Grid;
    static constexpr int kFracBits = FracBits;
    static constexpr int kNodes = Grid * Grid * Grid;
    static constexpr int kNodeValues = kNodes * 3;
    // Highest table position: Max itself.
    static constexpr int kLastPosition = (Max - Min) << FracBits;
    static constexpr int kPositions = kLastPosition + 1;
    // Fixed-point value of Min, subtracted from a sample to give its table position.
    static constexpr int kMinFixed = Min * (1 << FracBits);
    // Stored value of a whole sample unit.
    static constexpr int kOne = 1 << FracBits;
    static constexpr int kWeightOne = 1024;

    // Corner offsets, in elements of T, from a node to its neighbours.
    enum Corner { kB, kRB, kR, kGB, kG, kRG, kRGB, kCorners };

    static_assert(Grid >= 2 && Step > 0 && Max > Min);
    static_assert(Min + (Grid - 2) * Step < Max && Min + (Grid - 1) * Step >= Max);

    // Set-up may be left to the first use, for tables that most owners never touch.
    struct DeferSetUp {};

    CIB3DLUT() { SetUpLUT(); }
    explicit CIB3DLUT(DeferSetUp) {}
    virtual ~CIB3DLUT() { Delete(); }

    // The table owns its memory.
    CIB3DLUT(const CIB3DLUT&) = delete;
    CIB3DLUT& operator=(const CIB3DLUT&) = delete;

    // Allocates the node table and the index and weight tables and fills the latter two. The
    // node values are undefined afterwards, so the table counts as not filled. Tables held
    // from before are released first. On failure (code 2) nothing stays allocated.
    void SetUpLUT();

    // Releases the three tables; the node values are gone, so the table is no longer filled.
    void Delete();

    // Sets the table up unless it already is.
    void EnsureSetUp() {
        if (!m_allocated) {
            SetUpLUT();
        }
    }

    // The identity mapping: every node holds its own colour (the last node Max, not Max + 1).
    void SetStraightTable() requires std::is_unsigned_v<T>;

    // The colour of the current node as Y, Cb, Cr on the 0-255 scale; with colour-space word 1
    // the node colour is taken as Adobe RGB and turned into sRGB first. Code 17 for any word
    // but 0 and 1, code 3 for a current node outside the grid.
    void GetCurrentsYCC(double& y, double& cb, double& cr) const requires std::is_unsigned_v<T>;

    // Stores that Y, Cb, Cr colour as the output of the current node (with word 1 turned from
    // sRGB into Adobe RGB), rounded and kept to 0 .. full scale. Code 17 for any word but 0 and
    // 1 (the node is unchanged), code 3 for a current node outside the grid or no node table.
    void SetCurrentsYCC(double y, double cb, double cr) requires std::is_unsigned_v<T>;

    // Exchanges the tables and the state of two tables of one type; nothing is allocated.
    void Swap(CIB3DLUT& other) noexcept {
        std::swap(m_table, other.m_table);
        std::swap(m_offset, other.m_offset);
        std::swap(m_weight, other.m_weight);
        std::swap(m_index, other.m_index);
        std::swap(m_allocated, other.m_allocated);
        std::swap(m_filled, other.m_filled);
        std::swap(m_current, other.m_current);
        std::swap(m_colorSpace, other.m_colorSpace);
        std::swap(m_scale, other.m_scale);
    }

    bool IsAllocated() const { return m_allocated; }
    bool IsFilled() const { return m_filled; }
    // Set by a builder after it has written every node.
    void SetFilled(bool filled) { m_filled = filled; }

    void SetCurrentNode(int r, int g, int b) {
        m_current[0] = r;
        m_current[1] = g;
        m_current[2] = b;
    }
    const int32_t* GetCurrentNode() const { return m_current; }

    // 0 sRGB, 1 Adobe RGB; 2 (neither) after construction.
    int32_t GetColorSpace() const { return m_colorSpace; }
    void SetColorSpace(int32_t space) { m_colorSpace = space; }

    double GetScale() const { return m_scale; }

    T* GetTable() { return m_table; }
    const T* GetTable() const { return m_table; }
    const int32_t* GetIndexTable() const { return m_index; }
    const int32_t* GetWeightTable() const { return m_weight; }
    const int32_t* GetOffsets() const { return m_offset; }

    // First value of node (r, g, b).
    static constexpr int NodeStart(int r, int g, int b) { return ((r * Grid + g) * Grid + b) * 3; }

private:
    T* CurrentNodeValues() const;

    T* m_table = nullptr;
    int32_t m_offset[kCorners] = {};
    int32_t* m_weight = nullptr;
    int32_t* m_index = nullptr;
    bool m_allocated = false;
    bool m_filled = false;
    int32_t m_current[3] = {0, 0, 0};
    int32_t m_colorSpace = 2;
    double m_scale = static_cast<double>(1 << FracBits);
};

// The table of the automatic photo fix, over 8.8 samples.
class CIB3DRGB : public CIB3DLUT<unsigned short, 17, 16, 255, 0, 8> {
public:
    using CIB3DLUT::CIB3DLUT;
    ~CIB3DRGB() override = default;
};

// The extended-range table over 10.6 samples from -128.0 to 383.0.
class CIB3DexsRGB : public CIB3DLUT<short, 33, 16, 383, -128, 6> {
public:
    using CIB3DLUT::CIB3DLUT;
    ~CIB3DexsRGB() override = default;
};

extern template class CIB3DLUT<unsigned short, 17, 16, 255, 0, 8>;
extern template class CIB3DLUT<short, 33, 16, 383, -128, 6>;

// The extended-range table that the 8.8, 10.6 and signed 10.6 image classes carry. Nothing
// fills it unless asked, and set up it costs close to half a megabyte, so it is set up on its
// first use rather than with every image.
class CIB3DexsRGBHolder {
public:
    CIB3DexsRGBHolder() : m_3DexsRGB(CIB3DexsRGB::DeferSetUp{}) {}

    // The table, set up (node values undefined, not filled) the first time it is asked for.
    CIB3DexsRGB* Get3DexsRGB() {
        m_3DexsRGB.EnsureSetUp();
        return &m_3DexsRGB;
    }

private:
    CIB3DexsRGB m_3DexsRGB;
};
