// The stage bits a new job entry raises, and which earlier runs it can join.
#include <cstdint>

#include "CIBExec.h"
#include "CIBParam.h"
#include "CIBParamPrv.h"

namespace {

using F = CIBProcessFlag;

// Sensing and parameter bits that run again whenever a new entry raises them, committed or not.
constexpr uint32_t kSensingAlways = 0x064;
constexpr uint32_t kMakeParamAlways = 0x7e9;

// The correction stages' bits in the order their stage mains dispatch them. Bits in one group
// share one operation; bits not listed run nothing.
struct StageOrder {
    uint32_t groups[10];
    int count;
    // Bits whose operations read each other's presence in the word (the automatic fix's red-eye
    // pass stands aside for the red-eye job's).
    uint32_t coupled;
};

constexpr StageOrder kOrder[3] = {
    {{0x001, 0x002, 0x004, 0x008, 0x010, 0x020, 0x040, 0x080, 0x100, 0x200}, 10, 0x009},
    {{0x002, 0x004, 0x080, 0x100, 0x800, 0x1000, 0x2000, 0x4000, 0x400}, 9, 0},
    {{0x208, 0x010, 0x020, 0x040}, 4, 0},
};

// Dispatch ranks of the lowest and the highest dispatched bit of a word; -1 when it has none.
void Ranks(const StageOrder& order, uint32_t word, int& lowest, int& highest) {
    lowest = -1;
    highest = -1;
    for (int i = 0; i < order.count; ++i) {
        if ((word & order.groups[i]) != 0) {
            if (lowest < 0) lowest = i;
            highest = i;
        }
    }
}

// True when running only the new bits on the cached image gives what running all of them on
// the stage's input gives: each new operation dispatches after every cached one, and no new bit
// changes how a cached one behaved.
bool Appendable(const StageOrder& order, uint32_t newWord, uint32_t slotWord) {
    int newLow, newHigh, cachedLow, cachedHigh;
    Ranks(order, newWord, newLow, newHigh);
    Ranks(order, slotWord, cachedLow, cachedHigh);
    if (newLow < 0 || cachedHigh < 0) {
        return true;
    }
    if (newLow <= cachedHigh) {
        return false;
    }
    return !((newWord & order.coupled) != 0 && (slotWord & order.coupled) != 0);
}

// Parameter products that a correction reads, made again whenever that correction runs so that
// it never reads a product left by dropped entries or by jobs since switched off.
void AddProducts(uint32_t run[5]) {
    const uint32_t correct = run[F::JobFlgCorrect];
    if ((correct & 0x001) != 0) {  // the automatic fix: its scene, red eyes, tables and mask
        run[F::JobFlgSensing] |= 0x044;
        run[F::JobFlgMakeParam] |= 0x201;
    }
    if ((correct & 0x002) != 0) run[F::JobFlgMakeParam] |= 0x020;
    if ((correct & 0x004) != 0) {
        run[F::JobFlgSensing] |= 0x020;
        run[F::JobFlgMakeParam] |= 0x040;
    }
    if ((correct & 0x080) != 0) run[F::JobFlgMakeParam] |= 0x008;
    if ((run[F::JobFlgAdjustFast] & 0x208) != 0) run[F::JobFlgMakeParam] |= 0x080;
}

uint32_t Word(const CIBProcessFlag& flags, int stage) {
    return static_cast<uint32_t>(flags.getFlg(static_cast<F::JobFlag_t>(stage)));
}

}  // namespace

void CIBSetFlag(CIBProcessFlag::JobFlag_t stage, int newWord, int jobWord, int slotWord,
                int& runWord, bool& reuse) {
    if (stage < F::JobFlgCorrect || stage > F::JobFlgAdjustFast) {
        throw CIBException(CIBException::IBEX_INVALID_ARGUMENT);
    }
    const auto n = static_cast<uint32_t>(newWord);
    const auto c = static_cast<uint32_t>(jobWord);
    const auto t = static_cast<uint32_t>(slotWord);
    if (t != c || (n & c) != 0) {
        reuse = false;
        runWord = static_cast<int>(c | n);
    } else if (n == 0) {
        reuse = true;
        runWord = 0;
    } else if (Appendable(kOrder[stage - F::JobFlgCorrect], n, t)) {
        reuse = true;
        runWord = static_cast<int>(n);
    } else {
        reuse = false;
        runWord = static_cast<int>(t | n);
    }
}

void CIBMakeFlag(const CIBProcessFlag& newFlg, const CIBProcessFlag& jobFlg, const int slotWords[3],
                 CIBProcessFlag& run, bool reuse[3]) {
    uint32_t words[5];
    words[F::JobFlgSensing] =
        Word(newFlg, F::JobFlgSensing) & (~Word(jobFlg, F::JobFlgSensing) | kSensingAlways);
    words[F::JobFlgMakeParam] =
        Word(newFlg, F::JobFlgMakeParam) & (~Word(jobFlg, F::JobFlgMakeParam) | kMakeParamAlways);
    for (int k = F::JobFlgCorrect; k <= F::JobFlgAdjustFast; ++k) {
        const int s = k - F::JobFlgCorrect;
        const uint32_t n = Word(newFlg, k);
        const uint32_t c = Word(jobFlg, k);
        if (k > F::JobFlgCorrect && (Word(newFlg, k - 1) != 0 || !reuse[s - 1])) {
            // The stage's input changed.
            reuse[s] = false;
            words[k] = c | n;
            continue;
        }
        int w = 0;
        CIBSetFlag(static_cast<F::JobFlag_t>(k), static_cast<int>(n), static_cast<int>(c),
                   slotWords[s], w, reuse[s]);
        words[k] = static_cast<uint32_t>(w);
    }
    AddProducts(words);
    for (int k = 0; k < F::kStageCount; ++k) {
        run.setFlg(static_cast<F::JobFlag_t>(k), static_cast<int>(words[k]));
    }
}

void CIBMakeFlag(CIBParamPrvImage* images, CIBParam* param, CIBProcessFlag& run, bool* reuse,
                 int* spare) {
    if (images == nullptr || param == nullptr || reuse == nullptr || spare == nullptr) {
        throw CIBException(CIBException::IBEX_INVALID_ARGUMENT);
    }
    CIBParamPrv* prv = param->GetHandle();
    CIBJobManager& jobs = prv->jobManager;
    const int slotWords[3] = {images->tempImage.getTempImageFlag(CIBTempImage::TempImg_t(0)),
                              images->tempImage.getTempImageFlag(CIBTempImage::TempImg_t(1)),
                              images->tempImage.getTempImageFlag(CIBTempImage::TempImg_t(2))};
    CIBMakeFlag(*jobs.getNewJobFlg(), *jobs.getJobFlg(), slotWords, run, reuse);
    spare[0] = spare[1] = spare[2] = 0;
}
