// The sensing stage main: face detection, the face records and the analysis steps.
#include <algorithm>

#include "CIBParam.h"
#include "CIBParamPrv.h"
#include "CIBStageMain.h"
#include "CIBStageMainUtil.h"
#include "CIBStageOperations.h"
#include "Function/Sensing/CIBFaceDetectFaceAttribute.h"
#include "Function/Sensing/RVVFaceDetectScoreTh.h"

namespace {

// Analyses the reduced images and leaves the findings in CIBParamPrv for the parameter and
// correction stages. Detection comes first, because scene analysis, red-eye search and face
// luminance all start from the stored faces; without the detection bit they use the faces of an
// earlier call. Faces and red-eye rectangles are kept in source coordinates, so each step maps
// them to the size of its image and maps new findings back. The layout step comes last because it
// replaces the face list.
enum : int {
    kFaceDetect = 0x001,
    kSceneAnalysis = 0x002,
    kSceneSensing = 0x004,
    kRedEye = 0x008,
    kFaceLuminance = 0x010,
    kRegionLuminance = 0x020,
    kAutoFixRedEye = 0x040,
    kBlur = 0x080,
    kLayout = 0x100,
    kAttributes = 0x200,
};

int Limit(int v, int high) {
    // The upper limit itself is allowed, so the result is an edge position and not a pixel index.
    // For a width of 640, -5 gives 0 and 700 gives 640.
    return v < 1 ? 0 : std::min(v, high);
}

// The face record as a face position with every coordinate limited to the face image.
CIBFacePosition LimitedFace(const CIBFaceAttribute& face, int width, int height) {
    CIBFacePosition p = face.getFacePositon();
    for (CIBPoint* q : {&p.topLeft, &p.topRight, &p.bottomLeft, &p.bottomRight, &p.firstEye,
                        &p.secondEye, &p.mouth}) {
        q->x = Limit(q->x, width);
        q->y = Limit(q->y, height);
    }
    return p;
}

// Runs the detector on the face image. Faces of kinds 8 and 16 are set aside (replacing what an
// earlier detection set aside); the others are answered in `all` in detection order.
void DetectFaces(CIBParamPrvImage& images, CIBParamPrv* prv, int word, CIBFaceAttributeArray& all) {
    CIBImagesRAW8_0& faceImage = images.faceImage;
    faceImage.SetDebugObject(&prv->debugObject);
    CIBImagesDIB8_0 dib;
    faceImage.CopyTo(&dib);
    CIBFaceDetectFaceAttribute option;
    option.setZOMOption(&dib, "normalMode");
    option.ZOM_detectFace(&dib, &all);

    // Each detection replaces what the previous one set aside: the same photo would otherwise
    // list the same faces again with every detection.
    CIBFaceArray setAside;
    prv->setAsideKinds.RemoveAll();
    // The index stays put after a removal, because the next face has moved into slot i. Kinds 1,
    // 8, 16, 2 lose 8 and then 16, both at index 1, and leave 1, 2.
    for (int i = 0; i < all.GetCount();) {
        const CIBFaceAttribute& face = all.ElementAt(i);
        if (face.kind == 8 || face.kind == 16) {
            // Position and kind are saved before the shift, since face refers to the very slot
            // that the shift overwrites. Adding both together keeps setAside and setAsideKinds in
            // step.
            setAside.InsertAt(setAside.GetCount(), face.getFacePositon());
            prv->setAsideKinds.Add(face.kind);
            for (int j = i; j + 1 < all.GetCount(); ++j) {
                all.ElementAt(j) = all.ElementAt(j + 1);
            }
            // After the shift the last slot repeats its neighbour, and this drops it.
            all.SetCount(all.GetCount() - 1);
        } else {
            ++i;
        }
    }
    prv->positionTransducer.transToSrcImageSize(setAside);
    prv->setAsideFaces.CopyFrom(setAside);

    if ((word & kAttributes) != 0) {
        prv->faceAttrFirst.RemoveAll();
        prv->faceAttrSecond.RemoveAll();
        prv->faceAttrThird.RemoveAll();
        // These lists follow the detection order without a score test. Their indices match
        // prv->faces only when StoreFaces has kept every face.
        for (int i = 0; i < all.GetCount(); ++i) {
            const CIBFaceAttribute& face = all.ElementAt(i);
            prv->faceAttrFirst.Add(face.attrFirst);
            prv->faceAttrSecond.Add(face.attrSecond);
            prv->faceAttrThird.Add(face.attrThird);
        }
    }
}

// Rebuilds the stored faces (source coordinates) from the detected ones whose score reaches the
// threshold, or from all of them.
void StoreFaces(CIBParamPrvImage& images, CIBParamPrv* prv, CIBFaceAttributeArray& detected,
                int threshold, bool keepAll) {
    const int width = images.faceImage.GetWidth();
    const int height = images.faceImage.GetHeight();
    IB_EmptyList(prv->faces);
    for (int i = 0; i < detected.GetCount(); ++i) {
        const CIBFaceAttribute& face = detected.ElementAt(i);
        // A score equal to the threshold is enough.
        if (keepAll || face.score >= threshold) {
            prv->faces.InsertAt(prv->faces.GetCount(), LimitedFace(face, width, height));
        }
    }
    prv->faceDetectWidth = width;
    prv->faceDetectHeight = height;
    // Up to here the list is in face-image coordinates, while its readers expect source ones.
    prv->positionTransducer.transToSrcImageSize(prv->faces);
}

// A luminance image in 8.8 samples made from the face image.
void FaceImageCopy(CIBParamPrvImage& images, CIBImageRAW8_8& out) {
    out.SetColorSpace(images.faceImage.GetColorSpace());
    out.CopyFrom(&images.faceImage);
}

void RegionLuminance(CIBParamPrvImage& images, CIBParamPrv* prv) {
    // Without a position for job 15 the stored luminances stay as they were.
    const CIBQuadrangle* position = prv->JobGetPosition(15);
    if (position == nullptr) {
        return;
    }
    CIBFacePosition region;
    static_cast<CIBQuadrangle&>(region) = *position;
    int srcW = 0, srcH = 0;
    prv->positionTransducer.getSrcImageSize(srcW, srcH);
    if (!IBQuadrangle_IsValid(&region, srcW, srcH, nullptr)) {
        throw CIBException(CIBException::IBEX_INVALID_ARGUMENT);
    }
    CIBFaceArray one;
    one.InsertAt(0, region);
    CIBFaceArray mapped;
    prv->positionTransducer.transToFaceDetectSize(one, mapped);
    // Checked again after mapping, because a region that is valid in the source can become invalid
    // at the small size of the face image. That throws here, whereas the manual corrections skip a
    // region that collapses.
    if (mapped.GetCount() == 0 ||
        !IBQuadrangle_IsValid(&mapped.ElementAt(0), images.faceImage.GetWidth(),
                              images.faceImage.GetHeight(), nullptr)) {
        throw CIBException(CIBException::IBEX_INVALID_ARGUMENT);
    }
    CIBImageRAW8_8 image;
    FaceImageCopy(images, image);
    CIBStageOperations::Current().averageLuminanceRegion(
        &image, &mapped.ElementAt(0), prv->averageLuminance, prv->regionLuminance);
}

}  // namespace

bool IB_AutoFixCounts(CIBParamPrv* prv) {
    // The three stages ask this same question, so they agree on whether the fix runs. True also
    // tells the caller that the data of job 1 is not null. Only data[2] equal to 1 together with a
    // customRendered of 1 turns the fix off; either one alone does not.
    const int* data = prv->JobGetData(1);
    if (data == nullptr) {
        return false;
    }
    return !(data[2] == 1 && prv->exifRecord.customRendered == 1);
}

bool IB_FlashFired(const CIBParamPrv* prv) {
    // Bit 0 of the Exif flash value says that the flash fired: 25 answers true, 16 answers false.
    return (prv->exifRecord.flash & 1) != 0;
}

void CIB_SensingMain(CIBParamPrvImage* images, CIBParam* param, int word) {
    if (param == nullptr) {
        throw CIBException(CIBException::IBEX_INVALID_ARGUMENT);
    }
    CIBParamPrv* prv = param->GetHandle();
    if (images == nullptr) {
        throw CIBException(CIBException::IBEX_INVALID_ARGUMENT);
    }
    const CIBStageOperations& ops = CIBStageOperations::Current();
    CIBPositionTransducer& pt = prv->positionTransducer;
    const bool autoFix = IB_AutoFixCounts(prv);
    // May be null; it is read only behind autoFix, which is false in that case.
    const int* fix = prv->JobGetData(1);

    // Stays empty unless detection runs in this call, which is why the layout step asks for the
    // detection bit as well.
    CIBFaceAttributeArray detected;
    if ((word & kFaceDetect) != 0) {
        DetectFaces(*images, prv, word, detected);
        StoreFaces(*images, prv, detected, RVV_FaceDetectScoreTh, false);
    }
    if ((word & kSceneAnalysis) != 0) {
        CIBFaceArray mapped;
        pt.transToFaceDetectSize(prv->faces, mapped);
        ops.sceneAnalysis(&images->faceImage, &images->faceImageYCC, prv, mapped);
    }
    // Classification is repeated only when the job's options differ from those last used. With 0
    // and 3 recorded, a job with 1 and 3 runs it and records 1 and 3, so the same job skips it
    // next time.
    if ((word & kSceneSensing) != 0 && autoFix &&
        (fix[1] != prv->classifiedExifOption || fix[3] != prv->classifiedSceneSetting)) {
        prv->classifiedExifOption = fix[1] == 1 ? 1 : 0;
        prv->classifiedSceneSetting = fix[3];
        ops.sceneClassification(prv);
        ops.sensing(&images->faceImage, &images->faceImageYCC, prv);
    }
    // Matches the condition in CIB_CorrectionMainCorrect: the fix looks for red eyes only if the
    // separate step is not selected, its own option is on and the flash fired.
    if ((word & kAutoFixRedEye) != 0 && autoFix && (word & kRedEye) == 0 && fix[0] == 1 &&
        IB_FlashFired(prv)) {
        // Old rectangles and their count are cleared together, so nothing from an earlier search
        // remains beside the new findings.
        IB_EmptyList(prv->aifRedEyeRects);
        prv->aifRedEyeCount = 0;
        CIBFaceArray mapped;
        pt.transToRedEyeSize(prv->faces, mapped);
        ops.redEyeAutoDetect(&images->redEyeImage, &prv->aifRedEyeRects, prv->aifRedEyeCount,
                             &mapped, &prv->aifRedEyeParam, true);
        pt.transToSrcImageSize(prv->aifRedEyeRects);
    }
    if ((word & kRedEye) != 0) {
        IB_EmptyList(prv->redEyeRects);
        prv->redEyeCount = 0;
        CIBFaceArray mapped;
        pt.transToRedEyeSize(prv->faces, mapped);
        ops.redEyeAutoDetect(&images->redEyeImage, &prv->redEyeRects, prv->redEyeCount, &mapped,
                             &prv->redEyeParam, false);
        pt.transToSrcImageSize(prv->redEyeRects);
    }
    if ((word & kFaceLuminance) != 0) {
        CIBImageRAW8_8 image;
        FaceImageCopy(*images, image);
        CIBFaceArray mapped;
        pt.transToFaceDetectSize(prv->faces, mapped);
        ops.averageLuminance(&image, &mapped, prv->averageLuminance, prv->faceLuminance);
    }
    if ((word & kRegionLuminance) != 0) {
        RegionLuminance(*images, prv);
    }
    // Must follow the steps above, which work on the faces that reached the threshold; from here
    // on prv->faces also holds the weak ones.
    if ((word & kFaceDetect) != 0 && (word & kLayout) != 0) {
        // The layout wants every face, whatever its score, with its kind.
        StoreFaces(*images, prv, detected, 0, true);
        prv->faceKinds.RemoveAll();
        // Every face was just stored in this order, so faceKinds and prv->faces share their
        // indices.
        for (int i = 0; i < detected.GetCount(); ++i) {
            prv->faceKinds.Add(detected.ElementAt(i).kind);
        }
        // Blur is measured only as part of the layout, and on all detected faces; its bit alone
        // does nothing.
        if ((word & kBlur) != 0) {
            CIBFaceArray mapped;
            pt.transToRedEyeSize(prv->faces, mapped);
            ops.faceBlurDetection(&images->redEyeImage, &mapped, prv);
        }
    }
}
