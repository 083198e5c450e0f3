// An 8-bit R,G,B photo decoded from a PNG file of the test data.
#pragma once

#include <png.h>

#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

// An 8-bit R,G,B photo decoded from a PNG file of the test data.
struct IBTestPhoto {
    int width = 0;
    int height = 0;
    std::vector<uint8_t> rgb;  // width * height * 3 bytes, rows top-down

    // Decodes tests/data/photos/<name>; false when the file cannot be read as a PNG.
    bool Load(const std::string& name) {
        const std::string path = std::string(PLSDK_TEST_DATA) + "/photos/" + name;
        png_image image{};
        image.version = PNG_IMAGE_VERSION;
        if (!png_image_begin_read_from_file(&image, path.c_str())) {
            return false;
        }
        image.format = PNG_FORMAT_RGB;
        rgb.resize(PNG_IMAGE_SIZE(image));
        if (!png_image_finish_read(&image, nullptr, rgb.data(), 0, nullptr)) {
            png_image_free(&image);
            return false;
        }
        width = static_cast<int>(image.width);
        height = static_cast<int>(image.height);
        return true;
    }
};
