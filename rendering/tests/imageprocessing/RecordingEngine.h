// An engine that records every call as a line of text, for the correction layer's tests.
#pragma once

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "CApplicationContext.h"
#include "CIB.h"
#include "CIBParam.h"
#include "Image/CIBGeometry.h"
#include "config/CConfig.h"
#include "imageprocessing/CDUMAEngine.h"
#include "imageprocessing/IBHandler.h"
#include "support/TempFolder.h"
#include "util/CLogger.h"

namespace ip = pelor::sdk::rendering::imageprocessing;

// An engine that records every call as a line of text and touches no pixel it is not asked to:
// a preview is filled with kPreviewByte, a final image is a copy of its source.
class RecordingEngine : public ip::CDUMAEngine {
public:
    static constexpr uint8_t kPreviewByte = 0x40;

    RecordingEngine() { SetForTest(this); }
    ~RecordingEngine() override { SetForTest(nullptr); }

    std::vector<std::string> calls;
    bool queueFull = false;  // On calls answer false, as with a full pending list
    bool failExec = false;   // the preview render fails
    ip::DUMAFineTune lastFineTune;
    int setImageCount = 0;

    static const char* Name(ip::DUMAJob job) {
        using J = ip::DUMAJob;
        switch (job) {
            case J::AutoImageFix:
                return "AutoImageFix";
            case J::AutoRedeyeRemoval:
                return "AutoRedeyeRemoval";
            case J::AutoFaceSharpness:
                return "AutoFaceSharpness";
            case J::AutoSmartSkin:
                return "AutoSmartSkin";
            case J::AdjustImageContrast:
                return "Contrast";
            case J::AdjustImageBrightness:
                return "Brightness";
            case J::AdjustImageSharpness:
                return "Sharpness";
            case J::AdjustImageShadeoff:
                return "Shadeoff";
            case J::AdjustImageRemoveGraundwork:
                return "RemoveGraundwork";
            case J::MonoTrans:
                return "Mono";
            case J::SepiaTrans:
                return "Sepia";
            case J::EffectSoftFocus:
                return "SoftFocus";
            case J::EffectPinhole:
                return "Pinhole";
            case J::RGBFineTune:
                return "FineTune";
            case J::ManualRedeyeRemoval:
                return "ManualRedeye";
            case J::ManualFaceSharpness:
                return "ManualFaceSharpness";
            case J::ManualBackLight:
                return "ManualBackLight";
            case J::ManualSmartSkin:
                return "ManualSmartSkin";
            case J::CorrectionRemoveDust:
                return "Dust";
            case J::EffectFishEye:
                return "FishEye";
            case J::EffectMiniature:
                return "Miniature";
            case J::AutoBackLight:
                return "AutoBackLight";
            case J::DCNoiseReduction:
                return "DCNoiseReduction";
            case J::EffectBackgroundBlur:
                return "BackgroundBlur";
        }
        return "?";
    }

    void Step(CIBParam*, ip::DUMAJob job, ip::DUMAStep step) override {
        static const char* steps[] = {"Off", "Back", "Forward"};
        calls.push_back(std::string(Name(job)) + " " + steps[static_cast<int>(step)]);
    }
    bool AutoImageFixOn(CIBParam*, bool redEye, bool exposure, bool cr, int scene) override {
        calls.push_back("AutoImageFix On " + std::to_string(redEye) + " " +
                        std::to_string(exposure) + " " + std::to_string(cr) + " " +
                        std::to_string(scene));
        return !queueFull;
    }
    bool LevelOn(CIBParam*, ip::DUMAJob job, int level) override {
        calls.push_back(std::string(Name(job)) + " On " + std::to_string(level));
        return !queueFull;
    }
    bool RGBFineTuneOn(CIBParam*, const ip::DUMAFineTune& set) override {
        calls.push_back("FineTune On");
        lastFineTune = set;
        return !queueFull;
    }
    bool RectOn(CIBParam*, ip::DUMAJob job, const CIBRect& r, int level) override {
        calls.push_back(std::string(Name(job)) + " On " + std::to_string(r.x1) + "," +
                        std::to_string(r.y1) + "," + std::to_string(r.x2) + "," +
                        std::to_string(r.y2) + " " + std::to_string(level));
        return !queueFull;
    }
    bool FaceOn(CIBParam*, ip::DUMAJob job, const CIBFacePosition& f, int level) override {
        calls.push_back(std::string(Name(job)) + " On " + std::to_string(f.topLeft.x) + "," +
                        std::to_string(f.bottomRight.y) + " eye " + std::to_string(f.firstEye.x) +
                        " " + std::to_string(level));
        return !queueFull;
    }
    bool CircleOn(CIBParam*, const CIBCircle& c) override {
        calls.push_back("Dust On " + std::to_string(c.x) + "," + std::to_string(c.y) + " r " +
                        std::to_string(c.r));
        return !queueFull;
    }
    bool PointOn(CIBParam*, ip::DUMAJob job, int level, int first, int second) override {
        calls.push_back(std::string(Name(job)) + " On " + std::to_string(level) + " " +
                        std::to_string(first) + " " + std::to_string(second));
        return !queueFull;
    }
    void SetExifReset(CIBParam*) override { calls.push_back("Exif reset"); }
    void SetExifValue(CIBParam*, uint16_t tag, int32_t value) override {
        calls.push_back("Exif " + std::to_string(tag) + " " + std::to_string(value));
    }
    void SetExifDateTime(CIBParam*, int32_t date, int32_t time) override {
        calls.push_back("Exif date " + std::to_string(date) + " " + std::to_string(time));
    }
    void SetExifRationals(CIBParam*, uint16_t tag, const stCibRational* values,
                          int count) override {
        std::string line = "Exif " + std::to_string(tag);
        for (int i = 0; i < count; ++i)
            line += " " + std::to_string(values[i].numerator) + "/" +
                    std::to_string(values[i].denominator);
        calls.push_back(line);
    }
    bool SetImage(CIB&, CIBParam&, CIBImageBase& source, int shortSize) override {
        ++setImageCount;
        calls.push_back("SetImage " + std::to_string(source.GetWidth()) + "x" +
                        std::to_string(source.GetHeight()) + " short " + std::to_string(shortSize));
        return true;
    }
    bool Exec(CIB&, CIBParam&, CIBImageBase& output) override {
        calls.push_back("Exec " + std::to_string(output.GetWidth()) + "x" +
                        std::to_string(output.GetHeight()));
        if (failExec) return false;
        std::memset(output.GetImagePtr(), kPreviewByte,
                    static_cast<size_t>(output.GetStride()) * output.GetHeight());
        return true;
    }
    bool ExecFinal(CIB&, CIBParam&, CIBImageBase& source, CIBImageBase& output) override {
        calls.push_back("ExecFinal");
        // A render with nothing to do: the source's pixels in the output's layout.
        CIBImageRAW8_8 pixels(source.GetColorSpace());
        pixels.CopyFrom(&source);
        pixels.CopyTo(&output);
        return true;
    }

    // The calls made since the last Take.
    std::vector<std::string> Take() {
        auto out = std::move(calls);
        calls.clear();
        return out;
    }
};

// One base folder for the whole test program: its cancel flag file is "cancel.flag" and the
// library composes that path once per process.
inline std::filesystem::path TestBase() {
    static const TempFolder base;
    return base.Path().empty() ? std::filesystem::path("/tmp") : std::filesystem::path(base.Path());
}

// The set-up of each test over the handler: the base folder, the configuration naming the
// cancel flag and a logger.
inline void UseTestBase() {
    pelor::sdk::rendering::CApplicationContext::GetInstance().setApplicationBasePath(
        TestBase().string());
    pelor::sdk::CConfig::GetInstance().SetConfig(
        R"({"printImageRendering":{"cancelRenderingFilePath":"cancel.flag"}})");
    pelor::sdk::rendering::util::CLogger::GetInstance().Create(
        "Logger", pelor::sdk::rendering::util::CLogger::LOG_LEVEL_TRACE, 2, "TAVOSDK");
}

// Registers photos with the handler over raw working files of a test pattern, and releases
// everything at the end.
class HandlerFixture : public ::testing::Test {
protected:
    void SetUp() override {
        UseTestBase();
        folder_ = TestBase() / ::testing::UnitTest::GetInstance()->current_test_info()->name();
        std::filesystem::create_directories(folder_);
    }
    void TearDown() override {
        ip::ibhFreeAllMemory();
        std::error_code ec;
        std::filesystem::remove_all(folder_, ec);
    }

    // The raw bytes of a width x height pattern whose bytes differ by position.
    static std::string Pattern(uint32_t width, uint32_t height) {
        std::string bytes(static_cast<size_t>(width) * height * 3, '\0');
        for (size_t i = 0; i < bytes.size(); ++i)
            bytes[i] = static_cast<char>((i * 7 + i / 3) & 0xFF);
        return bytes;
    }

    // A registered photo with a raw file of the pattern; answers its id.
    std::string Register(const std::string& id, uint32_t width, uint32_t height,
                         uint32_t shortSide = 0, const ip::EXIF_FILEINFO* exif = nullptr) {
        const std::string raw = Path(id + "_orig.tmp");
        std::ofstream(raw, std::ios::binary) << Pattern(width, height);
        EXPECT_TRUE(ip::ibhSetup(id, width, height, raw, Path(id + ".bmp"), Path(id + ".jpg"),
                                 shortSide, exif, 3, 90));
        return id;
    }

    std::string Path(const std::string& name) const { return (folder_ / name).string(); }

    static std::string Read(const std::string& path) {
        std::ifstream in(path, std::ios::binary);
        return std::string(std::istreambuf_iterator<char>(in), {});
    }

    std::filesystem::path folder_;
};

// The text of the last line the logger wrote (the part in quotes).
inline std::string LastLogText() {
    std::string last;
    std::error_code ec;
    for (const auto& entry : std::filesystem::directory_iterator(TestBase() / "log", ec)) {
        std::ifstream in(entry.path());
        for (std::string line; std::getline(in, line);)
            if (!line.empty()) last = line;
    }
    const auto open = last.find(",\"");
    return open == std::string::npos ? last : last.substr(open + 2, last.size() - open - 3);
}

// Ids of the form the library hands out.
inline std::string TestId(int n) {
    char text[40];
    std::snprintf(text, sizeof text, "00000000-0000-4000-8000-%012d", n);
    return text;
}
