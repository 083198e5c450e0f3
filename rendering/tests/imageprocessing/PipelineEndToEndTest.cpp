// The road of one photo through the built library, loaded with dlopen as a host loads it:
// import, correction jobs on and off, previews, undo and redo, and the final image.

#include <chrono>
#include <cstdio>
#include <fstream>
#include <nlohmann/json.hpp>
#include <thread>

#include "LibraryFixture.h"
#include "capi/CApiLibrary.h"

// libjpeg needs size_t and FILE declared first.
#include <jpeglib.h>

using nlohmann::json;

namespace {

using library_test::Decoded;
using library_test::ReadBmp;
using library_test::ReadFile;

const std::string kPhotos = std::string(PLSDK_TEST_DATA) + "/photos/";

Decoded DecodeJpeg(const std::string& bytes) {
    Decoded out;
    jpeg_decompress_struct info{};
    jpeg_error_mgr error{};
    info.err = jpeg_std_error(&error);
    jpeg_create_decompress(&info);
    jpeg_mem_src(&info, reinterpret_cast<const unsigned char*>(bytes.data()), bytes.size());
    if (jpeg_read_header(&info, TRUE) == JPEG_HEADER_OK) {
        info.out_color_space = JCS_RGB;
        out.lumaH = info.comp_info[0].h_samp_factor;
        out.lumaV = info.comp_info[0].v_samp_factor;
        jpeg_start_decompress(&info);
        out.width = info.output_width;
        out.height = info.output_height;
        out.rgb.resize(static_cast<size_t>(out.width) * out.height * 3);
        while (info.output_scanline < info.output_height) {
            JSAMPROW row = reinterpret_cast<JSAMPROW>(
                out.rgb.data() + static_cast<size_t>(info.output_scanline) * out.width * 3);
            jpeg_read_scanlines(&info, &row, 1);
        }
        jpeg_finish_decompress(&info);
    }
    jpeg_destroy_decompress(&info);
    return out;
}

std::string FromBase64(const std::string& text) {
    std::string bytes;
    int value = 0, bits = 0;
    for (char c : text) {
        const char* digits = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
        const char* at = std::strchr(digits, c);
        if (!at || c == '\0') continue;
        value = (value << 6) | static_cast<int>(at - digits);
        bits += 6;
        if (bits >= 8) {
            bits -= 8;
            bytes.push_back(static_cast<char>((value >> bits) & 0xFF));
        }
    }
    return bytes;
}

class PipelineEndToEnd : public LibraryFixture {
protected:
    json Import(const std::string& photo) {
        return Call("createImage", json{{"url", kPhotos + photo}, {"shortSize", 256}}.dump());
    }
    json Param(const char* call, const std::string& id, int op, int data) {
        return Call(call, json{{"print-image-id", id}, {"processType", op}, {"data", data}}.dump());
    }
    json AutoFix(const std::string& id, int op) {
        return Call("setAutoImageFixParam", json{{"print-image-id", id},
                                                 {"processType", op},
                                                 {"autoRedEyeFlag", true},
                                                 {"expWBFlag", true},
                                                 {"crFlag", true},
                                                 {"sceneManualSetting", -1}}
                                                .dump());
    }
    // The preview's JPEG, decoded.
    Decoded Preview(const std::string& id) {
        const json reply = Call("imageProcessingExecNormal", json{{"print-image-id", id}}.dump());
        EXPECT_EQ(reply["result"], "true") << reply.dump();
        const std::string url = reply.value("path", "");
        const std::string prefix = "data:image/jpeg;base64,";
        EXPECT_EQ(url.compare(0, prefix.size(), prefix), 0);
        return DecodeJpeg(FromBase64(url.substr(std::min(url.size(), prefix.size()))));
    }
    std::string ImagePath(const std::string& name) {
        return (base.Path("base/image") / name).string();
    }
};

TEST_F(PipelineEndToEnd, WithEveryJobOffTheFinalImageIsTheDecodedPhoto) {
    const json created = Import("rocket.jpg");
    ASSERT_TRUE(created.contains("id")) << created.dump();
    const std::string id = created["id"];
    EXPECT_FALSE(created.contains("result"));
    EXPECT_EQ(created["width"], 640);
    EXPECT_EQ(created["height"], 427);
    const std::string thumbnail = created["imageData"];
    const Decoded thumb = DecodeJpeg(FromBase64(thumbnail.substr(23)));
    EXPECT_EQ(thumb.width, 383u);  // trunc((640 / 427) x 256)
    EXPECT_EQ(thumb.height, 256u);

    // A job switched on, run and switched off again leaves the photo as it came (an entry that
    // no run has taken yet stays queued through a switch-off).
    ASSERT_EQ(Param("setSepiaTransParam", id, 1001, 0), ok);
    Preview(id);
    ASSERT_EQ(Param("setSepiaTransParam", id, 1002, 0), ok);
    ASSERT_EQ(Call("imageProcessingExecFinal", id), ok);
    const Decoded final = ReadBmp(ReadFile(ImagePath(id + ".bmp")));
    const Decoded photo = DecodeJpeg(ReadFile(kPhotos + "rocket.jpg"));
    ASSERT_EQ(final.width, photo.width);
    ASSERT_EQ(final.height, photo.height);
    // This photo carries an Adobe RGB profile, so the library's decode (its raw working file)
    // is converted to sRGB; the final image is that decode byte for byte.
    EXPECT_TRUE(final.rgb == ReadFile(ImagePath(id + "_orig.tmp")));
    EXPECT_FALSE(final.rgb == photo.rgb);
}

TEST_F(PipelineEndToEnd, JobsPreviewsUndoRedoAndTheFinalImage) {
    const json created = Import("rocket.jpg");
    ASSERT_TRUE(created.contains("id")) << created.dump();
    const std::string id = created["id"];

    ASSERT_EQ(AutoFix(id, 1001), ok);
    ASSERT_EQ(Param("setSepiaTransParam", id, 1001, 0), ok);
    Decoded preview = Preview(id);
    EXPECT_EQ(preview.width, 384u);  // the preview rounds its long side
    EXPECT_EQ(preview.height, 256u);
    // Without "jpegSubSampling" configured the preview is 4:2:0.
    EXPECT_EQ(preview.lumaH, 2);
    EXPECT_EQ(preview.lumaV, 2);
    ASSERT_EQ(Param("setSepiaTransParam", id, 1003, 0), ok);
    EXPECT_EQ(Preview(id).width, 384u);
    ASSERT_EQ(Param("setSepiaTransParam", id, 1004, 0), ok);
    ASSERT_EQ(Param("setArtFilterParam", id, 1001, 4), ok);
    ASSERT_EQ(Param("setAutoRedeyeRemovalParam", id, 1001, 2), ok);
    EXPECT_EQ(Preview(id).height, 256u);
    ASSERT_EQ(AutoFix(id, 1003), ok);

    ASSERT_EQ(Call("imageProcessingExecFinal", id), ok);
    const Decoded final = ReadBmp(ReadFile(ImagePath(id + ".bmp")));
    EXPECT_EQ(final.width, 640u);
    EXPECT_EQ(final.height, 427u);
    // The photo stays registered: previews and final runs go on after a final run.
    EXPECT_EQ(Preview(id).width, 384u);
    EXPECT_EQ(Call("imageProcessingExecFinal", id), ok);

    // Refused values and unknown ids.
    EXPECT_EQ(Param("setAutoRedeyeRemovalParam", id, 1001, 4)["code"], 2002);
    EXPECT_EQ(Param("setSepiaTransParam", id, 1006, 0)["code"], 2002);
    EXPECT_EQ(Param("setSepiaTransParam", id, 1005, 0), ok);
    EXPECT_EQ(Call("imageProcessingExecFinal", "../" + id)["code"], 2021);

    // After the release of all correction memory the id is unknown.
    EXPECT_EQ(Call("cleanUpGarbage", R"({"cleanUpMode":0})")["result"], "true");
    EXPECT_EQ(Param("setSepiaTransParam", id, 1001, 0)["code"], 2002);
    EXPECT_EQ(Call("imageProcessingExecNormal", json{{"print-image-id", id}}.dump())["code"], 2012);
}

TEST_F(PipelineEndToEnd, APngPhotoIsImportedWithoutCorrection) {
    const json created = Import("coffee.png");
    ASSERT_TRUE(created.contains("id")) << created.dump();
    const std::string id = created["id"];
    EXPECT_EQ(id.rfind("asis_", 0), 0u);
    EXPECT_EQ(created["width"], 384);  // the thumbnail's size on this road
    EXPECT_EQ(created["height"], 256);
    EXPECT_TRUE(std::filesystem::exists(ImagePath(id + ".png")));
    EXPECT_TRUE(std::filesystem::exists(base.Path("base/svgs") / (id + ".png")));
    EXPECT_EQ(Param("setSepiaTransParam", id, 1001, 0)["code"], 2002);
    EXPECT_EQ(Call("imageProcessingExecNormal", json{{"print-image-id", id}}.dump())["code"], 2012);
    EXPECT_EQ(Call("imageProcessingExecFinal", id)["code"], 2021);
}

TEST_F(PipelineEndToEnd, ImportFailures) {
    EXPECT_EQ(Call("createImage", R"({"shortSize":1})")["code"], 2002);
    EXPECT_EQ(Call("createImage", R"({"url":"x.jpg"})")["code"], 2002);
    EXPECT_EQ(Call("createImage", R"({"url":"x.jpg","shortSize":-1})")["code"], 2002);
    EXPECT_EQ(Call("createImage", json{{"url", kPhotos + "missing.jpg"}, {"shortSize", 1}}.dump()),
              json({{"result", "false"}, {"code", 2011}, {"message", "Open file error"}}));
    // A budget so small that a side falls below 32 pixels.
    EXPECT_EQ(
        Call("createImage",
             json{{"url", kPhotos + "rocket.jpg"}, {"shortSize", 0}, {"imageSizeUpperLimit", 900}}
                 .dump())["code"],
        2002);
    const json shrunk = Call(
        "createImage",
        json{{"url", kPhotos + "rocket.jpg"}, {"shortSize", "0"}, {"imageSizeUpperLimit", "100000"}}
            .dump());
    EXPECT_EQ(shrunk["width"], 387);  // sqrt(100000 / (640 / 427)) = 258.3
    EXPECT_EQ(shrunk["height"], 258);
}

}  // namespace
