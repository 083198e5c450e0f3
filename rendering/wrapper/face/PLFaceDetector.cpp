// The platform's face detector: dlib's frontal detector and landmark model.
#include "wrapper/face/PLFaceDetector.h"

#include <dlib/image_processing.h>
#include <dlib/image_processing/frontal_face_detector.h>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <vector>

namespace pelor::sdk::rendering::OCWrapper {

namespace {

using Picture = dlib::array2d<dlib::rgb_pixel>;

// The descriptor's picture as top-down R, G, B; false when the descriptor cannot be read.
bool ReadPicture(const FD_IMAGE& d, Picture& out) {
    const int bpp = d.bytesPerPixel;
    // Each colour offset must lie inside the pixel and a row must hold all its pixels: 100 pixels
    // of 4 bytes need a stride of at least 400. The product is taken in 64 bits so that a large
    // width cannot overflow it.
    if (d.pixels == nullptr || d.width == 0 || d.height == 0 || bpp == 0 || d.redPos >= bpp ||
        d.greenPos >= bpp || d.bluePos >= bpp ||
        static_cast<int64_t>(d.stride) < static_cast<int64_t>(d.width) * bpp) {
        return false;
    }
    const int w = d.width;
    const int h = d.height;
    out.set_size(h, w);
    const auto* base = static_cast<const unsigned char*>(d.pixels);
    for (int y = 0; y < h; ++y) {
        // In a bottom-up picture the last stored row is the top one: with h = 480, y = 0 reads
        // stored row 479.
        const int stored = d.bottomUp == 1 ? h - 1 - y : y;
        const unsigned char* src = base + static_cast<size_t>(stored) * d.stride;
        dlib::rgb_pixel* dst = &out[y][0];
        for (int x = 0; x < w; ++x, src += bpp) {
            dst[x] = dlib::rgb_pixel(src[d.redPos], src[d.greenPos], src[d.bluePos]);
        }
    }
    return true;
}

// The corners of the box of landmarks first .. last, in the outline's order.
void LandmarkBox(const dlib::full_object_detection& shape, unsigned first, unsigned last,
                 FD_POS group[4]) {
    long l = shape.part(first).x(), r = l, t = shape.part(first).y(), b = t;
    for (unsigned i = first + 1; i <= last; ++i) {
        l = std::min(l, shape.part(i).x());
        r = std::max(r, shape.part(i).x());
        t = std::min(t, shape.part(i).y());
        b = std::max(b, shape.part(i).y());
    }
    const auto X = [](long v) { return static_cast<int32_t>(v); };
    // Top left, bottom left, bottom right, top right. The edges are the landmark coordinates
    // themselves, without the one that FillRecord adds to the outline.
    group[0] = {X(l), X(t)};
    group[1] = {X(l), X(b)};
    group[2] = {X(r), X(b)};
    group[3] = {X(r), X(t)};
}

void FillRecord(const dlib::rect_detection& det, const dlib::full_object_detection& shape,
                FD_FACEINFO& f) {
    // Fields that are not set below stay zero.
    std::memset(&f, 0, sizeof f);
    const auto X = [](long v) { return static_cast<int32_t>(v); };
    // dlib's right and bottom are inclusive; the engine's boxes end one past.
    const dlib::rectangle& r = det.rect;
    f.outline[0] = {X(r.left()), X(r.top())};
    f.outline[1] = {X(r.left()), X(r.bottom() + 1)};
    f.outline[2] = {X(r.right() + 1), X(r.bottom() + 1)};
    f.outline[3] = {X(r.right() + 1), X(r.top())};
    LandmarkBox(shape, 0, 67, f.all);
    // These index ranges belong to the 68-point layout. LoadModel refuses a model with another
    // number of points, so part(67) exists whenever this runs.
    LandmarkBox(shape, 36, 41, f.firstEye);
    LandmarkBox(shape, 42, 47, f.secondEye);
    LandmarkBox(shape, 48, 67, f.mouth);
    const double confidence = det.detection_confidence;
    f.kind = 0;
    // A confidence of 0.75 gives 750. The clamp keeps the value within int32_t before the cast.
    f.value = static_cast<int32_t>(std::clamp(confidence * 1000.0, -2e9, 2e9));
    // A confidence of 0.75 gives 155 + 25 = 180; from 1.5 upwards the score stays at 255, and from
    // -1.05 downwards at 0.
    f.rawScore = static_cast<int32_t>(
        std::clamp(std::round(155.0 + 100.0 * (confidence - 0.5)), 0.0, 255.0));
}

}  // namespace

struct PLFaceDetector::Impl {
    std::string modelPath;
    std::function<void(const std::string&)> log;

    // dlib's detector keeps scan state: each detection takes a copy of its own from the pool.
    std::once_flag detectorOnce;
    // Written once under detectorOnce and only copied after that, so the copies need no lock.
    dlib::frontal_face_detector prototype;
    std::mutex poolMutex;
    std::vector<std::unique_ptr<dlib::frontal_face_detector>> pool;

    // The landmark model, read once and then shared read-only.
    std::once_flag modelOnce;
    dlib::shape_predictor predictor;
    // Atomic because FdFaceDetection reads it without going through modelOnce.
    std::atomic<bool> modelFailed{false};

    // Hands out an idle detector, or a new copy of the prototype when the pool is empty. The pool
    // so grows to the largest number of detections that ran at once.
    std::unique_ptr<dlib::frontal_face_detector> TakeDetector() {
        std::call_once(detectorOnce, [this] { prototype = dlib::get_frontal_face_detector(); });
        {
            std::lock_guard<std::mutex> lock(poolMutex);
            if (!pool.empty()) {
                auto d = std::move(pool.back());
                pool.pop_back();
                return d;
            }
        }
        // Copied outside the lock, so other threads can take and return detectors meanwhile.
        return std::make_unique<dlib::frontal_face_detector>(prototype);
    }

    void ReturnDetector(std::unique_ptr<dlib::frontal_face_detector> d) {
        std::lock_guard<std::mutex> lock(poolMutex);
        pool.push_back(std::move(d));
    }

    bool LoadModel() {
        std::call_once(modelOnce, [this] {
            try {
                dlib::deserialize(modelPath) >> predictor;
                if (predictor.num_parts() != 68) throw dlib::error("not a 68-point model");
            } catch (...) {
                // The exception is caught inside the lambda because call_once would run it again
                // after one that escaped, and the file would be read anew.
                modelFailed = true;
                if (log) {
                    log("face landmark model not found or unreadable: " + modelPath +
                        " (Debian package libdlib-data)");
                }
            }
        });
        // call_once makes threads wait for a load in progress, so the flag is settled here.
        return !modelFailed;
    }

    // Returns the number of faces, or -1 on failure; result is set only on success.
    int32_t Detect(const FD_IMAGE& image, FD_DETECTRESULT** result) {
        Picture picture;
        if (!ReadPicture(image, picture)) return -1;
        std::vector<dlib::rect_detection> dets;
        {
            // If the detector throws, its copy is destroyed with this scope and does not go back
            // to the pool.
            auto detector = TakeDetector();
            (*detector)(picture, dets);
            ReturnDetector(std::move(detector));
        }
        if (dets.empty()) {
            // No face is a success with an empty record, decided before LoadModel so that such a
            // picture does not need the model. malloc pairs with the free in FdFreeDetectResult.
            auto* r = static_cast<FD_DETECTRESULT*>(std::malloc(FD_DetectResultSize(0)));
            if (r == nullptr) return -1;
            r->count = 0;
            *result = r;
            return 0;
        }
        if (!LoadModel()) return -1;
        const auto n = static_cast<int32_t>(dets.size());
        auto* r = static_cast<FD_DETECTRESULT*>(std::malloc(FD_DetectResultSize(n)));
        if (r == nullptr) return -1;
        r->count = n;
        try {
            for (int32_t i = 0; i < n; ++i) {
                const auto& det = dets[static_cast<size_t>(i)];
                FillRecord(det, predictor(picture, det.rect), *FD_FaceInfoAt(r, i));
            }
        } catch (...) {
            // r has no owner yet, so it is freed here before FdFaceDetection turns the exception
            // into -1.
            std::free(r);
            throw;
        }
        *result = r;
        return n;
    }
};

PLFaceDetector::PLFaceDetector(std::string modelPath, std::function<void(const std::string&)> log)
    : m_impl(std::make_unique<Impl>()) {
    m_impl->modelPath = std::move(modelPath);
    m_impl->log = std::move(log);
}

// Defined here because unique_ptr needs the complete Impl to delete it.
PLFaceDetector::~PLFaceDetector() = default;

void PLFaceDetector::FdInitOption(FD_OPTION* option) {
    if (option != nullptr) std::memset(option, 0, sizeof(FD_OPTION));
}

int32_t PLFaceDetector::FdFaceDetection(const FD_IMAGE* image, const FD_OPTION* /*option*/,
                                        FD_DETECTRESULT** result) {
    if (result == nullptr) return -1;
    *result = nullptr;
    // After a failed model load even a picture without faces gets -1, as no detection is tried.
    if (image == nullptr || m_impl->modelFailed) return -1;
    try {
        return m_impl->Detect(*image, result);
    } catch (...) {
        // Nothing of dlib's leaves the framework.
        return -1;
    }
}

void PLFaceDetector::FdFreeDetectResult(FD_DETECTRESULT** result) {
    if (result == nullptr) return;
    // free accepts null, so a result already freed, or nulled by a failed detection, may be passed
    // again.
    std::free(*result);
    *result = nullptr;
}

}  // namespace pelor::sdk::rendering::OCWrapper
