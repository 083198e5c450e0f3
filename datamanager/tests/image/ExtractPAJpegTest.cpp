// Tests of the template JPEG unscrambler against plain libjpeg decodes.
#include <gtest/gtest.h>
#include <jpeglib.h>

#include <cstdio>
#include <cstdlib>
#include <random>

#include "TemplateImageSecrets.h"
#include "core/image/ExtractPAJpeg.h"
#include "image/TemplateImageTestDir.h"

using pelor::ubodatamanager::util::ExtractPAJpeg;
using ubo_test::Bytes;
using ubo_test::randomBytes;

namespace {

// Scrambles generated JPEGs and random bytes, runs them through ExtractPAJpeg, and compares the
// result with the plain bytes or with a direct decode. Successful cases mostly go through
// extractBoth, which demands equal bytes from the buffer form and the file form. The maximum short
// edge decides the road: with 0, or with an image already small enough, the unscrambled bytes are
// copied, otherwise the picture is scaled and encoded again. The failure tests plant a destination
// first and list the folder before and after, so a damaged target or a leftover file would show.
Bytes greyJpeg(int width, int height, int quality = 50, bool progressive = false) {
    // One grey value per 8 x 8 block, for example 3 at pixel (16, 8).
    return ubo_test::encodeJpeg(
        width, height, 1,
        [](int x, int y, uint16_t* s) { s[0] = static_cast<uint16_t>((x / 8 + y / 8) % 256); },
        quality, progressive);
}

Bytes rgbJpeg(int width, int height) {
    return ubo_test::encodeJpeg(width, height, 3, [](int x, int y, uint16_t* s) {
        // The ramps are made for 800 x 600: x = 799 gives 254 and y = 599 gives 254, so both stay
        // within a byte.
        s[0] = static_cast<uint16_t>(x * 255 / 800);
        s[1] = static_cast<uint16_t>(y * 255 / 600);
        s[2] = static_cast<uint16_t>((x + y) % 256);
    });
}

class ExtractPAJpegTest : public TemplateImageTest {
protected:
    // Both forms with the given maximum; answers the buffer form's bytes after checking that
    // the file form wrote the same.
    Bytes extractBoth(const std::string& source, uint32_t maximum) {
        ExtractPAJpeg extractor;
        extractor.setMaximumShortEdgeLength(maximum);
        // Starts filled, so an extraction that appended instead of replacing would differ from the
        // file.
        Bytes buffer{1, 2, 3};
        EXPECT_TRUE(extractor.extractToBuffer(source, buffer));
        const std::string destination = path("out.jpg");
        EXPECT_TRUE(extractor.extractToFile(source, destination));
        EXPECT_EQ(ubo_test::readFileBytes(destination), buffer);
        return buffer;
    }
};

TEST_F(ExtractPAJpegTest, UnscaledOutputIsTheUnscrambledSourceWhateverItHolds) {
    // The sizes 1023 and 1025 lie on either side of 1 KiB. With maximum 0 the content need not be
    // a JPEG at all.
    const struct {
        const char* what;
        Bytes plain;
    } cases[] = {
        {"jpeg", greyJpeg(64, 48)},
        {"one byte", Bytes{0x42}},
        {"non-jpeg 1023", randomBytes(1023, 1)},
        {"non-jpeg 1025", randomBytes(1025, 2)},
        {"non-jpeg 200000", randomBytes(200000, 3)},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const std::string source = write("in.pajpeg", ubo_test::scramblePAJpeg(c.plain));
        EXPECT_EQ(extractBoth(source, 0), c.plain);
    }
}

TEST_F(ExtractPAJpegTest, EverySeventhBytePassesAndScramblingTwiceIsTheIdentity) {
    const Bytes zeros(100, 0);
    // Zeros as source lay the key stream bare: index 7 shows key byte 0 again, while indexes 6, 13
    // and 20 remain zero.
    const Bytes once = extractBoth(write("zeros", zeros), 0);
    ASSERT_EQ(once.size(), zeros.size());
    for (size_t n = 0; n < once.size(); ++n) {
        const uint8_t expected =
            n % 7 == 6 ? 0 : pelor::ubodatamanager::util::secrets::kPAJpegKey[n % 7];
        ASSERT_EQ(once[n], expected) << n;
    }
    // The same operation scrambles and unscrambles, so a second pass must restore the zeros.
    EXPECT_EQ(extractBoth(write("once", once), 0), zeros);
    const Bytes data = randomBytes(5000, 4);
    EXPECT_EQ(extractBoth(write("twice", extractBoth(write("data", data), 0)), 0), data);
}

TEST_F(ExtractPAJpegTest, ScalesThroughTheCodecByEighths) {
    const Bytes plain = greyJpeg(4000, 3000, 30);
    const std::string source = write("big.pajpeg", ubo_test::scramblePAJpeg(plain));
    // The short edge is 3000 and the smallest eighth that does not fall below the maximum wins.
    // For 1000, 2/8 gives 750, which is too small, so 3/8 gives 1500 x 1125. A maximum of 3000 or
    // more leaves nothing to shrink and the file is copied.
    const struct {
        uint32_t maximum;
        int width, height;
        bool unchanged;
    } cases[] = {
        {1000, 1500, 1125, false},  {1500, 2000, 1500, false}, {375, 500, 375, false},
        {374, 500, 375, false},     {2999, 4000, 3000, false}, {3000, 4000, 3000, true},
        {100000, 4000, 3000, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.maximum);
        const Bytes out = extractBoth(source, c.maximum);
        if (c.unchanged) {
            EXPECT_EQ(out, plain);
            continue;
        }
        // This holds for 2999 too: 7/8 would give 2625, so the size stays 4000 x 3000, yet the
        // image is encoded again.
        EXPECT_NE(out, plain);
        const auto decoded = ubo_test::decodeJpeg(out);
        EXPECT_EQ(decoded.width, c.width);
        EXPECT_EQ(decoded.height, c.height);
        EXPECT_EQ(decoded.components, 1);
    }
}

// The scaled image looks like libjpeg's own scaled decode of the plain file.
TEST_F(ExtractPAJpegTest, ScaledColourImageMatchesAPlainScaledDecode) {
    const Bytes plain = rgbJpeg(800, 600);
    // Half of the short edge 600 is exactly 300, so 4/8 is chosen and the result is 400 x 300.
    const Bytes out = extractBoth(write("rgb.pajpeg", ubo_test::scramblePAJpeg(plain)), 300);
    const auto decoded = ubo_test::decodeJpeg(out);
    ASSERT_EQ(decoded.width, 400);
    ASSERT_EQ(decoded.height, 300);
    ASSERT_EQ(decoded.components, 3);

    // The 2 halves the reference while decoding, so both images were reduced by the codec and not
    // by a separate resampler.
    const auto reference = ubo_test::decodeJpeg(plain, 2);
    ASSERT_EQ(reference.width, 400);
    // The loop below indexes both sample arrays with one counter, so their lengths must agree
    // first.
    ASSERT_EQ(reference.samples.size(), decoded.samples.size());
    double total = 0;
    for (size_t i = 0; i < reference.samples.size(); ++i) {
        total += std::abs(int(reference.samples[i]) - int(decoded.samples[i]));
    }
    EXPECT_LT(total / reference.samples.size(), 1.5);  // quality 95 re-encoding
}

TEST_F(ExtractPAJpegTest, CmykSourceStaysFourComponents) {
    const Bytes plain = ubo_test::encodeJpeg(64, 48, 4, [](int x, int y, uint16_t* s) {
        // The factors keep the samples within a byte: 63 * 4 = 252 and 47 * 5 = 235. With maximum
        // 20, 3/8 of 48 is 18 and too small, so 4/8 gives 32 x 24.
        s[0] = static_cast<uint16_t>(x * 4);
        s[1] = static_cast<uint16_t>(y * 5);
        s[2] = 30;
        s[3] = 200;
    });
    const auto decoded =
        ubo_test::decodeJpeg(extractBoth(write("cmyk", ubo_test::scramblePAJpeg(plain)), 20));
    EXPECT_EQ(decoded.width, 32);
    EXPECT_EQ(decoded.height, 24);
    EXPECT_EQ(decoded.components, 4);
}

TEST_F(ExtractPAJpegTest, StreamEndedEarlyFinishesTheImage) {
    for (bool progressive : {false, true}) {
        SCOPED_TRACE(progressive);
        Bytes plain = greyJpeg(640, 480, 90, progressive);
        // The header lies in the half that is kept, so the size is still known: 2/8 of 640 x 480
        // is 160 x 120, as 1/8 would leave a short edge of 60, below 100.
        plain.resize(plain.size() / 2);
        const auto decoded =
            ubo_test::decodeJpeg(extractBoth(write("cut", ubo_test::scramblePAJpeg(plain)), 100));
        EXPECT_EQ(decoded.width, 160);
        EXPECT_EQ(decoded.height, 120);
    }
}

TEST_F(ExtractPAJpegTest, SmallSourceCopiesWholeAfterTheRewind) {
    const Bytes plain = greyJpeg(16, 16);
    // The source must be shorter than 1 KiB for this case. Its short edge of 16 is below 100, so
    // after the header has been examined the file has to be copied from its first byte.
    ASSERT_LT(plain.size(), 1024u);
    EXPECT_EQ(extractBoth(write("small", ubo_test::scramblePAJpeg(plain)), 100), plain);
}

// Every failure answers false, leaves the buffer empty, leaves a planted destination as it was
// and leaves no temporary file behind.
TEST_F(ExtractPAJpegTest, FailuresLeaveTheDestinationAndAnswerFalse) {
    const Bytes planted = {'k', 'e', 'e', 'p'};
    const std::string empty = write("empty", {});
    const std::string notJpeg = write("notjpeg", randomBytes(3000, 5));
    // Opening a fifo for reading normally waits for a writer, and none comes here, so the
    // extractor has to refuse it without blocking.
    const std::string fifo = makeFifo("fifo");
    std::filesystem::create_directory(path("folder"));
    const struct {
        const char* what;
        std::string source;
        uint32_t maximum;
    } cases[] = {
        {"missing, unscaled", path("missing"), 0},
        {"missing, scaled", path("missing"), 10},
        {"empty, unscaled", empty, 0},
        {"empty, scaled", empty, 10},
        {"not a jpeg, scaled", notJpeg, 10},
        {"fifo, unscaled", fifo, 0},
        {"fifo, scaled", fifo, 10},
        {"folder", path("folder"), 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const std::string destination = write("dest.jpg", planted);
        // Listed after the destination is planted, so the only possible difference is something
        // the extractor created or removed.
        const auto before = entries();
        ExtractPAJpeg extractor;
        extractor.setMaximumShortEdgeLength(c.maximum);
        EXPECT_FALSE(extractor.extractToFile(c.source, destination));
        EXPECT_EQ(ubo_test::readFileBytes(destination), planted);
        EXPECT_EQ(entries(), before);
        // Unlike the file form, which keeps the old content, the buffer form must drop what the
        // caller had in it.
        Bytes buffer{9, 9, 9};
        EXPECT_FALSE(extractor.extractToBuffer(c.source, buffer));
        EXPECT_TRUE(buffer.empty());
    }
}

TEST_F(ExtractPAJpegTest, UnwritableDestinationAnswersFalse) {
    const std::string source = write("in", ubo_test::scramblePAJpeg(greyJpeg(64, 64)));
    std::filesystem::create_directory(path("taken"));
    // 0 takes the copying road and 10 the scaling road; both must report a destination they cannot
    // create or replace.
    for (uint32_t maximum : {0u, 10u}) {
        ExtractPAJpeg extractor;
        extractor.setMaximumShortEdgeLength(maximum);
        EXPECT_FALSE(extractor.extractToFile(source, path("no/such/folder.jpg")));
        EXPECT_FALSE(extractor.extractToFile(source, path("taken")));
        EXPECT_TRUE(std::filesystem::is_directory(path("taken")));
    }
}

TEST_F(ExtractPAJpegTest, WriteErrorAnswersFalseAndKeepsTheDestination) {
    const Bytes planted = {'o', 'l', 'd'};
    const struct {
        const char* what;
        Bytes plain;
        uint32_t maximum;
    } cases[] = {
        {"plain copy", randomBytes(5000, 8), 0},
        {"scaled", greyJpeg(640, 480, 95), 100},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const std::string source = write("in", ubo_test::scramblePAJpeg(c.plain));
        const std::string destination = write("dest.jpg", planted);
        const auto before = entries();
        ExtractPAJpeg extractor;
        extractor.setMaximumShortEdgeLength(c.maximum);
        {
            // The limit lives only in this block, so the source and destination of the next round
            // are written without it.
            FileSizeLimit limit(1000);
            EXPECT_FALSE(extractor.extractToFile(source, destination));
        }
        EXPECT_EQ(ubo_test::readFileBytes(destination), planted);
        EXPECT_EQ(entries(), before);
    }
}

TEST_F(ExtractPAJpegTest, ReplacesAnExistingDestinationOnSuccess) {
    const Bytes plain = randomBytes(3000, 6);
    // Longer than the 3000 new bytes, so a target overwritten in place without being cut would
    // keep an old tail. The maximum is left unset, which copies the bytes unscaled.
    const std::string destination = write("dest.jpg", Bytes(10000, 7));
    ExtractPAJpeg extractor;
    EXPECT_TRUE(extractor.extractToFile(write("in", ubo_test::scramblePAJpeg(plain)), destination));
    EXPECT_EQ(ubo_test::readFileBytes(destination), plain);
}

}  // namespace
