// Tests of the legacy image container extractor.
#include <gtest/gtest.h>

#include "TemplateImageSecrets.h"
#include "core/image/ExtractVux.h"
#include "image/TemplateImageTestDir.h"

using pelor::ubodatamanager::util::convertToInt16;
using pelor::ubodatamanager::util::convertToInt32;
using pelor::ubodatamanager::util::ExtractVux;
using ubo_test::Bytes;

namespace {

// Builds small containers, extracts them with ExtractVux and checks length, extension, bytes and
// the file written from them. A container carries a kind, a payload offset and the payload, whose
// first 16 bytes are stored substituted through a table. extract keeps its result in the object,
// and writeToFile then depends on it, so several tests reuse one object to see what a failure
// leaves behind. Payloads begin with FF D8 even when the kind says png, so the extension must come
// from the kind.
Bytes payloadOf(size_t count, unsigned seed) {
    Bytes out = ubo_test::randomBytes(count, seed);
    if (count >= 2) {
        out[0] = 0xFF;
        out[1] = 0xD8;
    }
    return out;
}

using ExtractVuxTest = TemplateImageTest;

TEST_F(ExtractVuxTest, BoundariesOfTheContainer) {
    // A container needs 60 bytes, and the 16 substituted bytes must lie inside both the file and
    // its first 1024 bytes: offset 1008 just fits, while 1020 would end at 1036. The length is
    // size minus offset, for example 1000 - 60 = 940. A known kind sets the extension even when
    // the offset is then refused. Offset 0xFFFFFFF0 plus 16 wraps to 0 in 32 bits, so the check
    // must not be fooled by that sum.
    const struct {
        const char* what;
        size_t size;      // container size
        uint32_t offset;  // payload offset
        uint16_t kind;
        size_t expectedLength;  // 0: failure
        const char* extension;
    } cases[] = {
        {"59 bytes", 59, 43, 1, 0, ""},
        {"60 bytes, offset 44", 60, 44, 1, 16, "jpg"},
        {"60 bytes, offset 50", 60, 50, 1, 0, "jpg"},
        {"offset 60 in 1000", 1000, 60, 1, 940, "jpg"},
        {"png", 1000, 60, 2, 940, "png"},
        {"kind 0", 1000, 60, 0, 0, ""},
        {"kind 3", 1000, 60, 3, 0, ""},
        {"offset 1020 in 5000", 5000, 1020, 1, 0, "jpg"},
        {"offset 1008 in 5000", 5000, 1008, 1, 3992, "jpg"},
        {"size 1024", 1024, 60, 1, 964, "jpg"},
        {"size 3072", 3072, 100, 2, 2972, "png"},
        {"offset beyond 32 bits of the chunk", 2000, 0xFFFFFFF0u, 1, 0, "jpg"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        Bytes container;
        // A payload can only be built when the offset lies inside the file; the other cases need a
        // forged header.
        if (c.size >= 60 && c.offset < c.size) {
            container =
                ubo_test::makeVuxContainer(c.kind, c.offset, payloadOf(c.size - c.offset, 7));
        } else {
            // Header only, the offset patched in, the rest filler.
            container = ubo_test::makeVuxContainer(c.kind, 0, {});
            // Grown to at least 60 bytes so the offset field can be patched, then cut to the
            // wanted size further down, which is how the 59 byte case arises.
            container.resize(std::max<size_t>(c.size, 60), 0x5A);
            // The offset is stored most significant byte first: 43 becomes 00 00 00 2B.
            container[4] = static_cast<uint8_t>(c.offset >> 24);
            container[5] = static_cast<uint8_t>(c.offset >> 16);
            container[6] = static_cast<uint8_t>(c.offset >> 8);
            container[7] = static_cast<uint8_t>(c.offset);
            container.resize(c.size);
        }
        ASSERT_EQ(container.size(), c.size);
        ExtractVux vux;
        vux.extract(write("c.vux", container));
        EXPECT_EQ(vux.getLength(), c.expectedLength);
        EXPECT_EQ(vux.getExtension(), c.extension);
        if (c.expectedLength == 0) {
            continue;
        }
        // The first 16 bytes are substituted back, the rest is the container's own.
        ASSERT_NE(vux.getBuffer(), nullptr);
        const Bytes out(vux.getBuffer(), vux.getBuffer() + vux.getLength());
        EXPECT_EQ(Bytes(out.begin() + 16, out.end()),
                  Bytes(container.begin() + c.offset + 16, container.end()));
        // The stored byte is the index into the table and the entry is the payload byte.
        for (size_t i = 0; i < 16; ++i) {
            EXPECT_EQ(out[i],
                      pelor::ubodatamanager::util::secrets::kVuxTable[container[c.offset + i]]);
        }
    }
}

TEST_F(ExtractVuxTest, GivesBackThePayloadTheWriterStored) {
    const Bytes payload = payloadOf(4000, 9);
    ExtractVux vux;
    vux.extract(write("c.vux", ubo_test::makeVuxContainer(1, 80, payload)));
    ASSERT_EQ(vux.getLength(), payload.size());
    EXPECT_EQ(Bytes(vux.getBuffer(), vux.getBuffer() + vux.getLength()), payload);
    EXPECT_EQ(vux.getExtension(), "jpg");
}

TEST_F(ExtractVuxTest, WrongMagicAndFilesThatAreNoContainer) {
    Bytes container = ubo_test::makeVuxContainer(1, 60, payloadOf(500, 2));
    // The rest of the container is valid, so this one byte is the sole reason for its refusal.
    container[1] = 'W';
    std::filesystem::create_directory(path("folder"));
    const std::string fifo = makeFifo("fifo");
    for (const std::string& p :
         {write("c.vux", container), path("missing"), path("folder"), fifo}) {
        SCOPED_TRACE(p);
        ExtractVux vux;
        vux.extract(p);
        // No kind is accepted here, so the extension is empty as well, unlike a container refused
        // only for its offset.
        EXPECT_EQ(vux.getLength(), 0u);
        EXPECT_EQ(vux.getExtension(), "");
    }
}

TEST_F(ExtractVuxTest, ANewExtractionForgetsTheLastOne) {
    ExtractVux vux;
    vux.extract(write("good.vux", ubo_test::makeVuxContainer(2, 60, payloadOf(500, 3))));
    ASSERT_EQ(vux.getLength(), 500u);
    vux.extract(path("missing"));
    EXPECT_EQ(vux.getLength(), 0u);
    EXPECT_EQ(vux.getExtension(), "");
    // The 500 bytes of the first extraction must not be written under the second one's name.
    EXPECT_FALSE(vux.writeToFile(path("out")));
}

TEST_F(ExtractVuxTest, WriteToFileAnswersWhetherItWrote) {
    const Bytes planted = {'o', 'l', 'd'};
    ExtractVux failed;
    // One byte short of the smallest container, so there is nothing to write: an existing file
    // stays and a new one is not created.
    failed.extract(write("bad.vux", Bytes(59, 0)));
    const std::string existing = write("existing.jpg", planted);
    EXPECT_FALSE(failed.writeToFile(existing));
    EXPECT_EQ(ubo_test::readFileBytes(existing), planted);
    EXPECT_FALSE(failed.writeToFile(path("new.jpg")));
    EXPECT_FALSE(std::filesystem::exists(path("new.jpg")));

    const Bytes payload = payloadOf(3000, 4);
    ExtractVux vux;
    vux.extract(write("good.vux", ubo_test::makeVuxContainer(1, 60, payload)));
    // One extraction can be written repeatedly; the calls after this one fail because of their
    // destination, not for lack of data.
    EXPECT_TRUE(vux.writeToFile(existing));
    EXPECT_EQ(ubo_test::readFileBytes(existing), payload);
    EXPECT_FALSE(vux.writeToFile(path("no/such/folder.jpg")));
    std::filesystem::create_directory(path("taken"));
    EXPECT_FALSE(vux.writeToFile(path("taken")));
    EXPECT_TRUE(std::filesystem::is_directory(path("taken")));
}

TEST_F(ExtractVuxTest, WriteErrorAnswersFalseAndKeepsTheFile) {
    const Bytes planted = {'o', 'l', 'd'};
    ExtractVux vux;
    vux.extract(write("good.vux", ubo_test::makeVuxContainer(1, 60, payloadOf(5000, 5))));
    ASSERT_EQ(vux.getLength(), 5000u);
    const std::string existing = write("existing.jpg", planted);
    const auto before = entries();
    {
        // Far below the 5000 byte payload, so the write breaks off partway; the container itself
        // was written before the limit applied.
        FileSizeLimit limit(1000);
        EXPECT_FALSE(vux.writeToFile(existing));
    }
    EXPECT_EQ(ubo_test::readFileBytes(existing), planted);
    EXPECT_EQ(entries(), before);
}

TEST(ExtractVuxConvert, LeastSignificantByteFirst) {
    const uint8_t bytes[] = {0x01, 0x02, 0x03, 0x04, 0xFF, 0xFF, 0xFF, 0xFF};
    EXPECT_EQ(convertToInt16(bytes), 0x0201u);
    EXPECT_EQ(convertToInt32(bytes), 0x04030201u);
    // With the top bit set the results must stay positive: sign extension would turn 0xFFFF into
    // 0xFFFFFFFF in this comparison.
    EXPECT_EQ(convertToInt16(bytes + 4), 0xFFFFu);
    EXPECT_EQ(convertToInt32(bytes + 4), 0xFFFFFFFFu);
}

}  // namespace
