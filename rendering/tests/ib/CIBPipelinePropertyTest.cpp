// Tests of the pipeline's cache: random job sequences against fresh runs of the same jobs.
#include <gtest/gtest.h>

#include <cstdint>
#include <map>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "CIBExec.h"
#include "IBPipelineTestUtil.h"
#include "IBSetImageMain.h"

// Random job sequences against the rule that a preview built from the cached stage images equals
// a fresh run of the same committed jobs. Probe operations stand in for the corrections: each
// makes its own pixel change, which depends on its values and does not commute with the others,
// so a stage run twice, left out, run in another order or with stale values shows in the pixels.
namespace {

using Image = CIBImageRAW8_8;
using Curve = CIBArray<unsigned short, 256>;

// out = (in * (2 id + 3) + 1009 id + 7 value + 1) mod 65281, sample by sample.
void Mark(Image* src, Image* dst, int id, int64_t value) {
    ASSERT_EQ(src->GetWidth(), dst->GetWidth());
    ASSERT_EQ(src->GetHeight(), dst->GetHeight());
    const uint64_t a = 2 * static_cast<uint64_t>(id) + 3;
    const uint64_t b =
        (1009 * static_cast<uint64_t>(id) + 7 * static_cast<uint64_t>(value & 0xffff) + 1) % 65281;
    const int64_t n = static_cast<int64_t>(dst->GetWidth()) * 3;
    for (int y = 0; y < dst->GetHeight(); ++y) {
        const uint16_t* s = src->RowPtr(y);
        uint16_t* d = dst->RowPtr(y);
        for (int64_t i = 0; i < n; ++i) d[i] = static_cast<uint16_t>((s[i] * a + b) % 65281);
    }
}

int64_t Quad(const CIBQuadrangle& q) {
    return q.topLeft.x + 3 * q.topLeft.y + 5 * q.bottomRight.x + 7 * q.bottomRight.y;
}

CIBStageOperations ProbeTable() {
    CIBStageOperations t = CIBStageOperations::Default();
    t.makeParam = [](CIBImagesRAW8_0*, CIBImageYCC24*, CIBParamPrv* prv) {
        const int* d = prv->JobGetData(1);
        prv->lutA.SetFilled(true);
        prv->sceneId = d[0] + 2 * d[1] + 4 * (d[3] + 1);
    };
    t.autoRevivoCorrection = [](Image* s, Image* d, CIBParamPrv* prv) {
        if (prv->lutA.IsFilled()) Mark(s, d, 1, prv->sceneId);
    };
    t.manualRedEye = [](Image* s, Image* d, CIBRect* r, int level) {
        Mark(s, d, 2, r->x1 + 3 * r->y1 + 5 * r->x2 + 7 * r->y2 + 11 * level);
    };
    t.smartSkin = [](Image* s, Image* d, const CIBFaceArray* f, int level) {
        Mark(s, d, 3, f->GetCount() * 16 + level);
    };
    t.smartSkinFace = [](Image* s, Image* d, const CIBFacePosition* f, int level) {
        Mark(s, d, 4, Quad(*f) * 16 + level);
    };
    t.makeUnSharpMask = [](Image*, const CIBFaceArray* f, int level, UsmTable& table) {
        table.usable = true;
        table.amount = level * 16 + f->GetCount();
    };
    t.makeUnSharpMaskRegion = [](Image*, const CIBQuadrangle* q, int, int level, UsmTable& table) {
        table.usable = true;
        table.amount = static_cast<double>(Quad(*q) * 16 + level);
    };
    t.faceSharpnessCorrect = [](Image* s, Image* d, UsmTable* table) {
        if (table->usable) {
            Mark(s, d, 5, static_cast<int64_t>(table->amount));
        } else {
            s->CopyTo(d);
        }
    };
    t.dustEraser = [](Image* s, Image* d, CIBCircle* c) {
        Mark(s, d, 6, c->x + 3 * c->y + 5 * c->r);
    };
    t.shadeOff = [](Image* s, Image* d, int level, CIBStageOperations::Progress p, void* c) {
        if (p != nullptr && !p(50, c)) {
            s->CopyTo(d);
            return;
        }
        Mark(s, d, 7, level);
    };
    t.sharpness = [](Image* s, Image* d, int level, CIBStageOperations::Progress, void*) {
        Mark(s, d, 8, level);
    };
    t.monotone = [](Image* s, Image* d, int angle) { Mark(s, d, 9, angle); };
    t.miniature = [](Image* s, Image* d, int y, int level, int mode) {
        Mark(s, d, 10, y * 16 + level * 4 + mode);
    };
    t.softFocus = [](Image* s, Image* d, int level) { Mark(s, d, 11, level); };
    t.backgroundBlur = [](Image* s, Image* d, int level, CIBImageY8& m) {
        Mark(s, d, 12, level + 16 * m.GetWidth());
    };
    t.pinhole = [](Image* s, Image* d, int level, Image&) { Mark(s, d, 13, level); };
    t.fishEye = [](Image* s, Image* d, int level, CIBPoint& c) {
        Mark(s, d, 14, level + 4 * c.x + 1024 * c.y);
    };
    t.makeLookUpTable = [](int contrast, int brightness, Curve& curve) {
        curve.RemoveAll();
        curve.Add(static_cast<unsigned short>(contrast + 200));
        curve.Add(static_cast<unsigned short>(brightness + 200));
    };
    t.adjustImage = [](Image* s, Image* d, const Curve& curve) {
        if (curve.GetCount() >= 2) Mark(s, d, 15, curve.GetData()[0] * 401 + curve.GetData()[1]);
    };
    t.makeBLCGammaCurve = [](int, int, Curve* curve, int level) {
        curve->RemoveAll();
        curve->Add(static_cast<unsigned short>(level));
    };
    t.correctBackLight = [](Image* s, Image* d, Curve* curve) {
        if (curve->GetCount() >= 1) Mark(s, d, 16, curve->GetData()[0]);
    };
    t.manualCMYD = [](Image* s, Image* d, int c, int m, int y, int k, int method, bool fix) {
        Mark(s, d, 17, c + 3 * m + 5 * y + 7 * k + 11 * method + 13 * fix);
    };
    t.removeGroundwork = [](Image* s, Image* d, int level) { Mark(s, d, 18, level); };
    return t;
}

constexpr int kSrcW = 96;
constexpr int kSrcH = 72;
constexpr int kWorkW = 64;
constexpr int kWorkH = 48;

// What every run of a sequence starts from: the source, its working image and analysis images.
struct Template {
    Template() {
        IBMakeUniqueSource(source, kSrcW, kSrcH);
        param.handle = CIB_ParamInit(&param);
        work.SetColorSpace(CIBImageBase::CS_SRGB);
        IB_SetImageMain(source, work, images, kWorkW > kWorkH ? kWorkH : kWorkW, param);
        // Nothing here reads the face image's pixels; a small one keeps the runs quick.
        CIBImagesRAW8_0 small;
        images.faceImage.ResizeNN(&small, 32, 24);
        small.CopyTo(&images.faceImage);
        param.handle->positionTransducer.setFaceDetSize(32, 24);
    }
    CIBImageRAW8_0 source;
    CIBParam param;
    CIBImageRAW8_8 work;
    CIBParamPrvImage images;
};

// A handle, working image and bundle as image set-up leaves them, copied from the template.
// The YCbCr and luminance images only feed operations that stay as they are here.
struct Rig {
    explicit Rig(Template& t) {
        param.handle = CIB_ParamInit(&param);
        work.SetColorSpace(CIBImageBase::CS_SRGB);
        t.work.CopyTo(&work);
        t.images.faceImage.CopyTo(&images.faceImage);
        t.images.redEyeImage.CopyTo(&images.redEyeImage);
        images.tempImage.setTempImage(work);
        CIBParamPrv& p = *param.handle;
        p.faceDetectWidth = images.faceImage.GetWidth();
        p.faceDetectHeight = images.faceImage.GetHeight();
        p.positionTransducer = t.param.handle->positionTransducer;
        p.objectMask.Create(8, 8);
    }

    CIBParamPrv& prv() { return *param.handle; }

    // A preview; false when it failed.
    bool Preview(bool commit, std::vector<uint8_t>* pixels, CIBProgressFunc progress = nullptr,
                 void* context = nullptr) {
        Image* result = nullptr;
        try {
            if (commit) {
                CIB_Exec(&param, &work, &images, &result, progress, context);
            } else {
                CIB_ExecNoEntry(&param, &work, &images, &result, progress, context);
            }
        } catch (const CIBException&) {
            return false;
        }
        if (pixels != nullptr) *pixels = Bytes(*result);
        return true;
    }

    bool Final(Template& t, std::vector<uint8_t>* pixels) {
        CIBParamPrvImage bundle;
        Image result(CIBImageBase::CS_SRGB);
        try {
            CIB_ExecFinal(&param, &t.source, &result, bundle, nullptr, nullptr);
        } catch (const CIBException&) {
            return false;
        }
        if (pixels != nullptr) *pixels = Bytes(result);
        return true;
    }

    static std::vector<uint8_t> Bytes(const Image& image) {
        const auto* p = static_cast<const uint8_t*>(image.GetImagePtr());
        return {p, p + static_cast<size_t>(image.GetImageBufSize())};
    }

    CIBParam param;
    Image work;
    CIBParamPrvImage images;
};

// Queues into a fresh rig what is in effect on the sequence's handle: each job's applicable
// entries, oldest first, so that the fresh histories list them in the same order.
void Replay(CIBParamPrv& from, CIBParamPrv& to) {
    for (int job = 1; job < CIBProcessFlag::kJobCount; ++job) {
        CIBClassArray<CIBParamJobInfo, 256> entries;
        from.jobManager.getJobList(job, entries);
        for (int i = entries.GetCount() - 1; i >= 0; --i) {
            ASSERT_TRUE(to.JobNewEntry(entries.ElementAt(i)));
        }
    }
}

constexpr int kJobs[] = {1,  3,  4,  5,  6,  7,  8,  9,  10, 11, 12,
                         13, 14, 17, 20, 21, 22, 23, 24, 25, 26};

CIBParamJobInfo RandomEntry(std::mt19937& rng, int job) {
    auto pick = [&](int lo, int hi) { return std::uniform_int_distribution<int>(lo, hi)(rng); };
    const int x1 = pick(0, kSrcW - 20), y1 = pick(0, kSrcH - 20);
    const CIBQuadrangle box = IBRectPosition(x1, y1, x1 + pick(2, 19), y1 + pick(2, 19));
    switch (job) {
        case 1:
            return IBEntry(1, 0, {pick(0, 1), pick(0, 1), 0, pick(-1, 2)});
        case 3:
            return IBEntry(3, pick(1, 3), {}, box);
        case 5:
            return IBEntry(5, pick(0, 10), {}, box);
        case 13:
            return IBEntry(13, pick(1, 10), {}, box);
        case 6:
        case 7:
            return IBEntry(job, pick(-5, 5) * 20);
        case 11: {
            const int x = pick(4, kSrcW - 4), y = pick(4, kSrcH - 4);
            return IBEntry(11, pick(1, 6), {}, IBRectPosition(x, y, x, y));
        }
        case 17:
            return IBEntry(17, 0,
                           {pick(-3, 3) * 100, pick(-3, 3) * 100, pick(-3, 3) * 100,
                            pick(-3, 3) * 100, pick(0, 1)});
        case 20:
        case 21:
            return IBEntry(job, 0);
        case 22:
            return IBEntry(22, pick(1, 3), {pick(0, kSrcW - 1), pick(0, kSrcH - 1)});
        case 23:
            return IBEntry(23, pick(1, 3), {pick(0, kSrcH - 1), pick(0, 1)});
        default:
            return IBEntry(job, pick(1, 10));
    }
}

// What a fresh run depends on: every job's applicable entries.
std::string StateKey(CIBParamPrv& prv) {
    std::string key;
    for (int job = 1; job < CIBProcessFlag::kJobCount; ++job) {
        CIBClassArray<CIBParamJobInfo, 256> entries;
        prv.jobManager.getJobList(job, entries);
        for (int i = 0; i < entries.GetCount(); ++i) {
            const CIBParamJobInfo& e = entries.ElementAt(i);
            key += std::to_string(job) + ":" + std::to_string(e.level);
            for (const CIBPoint& p : {e.position.topLeft, e.position.topRight,
                                      e.position.bottomLeft, e.position.bottomRight}) {
                key += ":" + std::to_string(p.x) + "/" + std::to_string(p.y);
            }
            for (int d : e.data) key += "," + std::to_string(d);
            key += ";";
        }
    }
    return key;
}

// The pixels a fresh run of what is committed on the handle gives, remembered by state: many
// sequences pass through the same few states.
const std::vector<uint8_t>& Fresh(Template& t, CIBParamPrv& from, bool final) {
    static std::map<std::string, std::vector<uint8_t>> seen[2];
    auto [it, added] = seen[final].try_emplace(StateKey(from));
    if (added) {
        Rig fresh(t);
        Replay(from, fresh.prv());
        EXPECT_TRUE(final ? fresh.Final(t, &it->second) : fresh.Preview(true, &it->second));
    }
    return it->second;
}

// 2000 random sequences in shards of their own seed, so that a parallel run spreads them.
constexpr int kShards = 8;
constexpr int kSequencesPerShard = 250;

class CIBPipelinePropertyShard : public ::testing::TestWithParam<int> {};

TEST_P(CIBPipelinePropertyShard, CachedPreviewsEqualFreshRuns) {
    CIBStageOperations probes = ProbeTable();
    IBScopedOperations scope(probes);
    Template t;
    const int shard = GetParam();
    std::mt19937 rng(20261227 + shard);
    constexpr int kSteps = 8;
    int compared = 0;
    const int first = shard * kSequencesPerShard;
    for (int seq = first; seq < first + kSequencesPerShard && !::testing::Test::HasFailure();
         ++seq) {
        Rig rig(t);
        std::string trail;
        for (int step = 0; step < kSteps; ++step) {
            const int action = std::uniform_int_distribution<int>(0, 99)(rng);
            const int job = kJobs[std::uniform_int_distribution<int>(0, std::size(kJobs) - 1)(rng)];
            const bool last = step == kSteps - 1;
            std::vector<uint8_t> pixels;
            if (!last && action < 42) {
                trail += " on" + std::to_string(job);
                if (rig.prv().jobManager.getNewJobCount() < CIBJobManager::kPendingSlots) {
                    rig.prv().JobNewEntry(RandomEntry(rng, job));
                }
            } else if (!last && action < 50) {
                trail += " off" + std::to_string(job);
                rig.prv().JobDisable(job);
            } else if (!last && action < 61) {
                trail += " undo" + std::to_string(job);
                rig.prv().JobBack(job);
            } else if (!last && action < 68) {
                trail += " redo" + std::to_string(job);
                rig.prv().JobForward(job);
            } else if (!last && action < 70) {
                trail += " bad";
                rig.prv().JobNewEntry(IBEntry(25, 0));  // fails the next run with 3
            } else if (!last && action < 75) {
                trail += " noentry";
                rig.Preview(false, nullptr);
            } else if (!last && action < 85 && seq % 40 == 0) {
                // The final render builds its own analysis images, which costs more than all
                // the previews of a sequence; only one sequence in forty renders.
                trail += " final";
                if (rig.Final(t, &pixels)) {
                    ASSERT_EQ(pixels, Fresh(t, rig.prv(), true)) << "seq " << seq << ":" << trail;
                }
            } else {
                trail += " preview";
                if (rig.Preview(true, &pixels)) {
                    ASSERT_EQ(pixels, Fresh(t, rig.prv(), false)) << "seq " << seq << ":" << trail;
                    ++compared;
                }
            }
        }
    }
    EXPECT_GT(compared, kSequencesPerShard);
}

INSTANTIATE_TEST_SUITE_P(Seeded, CIBPipelinePropertyShard, ::testing::Range(0, kShards));

// A shade-off that the caller cancels leaves its input; the next preview applies it.
TEST(CIBPipelineProperty, ACancelledShadeOffIsNotCachedAsApplied) {
    CIBStageOperations probes = ProbeTable();
    IBScopedOperations scope(probes);
    Template t;
    Rig rig(t);
    rig.prv().JobNewEntry(IBEntry(9, 5));
    std::vector<uint8_t> cancelled, next;
    ASSERT_TRUE(rig.Preview(
        true, &cancelled, [](int, void*) { return false; }, nullptr));
    EXPECT_EQ(cancelled, Rig::Bytes(rig.work));
    ASSERT_TRUE(rig.Preview(
        true, &next, [](int, void*) { return true; }, nullptr));
    EXPECT_NE(next, cancelled);
    EXPECT_EQ(next, Fresh(t, rig.prv(), false));
}

}  // namespace
