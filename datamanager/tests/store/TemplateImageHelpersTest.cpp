// Tests of the store's template image helpers: extensions, short edges, MIME prefixes.
#include <gtest/gtest.h>
#include <openssl/evp.h>

#include <cmath>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <optional>
#include <string>
#include <vector>

#include "core/util/Base64.h"
#include "store/TemplateImageHelpers.h"
#include "store/UboDataManager.h"
#include "support/DmTestEnvironment.h"

namespace {

using pelor::ubodatamanager::UboDataManager;
namespace util = pelor::ubodatamanager::util;

// The reference encoder. EVP_EncodeBlock writes four characters for each started group of three
// bytes and then a terminating NUL, hence the extra byte in the buffer. Its return value leaves
// the NUL out, so the resize drops it. Five bytes give 4 * ((5 + 2) / 3) + 1 = 9, cut to 8.
std::string OpenSslBase64(const std::vector<uint8_t>& bytes) {
    std::string out(4 * ((bytes.size() + 2) / 3) + 1, '\0');
    const int length = EVP_EncodeBlock(reinterpret_cast<unsigned char*>(out.data()), bytes.data(),
                                       static_cast<int>(bytes.size()));
    out.resize(static_cast<std::size_t>(length));
    return out;
}

// Every length from 0 to 300 bytes, on one line and cut into lines with two separators, against
// OpenSSL's one-line text cut by hand.
TEST(Base64, MatchesOpenSslOnOneLineAndInLines) {
    // Grows by one byte at the end of each round, so its size equals the loop's size at the top
    // and the first round encodes an empty vector.
    std::vector<uint8_t> bytes;
    for (std::size_t size = 0; size <= 300; ++size) {
        const std::string plain = OpenSslBase64(bytes);
        EXPECT_EQ(util::Base64Encode(bytes.data(), bytes.size()), plain) << size;
        // The second separator is four characters long, a backslash and a letter twice, not a real
        // line break. Base64Length must therefore count the separator's own size: 12 characters in
        // lines of 8 come to 12 + 4 = 16.
        for (const auto& [lineLength, separator] :
             {std::pair<std::size_t, std::string>{76, "\r\n"}, {8, "\\r\\n"}}) {
            std::string expected;
            for (std::size_t i = 0; i < plain.size(); i += lineLength) {
                // A separator goes before every line but the first, so a text that exactly fills
                // its last line ends without one.
                if (i > 0) expected += separator;
                expected += plain.substr(i, lineLength);
            }
            // Text already in the string must survive and must not count towards the first line's
            // length, or every break would move by four characters.
            std::string out = "head";
            util::AppendBase64(out, bytes.data(), bytes.size(), lineLength, separator);
            EXPECT_EQ(out, "head" + expected) << size << " " << lineLength;
            EXPECT_EQ(util::Base64Length(bytes.size(), lineLength, separator.size()),
                      expected.size());
        }
        EXPECT_EQ(util::Base64EncodeLines(bytes.data(), bytes.size()).find("\r\n\r\n"),
                  std::string::npos);
        // The factor is odd, so 256 rounds in a row yield each byte value once: 11, 48, 85 and so
        // on, cut to eight bits.
        bytes.push_back(static_cast<uint8_t>(size * 37 + 11));
    }
}

// The extension starts after the last dot of the last path part, so the dot in "dir.x/file" does
// not count. A name that is only a dot and letters, such as ".vux", does have an extension here,
// unlike with std::filesystem::path::extension.
TEST(TemplateImageHelpers, ExtensionsAndShortEdges) {
    const struct {
        const char* path;
        const char* extension;
    } cases[] = {{"a/b.VuX", "vux"}, {"b.tar.PAJPEG", "pajpeg"}, {"dir.x/file", ""},
                 {"file", ""},       {"a/.vux", "vux"},          {"a.", ""},
                 {"/x/y.Jpg", "jpg"}};
    for (const auto& c : cases) {
        EXPECT_EQ(pelor::ubodatamanager::LowerCasePathExtension(c.path), c.extension) << c.path;
    }
    using pelor::ubodatamanager::MaximumShortEdgeFor;
    // Converting a negative, NaN or too large double to an unsigned integer is undefined in C++,
    // so these inputs need results of their own: 0 for the first two, the largest 32-bit value for
    // 1e20. Fractions are dropped, not rounded.
    EXPECT_EQ(MaximumShortEdgeFor(0), 0u);
    EXPECT_EQ(MaximumShortEdgeFor(-5), 0u);
    EXPECT_EQ(MaximumShortEdgeFor(0.5), 0u);
    EXPECT_EQ(MaximumShortEdgeFor(1080.9), 1080u);
    EXPECT_EQ(MaximumShortEdgeFor(1e20), 4294967295u);
    EXPECT_EQ(MaximumShortEdgeFor(std::nan("")), 0u);
}

TEST(TemplateImageHelpers, MimePrefixesAndKindsOfFiles) {
    EXPECT_EQ(UboDataManager::base64MimeTypeFromExtension("jpg"), "data:image/jpeg;base64,");
    EXPECT_EQ(UboDataManager::base64MimeTypeFromExtension("jpeg"), "data:image/jpeg;base64,");
    EXPECT_EQ(UboDataManager::base64MimeTypeFromExtension("png"), "data:image/png;base64,");
    // Exact comparison: upper case is another extension.
    EXPECT_EQ(UboDataManager::base64MimeTypeFromExtension("JPG"),
              "data:application/octet-stream;base64,");
    EXPECT_EQ(UboDataManager::base64MimeTypeFromExtension(""),
              "data:application/octet-stream;base64,");

    dm_test::TempFolder root;
    // One byte of content is no image, so the answers below can come only from the name and from
    // the file's existence.
    for (const char* name : {"a.JPG", "b.PNG", "c.Vux", "d.PAJpeg", "e.bin"}) {
        std::ofstream(root.Path(name)) << "x";
    }
    std::filesystem::create_directory(root.Path("f.vux"));
    const UboDataManager& store = UboDataManager::sharedManager();
    // The path variant lower-cases the extension first, so a.JPG gets the JPEG prefix that the
    // bare "JPG" above is denied.
    EXPECT_EQ(store.base64MimeTypeFromFilePath(root.Path("a.JPG")), "data:image/jpeg;base64,");
    EXPECT_EQ(store.base64MimeTypeFromFilePath(root.Path("b.PNG")), "data:image/png;base64,");
    EXPECT_EQ(store.base64MimeTypeFromFilePath(root.Path("e.bin")),
              "data:application/octet-stream;base64,");
    // A missing file gives no value at all, which callers can tell from the octet-stream prefix of
    // an unknown kind.
    EXPECT_EQ(store.base64MimeTypeFromFilePath(root.Path("missing.jpg")), std::nullopt);
    EXPECT_TRUE(store.isVux(root.Path("c.Vux")));
    EXPECT_TRUE(store.isVux(root.Path("f.vux")));  // anything that exists
    EXPECT_FALSE(store.isVux(root.Path("missing.vux")));
    EXPECT_FALSE(store.isVux(root.Path("d.PAJpeg")));
    EXPECT_TRUE(store.isPAJpeg(root.Path("d.PAJpeg")));
    EXPECT_FALSE(store.isPAJpeg(root.Path("c.Vux")));
    // A relative path is judged against the working folder.
    const auto previous = std::filesystem::current_path();
    // The working folder belongs to the whole process, so it is put back before the folder goes
    // away and other tests run. The EXPECT between does not leave the test, so the restoring line
    // is still reached when it fails.
    std::filesystem::current_path(root.Path());
    EXPECT_TRUE(store.isVux("c.Vux"));
    std::filesystem::current_path(previous);
    EXPECT_FALSE(store.isVux("c.Vux"));
}

TEST(TemplateImageHelpers, NoDisplayMeansNoScreen) {
    // Without a display the answer is 0.0 rather than an error, and MaximumShortEdgeFor turns that
    // into 0.
    dm_test::ScopedEnv display("DISPLAY", std::nullopt);
    EXPECT_EQ(UboDataManager::sharedManager().longestShortEdgeLengthInScreens(), 0.0);
}

}  // namespace
