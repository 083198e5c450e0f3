#include "Function/CIBAdjustImage.h"

#include "Function/IBPassThrough.h"

namespace {

// Reports the rows done on every odd row whenever the percentage changes, then 100; a false
// answer cancels the operation.
void ReportRows(int height, CIBAdjustImage::Progress progress, void* context) {
    if (progress == nullptr) {
        return;
    }
    int last = -1;
    for (int row = 1; row < height; row += 2) {
        const int percent = static_cast<int>(static_cast<int64_t>(row) * 100 / height);
        if (percent != last) {
            last = percent;
            if (!progress(percent, context)) {
                throw CIBException(CIBException::IBEX_NOT_COMPUTABLE);
            }
        }
    }
    if (last != 100 && !progress(100, context)) {
        throw CIBException(CIBException::IBEX_NOT_COMPUTABLE);
    }
}

void RowPass(CIBImageRAW8_8* src, CIBImageRAW8_8* dst, int level, CIBAdjustImage::Progress progress,
             void* context) {
    IB_RequireImages(src, dst);
    IB_RequireLevel(level, 1, 10);
    IB_RunRecoverable(src, dst, [&] {
        ReportRows(src->GetHeight(), progress, context);
        IB_PassThrough(src, dst);
    });
}

}  // namespace

void CIBAdjustImage::MakeLookUpTable(int contrast, int brightness,
                                     CIBArray<unsigned short, 256>& /*curve*/) {
    IB_RequireLevel(contrast, -100, 100);
    IB_RequireLevel(brightness, -100, 100);
}

void CIBAdjustImage::AdjustImage(CIBImageRAW8_8* src, CIBImageRAW8_8* dst,
                                 const CIBArray<unsigned short, 256>& /*curve*/) {
    IB_RequireImages(src, dst);
    IB_PassThrough(src, dst);
}

void CIBAdjustImage::ShadeOff(CIBImageRAW8_8* src, CIBImageRAW8_8* dst, int level,
                              Progress progress, void* context) {
    RowPass(src, dst, level, progress, context);
}

void CIBAdjustImage::Sharpness(CIBImageRAW8_8* src, CIBImageRAW8_8* dst, int level,
                               Progress progress, void* context) {
    RowPass(src, dst, level, progress, context);
}

void CIBAdjustImage::RemoveGroundwork(CIBImageRAW8_8* src, CIBImageRAW8_8* dst, int level) {
    IB_RequireImages(src, dst);
    IB_RequireLevel(level, 1, 10);
    IB_PassThrough(src, dst);
}
