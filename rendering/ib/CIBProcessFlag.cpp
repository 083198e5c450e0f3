// The five stage words of the correction pipeline and their bits.
#include "CIBProcessFlag.h"

#include "Image/CIBException.h"

// Bits are shared between jobs only in the sensing and parameter-making words.
const uint32_t CIBProcessFlag::JobFlgTable[kJobCount][kStageCount] = {
    {0x0, 0x0, 0x0, 0x0, 0x0},      // 0: no job
    {0x47, 0x601, 0x1, 0x0, 0x0},   // 1: automatic photo fix
    {0x8, 0x0, 0x8, 0x0, 0x0},      // 2: automatic red-eye removal
    {0x0, 0x0, 0x10, 0x0, 0x0},     // 3: manual red-eye removal
    {0x1, 0x0, 0x20, 0x0, 0x0},     // 4: automatic smart skin
    {0x0, 0x0, 0x40, 0x0, 0x0},     // 5: manual smart skin
    {0x0, 0x100, 0x0, 0x0, 0x200},  // 6: contrast
    {0x0, 0x80, 0x0, 0x0, 0x8},     // 7: brightness
    {0x0, 0x0, 0x0, 0x4, 0x0},      // 8: sharpness
    {0x0, 0x0, 0x0, 0x2, 0x0},      // 9: shade-off
    {0x0, 0x0, 0x0, 0x0, 0x40},     // 10: groundwork removal
    {0x0, 0x0, 0x200, 0x0, 0x0},    // 11: dust removal
    {0x1, 0x8, 0x80, 0x0, 0x0},     // 12: automatic face sharpness
    {0x0, 0x10, 0x100, 0x0, 0x0},   // 13: manual face sharpness
    {0x11, 0x20, 0x2, 0x0, 0x0},    // 14: automatic backlight
    {0x20, 0x40, 0x4, 0x0, 0x0},    // 15: manual backlight
    {0x1, 0x0, 0x0, 0x0, 0x0},      // 16: face detection
    {0x0, 0x0, 0x0, 0x0, 0x20},     // 17: cyan/magenta/yellow/density
    {0x0, 0x600, 0x400, 0x0, 0x0},  // 18: noise reduction
    {0x0, 0x0, 0x0, 0x0, 0x10},     // 19: RGB fine tune
    {0x0, 0x0, 0x0, 0x80, 0x0},     // 20: monochrome
    {0x0, 0x0, 0x0, 0x100, 0x0},    // 21: sepia
    {0x0, 0x0, 0x0, 0x400, 0x0},    // 22: fish-eye
    {0x0, 0x0, 0x0, 0x800, 0x0},    // 23: miniature
    {0x0, 0x0, 0x0, 0x2000, 0x0},   // 24: background blur
    {0x0, 0x0, 0x0, 0x1000, 0x0},   // 25: soft focus
    {0x0, 0x0, 0x0, 0x4000, 0x0},   // 26: pinhole
    {0x380, 0x0, 0x0, 0x0, 0x0},    // 27: sensing for layout
};

namespace {

// Job ids and stages come from the engine's own callers; a value outside the table is a fault
// of the caller, refused rather than read past the table.
void CheckJob(int jobId) {
    if (jobId < 0 || jobId >= CIBProcessFlag::kJobCount)
        throw CIBException(CIBException::IBEX_INVALID_ARGUMENT);
}

void CheckStage(int stage) {
    if (stage < 0 || stage >= CIBProcessFlag::kStageCount)
        throw CIBException(CIBException::IBEX_INVALID_ARGUMENT);
}

}  // namespace

int CIBProcessFlag::getFlg(JobFlag_t stage) const {
    CheckStage(stage);
    return static_cast<int>(m_Flg[stage]);
}

void CIBProcessFlag::setFlg(JobFlag_t stage, int value) {
    CheckStage(stage);
    m_Flg[stage] = static_cast<uint32_t>(value);
}

void CIBProcessFlag::clearFlg() {
    for (auto& word : m_Flg) word = 0;
}

void CIBProcessFlag::setUpFlg(int jobId) {
    CheckJob(jobId);
    for (int s = 0; s < kStageCount; ++s) m_Flg[s] |= JobFlgTable[jobId][s];
}

void CIBProcessFlag::setUpFlg(int jobId, JobFlag_t stage) {
    CheckJob(jobId);
    CheckStage(stage);
    m_Flg[stage] |= JobFlgTable[jobId][stage];
}

void CIBProcessFlag::setDownFlg(int jobId) {
    CheckJob(jobId);
    for (int s = 0; s < kStageCount; ++s) m_Flg[s] &= ~JobFlgTable[jobId][s];
}

void CIBProcessFlag::setDownFlg(int jobId, JobFlag_t stage) {
    CheckJob(jobId);
    CheckStage(stage);
    m_Flg[stage] &= ~JobFlgTable[jobId][stage];
}

bool CIBProcessFlag::isSetUpFlg(int jobId, JobFlag_t stage) const {
    CheckJob(jobId);
    CheckStage(stage);
    return (m_Flg[stage] & JobFlgTable[jobId][stage]) != 0;
}

int CIBProcessFlag::andFlg(JobFlag_t stage, int value) const {
    CheckStage(stage);
    return static_cast<int>(static_cast<uint32_t>(value) & m_Flg[stage]);
}

int CIBProcessFlag::orFlg(JobFlag_t stage, int value) const {
    CheckStage(stage);
    return static_cast<int>(static_cast<uint32_t>(value) | m_Flg[stage]);
}

CIBProcessFlag CIBProcessFlag::operator&(const CIBProcessFlag& other) const {
    CIBProcessFlag result(*this);
    return result &= other;
}

CIBProcessFlag& CIBProcessFlag::operator&=(const CIBProcessFlag& other) {
    for (int s = 0; s < kStageCount; ++s) m_Flg[s] &= other.m_Flg[s];
    return *this;
}

CIBProcessFlag CIBProcessFlag::operator|(const CIBProcessFlag& other) const {
    CIBProcessFlag result(*this);
    return result |= other;
}

CIBProcessFlag& CIBProcessFlag::operator|=(const CIBProcessFlag& other) {
    for (int s = 0; s < kStageCount; ++s) m_Flg[s] |= other.m_Flg[s];
    return *this;
}
