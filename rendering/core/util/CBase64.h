// Base64 texts and the JPEG data URLs of thumbnails and previews.
#pragma once

#include <string>
#include <string_view>

namespace pelor::sdk::rendering::util {

// Base64 texts and the JPEG data URLs the library answers for thumbnails and previews.
class CBase64 {
public:
    static constexpr std::string_view kJpegDataUrlPrefix = "data:image/jpeg;base64,";

    // Standard base64 with "=" padding.
    static void Encode(std::string_view bytes, std::string& out);
    // The whole file as base64; false, out unchanged, for a file that cannot be read.
    static bool EncodeFile(const std::string& path, std::string& out);
    // The whole file as prefix + base64; false, out unchanged, for a file that cannot be read
    // or is empty.
    static bool FileToDataUrl(const std::string& path, std::string_view prefix, std::string& out);
};

}  // namespace pelor::sdk::rendering::util
