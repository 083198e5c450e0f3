// The road of one photo through the built library, loaded with dlopen as a host loads it:
// import, correction jobs on and off, previews, undo and redo, and the final image.

#include <chrono>
#include <cstdio>
#include <fstream>
#include <nlohmann/json.hpp>
#include <thread>
#include <vector>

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
        for (int i = 0; i < 8; ++i) {
            if (info.quant_tbl_ptrs[0])
                out.lumaQuant.push_back(info.quant_tbl_ptrs[0]->quantval[i]);
            if (info.quant_tbl_ptrs[1])
                out.chromaQuant.push_back(info.quant_tbl_ptrs[1]->quantval[i]);
        }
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

// Writes R,G,B rows as a baseline JPEG with plain libjpeg and no colour profile (so sRGB).
void WriteSrgbJpeg(const std::string& path, uint32_t width, uint32_t height,
                   const std::string& rgb) {
    FILE* file = std::fopen(path.c_str(), "wb");
    ASSERT_NE(file, nullptr);
    jpeg_compress_struct info{};
    jpeg_error_mgr error{};
    info.err = jpeg_std_error(&error);
    jpeg_create_compress(&info);
    jpeg_stdio_dest(&info, file);
    info.image_width = width;
    info.image_height = height;
    info.input_components = 3;
    info.in_color_space = JCS_RGB;
    jpeg_set_defaults(&info);
    jpeg_set_quality(&info, 92, TRUE);
    jpeg_start_compress(&info, TRUE);
    while (info.next_scanline < height) {
        JSAMPROW row = reinterpret_cast<JSAMPROW>(const_cast<char*>(rgb.data())) +
                       static_cast<size_t>(info.next_scanline) * width * 3;
        jpeg_write_scanlines(&info, &row, 1);
    }
    jpeg_finish_compress(&info);
    jpeg_destroy_compress(&info);
    std::fclose(file);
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

// An sRGB JPEG needs no colour conversion: with every job off the final image is what plain
// libjpeg decodes from the file, last row and column included.
TEST_F(PipelineEndToEnd, WithEveryJobOffTheFinalImageOfAnSrgbJpegIsItsPlainDecode) {
    constexpr uint32_t kW = 301, kH = 203;
    std::string rgb(static_cast<size_t>(kW) * kH * 3, '\0');
    for (size_t i = 0; i < rgb.size(); ++i)
        rgb[i] = static_cast<char>((i % (kW * 3)) * 5 / 7 + (i / (kW * 3)) * 3);
    const std::string photo = base.Path("srgb.jpg");
    WriteSrgbJpeg(photo, kW, kH, rgb);
    const json created = Call("createImage", json{{"url", photo}, {"shortSize", 100}}.dump());
    ASSERT_TRUE(created.contains("id")) << created.dump();
    const std::string id = created["id"];
    ASSERT_EQ(Call("imageProcessingExecFinal", id), ok);
    const Decoded final = ReadBmp(ReadFile(ImagePath(id + ".bmp")));
    const Decoded plain = DecodeJpeg(ReadFile(photo));
    ASSERT_EQ(final.width, kW);
    ASSERT_EQ(final.height, kH);
    EXPECT_TRUE(final.rgb == plain.rgb);
}

// Without "jpegQuality" in the configuration the thumbnail and the preview are encoded at
// quality 90: libjpeg's standard tables scaled to 20 % ((v x 20 + 50) / 100), first rows
// 16 11 10 16 24 40 51 61 and 17 18 24 47 99 99 99 99 worked by hand.
TEST_F(PipelineEndToEnd, JpegQualityIsNinetyWhenTheConfigurationGivesNone) {
    const std::vector<int> luma = {3, 2, 2, 3, 5, 8, 10, 12};
    const std::vector<int> chroma = {3, 4, 5, 9, 20, 20, 20, 20};
    const json created = Import("rocket.jpg");
    ASSERT_TRUE(created.contains("id")) << created.dump();
    const std::string thumbnail = created["imageData"];
    const Decoded thumb = DecodeJpeg(FromBase64(thumbnail.substr(23)));
    EXPECT_EQ(thumb.lumaQuant, luma);
    EXPECT_EQ(thumb.chromaQuant, chroma);

    const json reply =
        Call("imageProcessingExecNormal", json{{"print-image-id", created["id"]}}.dump());
    const std::string url = reply.value("path", "");
    ASSERT_GT(url.size(), 23u) << reply.dump();
    const Decoded preview = DecodeJpeg(FromBase64(url.substr(23)));
    EXPECT_EQ(preview.lumaQuant, luma);
    EXPECT_EQ(preview.chromaQuant, chroma);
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
