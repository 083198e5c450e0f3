// Writers and readers of the correction records, one class per layout.
#include "CIBCorrectionParamProducer.h"

#include <algorithm>
#include <cstring>
#include <memory>
#include <tuple>

#include "CIBParam.h"
#include "CIBParamPrv.h"
#include "Image/CIBException.h"

namespace {

using F = CIBProcessFlag;
using F100 = CIBCorrectionParamFields100;
using F200 = CIBCorrectionParamFields200;
using F300 = CIBCorrectionParamFields300;
using F400 = CIBCorrectionParamFields400;

// Committed sensing bits of the detections a record carries.
constexpr uint32_t kFaceDetectedBit = 0x01;
constexpr uint32_t kRedEyeDetectedBit = 0x08;
constexpr uint32_t kAifRedEyeDetectedBit = 0x40;
// Pending bits a restore must not ask for again: the sensing results they stand for came with
// the record.
constexpr uint32_t kPendingSensingDrop = 0x04 | 0x40;
constexpr uint32_t kPendingMakeParamDrop = 0x01;

// Job ids run from 1 to kJobCount - 1; Validate refuses a slot outside that range, id 0 included.
constexpr int kFirstJob = 1;
constexpr int kLastJob = CIBProcessFlag::kJobCount - 1;
// A table takes 17 * 17 * 17 * 3 = 14739 values, or 29478 bytes, so it fills only the front of the
// record's arrays, which have room for 33 nodes a side.
constexpr int kStoredTableValues = CIB3DRGB::kNodeValues;
static_assert(F100::kTableBytes == kStoredTableValues * 2);
static_assert(CIBCorrectionJobSlot::kDataWords == CIBParamJobInfo::kDataWords);
// The analysis words are the cut-off words that end the whole-image block.
static_assert(F200::kAnalysisWords * sizeof(int32_t) ==
              sizeof(_ANALYSIS_BLOCK) - offsetof(_ANALYSIS_BLOCK, brightLevel));
static_assert(F200::kJudgeWords == 6 * 6);

// The analysis groups in the order the records keep them.
constexpr int kStatGroupOrder[F200::kStatGroups] = {3, 4, 5, 0, 1, 2, 6, 7};

// The fields of the layers a record has; the later ones are null for an earlier layout.
template <class P1, class P2, class P3, class P4>
struct Layers {
    // Set by every FieldsOf overload, so the code uses it without a test; the three pointers below
    // must be tested first.
    P1* p100 = nullptr;
    P2* p200 = nullptr;
    P3* p300 = nullptr;
    P4* p400 = nullptr;
};
using Fields = Layers<F100, F200, F300, F400>;
using ConstFields = Layers<const F100, const F200, const F300, const F400>;

// The overload is picked by the static type of the record, and the pointers it leaves out stay
// null. A longer record passed as a reference to its base therefore yields only the base's layers.
Fields FieldsOf(CIBCorrectionParam100& r) {
    return {&r.param100};
}
Fields FieldsOf(CIBCorrectionParam200& r) {
    return {&r.param100, &r.param200};
}
Fields FieldsOf(CIBCorrectionParam300& r) {
    return {&r.param100, &r.param200, &r.param300};
}
Fields FieldsOf(CIBCorrectionParam400& r) {
    return {&r.param100, &r.param200, &r.param300, &r.param400};
}

// The two Layers instances are unrelated types, so the pointers are copied one by one to gain
// their const.
ConstFields Const(const Fields& f) {
    return {f.p100, f.p200, f.p300, f.p400};
}

[[noreturn]] void Refuse() {
    throw CIBException(CIBException::IBEX_INVALID_ARGUMENT);
}

// Turns a null pointer into the invalid-argument exception, so callers can use the result as a
// reference without a further test.
template <class T>
T& Need(T* p) {
    if (p == nullptr) Refuse();
    return *p;
}

// 0x1234 becomes 0x3412. The swap is its own inverse, so WriteTable and ReadTable share it to keep
// the record's values most significant byte first on a little-endian machine.
uint16_t SwapBytes(uint16_t v) {
    return static_cast<uint16_t>((v >> 8) | (v << 8));
}

// ---- writing

void WriteFace(const CIBFacePosition* face, CIBCorrectionFaceSlot& slot) {
    // A null face is written as a default-constructed one, which keeps the slot's index in step
    // with the per-face lists of the later layouts.
    const CIBFacePosition blank;
    const CIBFacePosition& f = face != nullptr ? *face : blank;
    slot.corners[0] = f.topLeft;
    slot.corners[1] = f.topRight;
    slot.corners[2] = f.bottomLeft;
    slot.corners[3] = f.bottomRight;
    slot.firstEye = f.firstEye;
    slot.secondEye = f.secondEye;
    slot.mouth = f.mouth;
    slot.score = f.score;
}

// Stores at most 300 faces and returns how many were stored. Slots from that count on are not
// touched, so they keep whatever the record held before.
int WriteFaces(const CIBFaceArray& faces, CIBCorrectionFaceSlot* slots) {
    const int n = std::min(faces.GetCount(), F100::kFaces);
    for (int i = 0; i < n; ++i) WriteFace(faces.GetAt(i), slots[i]);
    return n;
}

// The count the detector stored beside the list, kept to the list and the layout.
int32_t WriteRects(const CIBClassArray<CIBRect, 256>& rects, int32_t count, CIBRect* out) {
    // The lower bound matters as much as the upper one: a negative count would read back as
    // "detection has not run". With 3 rectangles in the list, a count of 5 is stored as 3 and a
    // count of -1 as 0.
    const int n = std::clamp(std::min(count, rects.GetCount()), 0, F100::kRects);
    for (int i = 0; i < n; ++i) {
        const CIBRect* r = rects.GetAt(i);
        out[i] = r != nullptr ? *r : CIBRect{};
    }
    return n;
}

// An unfilled table is marked by length 0 alone; the value array is left as it was, and ReadTable
// does not look at it.
void WriteTable(const CIB3DRGB& lut, int32_t& length, uint16_t* values) {
    if (!lut.IsFilled() || lut.GetTable() == nullptr) {
        length = 0;
        return;
    }
    // The length counts bytes, while the loop below counts 16-bit values, half as many.
    length = F100::kTableBytes;
    const unsigned short* table = lut.GetTable();
    for (int i = 0; i < kStoredTableValues; ++i) values[i] = SwapBytes(table[i]);
}

// Writes up to the layout's number of values of a per-face list; nothing for an empty list.
void WriteList(const CIBArray<int, 256>& list, int32_t* out) {
    // The list's own length is not stored. The readers take the number of entries from the face
    // count that goes with the list.
    const int n = std::min(list.GetCount(), F100::kFaces);
    for (int i = 0; i < n; ++i) out[i] = list[i];
}

void Write100(CIBParamPrv& prv, F100& f, bool fixed) {
    // These are the committed bits, not the pending ones: a detection that has only been asked for
    // is stored as not run.
    const uint32_t sensing =
        static_cast<uint32_t>(prv.jobManager.getJobFlg()->getFlg(F::JobFlgSensing));
    f.fixedHistory = fixed ? 1 : 0;
    // A count of 0 says the detection ran and found nothing, while -1 says it has not run. Read100
    // relies on the difference to decide which sensing bits to set again.
    f.faceCount = (sensing & kFaceDetectedBit) != 0 ? WriteFaces(prv.faces, f.faces) : F100::kUnset;
    f.aifRedEyeCount = (sensing & kAifRedEyeDetectedBit) != 0
                           ? WriteRects(prv.aifRedEyeRects, prv.aifRedEyeCount, f.aifRedEyeRects)
                           : F100::kUnset;
    f.redEyeCount = (sensing & kRedEyeDetectedBit) != 0
                        ? WriteRects(prv.redEyeRects, prv.redEyeCount, f.redEyeRects)
                        : F100::kUnset;
    f.sceneId = prv.sceneId;
    f.sceneConfidence = prv.sceneConfidence;

    CIBJobManager::JobList entries;
    prv.jobManager.makeJobInfoArray(entries);
    // Entries past the first 1000 are left out of the record.
    const int n = std::min(entries.GetCount(), F100::kJobs);
    for (int i = 0; i < n; ++i) {
        const CIBParamJobInfo* e = entries.GetAt(i);
        const CIBParamJobInfo blank;
        const CIBParamJobInfo& entry = e != nullptr ? *e : blank;
        CIBCorrectionJobSlot& slot = f.jobs[i];
        slot.jobId = entry.jobId;
        slot.level = entry.level;
        slot.corners[0] = entry.position.topLeft;
        slot.corners[1] = entry.position.topRight;
        slot.corners[2] = entry.position.bottomLeft;
        slot.corners[3] = entry.position.bottomRight;
        // The full 23 words are stored for every entry, whatever its job uses. Read100 also
        // accepts a smaller count.
        slot.dataCount = CIBCorrectionJobSlot::kDataWords;
        std::copy(std::begin(entry.data), std::end(entry.data), slot.data);
        // A fixed record marks every stored entry as fixed; otherwise each keeps its own flag.
        // Only the slot is changed, not the entry.
        slot.state = fixed ? 1 : entry.stateFlag;
    }
    f.jobCount = n;

    WriteTable(prv.lutA, f.tableLengthA, f.tableA);
    WriteTable(prv.lutB, f.tableLengthB, f.tableB);
    // This layout keeps only whether the weight is non-zero. A weight of 40 comes back as 1 from a
    // 100 record, but as 40 from a later layout, where Write200 stores the number itself.
    f.drcFlag = prv.drcWeight != 0 ? 1 : 0;
    f.exif = prv.exifRecord;
    f.noiseStrength = prv.noiseStrength;
}

void Write200(CIBParamPrv& prv, F200& f) {
    for (int g = 0; g < F200::kStatGroups; ++g) {
        // Record group g holds channel kStatGroupOrder[g], so group 0 is channel 3 and group 3 is
        // channel 0. Read200 uses the same table in the other direction; changing the order would
        // misread records already stored.
        const _ANALYSIS_CHANNEL& c = prv.analysisInfo.whole.channel[kStatGroupOrder[g]];
        int32_t* w = f.statistics[g];
        w[0] = c.mean;
        w[1] = c.max;
        w[2] = c.min;
        w[3] = c.spare;
        w[4] = c.variance;
    }
    // Copies six words starting at brightLevel and running through the fields behind it to the end
    // of the block. The assertion on kAnalysisWords near the top stops the build if that tail
    // changes size.
    std::memcpy(f.analysisWords, &prv.analysisInfo.whole.brightLevel, sizeof(f.analysisWords));
    f.faceLuminance = prv.faceLuminance;
    std::copy_n(prv.outputInfo.partScene, F200::kJudgeWords, f.judgeTable);
    f.drcWeight = prv.drcWeight;
    WriteList(prv.faceBlurScores, f.faceBlurScores);
}

// The first four lists belong to the faces of the 100 block and are read back with its faceCount;
// the last one goes with secondFaceCount, so each list must stay parallel to its faces.
void Write300(CIBParamPrv& prv, F300& f) {
    WriteList(prv.faceKinds, f.faceKinds);
    WriteList(prv.faceAttrFirst, f.faceAttrFirst);
    WriteList(prv.faceAttrSecond, f.faceAttrSecond);
    WriteList(prv.faceAttrThird, f.faceAttrThird);
    // Unlike the counts of the 100 block, this one has no "not run" value: an empty list is stored
    // as 0.
    f.secondFaceCount = WriteFaces(prv.setAsideFaces, f.secondFaces);
    WriteList(prv.setAsideKinds, f.secondFaceKinds);
}

// Fills the layers the record has, oldest first. Fields that the writers skip, such as unused
// slots, keep their earlier contents when a host reuses a record.
void Write(CIBParamPrv* prv, const Fields& f, bool fixed) {
    CIBParamPrv& block = Need(prv);
    Write100(block, *f.p100, fixed);
    if (f.p200 != nullptr) Write200(block, *f.p200);
    if (f.p300 != nullptr) Write300(block, *f.p300);
    if (f.p400 != nullptr) f.p400->boundColorSpace = block.boundColorSpace;
}

// ---- checking

void Validate(const ConstFields& f) {
    // Runs before anything is built, because the readers index the fixed arrays with these counts
    // and do not check them again. Negative face, red-eye and table values pass, since they are
    // read as "not there"; a negative jobCount is refused.
    const F100& a = *f.p100;
    if (a.faceCount > F100::kFaces || a.aifRedEyeCount > F100::kRects ||
        a.redEyeCount > F100::kRects || a.jobCount < 0 || a.jobCount > F100::kJobs ||
        a.tableLengthA > F100::kTableBytes || a.tableLengthB > F100::kTableBytes)
        Refuse();
    for (int i = 0; i < a.jobCount; ++i) {
        const CIBCorrectionJobSlot& slot = a.jobs[i];
        // The upper bound on dataCount keeps the copy in Read100 inside the entry's 23 words. A
        // negative count passes here and is taken there as no data.
        if (slot.jobId < kFirstJob || slot.jobId > kLastJob ||
            slot.dataCount > CIBCorrectionJobSlot::kDataWords)
            Refuse();
    }
    if (f.p300 != nullptr && f.p300->secondFaceCount > F300::kFaces) Refuse();
}

// ---- restoring, into a block of its own

CIBFacePosition ReadFace(const CIBCorrectionFaceSlot& slot) {
    CIBFacePosition face;
    face.topLeft = slot.corners[0];
    face.topRight = slot.corners[1];
    face.bottomLeft = slot.corners[2];
    face.bottomRight = slot.corners[3];
    face.firstEye = slot.firstEye;
    face.secondEye = slot.secondEye;
    face.mouth = slot.mouth;
    face.score = slot.score;
    return face;
}

void ReadFaces(const CIBCorrectionFaceSlot* slots, int n, CIBFaceArray& faces) {
    // Inserting at the current count appends, so the faces keep the order of the slots and stay
    // matched with the per-face lists.
    for (int i = 0; i < n; ++i) faces.InsertAt(faces.GetCount(), ReadFace(slots[i]));
}

void ReadRects(const CIBRect* rects, int n, CIBClassArray<CIBRect, 256>& list, int32_t& count) {
    list.Create(0);
    for (int i = 0; i < n; ++i) list.InsertAt(i, rects[i]);
    // The count is set along with the list, since WriteRects takes the smaller of the two when the
    // state is saved again.
    count = n;
}

void ReadTable(int32_t length, const uint16_t* values, CIB3DRGB& lut) {
    // Without a stored table the lookup table of the new block is left as it was constructed.
    if (length <= 0) return;
    lut.EnsureSetUp();
    // Rounds the byte length up to whole values: 29478 gives 14739, and an odd 5 gives 3. A
    // shorter length sets only the first n values and leaves the rest as EnsureSetUp made them.
    const int n = (length - 1) / 2 + 1;
    unsigned short* table = lut.GetTable();
    for (int i = 0; i < n; ++i) table[i] = SwapBytes(values[i]);
    // Marks the table as usable; without this, WriteTable would store length 0 the next time the
    // state is saved.
    lut.SetFilled(true);
}

// Appends to what the list already holds, so the caller has to pass an empty list.
void ReadList(const int32_t* values, int n, CIBArray<int, 256>& list) {
    for (int i = 0; i < n; ++i) list.Add(values[i]);
}

// Expects a newly made block whose Exif record has already been set from the live one. It collects
// the bits of the detections that came with the record and sets them as its last step, after the
// job entries have gone through the manager.
void Read100(CIBParamPrv& t, const F100& f) {
    uint32_t restored = 0;
    // A count of 0 sets the bit too: the detection ran and found nothing, so its empty result
    // counts as restored.
    if (f.faceCount >= 0) {
        ReadFaces(f.faces, f.faceCount, t.faces);
        restored |= kFaceDetectedBit;
    }
    if (f.aifRedEyeCount >= 0) {
        ReadRects(f.aifRedEyeRects, f.aifRedEyeCount, t.aifRedEyeRects, t.aifRedEyeCount);
        restored |= kAifRedEyeDetectedBit;
    }
    if (f.redEyeCount >= 0) {
        ReadRects(f.redEyeRects, f.redEyeCount, t.redEyeRects, t.redEyeCount);
        restored |= kRedEyeDetectedBit;
    }
    t.sceneId = f.sceneId;
    t.sceneConfidence = f.sceneConfidence;

    // Newest last in the record: committing from the last to the first makes the first stored
    // entry of each job its newest and current one.
    CIBJobManager& jobs = t.jobManager;
    jobs.Init();
    for (int i = f.jobCount - 1; i >= 0; --i) {
        const CIBCorrectionJobSlot& slot = f.jobs[i];
        CIBParamJobInfo entry;
        entry.jobId = slot.jobId;
        entry.level = slot.level;
        entry.position.topLeft = slot.corners[0];
        entry.position.topRight = slot.corners[1];
        entry.position.bottomLeft = slot.corners[2];
        entry.position.bottomRight = slot.corners[3];
        // A negative count copies nothing. Words beyond the count keep the values a new
        // CIBParamJobInfo gives them.
        std::copy_n(slot.data, std::max(slot.dataCount, 0), entry.data);
        entry.stateFlag = slot.state;
        // Each entry is committed before the next is set. With three slots the commits run 2, 1,
        // 0; if slots 0 and 2 share a job id, slot 0 is committed last and becomes the current
        // one.
        jobs.setNewJobList(entry);
        jobs.reflectNewJobInfo();
    }

    ReadTable(f.tableLengthA, f.tableA, t.lutA);
    ReadTable(f.tableLengthB, f.tableB, t.lutB);
    // A stand-by weight of 1 or 0 from the flag; Read200 replaces it with the exact number when
    // the record has that layer.
    t.drcWeight = f.drcFlag != 0 ? 1 : 0;
    t.noiseStrength = f.noiseStrength;
    // The capture date and time stay those the block was given.
    const CIBExif kept = t.exifRecord;
    t.exifRecord = f.exif;
    std::copy(std::begin(kept.dateTimeOriginal), std::end(kept.dateTimeOriginal),
              t.exifRecord.dateTimeOriginal);

    // The order below matters. The pending flags take over the committed ones first, then lose the
    // bits of results the record supplied, and only then is the committed sensing word replaced.
    // Replacing it earlier would copy the restored detection bits into the pending set.
    CIBProcessFlag* committed = jobs.getJobFlg();
    CIBProcessFlag* pending = jobs.getNewJobFlg();
    *pending = *committed;
    // Clears 0x44 from the sensing word and leaves the other bits alone: 0x45 becomes 0x01.
    pending->setFlg(F::JobFlgSensing, pending->andFlg(F::JobFlgSensing, ~kPendingSensingDrop));
    pending->setFlg(F::JobFlgMakeParam,
                    pending->andFlg(F::JobFlgMakeParam, ~kPendingMakeParamDrop));
    // Replaces the whole word instead of adding to it, so only detections found in the record
    // count as done. Faces and red eyes without the AIF ones give 0x01 | 0x08 = 0x09.
    committed->setFlg(F::JobFlgSensing, static_cast<int>(restored));
}

// Has to follow Read100, whose drcWeight of 0 or 1 it overwrites with the stored weight.
void Read200(CIBParamPrv& t, const F100& a, const F200& f) {
    for (int g = 0; g < F200::kStatGroups; ++g) {
        _ANALYSIS_CHANNEL& c = t.analysisInfo.whole.channel[kStatGroupOrder[g]];
        const int32_t* w = f.statistics[g];
        // The record keeps these three as 32-bit words, but they are narrowed to 16 bits here, so
        // only values from -32768 to 32767 come through unchanged.
        c.mean = static_cast<int16_t>(w[0]);
        c.max = static_cast<int16_t>(w[1]);
        c.min = static_cast<int16_t>(w[2]);
        c.spare = w[3];
        c.variance = w[4];
    }
    std::memcpy(&t.analysisInfo.whole.brightLevel, f.analysisWords, sizeof(f.analysisWords));
    t.faceLuminance = f.faceLuminance;
    std::copy_n(f.judgeTable, F200::kJudgeWords, t.outputInfo.partScene);
    t.drcWeight = f.drcWeight;
    // Scores are read only when there are faces; a faceCount of 0 or -1 leaves the list of the new
    // block alone. Validate has already limited the count to 300.
    if (a.faceCount > 0) {
        t.faceBlurScores.RemoveAll();
        ReadList(f.faceBlurScores, a.faceCount, t.faceBlurScores);
    }
}

// The lists are filled without being emptied first, which works because Restore passes a block
// that has just been made.
void Read300(CIBParamPrv& t, const F100& a, const F300& f) {
    // With a faceCount of -1 or 0 the minimum is not positive, so none of the four lists is read.
    const int n = std::min(a.faceCount, F300::kFaces);
    if (n > 0) {
        ReadList(f.faceKinds, n, t.faceKinds);
        ReadList(f.faceAttrFirst, n, t.faceAttrFirst);
        ReadList(f.faceAttrSecond, n, t.faceAttrSecond);
        ReadList(f.faceAttrThird, n, t.faceAttrThird);
    }
    const int m = std::min(f.secondFaceCount, F300::kFaces);
    if (m > 0) {
        // The set-aside faces set no sensing bit; the face bit depends on faceCount alone.
        ReadFaces(f.secondFaces, m, t.setAsideFaces);
        ReadList(f.secondFaceKinds, m, t.setAsideKinds);
    }
}

// Checks the record, builds the whole state in a separate block and hands it over in one step at
// the end. A refused record, or an exception while reading, therefore leaves the live block as it
// was.
void Restore(CIBParamPrv* prv, const ConstFields& f) {
    CIBParamPrv& live = Need(prv);
    Validate(f);
    // A new block is a cleared one; only the Exif record carries over into the restore.
    auto restored = std::make_unique<CIBParamPrv>();
    // Must come before Read100, which takes the record's Exif data but keeps the capture date and
    // time it finds here.
    restored->exifRecord = live.exifRecord;
    Read100(*restored, *f.p100);
    if (f.p200 != nullptr) Read200(*restored, *f.p100, *f.p200);
    if (f.p300 != nullptr) Read300(*restored, *f.p100, *f.p300);
    // Layouts before 400 have no bound colour space, so restoring one resets it to unset instead
    // of keeping the live block's value.
    restored->boundColorSpace =
        f.p400 != nullptr ? f.p400->boundColorSpace : CIBImageBase::CS_UNSET;
    // The first change to the live block. The presets below are applied to that block after this
    // call, and also when a detection is stored with a count of 0.
    live.AdoptCorrectionState(*restored);
    // Restored red eyes go with the preset of the detector pass that found them (the parameter
    // sets are not part of the record and stay otherwise as they were).
    if (f.p100->aifRedEyeCount >= 0) live.aifRedEyeParam.IBSubRedEyeGetDefaultParamsforAIF();
    if (f.p100->redEyeCount >= 0) live.redEyeParam.IBSubRedEyeGetDefaultParams();
}

using Version = std::tuple<int, int, int>;

// GetVersion is virtual, so this is the version the record claims, which may differ from that of
// its layout. The tuple compares major first, then minor, then revision.
Version VersionOf(const CIBCorrectionParam100& record) {
    int major = 0, minor = 0, revision = 0;
    record.GetVersion(major, minor, revision);
    return {major, minor, revision};
}

// Looks at the major number alone: with a limit of 2, 1.9.9 passes and 2.0.0 is refused with the
// given code.
void CheckMajorBelow(const CIBCorrectionParam100& record, int limit, CIBException::CIBEx_t code) {
    if (std::get<0>(VersionOf(record)) >= limit) throw CIBException(code);
}

}  // namespace

// ---- the producers

void CIBCorrectionParamProducer100::getCorrectionParam(CIBParamPrv* prv,
                                                       CIBCorrectionParam100* record, bool fixed) {
    Write(prv, FieldsOf(Need(record)), fixed);
}

void CIBCorrectionParamProducer100::setCorrectionParam(CIBParamPrv* prv,
                                                       CIBCorrectionParam100* record) {
    // This layout and 400 answer a version that is too high with IBEX_VERSION_TOO_NEW, while 200
    // and 300 answer with IBEX_INVALID_ARGUMENT; a caller that tells the codes apart depends on
    // this.
    CheckMajorBelow(Need(record), 2, CIBException::IBEX_VERSION_TOO_NEW);
    setCP_NoCheckVersion(prv, record);
}

void CIBCorrectionParamProducer100::setCP_NoCheckVersion(CIBParamPrv* prv,
                                                         CIBCorrectionParam100* record) {
    // Skips only the version test; Restore still validates the counts and job ids. Even if the
    // record is really of a longer layout, only its 100 block is read, because the pointer's type
    // picks the layers.
    Restore(prv, Const(FieldsOf(Need(record))));
}

void CIBCorrectionParamProducer200::getCorrectionParam(CIBParamPrv* prv,
                                                       CIBCorrectionParam200* record, bool fixed) {
    Write(prv, FieldsOf(Need(record)), fixed);
}

void CIBCorrectionParamProducer200::setCorrectionParam(CIBParamPrv* prv,
                                                       CIBCorrectionParam200* record) {
    CheckMajorBelow(Need(record), 3, CIBException::IBEX_INVALID_ARGUMENT);
    setCP_NoCheckVersion(prv, record);
}

void CIBCorrectionParamProducer200::setCP_NoCheckVersion(CIBParamPrv* prv,
                                                         CIBCorrectionParam200* record) {
    Restore(prv, Const(FieldsOf(Need(record))));
}

void CIBCorrectionParamProducer300::getCorrectionParam(CIBParamPrv* prv,
                                                       CIBCorrectionParam300* record, bool fixed) {
    Write(prv, FieldsOf(Need(record)), fixed);
}

void CIBCorrectionParamProducer300::setCorrectionParam(CIBParamPrv* prv,
                                                       CIBCorrectionParam300* record) {
    CheckMajorBelow(Need(record), 4, CIBException::IBEX_INVALID_ARGUMENT);
    setCP_NoCheckVersion(prv, record);
}

void CIBCorrectionParamProducer300::setCP_NoCheckVersion(CIBParamPrv* prv,
                                                         CIBCorrectionParam300* record) {
    Restore(prv, Const(FieldsOf(Need(record))));
}

void CIBCorrectionParamProducer400::getCorrectionParam(CIBParamPrv* prv,
                                                       CIBCorrectionParam400* record, bool fixed) {
    Write(prv, FieldsOf(Need(record)), fixed);
}

void CIBCorrectionParamProducer400::setCorrectionParam(CIBParamPrv* prv,
                                                       CIBCorrectionParam400* record) {
    // Compares all three numbers, unlike the other layouts: 4.0.1 is refused, while 4.0.0 and
    // anything lower are accepted.
    if (VersionOf(Need(record)) > Version{4, 0, 0})
        throw CIBException(CIBException::IBEX_VERSION_TOO_NEW);
    setCP_NoCheckVersion(prv, record);
}

void CIBCorrectionParamProducer400::setCP_NoCheckVersion(CIBParamPrv* prv,
                                                         CIBCorrectionParam400* record) {
    Restore(prv, Const(FieldsOf(Need(record))));
}

void CIB_GetCorrectionParam(CIBParam* param, CIBCorrectionParam400* record, bool fixed) {
    // The handle lookup and the producer call both run inside the guarded call, so an exception
    // from either passes through IB_GuardedCall before it can reach the host.
    IB_GuardedCall(param, [&] {
        CIBParamPrv* prv = param->GetHandle();
        prv->recordProducer.getCorrectionParam(prv, record, fixed);
    });
}

void CIB_SetCorrectionParam(CIBParam* param, CIBCorrectionParam400* record) {
    IB_GuardedCall(param, [&] {
        CIBParamPrv* prv = param->GetHandle();
        prv->recordProducer.setCorrectionParam(prv, record);
    });
}

// ---- records as bytes

namespace {

constexpr int64_t kVersionBytes = 3 * sizeof(int32_t);
// A stored record is 12 version bytes followed by its blocks without gaps: 597652, 599188, 623192
// and 623196 bytes for the four layouts. Each block adds to the size, so the length alone tells
// the layout.
constexpr int64_t kSize100 = kVersionBytes + sizeof(F100);
constexpr int64_t kSize200 = kSize100 + sizeof(F200);
constexpr int64_t kSize300 = kSize200 + sizeof(F300);
constexpr int64_t kSize400 = kSize300 + sizeof(F400);

// A record that reports the version its bytes carried.
template <class R>
class StoredRecord : public R {
public:
    // Makes the producer's version check see the numbers from the bytes; the layout's own
    // GetVersion would always pass it.
    void GetVersion(int& major, int& minor, int& revision) const override {
        major = version[0];
        minor = version[1];
        revision = version[2];
    }
    int32_t version[3] = {};
};

template <class Block>
void Append(std::vector<uint8_t>& out, const Block* block) {
    if (block == nullptr) return;
    // The old size is kept as an offset, not a pointer, because resize may move the buffer.
    const size_t at = out.size();
    out.resize(at + sizeof(Block));
    std::memcpy(out.data() + at, block, sizeof(Block));
}

template <class Block>
void Take(const uint8_t*& bytes, Block& block) {
    // Copying bytewise puts no alignment demand on the source. The pointer is passed by reference
    // and moves on, so successive calls must follow the order in which the blocks were appended.
    std::memcpy(static_cast<void*>(&block), bytes, sizeof(Block));
    bytes += sizeof(Block);
}

template <class R, class Producer>
void RestoreStored(CIBParamPrv* prv, const uint8_t* bytes) {
    // Made on the heap because a record is more than half a megabyte, a lot for a thread's stack.
    auto record = std::make_unique<StoredRecord<R>>();
    std::memcpy(record->version, bytes, kVersionBytes);
    bytes += kVersionBytes;
    Fields f = FieldsOf(static_cast<R&>(*record));
    Take(bytes, *f.p100);
    if (f.p200 != nullptr) Take(bytes, *f.p200);
    if (f.p300 != nullptr) Take(bytes, *f.p300);
    if (f.p400 != nullptr) Take(bytes, *f.p400);
    Producer producer;
    // Goes through the checking entry point, so a buffer of the 100 size whose version says 2.0.0
    // is refused despite its matching length.
    producer.setCorrectionParam(prv, record.get());
}

}  // namespace

// Writes the version the record reports, then its blocks from oldest to newest. The layout comes
// from the object's real type, so a longer record passed as its base is stored in full.
std::vector<uint8_t> IB_CorrectionParamToBytes(const CIBCorrectionParam100& record) {
    int32_t version[3] = {};
    record.GetVersion(version[0], version[1], version[2]);
    std::vector<uint8_t> out(kVersionBytes);
    std::memcpy(out.data(), version, kVersionBytes);
    // The const is dropped only because FieldsOf takes a mutable record; nothing is written
    // through it.
    auto& r = const_cast<CIBCorrectionParam100&>(record);
    Fields f{&r.param100};
    // Each cast that succeeds replaces the layers found before, so the longest layout wins. For a
    // 300 record the first two casts succeed and the third fails, which leaves three layers set.
    if (auto* r200 = dynamic_cast<CIBCorrectionParam200*>(&r)) f = FieldsOf(*r200);
    if (auto* r300 = dynamic_cast<CIBCorrectionParam300*>(&r)) f = FieldsOf(*r300);
    if (auto* r400 = dynamic_cast<CIBCorrectionParam400*>(&r)) f = FieldsOf(*r400);
    Append(out, f.p100);
    Append(out, f.p200);
    Append(out, f.p300);
    Append(out, f.p400);
    return out;
}

void IB_SetCorrectionParamFromBytes(CIBParamPrv* prv, const uint8_t* bytes, int64_t size) {
    if (bytes == nullptr) Refuse();
    // Only an exact length is accepted. That also makes sure RestoreStored can read every block
    // without checking the size again.
    switch (size) {
        case kSize100:
            return RestoreStored<CIBCorrectionParam100, CIBCorrectionParamProducer100>(prv, bytes);
        case kSize200:
            return RestoreStored<CIBCorrectionParam200, CIBCorrectionParamProducer200>(prv, bytes);
        case kSize300:
            return RestoreStored<CIBCorrectionParam300, CIBCorrectionParamProducer300>(prv, bytes);
        case kSize400:
            return RestoreStored<CIBCorrectionParam400, CIBCorrectionParamProducer400>(prv, bytes);
        default:
            Refuse();
    }
}
