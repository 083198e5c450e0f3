// The correction pipeline: sensing, parameters, correction, late and fast adjustment.
#include "CIBExec.h"

#include <algorithm>
#include <cstdint>

#include "CIBParam.h"
#include "CIBParamPrv.h"
#include "CIBStageMain.h"
#include "IBSetImageMain.h"
#include "Image/IBBuffer.h"

namespace {

using F = CIBProcessFlag;

void BindColorSpace(CIBParamPrv* prv, CIBImageBase::colorSpace_t space) {
    if (prv->boundColorSpace == space) {
        return;
    }
    if (prv->boundColorSpace != CIBImageBase::CS_UNSET) {
        throw CIBException(CIBException::IBEX_INVALID_ARGUMENT);
    }
    prv->boundColorSpace = space;
}

// Drops the pending entries of a failed run. Dropping counts the new sensing and parameter
// bits as done, which holds only when the run got through those stages, so the committed
// words are put back as they were.
void DropAfterFailure(CIBParamPrv* prv) {
    CIBJobManager& jobs = prv->jobManager;
    const int sensing = jobs.getJobFlg()->getFlg(F::JobFlgSensing);
    const int makeParam = jobs.getJobFlg()->getFlg(F::JobFlgMakeParam);
    jobs.clearNewJobInfo();
    jobs.setJobFlag(F::JobFlgSensing, sensing);
    jobs.setJobFlag(F::JobFlgMakeParam, makeParam);
}

void MarkSlotsStale(CIBParamPrvImage* images) {
    for (int s = 0; s < 3; ++s) {
        images->tempImage.setTempImageFlag(CIBTempImage::TempImg_t(s), kIBStaleSlotWord);
    }
}

// Rows y0 .. y0 + rows - 1 of a caller image, as an image of their own (a DIB keeps its rows
// bottom-up, so the band starts at the last of them in memory).
CIBImageBase BandOf(const CIBImageBase& image, int y0, int rows) {
    const int64_t first =
        image.GetColorFormat() == CIBImageBase::CF_DIB8_0 ? image.GetHeight() - y0 - rows : y0;
    CIBImageBase band;
    band.SetImageData(image.GetWidth(), rows, image.GetStride(),
                      static_cast<uint8_t*>(image.GetImagePtr()) + first * image.GetStride(),
                      image.GetColorFormat(), image.GetColorSpace());
    return band;
}

// What the working image's two conversions make of the source in the output's layout, a band
// of rows at a time: each band becomes 8.8 samples in a buffer that stays in the cache and
// goes on into the output. A render with nothing to correct needs no full-size working image
// (six bytes a pixel, freshly cleared by the kernel on a first render).
void CopyThroughWorkingRows(CIBImageBase& source, CIBImageBase& output) {
    constexpr int64_t kBandBytes = int64_t{256} << 10;
    const int w = source.GetWidth();
    const int h = source.GetHeight();
    const int64_t rowBytes = int64_t{w} * 6;
    const int band = static_cast<int>(std::clamp<int64_t>(kBandBytes / rowBytes, 1, h));
    IBBuffer<uint16_t> samples(static_cast<size_t>(band) * static_cast<size_t>(rowBytes / 2));
    CIBImageRAW8_8 work(source.GetColorSpace());
    for (int y0 = 0; y0 < h; y0 += band) {
        const int rows = std::min(band, h - y0);
        CIBImageBase in = BandOf(source, y0, rows);
        CIBImageBase out = BandOf(output, y0, rows);
        work.SetBufferWithoutCopy(samples.get(), w, rows, static_cast<int>(rowBytes));
        work.CopyFrom(&in);
        work.CopyTo(&out);
    }
}

void ReportDone(CIBProgressFunc progress, void* context) {
    if (progress != nullptr) {
        progress(100, context);
    }
}

// Passes the caller's progress callback on and notes whether it cancelled: a cancelled
// operation leaves its input unchanged, so the slot must not record its bit as applied.
struct ProgressWatch {
    CIBProgressFunc progress;
    void* context;
    bool cancelled;

    static bool Relay(int percent, void* self) {
        auto* watch = static_cast<ProgressWatch*>(self);
        const bool goOn = watch->progress(percent, watch->context);
        if (!goOn) {
            watch->cancelled = true;
        }
        return goOn;
    }
};

template <class Body>
void Preview(CIBParam* param, CIBImageRAW8_8* work, CIBParamPrvImage* images,
             CIBImageRAW8_8** result, Body&& finish) {
    if (param == nullptr || work == nullptr || images == nullptr || result == nullptr) {
        throw CIBException(CIBException::IBEX_INVALID_ARGUMENT);
    }
    CIBParamPrv* prv = param->GetHandle();
    try {
        finish(prv);
    } catch (const CIBException&) {
        MarkSlotsStale(images);
        DropAfterFailure(prv);
        throw;
    }
}

}  // namespace

void CIB_ExecMain(CIBParam* param, CIBImageRAW8_8* work, CIBParamPrvImage* images,
                  CIBProgressFunc progress, void* context) {
    if (param == nullptr || images == nullptr || work == nullptr) {
        throw CIBException(CIBException::IBEX_INVALID_ARGUMENT);
    }
    CIBParamPrv* prv = param->GetHandle();
    BindColorSpace(prv, work->GetColorSpace());

    CIBProcessFlag run;
    bool reuse[3] = {};
    int spare[3] = {};
    CIBMakeFlag(images, param, run, reuse, spare);

    CIBTempImage& slots = images->tempImage;
    CIBImageRAW8_8* slot[3];
    for (int s = 0; s < 3; ++s) {
        slot[s] = slots.getTempIamge(CIBTempImage::TempImg_t(s));
        if (slot[s] == nullptr) {
            throw CIBException(CIBException::IBEX_INTERNAL_ERROR);
        }
    }
    prv->positionTransducer.setTempImageSize(slot[0]->GetWidth(), slot[0]->GetHeight());

    if (const int w = run.getFlg(F::JobFlgSensing)) {
        CIB_SensingMain(images, param, w);
    }
    if (const int w = run.getFlg(F::JobFlgMakeParam)) {
        CIB_MakeParamMain(work, images, param, w);
    }
    for (int s = 0; s < 3; ++s) {
        const auto stage = static_cast<F::JobFlag_t>(F::JobFlgCorrect + s);
        const auto slotId = CIBTempImage::TempImg_t(s);
        const int word = run.getFlg(stage);
        CIBImageRAW8_8* input = s == 0 ? work : slot[s - 1];
        if (word == 0) {
            if (!reuse[s]) {
                input->CopyTo(slot[s]);
                slots.setTempImageFlag(slotId, 0);
            }
            continue;
        }
        int newWord = word;
        if (reuse[s]) {
            newWord |= slots.getTempImageFlag(slotId);
        } else {
            input->CopyTo(slot[s]);
        }
        // Until the stage main has finished, the slot follows from nothing.
        slots.setTempImageFlag(slotId, kIBStaleSlotWord);
        if (s == 0) {
            CIB_CorrectionMainCorrect(slot[0], param, word, slot[2]);
        } else if (s == 1) {
            ProgressWatch watch{progress, context, false};
            CIB_CorrectionMainAdjustLate(slot[1], param, word,
                                         progress != nullptr ? ProgressWatch::Relay : nullptr,
                                         &watch, slot[2]);
            if (watch.cancelled) {
                newWord = kIBStaleSlotWord;
            }
        } else {
            CIB_CorrectionMainAdjustFast(slot[2], param, word);
        }
        slots.setTempImageFlag(slotId, newWord);
    }
}

void CIB_Exec(CIBParam* param, CIBImageRAW8_8* work, CIBParamPrvImage* images,
              CIBImageRAW8_8** result, CIBProgressFunc progress, void* context) {
    Preview(param, work, images, result, [&](CIBParamPrv* prv) {
        CIB_ExecMain(param, work, images, progress, context);
        *result = images->tempImage.getTempIamge(CIBTempImage::TempImg_t(2));
        ReportDone(progress, context);
        prv->jobManager.reflectNewJobInfo();
    });
}

void CIB_ExecNoEntry(CIBParam* param, CIBImageRAW8_8* work, CIBParamPrvImage* images,
                     CIBImageRAW8_8** result, CIBProgressFunc progress, void* context) {
    Preview(param, work, images, result, [&](CIBParamPrv* prv) {
        const bool dropsEntries = prv->jobManager.getNewJobCount() > 0;
        CIB_ExecMain(param, work, images, progress, context);
        *result = images->tempImage.getTempIamge(CIBTempImage::TempImg_t(2));
        ReportDone(progress, context);
        prv->jobManager.clearNewJobInfo();
        // The slots now show entries that are gone; their words cannot say so when those
        // entries only changed values of jobs already committed.
        if (dropsEntries) {
            MarkSlotsStale(images);
        }
    });
}

void CIB_ExecMain(CIBParam* param, CIBImageRAW8_8* work, CIBParamPrvImage* images) {
    if (param == nullptr || work == nullptr) {
        throw CIBException(CIBException::IBEX_INVALID_ARGUMENT);
    }
    CIBParamPrv* prv = param->GetHandle();
    BindColorSpace(prv, work->GetColorSpace());
    CIBJobManager& jobs = prv->jobManager;
    const uint32_t n0 = static_cast<uint32_t>(jobs.getNewJobFlg()->getFlg(F::JobFlgSensing));
    const uint32_t c0 = static_cast<uint32_t>(jobs.getJobFlg()->getFlg(F::JobFlgSensing));
    if (const uint32_t f0 = n0 & (~c0 | 0x064u)) {
        CIB_SensingMain(images, param, static_cast<int>(f0));
    }
    jobs.setJobFlag(F::JobFlgSensing, static_cast<int>(c0 | n0));
}

void CIB_Exec(CIBParam* param, CIBImageRAW8_8* work, CIBParamPrvImage* images,
              CIBProgressFunc progress, void* context) {
    if (param == nullptr || work == nullptr) {
        throw CIBException(CIBException::IBEX_INVALID_ARGUMENT);
    }
    CIBParamPrv* prv = param->GetHandle();
    try {
        CIB_ExecMain(param, work, images);
        prv->jobManager.clearNewJobInfo();
        ReportDone(progress, context);
    } catch (const CIBException&) {
        DropAfterFailure(prv);
        throw;
    }
}

bool CIB_ExecFinal(CIBParam* param, CIBImageBase* source, CIBImageRAW8_8* result,
                   CIBParamPrvImage& images, CIBProgressFunc progress, void* context,
                   CIBImageBase* direct) {
    if (param == nullptr || source == nullptr || result == nullptr) {
        throw CIBException(CIBException::IBEX_INVALID_ARGUMENT);
    }
    CIBParamPrv* prv = param->GetHandle();
    CIBJobManager& jobs = prv->jobManager;
    bool written = false;
    try {
        BindColorSpace(prv, source->GetColorSpace());

        // The render runs every committed and pending correction once over the whole image;
        // its words stay local, so the committed words keep saying what the previews' slots
        // hold.
        const int noSlots[3] = {kIBStaleSlotWord, kIBStaleSlotWord, kIBStaleSlotWord};
        bool reuse[3] = {};
        CIBProcessFlag run;
        CIBMakeFlag(*jobs.getNewJobFlg(), *jobs.getJobFlg(), noSlots, run, reuse);

        // Only the sensing and parameter stages read the analysis images; with nothing for
        // them to do the render skips making them.
        const bool analysis =
            run.getFlg(F::JobFlgSensing) != 0 || run.getFlg(F::JobFlgMakeParam) != 0;
        CIB_MakeSencingImage(*source, images, *param, analysis);
        bool nothingRuns = true;
        for (int k = F::JobFlgSensing; k <= F::JobFlgAdjustFast; ++k) {
            nothingRuns = nothingRuns && run.getFlg(static_cast<F::JobFlag_t>(k)) == 0;
        }
        if (direct != nullptr && nothingRuns) {
            CopyThroughWorkingRows(*source, *direct);
            written = true;
        } else {
            result->CopyFrom(source);
            CIBImageRAW8_8 scratch;
            CIB_SensingMain(&images, param, run.getFlg(F::JobFlgSensing));
            CIB_MakeParamMain(result, &images, param, run.getFlg(F::JobFlgMakeParam));
            CIB_CorrectionMainCorrect(result, param, run.getFlg(F::JobFlgCorrect), &scratch);
            CIB_CorrectionMainAdjustLate(result, param, run.getFlg(F::JobFlgAdjustLate), progress,
                                         context, &scratch);
            CIB_CorrectionMainAdjustFast(result, param, run.getFlg(F::JobFlgAdjustFast));
        }
        ReportDone(progress, context);
        // Committing here changes what is in effect for jobs whose bits the previews' slots
        // may already hold; their new bits stay raised so that the next preview rebuilds them.
        const CIBProcessFlag changed = *jobs.getNewJobFlg();
        jobs.reflectNewJobInfo();
        for (int k = F::JobFlgMakeParam; k <= F::JobFlgAdjustFast; ++k) {
            const auto stage = static_cast<F::JobFlag_t>(k);
            jobs.getNewJobFlg()->setFlg(stage, changed.getFlg(stage));
        }
    } catch (const CIBException&) {
        DropAfterFailure(prv);
        prv->ChangeSizeClear();
        throw;
    }
    // The face-sharpness mask was made at full size; a preview must not apply it to its slots.
    prv->ChangeSizeClear();
    return written;
}
