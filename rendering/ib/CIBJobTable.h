// The correction and effect jobs that the host drives through the job calls, described once.
#pragma once

#include <cstdint>

#include "Image/CIBParamJobInfo.h"

// The correction and effect jobs that the host drives through the job calls, described once.
// The exported calls (CIB_<word>On, Off, Status, the undo call and JobForward) and their
// declarations are generated from this table, so a job's name, the form of its values and its
// status defaults live in one row.
//
// Columns:
//   id       job id: the row of the stage-flag table and the index of the job's history
//   word     the job's word in the call names (spelt as the interface spells it)
//   form     the shape of the job's values (IBJobForm below)
//   undo     the ending of the undo call (one job's is spelt JobBakc; none without undo)
//   partner  the job whose level builds the same lookup table (contrast and brightness), or 0
//   level    the level a Status answers while the job has no current entry
//   data     the data words a Status answers while the job has no values in effect, from word 0
//            (words not listed are 0)
#define CIB_JOB_TABLE(X)                                                                     \
    X(1, AutoImageFix, AutoFix, JobBack, 0, 0, (0, 0, 1, -1))                                \
    X(2, AutoRedeyeRemoval, Level, JobBack, 0, -1, ())                                       \
    X(3, ManualRedeyeRemoval, Rect, JobBack, 0, -1, ())                                      \
    X(4, AutoSmartSkin, Level, JobBack, 0, -1, ())                                           \
    X(5, ManualSmartSkin, Face, JobBack, 0, -1, ())                                          \
    X(6, AdjustImageContrast, Level, JobBack, 7, 0, ())                                      \
    X(7, AdjustImageBrightness, Level, JobBack, 6, 0, ())                                    \
    X(8, AdjustImageSharpness, Level, JobBack, 0, 0, ())                                     \
    X(9, AdjustImageShadeoff, Level, JobBack, 0, 0, ())                                      \
    X(10, AdjustImageRemoveGraundwork, Level, JobBack, 0, 0, ())                             \
    X(11, CorrectionRemoveDust, Circle, JobBack, 0, -1, ())                                  \
    X(12, AutoFaceSharpness, Level, JobBack, 0, -1, ())                                      \
    X(13, ManualFaceSharpness, Face, JobBack, 0, -1, ())                                     \
    X(14, AutoBackLight, Level, JobBack, 0, -1, ())                                          \
    X(15, ManualBackLight, Face, JobBack, 0, -1, ())                                         \
    X(16, FaceDetect, OnState, none, 0, 0, ())                                               \
    X(17, AdjustImageCMYD, CMYD, JobBack, 0, 0, ())                                          \
    X(18, DCNoiseReduction, Level, JobBack, 0, -1, ())                                       \
    X(19, RGBFineTune, FineTune, JobBack, 0, 0,                                              \
      (0, 0, 0, 0, 0, 0, 0, 0, 255, 255, 255, 255, 128, 128, 128, 128, 0, 0, 0, 0, 0, 0, 0)) \
    X(20, MonoTrans, Level, JobBack, 0, 0, ())                                               \
    X(21, SepiaTrans, Level, JobBakc, 0, 0, ())                                              \
    X(22, EffectFishEye, EffectPoint, JobBack, 0, 0, (-1, -1))                               \
    X(23, EffectMiniature, EffectPoint, JobBack, 0, 0, (-1, 1))                              \
    X(24, EffectBackgroundBlur, Level, JobBack, 0, 0, ())                                    \
    X(25, EffectSoftFocus, Level, JobBack, 0, 0, ())                                         \
    X(26, EffectPinhole, Level, JobBack, 0, 0, ())                                           \
    X(27, SensingForLayout, OnState, none, 0, 0, ())

// The shapes of a job's values: what its On takes and what its Status answers.
enum class IBJobForm {
    Level,        // On (level); Status (level)
    AutoFix,      // On (three flags, scene setting) or (two flags); Status (flags, scene setting)
    Rect,         // On (rectangle, level); Status (level)
    Face,         // On (face position, level); Status (level)
    Circle,       // On (circle); Status reports no value
    OnState,      // On queues only while off; no undo or redo; Status answers the on state
    CMYD,         // On (five values); Status (five values)
    FineTune,     // On (six arrays, 23 values); Status (the six arrays)
    EffectPoint,  // On (level, two values); Status (level, two values)
};

struct IBJobDesc {
    int32_t id;
    const char* word;
    IBJobForm form;
    int32_t partner;
    int32_t defaultLevel;
    int32_t defaultData[CIBParamJobInfo::kDataWords];
};

#define IB_JOB_UNPAREN(...) __VA_ARGS__
#define IB_JOB_DESC_ROW(id, word, form, undo, partner, level, data) \
    {id, #word, IBJobForm::form, partner, level, {IB_JOB_UNPAREN data}},

inline constexpr IBJobDesc kIBJobTable[] = {CIB_JOB_TABLE(IB_JOB_DESC_ROW)};
inline constexpr int kIBJobTableSize = sizeof(kIBJobTable) / sizeof(kIBJobTable[0]);

#undef IB_JOB_DESC_ROW

// The row of a job id 1 .. 27 (the table holds them in order, without gaps).
constexpr const IBJobDesc& IB_JobDesc(int id) {
    return kIBJobTable[id - 1];
}

static_assert(kIBJobTableSize == 27, "jobs 1 to 27");
static_assert(
    [] {
        for (int i = 0; i < kIBJobTableSize; ++i) {
            if (kIBJobTable[i].id != i + 1) return false;
        }
        return true;
    }(),
    "the job table is in id order without gaps");
