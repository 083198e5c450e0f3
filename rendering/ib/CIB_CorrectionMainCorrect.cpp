// The correction stage main: automatic and manual corrections in their fixed order.
#include <algorithm>

#include "CIBParam.h"
#include "CIBParamPrv.h"
#include "CIBStageMain.h"
#include "CIBStageMainUtil.h"
#include "CIBStageOperations.h"

namespace {

// Applies the corrections selected by word to image in a fixed order, each working on the result
// of the one before. The automatic ones take rectangles, faces, curves and tables that
// CIB_SensingMain and CIB_MakeParamMain left in CIBParamPrv, so those stages have to run first.
// The manual ones walk the entries of their job, check each against the source size, map it to the
// working size and apply it. Positions are stored in source coordinates throughout and are mapped
// just before an operation uses them.
enum : int {
    kAutoFix = 0x001,
    kBackLight = 0x002,
    kManualBackLight = 0x004,
    kRedEye = 0x008,
    kManualRedEye = 0x010,
    kSmartSkin = 0x020,
    kManualSmartSkin = 0x040,
    kFaceSharpness = 0x080,
    kManualFaceSharpness = 0x100,
    kDust = 0x200,
};

using Entries = CIBClassArray<CIBParamJobInfo, 256>;

// Corrects each rectangle of job 3 in place, with image as both source and destination. An entry
// outside the source throws, and the entries before it have already been applied by then.
void ManualRedEye(CIBImageRAW8_8* image, CIBParamPrv* prv) {
    const CIBStageOperations& ops = CIBStageOperations::Current();
    int srcW = 0, srcH = 0;
    prv->positionTransducer.getSrcImageSize(srcW, srcH);
    Entries entries;
    IB_JobEntries(prv, 3, entries);
    for (int i = 0; i < entries.GetCount(); ++i) {
        const CIBParamJobInfo& e = entries.ElementAt(i);
        CIBRect r{e.position.topLeft.x, e.position.topLeft.y, e.position.bottomRight.x,
                  e.position.bottomRight.y};
        // The corners may come in either order: x from 300 to 200 becomes 200 to 300. Without the
        // swap the test below would refuse such a rectangle.
        if (r.x2 < r.x1) std::swap(r.x1, r.x2);
        if (r.y2 < r.y1) std::swap(r.y1, r.y2);
        // The right and bottom edges are exclusive. With srcW 4000, x from 3990 to 4000 passes,
        // while an x2 of 4001 or a rectangle of zero width throws.
        if (r.x1 < 0 || r.y1 < 0 || r.x2 > srcW || r.y2 > srcH || r.x2 <= r.x1 || r.y2 <= r.y1) {
            throw CIBException(CIBException::IBEX_INVALID_ARGUMENT);
        }
        CIBRect mapped;
        prv->positionTransducer.transToTempImageSize(r, mapped);
        // A rectangle that is valid in the source can shrink to no width or height at the working
        // size; it is then skipped, not treated as an error.
        if (mapped.x2 != mapped.x1 && mapped.y2 != mapped.y1) {
            ops.manualRedEye(image, image, &mapped, e.level);
        }
    }
}

// The quadrangle of an entry, checked against the source and mapped to the working size;
// false when it collapses there.
bool MappedRegion(CIBParamPrv* prv, const CIBQuadrangle& position, CIBQuadrangle& mapped) {
    int srcW = 0, srcH = 0;
    prv->positionTransducer.getSrcImageSize(srcW, srcH);
    if (!IBQuadrangle_IsValid(&position, srcW, srcH, nullptr)) {
        throw CIBException(CIBException::IBEX_INVALID_ARGUMENT);
    }
    prv->positionTransducer.transToTempImageSize(position, mapped);
    // The extent is taken over all four corners, so a tilted quadrangle counts as collapsed only
    // when they all share one x or one y. Corner x values 12, 12, 13, 12 still pass.
    const IBQuadExtent ext = IB_QuadExtent(mapped);
    return ext.maxX != ext.minX && ext.maxY != ext.minY;
}

void ManualSmartSkin(CIBImageRAW8_8* image, CIBParamPrv* prv, CIBImageRAW8_8* scratch) {
    Entries entries;
    IB_JobEntries(prv, 5, entries);
    for (int i = 0; i < entries.GetCount(); ++i) {
        const CIBParamJobInfo& e = entries.ElementAt(i);
        CIBFacePosition face;
        // An entry supplies only the four corners, so just the quadrangle part of the face
        // position is assigned, and MappedRegion fills only that part of mapped.
        static_cast<CIBQuadrangle&>(face) = e.position;
        CIBFacePosition mapped;
        if (MappedRegion(prv, face, mapped)) {
            CIBStageOperations::Current().smartSkinFace(IB_ToScratch(image, scratch), image,
                                                        &mapped, e.level);
        }
    }
}

// Sharpens each region of job 13 with a mask of its own, unlike the automatic step, which uses the
// table kept in prv->usmTable.
void ManualFaceSharpness(CIBImageRAW8_8* image, CIBParamPrv* prv, CIBImageRAW8_8* scratch) {
    const CIBStageOperations& ops = CIBStageOperations::Current();
    Entries entries;
    IB_JobEntries(prv, 13, entries);
    for (int i = 0; i < entries.GetCount(); ++i) {
        const CIBParamJobInfo& e = entries.ElementAt(i);
        CIBQuadrangle mapped;
        if (!MappedRegion(prv, e.position, mapped)) {
            continue;
        }
        // The same source serves the mask and the correction, so the two agree. It is taken anew
        // for each entry because the previous one changed image.
        CIBImageRAW8_8* src = IB_ToScratch(image, scratch);
        UsmTable table{};
        // Frees the mask at the end of every pass, also when an operation throws. The table starts
        // zeroed, so the destructor never reads an unset pointer.
        struct Release {
            UsmTable& t;
            ~Release() { IBFree(t.mask); }
        } release{table};
        ops.makeUnSharpMaskRegion(src, &mapped, 0, e.level, table);
        ops.faceSharpnessCorrect(src, image, &table);
    }
}

void DustRemoval(CIBImageRAW8_8* image, CIBParamPrv* prv, CIBImageRAW8_8* scratch) {
    const CIBPositionTransducer& pt = prv->positionTransducer;
    int srcW = 0, srcH = 0;
    pt.getSrcImageSize(srcW, srcH);
    const int w = image->GetWidth();
    const int h = image->GetHeight();
    // The largest radius is a sixteenth of the short side, in the units of each image: the
    // check against the source must not use the working image's limit, or a preview and the
    // final render would disagree about the same circle.
    const int rmax = std::min(w, h) / 16;
    const int rmaxSrc = std::min(srcW, srcH) / 16;
    Entries entries;
    IB_JobEntries(prv, 11, entries);
    for (int i = 0; i < entries.GetCount(); ++i) {
        const CIBParamJobInfo& e = entries.ElementAt(i);
        // Held in 64 bits so that x + r and y + r cannot overflow for large stored coordinates.
        const int64_t x = e.position.topLeft.x;
        const int64_t y = e.position.topLeft.y;
        // A source of 4000 x 3000 gives rmaxSrc 187, so a level of 250 is checked as 187: a centre
        // at x 187 passes and one at 186 throws. A level below 1 throws too, as does any entry
        // when the short side is under 16, since the limit is then 0.
        const int64_t r = std::min(e.level, rmaxSrc);
        if (x < 0 || y < 0 || r < 1 || x > srcW || y > srcH || r > x || r > y || x + r > srcW ||
            y + r > srcH || r > std::min(srcW, srcH)) {
            throw CIBException(CIBException::IBEX_INVALID_ARGUMENT);
        }
        CIBPoint centre;
        pt.transToTempImageSize(e.position.topLeft, centre);
        int radius = 0;
        pt.transToTempImageSize(e.level, radius);
        // The mapped radius is capped by the working image's own limit: at 800 x 600 rmax is 37,
        // so a mapped radius of 50 becomes 37.
        radius = std::min(radius, rmax);
        // Truncation at the working size can push a circle that fits the source past an edge;
        // such a speck is too small to see there and is left.
        if (radius == 0 || centre.x - radius < 0 || centre.y - radius < 0 ||
            centre.x + radius > w || centre.y + radius > h) {
            continue;
        }
        CIBCircle circle{centre.x, centre.y, radius};
        CIBStageOperations::Current().dustEraser(IB_ToScratch(image, scratch), image, &circle);
    }
}

}  // namespace

IBQuadExtent IB_QuadExtent(const CIBQuadrangle& q) {
    // Starts from one corner and widens by the other three, so the corner order does not matter.
    // Corners (10,5), (30,8), (4,20) and (25,40) give x 4 to 30 and y 5 to 40.
    IBQuadExtent e{q.topLeft.x, q.topLeft.x, q.topLeft.y, q.topLeft.y};
    for (const CIBPoint* p : {&q.topRight, &q.bottomLeft, &q.bottomRight}) {
        e.minX = std::min(e.minX, p->x);
        e.maxX = std::max(e.maxX, p->x);
        e.minY = std::min(e.minY, p->y);
        e.maxY = std::max(e.maxY, p->y);
    }
    return e;
}

void CIB_CorrectionMainCorrect(CIBImageRAW8_8* image, CIBParam* param, int word,
                               CIBImageRAW8_8* scratch) {
    if (param == nullptr) {
        throw CIBException(CIBException::IBEX_INVALID_ARGUMENT);
    }
    CIBParamPrv* prv = param->GetHandle();
    if (word == 0) {
        return;
    }
    if (image == nullptr || scratch == nullptr) {
        throw CIBException(CIBException::IBEX_INVALID_ARGUMENT);
    }
    const CIBStageOperations& ops = CIBStageOperations::Current();
    const CIBPositionTransducer& pt = prv->positionTransducer;

    if ((word & kAutoFix) != 0 && IB_AutoFixCounts(prv)) {
        {
            // The inner block ends this header's life before the red-eye step below makes its own.
            IBStageHeader header(image);
            header.get()->SetDebugObject(&prv->debugObject);
            ops.autoRevivoCorrection(header.get(), image, prv);
        }
        // The fix's own red-eye step gives way when the separate one is selected, so the two never
        // both run in one call. Reading JobGetData(1)[0] is allowed here because IB_AutoFixCounts
        // answers false when that data is null.
        if ((word & kRedEye) == 0 && prv->JobGetData(1)[0] == 1 && IB_FlashFired(prv)) {
            CIBPositionTransducer::RectArray mapped;
            pt.transToTempImageSize(prv->aifRedEyeRects, mapped);
            ops.redEyeAutoCorrect(IBStageHeader(image).get(), image, &mapped, prv->aifRedEyeCount,
                                  &prv->aifRedEyeParam, 2);
        }
    }
    // The curve is built from job 14 by CIB_MakeParamMain; this step only applies it. The manual
    // curve below follows the same pattern with job 15.
    if ((word & kBackLight) != 0 && prv->JobGetData(14) != nullptr) {
        ops.correctBackLight(IBStageHeader(image).get(), image, &prv->backLightCurve);
    }
    if ((word & kManualBackLight) != 0 && prv->JobGetData(15) != nullptr) {
        ops.correctBackLight(IBStageHeader(image).get(), image, &prv->manualBackLightCurve);
    }
    if ((word & kRedEye) != 0) {
        CIBPositionTransducer::RectArray mapped;
        pt.transToTempImageSize(prv->redEyeRects, mapped);
        if (prv->JobGetData(2) != nullptr) {
            ops.redEyeAutoCorrect(image, image, &mapped, prv->redEyeCount, &prv->redEyeParam,
                                  prv->JobGetLevel(2));
        }
    }
    if ((word & kManualRedEye) != 0) {
        ManualRedEye(image, prv);
    }
    if ((word & kSmartSkin) != 0 && prv->JobGetData(4) != nullptr) {
        CIBFaceArray mapped;
        pt.transToTempImageSize(prv->faces, mapped);
        ops.smartSkin(IB_ToScratch(image, scratch), image, &mapped, prv->JobGetLevel(4));
    }
    if ((word & kManualSmartSkin) != 0) {
        ManualSmartSkin(image, prv, scratch);
    }
    // Applies the table that CIB_MakeParamMain made for job 12 from the faces mapped to the
    // working size.
    if ((word & kFaceSharpness) != 0 && prv->JobGetData(12) != nullptr) {
        ops.faceSharpnessCorrect(IB_ToScratch(image, scratch), image, &prv->usmTable);
    }
    if ((word & kManualFaceSharpness) != 0) {
        ManualFaceSharpness(image, prv, scratch);
    }
    if ((word & kDust) != 0) {
        DustRemoval(image, prv, scratch);
    }
}
