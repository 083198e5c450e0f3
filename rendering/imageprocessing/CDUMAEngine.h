// The correction layer's view of the engine's job table and its calls into the engine.
#pragma once

#include <cstdint>

#include "CIBExif.h"
#include "CIBJobTable.h"
#include "imageprocessing/DUMATypes.h"

class CIB;
class CIBParam;
class CIBImageBase;
struct CIBRect;
struct CIBCircle;
class CIBFacePosition;

namespace pelor::sdk::rendering::imageprocessing {

// The correction layer's view of the engine's job table (CIBJobTable.h): every list of jobs
// below is generated from that table by the job's form, so a job is named in one place.
//
// DUMA_BY_FORM(form, autoFix, level, rect, face, circle, fineTune, point, onState, cmyd) picks
// the argument of the form; the DUMA_IF_* selectors use it to keep a row macro for some forms
// and drop the row for the others.
#define DUMA_BY_FORM(form, ...) DUMA_BY_FORM_##form(__VA_ARGS__)
#define DUMA_BY_FORM_AutoFix(a, l, r, f, c, t, p, o, m) a
#define DUMA_BY_FORM_Level(a, l, r, f, c, t, p, o, m) l
#define DUMA_BY_FORM_Rect(a, l, r, f, c, t, p, o, m) r
#define DUMA_BY_FORM_Face(a, l, r, f, c, t, p, o, m) f
#define DUMA_BY_FORM_Circle(a, l, r, f, c, t, p, o, m) c
#define DUMA_BY_FORM_FineTune(a, l, r, f, c, t, p, o, m) t
#define DUMA_BY_FORM_EffectPoint(a, l, r, f, c, t, p, o, m) p
#define DUMA_BY_FORM_OnState(a, l, r, f, c, t, p, o, m) o
#define DUMA_BY_FORM_CMYD(a, l, r, f, c, t, p, o, m) m
#define DUMA_DROP_ROW(...)
// The jobs a request reaches: every job but the two on-state jobs and the CMYD adjustment.
#define DUMA_IF_REACHED(form, M) \
    DUMA_BY_FORM(form, M, M, M, M, M, M, M, DUMA_DROP_ROW, DUMA_DROP_ROW)
// The jobs whose Status answers one level.
#define DUMA_IF_LEVEL_STATUS(form, M)                                                       \
    DUMA_BY_FORM(form, DUMA_DROP_ROW, M, M, M, DUMA_DROP_ROW, DUMA_DROP_ROW, DUMA_DROP_ROW, \
                 DUMA_DROP_ROW, DUMA_DROP_ROW)
// The jobs of one form.
#define DUMA_IF_FORM_Level(form, M)                                                   \
    DUMA_BY_FORM(form, DUMA_DROP_ROW, M, DUMA_DROP_ROW, DUMA_DROP_ROW, DUMA_DROP_ROW, \
                 DUMA_DROP_ROW, DUMA_DROP_ROW, DUMA_DROP_ROW, DUMA_DROP_ROW)
#define DUMA_IF_FORM_Face(form, M)                                                    \
    DUMA_BY_FORM(form, DUMA_DROP_ROW, DUMA_DROP_ROW, DUMA_DROP_ROW, M, DUMA_DROP_ROW, \
                 DUMA_DROP_ROW, DUMA_DROP_ROW, DUMA_DROP_ROW, DUMA_DROP_ROW)
#define DUMA_IF_FORM_EffectPoint(form, M)                                                         \
    DUMA_BY_FORM(form, DUMA_DROP_ROW, DUMA_DROP_ROW, DUMA_DROP_ROW, DUMA_DROP_ROW, DUMA_DROP_ROW, \
                 DUMA_DROP_ROW, M, DUMA_DROP_ROW, DUMA_DROP_ROW)

// The jobs the correction layer reaches, with the engine's job ids as values.
enum class DUMAJob {
#define DUMA_JOB_ENUMERATOR(word, id) word = id,
#define DUMA_JOB_ENUM_ROW(id, word, form, undo, partner, level, data) \
    DUMA_IF_REACHED(form, DUMA_JOB_ENUMERATOR)(word, id)
    CIB_JOB_TABLE(DUMA_JOB_ENUM_ROW)
#undef DUMA_JOB_ENUM_ROW
#undef DUMA_JOB_ENUMERATOR
};

#define DUMA_JOB_COUNT_ONE(word, id) +1
#define DUMA_JOB_COUNT_ROW(id, word, form, undo, partner, level, data) \
    DUMA_IF_REACHED(form, DUMA_JOB_COUNT_ONE)(word, id)
inline constexpr int kDUMAJobCount = 0 CIB_JOB_TABLE(DUMA_JOB_COUNT_ROW);
#undef DUMA_JOB_COUNT_ROW
#undef DUMA_JOB_COUNT_ONE
static_assert(kDUMAJobCount == 24, "every engine job but face detection, sensing and CMYD");

// What a job's Status call reports: the values its form has, and the job's state.
struct DUMAJobStatus {
    bool autoRedEye = false;  // auto image fix
    bool expWB = false;
    bool cr = false;
    int scene = 0;
    int level = 0;  // level jobs; fish-eye and miniature
    int first = 0;  // fish-eye and miniature
    int second = 0;
    DUMAFineTune fineTune;  // RGB fine tune
    bool canUndo = false;
    bool canRedo = false;
    bool enabled = false;
};

// The history steps every job has besides its On call.
enum class DUMAStep { Off, Back, Forward };

// The engine calls of the pipeline's correction layer, behind one narrow door so that tests can
// record what reaches the engine. The default forwards each call to the engine's own function;
// the On calls answer whether the entry was queued, as the engine does.
class CDUMAEngine {
public:
    virtual ~CDUMAEngine();

    virtual void Step(CIBParam* param, DUMAJob job, DUMAStep step);
    virtual bool AutoImageFixOn(CIBParam* param, bool redEye, bool exposure, bool cr, int scene);
    // Jobs whose On takes one level or value.
    virtual bool LevelOn(CIBParam* param, DUMAJob job, int level);
    virtual bool RGBFineTuneOn(CIBParam* param, const DUMAFineTune& set);
    // Manual red-eye removal.
    virtual bool RectOn(CIBParam* param, DUMAJob job, const CIBRect& rect, int level);
    // Manual face sharpness, back light and smart skin.
    virtual bool FaceOn(CIBParam* param, DUMAJob job, const CIBFacePosition& face, int level);
    virtual bool CircleOn(CIBParam* param, const CIBCircle& circle);
    // Fish-eye and miniature: level and two values.
    virtual bool PointOn(CIBParam* param, DUMAJob job, int level, int first, int second);

    // The committed state of a job.
    virtual void Status(CIBParam* param, DUMAJob job, DUMAJobStatus& status);

    virtual void SetExifReset(CIBParam* param);
    // Integer tags (ExifVersion as its number).
    virtual void SetExifValue(CIBParam* param, uint16_t tag, int32_t value);
    virtual void SetExifDateTime(CIBParam* param, int32_t date, int32_t time);
    // Rational tags; count 1 for exposure time and gamma.
    virtual void SetExifRationals(CIBParam* param, uint16_t tag, const stCibRational* values,
                                  int count);

    // shortSize above 0 reduces the engine's working image.
    virtual bool SetImage(CIB& cib, CIBParam& param, CIBImageBase& source, int shortSize);
    virtual bool Exec(CIB& cib, CIBParam& param, CIBImageBase& output);
    virtual bool ExecNoEntry(CIB& cib, CIBParam& param, CIBImageBase& output);
    virtual bool ExecFinal(CIB& cib, CIBParam& param, CIBImageBase& source, CIBImageBase& output);

    // The engine in use; tests put a recording one in place and null back.
    static CDUMAEngine& Get();
    static void SetForTest(CDUMAEngine* engine);
};

}  // namespace pelor::sdk::rendering::imageprocessing
