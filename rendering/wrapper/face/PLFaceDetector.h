// The platform's face detector: dlib's frontal detector and landmark model.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>

#include "Function/Sensing/IBFaceDetector.h"

namespace pelor::sdk::rendering::OCWrapper {

// The face-detection framework of this platform: a frontal face detector over histograms of
// oriented gradients and a 68-point landmark model. The detector is built on the first
// detection and the model read on the first face found, each once per instance. A model that
// cannot be read fails that detection and every later one, without reading the file again.
// Detections may run on several threads at once.
class PLFaceDetector final : public IBFaceDetector {
public:
    // The landmark model of the Debian package libdlib-data.
    static constexpr const char* kDefaultModelPath =
        "/usr/share/dlib/shape_predictor_68_face_landmarks.dat";

    // `log` receives the one line written when the model cannot be read.
    explicit PLFaceDetector(std::string modelPath,
                            std::function<void(const std::string&)> log = {});
    ~PLFaceDetector() override;
    PLFaceDetector(const PLFaceDetector&) = delete;
    PLFaceDetector& operator=(const PLFaceDetector&) = delete;

    // Zeroes the record: this detector reads none of the options.
    void FdInitOption(FD_OPTION* option) override;
    // One record per face in top-down picture coordinates: the outline one past the face box,
    // the boxes of the landmarks of each eye (the one further left first), of the mouth and of
    // all 68 points, kind 0, the detection confidence x 1000 as the value and a raw score of
    // 155 + 100 x (confidence - 0.5), rounded and kept to 0..255. -1 when the descriptor is not
    // usable, the model cannot be read or the detector fails.
    int32_t FdFaceDetection(const FD_IMAGE* image, const FD_OPTION* option,
                            FD_DETECTRESULT** result) override;
    void FdFreeDetectResult(FD_DETECTRESULT** result) override;

private:
    struct Impl;
    std::unique_ptr<Impl> m_impl;
};

}  // namespace pelor::sdk::rendering::OCWrapper
