// Tests of the engine's exported calls with a handle or a record missing.
#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "CIB.h"
#include "CIBCorrectionParam.h"
#include "CIBCorrectionParamProducer.h"
#include "CIBEffectCalls.h"
#include "CIBExifCalls.h"
#include "CIBJobCalls.h"
#include "CIBParam.h"
#include "CIBPositionQuery.h"
#include "CIBTransPosition.h"
#include "ib/IBTestPhoto.h"

// The engine's exported calls as a host makes them, with a handle or a record missing: each call
// answers its failure value (false, 0 or nothing), writes the argument error 3 where it has a
// result word to write it to, and never crashes.
namespace {

constexpr int kArgumentError = 3;

// One call of the interface: answers what the call answers (0 for a void call).
struct Call {
    // Shown in the trace of a failing check, since the calls run in a loop.
    std::string name;
    std::function<int(CIBParam*)> run;
};

// Every job call, generated from the job list of the interface: the arguments are the valid ones
// of each form, so only the handle can make a call fail.
// clang-format off
#define ARG_CALL(name, ...) {name, [](CIBParam* p) { __VA_ARGS__ }},
// The part shared by the forms that have a plain On, Off, undo and JobForward. These calls are
// void, so each lambda returns 0 itself and fits the common signature. ARG_CALL takes its body as
// variadic arguments, which lets commas inside the statements pass through intact.
#define ARG_CALLS_COMMON(word, undo)                                         \
    ARG_CALL(#word "On()", CIB_##word##On(p); return 0;)                     \
    ARG_CALL(#word "Off", CIB_##word##Off(p); return 0;)                     \
    ARG_CALL(#word #undo, CIB_##word##undo(p); return 0;)                    \
    ARG_CALL(#word "JobForward", CIB_##word##JobForward(p); return 0;)
// The output variables start at zero and live in the lambda, so the references stay valid during
// the call.
#define ARG_CALLS_LevelStatus(word)                                          \
    ARG_CALL(#word "Status", int level = 0; stFuncCurrentInfo info{};        \
             CIB_##word##Status(p, level, info); return 0;)
// Adds an On that takes a level and returns its success. The braces in int{...} accept the bool
// but refuse to compile a conversion that could lose part of the value.
#define ARG_CALLS_Level(word, undo)                                          \
    ARG_CALLS_COMMON(word, undo)                                             \
    ARG_CALL(#word "On", return int{CIB_##word##On(p, 1)};)                  \
    ARG_CALLS_LevelStatus(word)
// On has two overloads here, told apart by the number of arguments, and both are called.
#define ARG_CALLS_AutoFix(word, undo)                                        \
    ARG_CALLS_COMMON(word, undo)                                             \
    ARG_CALL(#word "On4", return int{CIB_##word##On(p, true, true, false, 0)};) \
    ARG_CALL(#word "On2", return int{CIB_##word##On(p, true, true)};)        \
    ARG_CALL(#word "Status", bool a = false, b = false, c = false;           \
             int scene = 0; stFuncCurrentInfo info{};                        \
             CIB_##word##Status(p, a, b, c, scene, info); return 0;)
// Passes one rectangle together with the count 1, so that the record is not what makes the call
// fail.
#define ARG_CALLS_Rect(word, undo)                                           \
    ARG_CALLS_COMMON(word, undo)                                             \
    ARG_CALL(#word "On", CIBRect rect{10, 10, 20, 20};                       \
             return int{CIB_##word##On(p, &rect, 1)};)                       \
    ARG_CALLS_LevelStatus(word)
// As for rectangles, with one default-built face position and the count 1.
#define ARG_CALLS_Face(word, undo)                                           \
    ARG_CALLS_COMMON(word, undo)                                             \
    ARG_CALL(#word "On", CIBFacePosition face;                               \
             return int{CIB_##word##On(p, &face, 1)};)                       \
    ARG_CALLS_LevelStatus(word)
// The circle form takes neither a count nor a level, so its Status has just the info record to
// fill.
#define ARG_CALLS_Circle(word, undo)                                         \
    ARG_CALLS_COMMON(word, undo)                                             \
    ARG_CALL(#word "On", CIBCircle circle{20, 20, 5};                        \
             return int{CIB_##word##On(p, &circle)};)                        \
    ARG_CALL(#word "Status", stFuncCurrentInfo info{};                       \
             CIB_##word##Status(p, info); return 0;)
// This form leaves out the common part: On takes nothing but the handle, and Status returns its
// answer instead of writing it to references. The undo argument is accepted to keep the macro
// shape the same and is not used.
#define ARG_CALLS_OnState(word, undo)                                        \
    ARG_CALL(#word "On", return int{CIB_##word##On(p)};)                     \
    ARG_CALL(#word "Off", CIB_##word##Off(p); return 0;)                     \
    ARG_CALL(#word "Status", return int{CIB_##word##Status(p)};)
// On takes five numbers, and Status hands the same five back through references before the info
// record.
#define ARG_CALLS_CMYD(word, undo)                                           \
    ARG_CALLS_COMMON(word, undo)                                             \
    ARG_CALL(#word "On", return int{CIB_##word##On(p, 1, 1, 1, 1, 0)};)      \
    ARG_CALL(#word "Status", int c = 0, m = 0, y = 0, d = 0, method = 0;     \
             stFuncCurrentInfo info{};                                       \
             CIB_##word##Status(p, c, m, y, d, method, info); return 0;)
// Six arrays of four ints, kept as the rows of one table; each row is passed as a pointer to its
// first element.
#define ARG_CALLS_FineTune(word, undo)                                       \
    ARG_CALLS_COMMON(word, undo)                                             \
    ARG_CALL(#word "On", int v[6][4] = {};                                   \
             return int{CIB_##word##On(p, v[0], v[1], v[2], v[3], v[4], v[5])};) \
    ARG_CALL(#word "Status", int v[6][4] = {}; stFuncCurrentInfo info{};     \
             CIB_##word##Status(p, v[0], v[1], v[2], v[3], v[4], v[5], info); return 0;)
// On takes a level and two more numbers, which Status returns through references.
#define ARG_CALLS_EffectPoint(word, undo)                                    \
    ARG_CALLS_COMMON(word, undo)                                             \
    ARG_CALL(#word "On", return int{CIB_##word##On(p, 1, 10, 10)};)          \
    ARG_CALL(#word "Status", int level = 0, first = 0, second = 0;           \
             stFuncCurrentInfo info{};                                       \
             CIB_##word##Status(p, level, first, second, info); return 0;)
// Picks the macro by pasting the form column of the job table onto ARG_CALLS_; a row of form Rect
// expands to ARG_CALLS_Rect(word, undo). The other columns are ignored. A form added to the table
// needs a macro of that name here, or this file no longer compiles.
#define ARG_CALLS(id, word, form, undo, partner, level, data) ARG_CALLS_##form(word, undo)
// A count query and a fetch for each row. The arrays hold one element, and the last argument says
// so, which keeps the call from writing past them.
#define ARG_POSITION_CALLS(id, word, record)                                 \
    ARG_CALL(#word "PosNum", return CIB_##word##PosNum(p);)                  \
    ARG_CALL(#word "Pos", int levels[1] = {}; record records[1];             \
             CIB_##word##Pos(p, levels, records, 1); return 0;)
// The table names the setters that take one int; the value 1 is merely a filler.
#define ARG_EXIF_CALLS(name, field) ARG_CALL("SetExif" #name, CIB_SetExif##name(p, 1); return 0;)
// clang-format on

std::vector<Call> HandleCalls() {
    // The three tables supply the calls that follow a pattern, and the entries after them are
    // written by hand. A void call is followed by ", 0", so that the comma operator gives the
    // lambda its int result.
    return {
        // clang-format off
        CIB_JOB_TABLE(ARG_CALLS)
        CIB_POSITION_QUERY_TABLE(ARG_POSITION_CALLS)
        CIB_EXIF_INT_SETTERS(ARG_EXIF_CALLS)
        // clang-format on
        {"RemoveAllJob", [](CIBParam* p) { return CIB_RemoveAllJob(p), 0; }},
        {"LockJobList", [](CIBParam* p) { return CIB_LockJobList(p), 0; }},
        {"SetFaceDetectMode", [](CIBParam* p) { return CIB_SetFaceDetectMode(p, 0), 0; }},
        {"GetFaceDetectImageSize",
         [](CIBParam* p) {
             int w = 0, h = 0;
             return CIB_GetFaceDetectImageSize(p, w, h), 0;
         }},
        {"CheckDeviceType",
         [](CIBParam* p) { return static_cast<int>(CIB_CheckDeviceType(p, 1, 0)); }},
        {"GetDebugObj", [](CIBParam* p) { return CIB_GetDebugObj(p) != nullptr ? 1 : 0; }},
        {"EffectMiniatureGetCorrectWidht",
         [](CIBParam* p) { return CIB_EffectMiniatureGetCorrectWidht(p, 1); }},
        {"SetObjectMask",
         [](CIBParam* p) {
             // Four bytes for a mask of 2 by 2.
             unsigned char mask[4] = {};
             return CIB_SetObjectMask(p, mask, 2, 2), 0;
         }},
        {"TransPosition",
         [](CIBParam* p) {
             // A complete and plausible request: the source quadrangle covers the 100 by 100 image
             // exactly, with scale 1 and an output of the same size. The missing handle is then
             // the sole reason to refuse it.
             CIBTransInfo info{};
             info.imageWidth = info.imageHeight = 100;
             info.srcQuadrangle.topLeft = {0, 0};
             info.srcQuadrangle.topRight = {100, 0};
             info.srcQuadrangle.bottomLeft = {0, 100};
             info.srcQuadrangle.bottomRight = {100, 100};
             info.scale = 1.0;
             info.outWidth = info.outHeight = 100;
             return static_cast<int>(CIB_TransPosition(p, info));
         }},
        {"CorrectionRemoveDustPosNum",
         [](CIBParam* p) { return CIB_CorrectionRemoveDustPosNum(p); }},
        {"CorrectionRemoveDustPos",
         [](CIBParam* p) {
             CIBCircle circles[1];
             return CIB_CorrectionRemoveDustPos(p, circles, 1), 0;
         }},
        {"GetFacePosNum", [](CIBParam* p) { return CIB_GetFacePosNum(p); }},
        {"GetFacePosNum(threshold)", [](CIBParam* p) { return CIB_GetFacePosNum(p, 0); }},
        {"GetFacePos",
         [](CIBParam* p) {
             CIBFacePosition faces[1];
             return CIB_GetFacePos(p, faces, 1), 0;
         }},
        {"GetFacePos(threshold)",
         [](CIBParam* p) {
             CIBFacePosition faces[1];
             return CIB_GetFacePos(p, faces, 1, 0), 0;
         }},
        {"SetExifReset", [](CIBParam* p) { return CIB_SetExifReset(p), 0; }},
        {"SetExifDateTimeOriginal",
         [](CIBParam* p) { return CIB_SetExifDateTimeOriginal(p, 2020, 101), 0; }},
        {"SetExifExpTime",
         [](CIBParam* p) {
             return CIB_SetExifExpTime(p, {1, 100}), 0;
         }},
        {"SetExifGamma",
         [](CIBParam* p) {
             return CIB_SetExifGamma(p, {22, 10}), 0;
         }},
        {"SetExifWhitePoint",
         [](CIBParam* p) {
             // The count passed with each of these arrays equals its length, here two pairs and
             // below six and three, so a length check cannot be what rejects the call.
             stCibRational v[2] = {{3127, 10000}, {3290, 10000}};
             return CIB_SetExifWhitePoint(p, v, 2), 0;
         }},
        {"SetExifPrimaryChroma",
         [](CIBParam* p) {
             stCibRational v[6] = {{64, 100}, {33, 100}, {30, 100}, {60, 100}, {15, 100}, {6, 100}};
             return CIB_SetExifPrimaryChroma(p, v, 6), 0;
         }},
        {"SetExifYCbCrCoef",
         [](CIBParam* p) {
             stCibRational v[3] = {{299, 1000}, {587, 1000}, {114, 1000}};
             return CIB_SetExifYCbCrCoef(p, v, 3), 0;
         }},
        {"IsAdobeRGB", [](CIBParam* p) { return static_cast<int>(CIB_IsAdobeRGB(p)); }},
        {"GetCorrectionParam",
         [](CIBParam* p) {
             auto record = std::make_unique<CIBCorrectionParam400>();
             return CIB_GetCorrectionParam(p, record.get(), false), 0;
         }},
        {"SetCorrectionParam",
         [](CIBParam* p) {
             auto record = std::make_unique<CIBCorrectionParam400>();
             return CIB_SetCorrectionParam(p, record.get()), 0;
         }},
    };
}

TEST(EngineArguments, EveryCallWithoutAHandleAnswersNothing) {
    const std::vector<Call> calls = HandleCalls();
    // Guards the loop: if a table expanded to few or no entries, the test would pass while
    // checking next to nothing.
    ASSERT_GT(calls.size(), 150u);
    for (const Call& call : calls) {
        SCOPED_TRACE(call.name);
        // No handle object at all: nowhere to write a code, and nothing to crash on.
        EXPECT_EQ(call.run(nullptr), 0);
        // A handle without its private block: the argument error.
        CIBParam empty;
        // The record is built anew for each call, so the error code checked next cannot be left
        // over from the call before.
        EXPECT_EQ(call.run(&empty), 0);
        EXPECT_EQ(empty.result, kArgumentError);
    }
}

// A handle that has its block, for the calls below.
struct Handle {
    // The block from CIB_ParamInit is owned by this struct and released in the destructor. A
    // Handle must not be copied, since both copies would pass the same block to CIB_ParamExit.
    Handle() { param.handle = CIB_ParamInit(&param); }
    ~Handle() {
        CIB_ParamExit(param.handle);
        // The member param is destroyed after this body has run, so the pointer is cleared to
        // leave it no released block.
        param.handle = nullptr;
    }
    CIBParam param;
};

// The opposite of the test above: the handle is valid and the record pointer is null, so the
// handle check passes and the record check has to answer.
TEST(EngineArguments, MissingRecordsAreTheArgumentError) {
    const Call calls[] = {
        {"ManualRedeyeRemovalOn",
         [](CIBParam* p) { return int{CIB_ManualRedeyeRemovalOn(p, nullptr, 1)}; }},
        {"ManualSmartSkinOn",
         [](CIBParam* p) { return int{CIB_ManualSmartSkinOn(p, nullptr, 1)}; }},
        {"ManualFaceSharpnessOn",
         [](CIBParam* p) { return int{CIB_ManualFaceSharpnessOn(p, nullptr, 1)}; }},
        {"ManualBackLightOn",
         [](CIBParam* p) { return int{CIB_ManualBackLightOn(p, nullptr, 1)}; }},
        {"CorrectionRemoveDustOn",
         [](CIBParam* p) { return int{CIB_CorrectionRemoveDustOn(p, nullptr)}; }},
        {"RGBFineTuneOn",
         [](CIBParam* p) {
             // One null among six arrays is enough for the error; the third is missing while the
             // others are valid.
             int v[4] = {};
             return int{CIB_RGBFineTuneOn(p, v, v, nullptr, v, v, v)};
         }},
        {"GetCorrectionParam",
         [](CIBParam* p) { return CIB_GetCorrectionParam(p, nullptr, false), 0; }},
        {"SetCorrectionParam", [](CIBParam* p) { return CIB_SetCorrectionParam(p, nullptr), 0; }},
        {"SetExifWhitePoint", [](CIBParam* p) { return CIB_SetExifWhitePoint(p, nullptr, 2), 0; }},
        {"SetExifPrimaryChroma",
         [](CIBParam* p) { return CIB_SetExifPrimaryChroma(p, nullptr, 6), 0; }},
        {"SetExifYCbCrCoef", [](CIBParam* p) { return CIB_SetExifYCbCrCoef(p, nullptr, 3), 0; }},
    };
    for (const Call& call : calls) {
        SCOPED_TRACE(call.name);
        // A fresh handle for each call, so the code 3 read below was written by this very call.
        Handle h;
        ASSERT_NE(h.param.handle, nullptr);
        EXPECT_EQ(call.run(&h.param), 0);
        EXPECT_EQ(h.param.result, kArgumentError);
    }
}

// A photo set up with one handle runs with that handle only: another handle's block holds none
// of the photo's jobs, so a run with it would hand back the photo without its corrections.
TEST(EngineArguments, ARunWithAnotherHandleIsTheArgumentError) {
    IBTestPhoto photo;
    ASSERT_TRUE(photo.Load("coffee.png"));
    CIBImageRAW8_0 source(CIBImageBase::CS_SRGB);
    source.Create(photo.width, photo.height);
    // The photo holds its rows packed at three bytes a pixel. Asking the image for the start of
    // each row keeps the copy right even if its rows are padded. The cast to size_t comes first so
    // that the offset is not computed in int.
    for (int y = 0; y < photo.height; ++y)
        std::memcpy(source.RowPtr(y), &photo.rgb[static_cast<size_t>(y) * photo.width * 3],
                    static_cast<size_t>(photo.width) * 3);

    // Declared before cib and therefore destroyed after it, so both blocks outlive the engine
    // object that was set up with one of them.
    Handle mine, other;
    CIB cib;
    ASSERT_TRUE(cib.Init());
    cib.SetCIBShortSize(120);
    ASSERT_TRUE(cib.SetImage(mine.param, source)) << cib.GetErrorCode();
    // The toning is entered in the first handle alone, after SetImage has tied the photo to it.
    // The second handle stays without jobs.
    ASSERT_TRUE(CIB_SepiaTransOn(&mine.param, 2));
    int w = 0, h = 0;
    cib.GetOutputImageSize(w, h);
    CIBImageRAW8_0 output(CIBImageBase::CS_SRGB);
    output.Create(w, h);

    // The three ways to start a run, with an output image through Exec and ExecNoEntry, and
    // without one. Each must notice that the handle is not the one given to SetImage.
    const std::function<bool()> runs[] = {
        [&] { return cib.Exec(other.param, output); },
        [&] { return cib.ExecNoEntry(other.param, output); },
        [&] { return cib.Exec(other.param); },
    };
    for (const auto& run : runs) {
        // The buffer is refilled before each run, so a byte changed by one run cannot be blamed on
        // the next, and a leftover 0x5a shows that the refusal came before any output.
        std::memset(output.GetImagePtr(), 0x5a, static_cast<size_t>(output.GetImageBufSize()));
        EXPECT_FALSE(run());
        EXPECT_EQ(cib.GetErrorCode(), kArgumentError);
        // Nothing written.
        const auto* p = static_cast<const unsigned char*>(output.GetImagePtr());
        EXPECT_EQ(p[0], 0x5a);
    }
    // The photo's own handle still runs, and with its toning.
    ASSERT_TRUE(cib.Exec(mine.param, output)) << cib.GetErrorCode();
    // The refusals were reported through the error code of cib; the result word of the other
    // handle was left at 0.
    EXPECT_EQ(other.param.result, 0);
}

}  // namespace
