// The five stage words of the correction pipeline and their bits.
#pragma once

#include <cstdint>

// The five stage words of the correction pipeline (sensing, parameter making, correction, late
// adjustment, fast adjustment) and the table of the bits each job raises in them.
class CIBProcessFlag {
public:
    enum JobFlag_t : int {
        JobFlgSensing = 0,
        JobFlgMakeParam = 1,
        JobFlgCorrect = 2,
        JobFlgAdjustLate = 3,
        JobFlgAdjustFast = 4,
    };
    static constexpr int kStageCount = 5;
    static constexpr int kJobCount = 28;  // row 0 stands for no job

    // Row = job id, column = stage.
    static const uint32_t JobFlgTable[kJobCount][kStageCount];

    CIBProcessFlag() = default;
    CIBProcessFlag(const CIBProcessFlag& other) = default;
    CIBProcessFlag& operator=(const CIBProcessFlag& other) = default;
    ~CIBProcessFlag() = default;

    int getFlg(JobFlag_t stage) const;
    void setFlg(JobFlag_t stage, int value);
    void clearFlg();
    void setUpFlg(int jobId);
    void setUpFlg(int jobId, JobFlag_t stage);
    void setDownFlg(int jobId);
    void setDownFlg(int jobId, JobFlag_t stage);
    bool isSetUpFlg(int jobId, JobFlag_t stage) const;
    int andFlg(JobFlag_t stage, int value) const;
    int orFlg(JobFlag_t stage, int value) const;

    CIBProcessFlag operator&(const CIBProcessFlag& other) const;
    CIBProcessFlag& operator&=(const CIBProcessFlag& other);
    CIBProcessFlag operator|(const CIBProcessFlag& other) const;
    CIBProcessFlag& operator|=(const CIBProcessFlag& other);
    bool operator==(const CIBProcessFlag& other) const = default;

private:
    uint32_t m_Flg[kStageCount] = {};
};
