// The correction pipeline: sensing, parameters, correction, late and fast adjustment.
#pragma once

#include <cstdint>

#include "CIBParamPrvImage.h"
#include "CIBProcessFlag.h"
#include "Image/CIBImageBase.h"
#include "Image/CIBImageClasses.h"

class CIBParam;

using CIBProgressFunc = bool (*)(int, void*);

// The correction pipeline: sensing, parameter making, correction, late adjustment and fast
// adjustment. A preview keeps the output of the last three stages in the three stage-image
// slots and runs a stage again only as far as new or changed jobs require; a preview built from
// the slots equals, pixel for pixel, a fresh run of the same committed jobs at the same size.
//
// Every function throws CIBException on failure; a failing run drops the pending entries
// without counting what it ran as done.

// Preview run; the result is slot 2. Commits the pending entries.
void CIB_Exec(CIBParam* param, CIBImageRAW8_8* work, CIBParamPrvImage* images,
              CIBImageRAW8_8** result, CIBProgressFunc progress, void* context);
// Preview run that drops the pending entries.
void CIB_ExecNoEntry(CIBParam* param, CIBImageRAW8_8* work, CIBParamPrvImage* images,
                     CIBImageRAW8_8** result, CIBProgressFunc progress, void* context);
// Sensing run: the sensing stage alone; drops the pending entries.
void CIB_Exec(CIBParam* param, CIBImageRAW8_8* work, CIBParamPrvImage* images,
              CIBProgressFunc progress, void* context);
// Bodies of the preview and the sensing runs.
void CIB_ExecMain(CIBParam* param, CIBImageRAW8_8* work, CIBParamPrvImage* images,
                  CIBProgressFunc progress, void* context);
void CIB_ExecMain(CIBParam* param, CIBImageRAW8_8* work, CIBParamPrvImage* images);
// Final render at the source's size into the result image (empty, in the source's colour
// space) with everything committed and pending; commits. The stage-image slots are not used.
// With `direct` given (a caller image of the source's size, colour space and an 8-bit layout)
// and nothing to run, the source's pixels go straight into it instead, as the result's
// conversion into that layout would write them, and no result is made: answers whether it did.
bool CIB_ExecFinal(CIBParam* param, CIBImageBase* source, CIBImageRAW8_8* result,
                   CIBParamPrvImage& images, CIBProgressFunc progress, void* context,
                   CIBImageBase* direct = nullptr);

// The slot word a slot gets when its content no longer follows from its input: it never equals
// a committed word, so the next preview rebuilds the slot.
inline constexpr int kIBStaleSlotWord = -1;

// Run words and reuse flags from the new-job words, the committed words and the three slot
// words (slot s caches stage s + 2). Stages 0 and 1 run their new bits (and the sensing and
// parameter bits that the rebuilt corrections read); stage k reuses its slot when the slot
// holds exactly the committed bits and every new bit dispatches after every cached one without
// sharing an operation or a condition with one.
void CIBMakeFlag(const CIBProcessFlag& newFlg, const CIBProcessFlag& jobFlg, const int slotWords[3],
                 CIBProcessFlag& run, bool reuse[3]);
// The same read from the handle's job manager and the bundle's slots; the three integers are
// set to 0.
void CIBMakeFlag(CIBParamPrvImage* images, CIBParam* param, CIBProcessFlag& run, bool* reuse,
                 int* spare);
// The reuse rule of one correction stage (2, 3 or 4) without the dependence on the stage
// before it: new word, committed word, slot word; out: run word, reuse flag.
void CIBSetFlag(CIBProcessFlag::JobFlag_t stage, int newWord, int jobWord, int slotWord,
                int& runWord, bool& reuse);
