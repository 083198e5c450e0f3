#pragma once

#include <cstdint>

#include "CIBExif.h"
#include "imageprocessing/DUMATypes.h"

class CIB;
class CIBParam;
class CIBImageBase;
struct CIBRect;
struct CIBCircle;
class CIBFacePosition;

namespace pelor::sdk::rendering::imageprocessing {

// The correction jobs the parameter layer reaches.
enum class DUMAJob {
    AutoImageFix,
    AutoRedeyeRemoval,
    AutoFaceSharpness,
    AutoSmartSkin,
    AdjustImageContrast,
    AdjustImageBrightness,
    AdjustImageSharpness,
    AdjustImageShadeoff,
    AdjustImageRemoveGraundwork,
    MonoTrans,
    SepiaTrans,
    EffectSoftFocus,
    EffectPinhole,
    RGBFineTune,
    ManualRedeyeRemoval,
    ManualFaceSharpness,
    ManualBackLight,
    ManualSmartSkin,
    CorrectionRemoveDust,
    EffectFishEye,
    EffectMiniature,
    AutoBackLight,
    DCNoiseReduction,
    EffectBackgroundBlur,
};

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
