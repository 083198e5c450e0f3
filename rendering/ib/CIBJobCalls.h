// The job calls of every correction and effect job and what their Status calls report.
#pragma once

#include "CIBJobTable.h"
#include "IBExport.h"
#include "Image/CIBGeometry.h"

class CIBParam;

// What a Status call reports besides the job's values.
struct stFuncCurrentInfo {
    bool enabled;     // the job is on
    bool canBack;     // an undo step is possible
    bool canForward;  // a redo step is possible
};

// The job calls of every job in the job table. They only queue entries and move the job's
// state; nothing is computed until the next pipeline run, which commits the queued entries.
//
// Every call takes the photo's handle first and lets no exception out: a failure is stored in
// the handle's result word (which a success never clears) and the call answers false or leaves
// its out-parameters as they were. A Status reports the committed state only: what was queued
// since the last run shows after that run.
//
// An On with values answers whether its entry was queued. It answers false without touching the
// result word when the pending list is full (35 entries before a run), so that the caller can
// report that the request was not taken.
//
// The forms (CIB_<word> stands for the job's call prefix):
//   every job but 16 and 27:
//     void CIB_<word>On(CIBParam*)          switch on again at the entry current when switched off
//     void CIB_<word>Off(CIBParam*)         switch off, dropping the redo tail
//     void CIB_<word><undo>(CIBParam*)      undo one step
//     void CIB_<word>JobForward(CIBParam*)  redo one step
#define IB_JOB_DECLARE_COMMON(word, undo)          \
    CIB_EXPORT void CIB_##word##On(CIBParam* p);   \
    CIB_EXPORT void CIB_##word##Off(CIBParam* p);  \
    CIB_EXPORT void CIB_##word##undo(CIBParam* p); \
    CIB_EXPORT void CIB_##word##JobForward(CIBParam* p);

#define IB_JOB_DECLARE_Level(word, undo)                    \
    IB_JOB_DECLARE_COMMON(word, undo)                       \
    CIB_EXPORT bool CIB_##word##On(CIBParam* p, int level); \
    CIB_EXPORT void CIB_##word##Status(CIBParam* p, int& level, stFuncCurrentInfo& info);

// Data words 0 to 2 are the automatic red-eye, the exposure and white-balance and the CR flag,
// word 3 the manual scene setting; the two-flag form sets the CR flag and scene setting -1.
#define IB_JOB_DECLARE_AutoFix(word, undo)                                                       \
    IB_JOB_DECLARE_COMMON(word, undo)                                                            \
    CIB_EXPORT bool CIB_##word##On(CIBParam* p, bool redEye, bool exposure, bool cr, int scene); \
    CIB_EXPORT bool CIB_##word##On(CIBParam* p, bool redEye, bool exposure);                     \
    CIB_EXPORT void CIB_##word##Status(CIBParam* p, bool& redEye, bool& exposure, bool& cr,      \
                                       int& scene, stFuncCurrentInfo& info);

// The rectangle is kept as the top-left and bottom-right corners of the entry's position.
#define IB_JOB_DECLARE_Rect(word, undo)                                    \
    IB_JOB_DECLARE_COMMON(word, undo)                                      \
    CIB_EXPORT bool CIB_##word##On(CIBParam* p, CIBRect* rect, int level); \
    CIB_EXPORT void CIB_##word##Status(CIBParam* p, int& level, stFuncCurrentInfo& info);

// Only the face's quadrangle is kept; eyes, mouth and score are not.
#define IB_JOB_DECLARE_Face(word, undo)                                            \
    IB_JOB_DECLARE_COMMON(word, undo)                                              \
    CIB_EXPORT bool CIB_##word##On(CIBParam* p, CIBFacePosition* face, int level); \
    CIB_EXPORT void CIB_##word##Status(CIBParam* p, int& level, stFuncCurrentInfo& info);

// The radius becomes the level and the centre the top-left corner.
#define IB_JOB_DECLARE_Circle(word, undo)                           \
    IB_JOB_DECLARE_COMMON(word, undo)                               \
    CIB_EXPORT bool CIB_##word##On(CIBParam* p, CIBCircle* circle); \
    CIB_EXPORT void CIB_##word##Status(CIBParam* p, stFuncCurrentInfo& info);

// On queues an entry only while the job is off (and answers true while it is on, as there is
// nothing to queue); Status answers whether it is on.
#define IB_JOB_DECLARE_OnState(word, undo)        \
    CIB_EXPORT bool CIB_##word##On(CIBParam* p);  \
    CIB_EXPORT void CIB_##word##Off(CIBParam* p); \
    CIB_EXPORT bool CIB_##word##Status(CIBParam* p);

// Cyan, magenta, yellow, density and the method of the manual colour correction.
#define IB_JOB_DECLARE_CMYD(word, undo)                                                         \
    IB_JOB_DECLARE_COMMON(word, undo)                                                           \
    CIB_EXPORT bool CIB_##word##On(CIBParam* p, int cyan, int magenta, int yellow, int density, \
                                   int method);                                                 \
    CIB_EXPORT void CIB_##word##Status(CIBParam* p, int& cyan, int& magenta, int& yellow,       \
                                       int& density, int& method, stFuncCurrentInfo& info);

// Four values each of brightness, contrast, white, middle and black point (R, G, B, all), and
// three of colour balance (R, G, B).
#define IB_JOB_DECLARE_FineTune(word, undo)                                                     \
    IB_JOB_DECLARE_COMMON(word, undo)                                                           \
    CIB_EXPORT bool CIB_##word##On(CIBParam* p, int* brightness, int* contrast, int* white,     \
                                   int* middle, int* black, int* balance);                      \
    CIB_EXPORT void CIB_##word##Status(CIBParam* p, int* brightness, int* contrast, int* white, \
                                       int* middle, int* black, int* balance,                   \
                                       stFuncCurrentInfo& info);

// Fish-eye: level, centre x and y. Miniature: level, band position and mode word.
#define IB_JOB_DECLARE_EffectPoint(word, undo)                                           \
    IB_JOB_DECLARE_COMMON(word, undo)                                                    \
    CIB_EXPORT bool CIB_##word##On(CIBParam* p, int level, int first, int second);       \
    CIB_EXPORT void CIB_##word##Status(CIBParam* p, int& level, int& first, int& second, \
                                       stFuncCurrentInfo& info);

#define IB_JOB_DECLARE(id, word, form, undo, partner, level, data) IB_JOB_DECLARE_##form(word, undo)

CIB_JOB_TABLE(IB_JOB_DECLARE)
