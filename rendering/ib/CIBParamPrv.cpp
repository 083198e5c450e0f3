// Everything the engine keeps about one photo between calls.
#include "CIBParamPrv.h"

#include <algorithm>
#include <cstring>
#include <iterator>
#include <utility>

#include "CIBTransPosition.h"
#include "Image/IBMemory.h"

namespace {

using F = CIBProcessFlag;

// The automatic face sharpness's bits: its mask is made in the parameter stage and applied in
// the correction stage.
constexpr uint32_t kFaceSharpnessCorrectBit = 0x80;
// This bit belongs to the JobFlgMakeParam word and the one above to JobFlgCorrect, so the two must
// not be combined or tested against the other word.
constexpr uint32_t kFaceSharpnessParamBit = 0x08;

template <class T>
void Zero(T& value) {
    // Clears by bytes, so it fits only types for which all-zero bytes are a proper value and which
    // own nothing. Pass the object itself: given a pointer, T would be the pointer type and only
    // the pointer would be cleared.
    std::memset(static_cast<void*>(&value), 0, sizeof(T));
}

template <class T, std::size_t N>
void Fill(T (&values)[N], const T& v) {
    // The length comes from the array type, so a resized member is still filled to its end. T is
    // deduced from both arguments, which is why callers write uint8_t{0} or 0.0: a plain 0 would
    // deduce int and not compile.
    std::fill(std::begin(values), std::end(values), v);
}

template <class T>
void Empty(CIBClassArray<T, 256>& list) {
    list.Create(0);
}

}  // namespace

// The two tables are set up once, by ParamClear, rather than also by their own construction.
CIBParamPrv::CIBParamPrv()
    : noiseMaskArg{}, lutA(CIB3DRGB::DeferSetUp{}), lutB(CIB3DRGB::DeferSetUp{}), usmTable{} {
    // ParamClear passes usmTable.mask to IBFree, so the initializer list has to make that pointer
    // null first. noiseMaskArg is zeroed there as well because ParamClear leaves it alone.
    Initialize();
}

// The unsharp mask is a raw IBFree allocation that no member destructor is relied on to release,
// so it is given back by hand.
CIBParamPrv::~CIBParamPrv() {
    ClearUsmTable();
}

void CIBParamPrv::Initialize() {
    faceDetectWidth = 0;
    faceDetectHeight = 0;
    ParamClear();
}

// Frees the mask and forgets its description. The pointer is nulled at once because this runs
// again on the next clearing and in the destructor, and a stale pointer would be freed twice. An
// empty table counts as usable, so that flag returns to true while the other fields go to zero.
void CIBParamPrv::ClearUsmTable() {
    IBFree(usmTable.mask);
    usmTable.mask = nullptr;
    usmTable.size = 0;
    usmTable.capacity = 0;
    usmTable.width = 0;
    usmTable.height = 0;
    usmTable.amount = 0.0;
    usmTable.x = 0;
    usmTable.y = 0;
    usmTable.usable = true;
    usmTable.radius = 0;
}

void CIBParamPrv::ParamClear() {
    boundColorSpace = CIBImageBase::CS_UNSET;
    jobManager.Init();
    Empty(faces);
    Zero(analysisInfo);
    averageLuminance = 0;
    faceLuminance = 0;
    regionLuminance = 0;
    drcWeight = 0;
    Fill(makeParamSwitches, uint8_t{0});
    // So that the next sensing run classifies the scene again.
    classifiedExifOption = -1;
    classifiedSceneSetting = -1;
    exifWhiteBalance = 0;
    exifExposureMode = 0;
    exifFlashFired = 0;
    exifExposureTime = 0;
    sceneId = 0;
    sceneConfidence = 0;
    Empty(aifRedEyeRects);
    aifRedEyeCount = 0;
    Zero(outputInfo);
    Zero(drcMaskArg);
    // The constructor deferred the set-up of both tables, so for a new block this is where they
    // are first set up. On later clearings Delete drops the old contents before SetUpLUT starts
    // afresh.
    lutA.Delete();
    lutA.SetUpLUT();
    lutB.Delete();
    lutB.SetUpLUT();
    // Has to follow Zero(outputInfo) above, which would otherwise wipe the mark again.
    outputInfo.valid = 1;
    noiseStrength = 0.0;
    adjustCurve.RemoveAll();
    Empty(redEyeRects);
    redEyeCount = 0;
    Fill(toneTableR, 0.0);
    Fill(toneTableG, 0.0);
    Fill(toneTableB, 0.0);
    ClearUsmTable();
    backLightCurve.RemoveAll();
    manualBackLightCurve.RemoveAll();
    lseFaceSamples.RemoveAll();
    colorTemperature = 0;
    Fill(cam02Param, 0.0);
    Fill(cam02Table, 0.0);
    Fill(lseColors, LSEColorRecord{});
    Fill(blockColors, LSEColorRecord{});
    Fill(lseResults, 0.0);
    lseReliability = 0;
    indoorReliability = 0;
    objectMask.Delete();
    faceBlurScores.RemoveAll();
    faceKinds.RemoveAll();
    faceAttrFirst.RemoveAll();
    faceAttrSecond.RemoveAll();
    faceAttrThird.RemoveAll();
    Empty(setAsideFaces);
    setAsideKinds.RemoveAll();
}

// Reads the committed flags to learn whether the automatic face sharpness is in force, but raises
// the parameter bit in the pending flags, so the mask is remade by the next run. Without the
// committed bit, neither the table nor the flags are touched.
void CIBParamPrv::ChangeSizeClear() {
    const CIBProcessFlag* committed = jobManager.getJobFlg();
    if ((static_cast<uint32_t>(committed->getFlg(F::JobFlgCorrect)) & kFaceSharpnessCorrectBit) ==
        0)
        return;
    ClearUsmTable();
    CIBProcessFlag* pending = jobManager.getNewJobFlg();
    // The other bits of the pending word are carried over by the OR; storing the bare bit would
    // lose parameter work already requested.
    pending->setFlg(F::JobFlgMakeParam, pending->orFlg(F::JobFlgMakeParam, kFaceSharpnessParamBit));
}

namespace {

// Maps the first `count` rectangles, keeps what is left inside the frame and drops the rest,
// lowering the count by the rectangles dropped. Rectangles past the count are kept as they are.
void TransRects(const CIBTransPosition& trans, CIBClassArray<CIBRect, 256>& rects, int32_t& count) {
    const int total = rects.GetCount();
    // The count is kept apart from the list, so it is clamped before it serves as a bound.
    const int n = std::clamp(count, 0, total);
    int kept = 0;
    for (int i = 0; i < total; ++i) {
        CIBRect r = rects.ElementAt(i);
        if (i < n) {
            trans.transPosition(r);
            if (!trans.clipToFrame(r)) continue;
        }
        // Compacts in place: kept never passes i, so no unread rectangle is overwritten.
        rects.ElementAt(kept++) = r;
    }
    // Only rectangles below n can be dropped, so the loss comes wholly off the count. With 5
    // rectangles, a count of 3 and one of the first three dropped, 4 remain and the count becomes
    // 2.
    count -= total - kept;
    rects.SetCount(kept);
}

}  // namespace

// Each call scales by the new size over the source size still stored in `from`, so `from` must not
// be given the new size until all three are done. Running this twice for one change would scale
// the positions twice.
void CIBParamPrv::ResizeSourcePositions(CIBPositionTransducer& from, int width, int height) {
    from.resizeFacePosi(faces, width, height);
    from.resizeRedEyePosi(redEyeRects, width, height);
    jobManager.resizeJobPosition(from, width, height);
}

// The transducer's exported call is defined here, beside the lists it edits, so that the
// geometry code does not depend on the parameter block.
void CIBPositionTransducer::resizeSrcImageSize(CIBParamPrv* prv, int width, int height) {
    // All arguments are tested before any list is touched, since a rescale cannot be undone
    // exactly once coordinates have been cut to integers.
    if (srcWidth == 0 || srcHeight == 0 || width == 0 || height == 0 || prv == nullptr) {
        throw CIBException(CIBException::IBEX_INVALID_ARGUMENT);
    }
    prv->ResizeSourcePositions(*this, width, height);
    // Last: every rescale above divides by the old source size.
    srcWidth = width;
    srcHeight = height;
}

void CIBParamPrv::TransPosition(CIBTransInfo& info) {
    CIBTransPosition trans(info);
    // Must stay ahead of the loops: it is the step that can refuse the transformation while all
    // positions are still in the old frame.
    trans.checkTransParam();

    const int total = faces.GetCount();
    int kept = 0;
    for (int i = 0; i < total; ++i) {
        // Works on a copy, so the list slot is written only once the face is known to stay.
        CIBFacePosition face = faces.ElementAt(i);
        trans.transPosition(face);
        if (!trans.clipToFrame(face)) {
            // The kind codes and sharpness scores run parallel to the faces.
            faceKinds.RemoveAt(kept);
            // The index is kept, not i, because earlier removals have already shifted these lists
            // down. If faces 1 and 2 of four are dropped, both removals happen at index 1, and the
            // entry of face 3 then lies there too.
            faceBlurScores.RemoveAt(kept);
            continue;
        }
        faces.ElementAt(kept++) = face;
    }
    // Cuts off the tail, which still holds leftovers of faces already moved down.
    faces.SetCount(kept);

    TransRects(trans, aifRedEyeRects, aifRedEyeCount);
    TransRects(trans, redEyeRects, redEyeCount);
    jobManager.transJobInfo(trans);
}

// Exchanges member by member, so a new member that ParamClear resets needs a line here too, or a
// restore would leave the old photo's value in place.
void CIBParamPrv::AdoptCorrectionState(CIBParamPrv& from) noexcept {
    using std::swap;
    swap(boundColorSpace, from.boundColorSpace);
    jobManager.Swap(from.jobManager);
    faces.Swap(from.faces);
    swap(analysisInfo, from.analysisInfo);
    swap(averageLuminance, from.averageLuminance);
    swap(faceLuminance, from.faceLuminance);
    swap(regionLuminance, from.regionLuminance);
    swap(drcWeight, from.drcWeight);
    swap(makeParamSwitches, from.makeParamSwitches);
    swap(classifiedExifOption, from.classifiedExifOption);
    swap(classifiedSceneSetting, from.classifiedSceneSetting);
    swap(exifWhiteBalance, from.exifWhiteBalance);
    swap(exifExposureMode, from.exifExposureMode);
    swap(exifFlashFired, from.exifFlashFired);
    swap(exifExposureTime, from.exifExposureTime);
    swap(sceneId, from.sceneId);
    swap(sceneConfidence, from.sceneConfidence);
    aifRedEyeRects.Swap(from.aifRedEyeRects);
    swap(aifRedEyeCount, from.aifRedEyeCount);
    faceBlurScores.Swap(from.faceBlurScores);
    faceKinds.Swap(from.faceKinds);
    faceAttrFirst.Swap(from.faceAttrFirst);
    faceAttrSecond.Swap(from.faceAttrSecond);
    faceAttrThird.Swap(from.faceAttrThird);
    setAsideFaces.Swap(from.setAsideFaces);
    setAsideKinds.Swap(from.setAsideKinds);
    swap(outputInfo, from.outputInfo);
    swap(drcMaskArg, from.drcMaskArg);
    lutA.Swap(from.lutA);
    lutB.Swap(from.lutB);
    swap(noiseStrength, from.noiseStrength);
    adjustCurve.Swap(from.adjustCurve);
    redEyeRects.Swap(from.redEyeRects);
    swap(redEyeCount, from.redEyeCount);
    // The tone tables are arrays inside the block, so std::swap exchanges all 65281 doubles of
    // each one by one instead of trading pointers.
    swap(toneTableR, from.toneTableR);
    swap(toneTableG, from.toneTableG);
    swap(toneTableB, from.toneTableB);
    // The mask pointer moves along with its size and settings, so each block goes on to free
    // exactly the mask it now holds.
    swap(usmTable, from.usmTable);
    backLightCurve.Swap(from.backLightCurve);
    manualBackLightCurve.Swap(from.manualBackLightCurve);
    lseFaceSamples.Swap(from.lseFaceSamples);
    swap(colorTemperature, from.colorTemperature);
    swap(cam02Param, from.cam02Param);
    swap(cam02Table, from.cam02Table);
    swap(lseColors, from.lseColors);
    swap(blockColors, from.blockColors);
    swap(lseResults, from.lseResults);
    swap(lseReliability, from.lseReliability);
    swap(indoorReliability, from.indoorReliability);
    // The restored state has no object mask; the old one goes with `from`.
    objectMask.Delete();
    swap(exifRecord, from.exifRecord);
}

bool CIBParamPrv::JobNewEntry(const CIBParamJobInfo& entry) {
    return jobManager.setNewJobList(entry);
}

// Builds an entry from loose values. Just the corners of the quadrangle are taken over, and the
// data words keep whatever a new CIBParamJobInfo starts with.
bool CIBParamPrv::JobNewEntry(int jobId, int level, const CIBQuadrangle& position) {
    CIBParamJobInfo entry;
    entry.jobId = jobId;
    entry.level = level;
    entry.position.topLeft = position.topLeft;
    entry.position.topRight = position.topRight;
    entry.position.bottomLeft = position.bottomLeft;
    entry.position.bottomRight = position.bottomRight;
    return jobManager.setNewJobList(entry);
}

int CIBParamPrv::JobGetLevel(int jobId) {
    const CIBParamJobInfo* entry = jobManager.getJobList(jobId);
    return entry != nullptr ? entry->level : -1;
}

// Hands out the address inside the manager's own entry, so writing through it changes the job
// itself.
CIBQuadrangle* CIBParamPrv::JobGetPosition(int jobId) {
    CIBParamJobInfo* entry = jobManager.getJobList(jobId);
    return entry != nullptr ? &entry->position : nullptr;
}

int* CIBParamPrv::JobGetData(int jobId) {
    CIBParamJobInfo* entry = jobManager.getJobList(jobId);
    return entry != nullptr ? entry->data : nullptr;
}

void CIBParamPrv::JobGetLevelList(int jobId, CIBArray<int, 256>& levels) {
    jobManager.forEachApplicable(jobId, [&](CIBParamJobInfo& e) { levels.Add(e.level); });
}

void CIBParamPrv::JobGetPositionList(int jobId, CIBClassArray<CIBQuadrangle, 256>& positions) {
    // Inserting at the current count appends, so the order of the walk is kept behind whatever the
    // caller's array already held.
    jobManager.forEachApplicable(
        jobId, [&](CIBParamJobInfo& e) { positions.InsertAt(positions.GetCount(), e.position); });
}

void CIBParamPrv::JobGetDataList(int jobId, CIBArray<int*, 256>& data) {
    // Stores addresses into the manager's entries, not copies, so the list must be used before the
    // pending entries or this job's history change.
    jobManager.forEachApplicable(jobId, [&](CIBParamJobInfo& e) { data.Add(e.data); });
}

// Asks getJobStatus, where JobGetLevel asks getJobList: a pending entry therefore does not show
// here, and a fixed one does.
int CIBParamPrv::JobGetLevelStatus(int jobId) {
    const CIBParamJobInfo* entry = jobManager.getJobStatus(jobId);
    return entry != nullptr ? entry->level : -1;
}

int* CIBParamPrv::JobGetDataStatus(int jobId) {
    CIBParamJobInfo* entry = jobManager.getJobStatus(jobId);
    return entry != nullptr ? entry->data : nullptr;
}

void CIBParamPrv::JobGetJobInfoStatus(int jobId, CIBClassArray<CIBParamJobInfo, 256>& entries) {
    jobManager.getJobStatus(jobId, entries);
}
