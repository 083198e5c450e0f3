// Unscrambles template JPEG images into plain JPEG.
#include "core/image/ExtractPAJpeg.h"

#include <sys/stat.h>

#include <array>
#include <csetjmp>
#include <cstdio>
#include <cstring>
#include <memory>
#include <new>

// After <cstdio>, which jpeglib.h needs; jerror.h extends jpeglib.h.
#include <jerror.h>
#include <jpeglib.h>

#include "TemplateImageSecrets.h"
#include "core/image/TemplateImageFile.h"

namespace pelor::ubodatamanager::util {

namespace {

// Recovers a JPEG from a file XORed with a repeating 7-byte pattern, into a file or a vector. With
// a short-edge limit set, scalingExtract lets libjpeg read through EncryptedStreamSource, decode
// at a reduced size and encode again into a BufferedDestination, whose sink is a stream or a
// vector. Without a limit, or when the image is small enough already, copyToFile or copyToBuffer
// passes the bytes through Decoder instead. Both routes count the pattern position from byte 0 of
// the file, so the extract methods rewind between a header read and a copy.
constexpr size_t kPatternLength = 7;
// Size of the pieces the codec reads and writes. As 1024 = 146 * 7 + 2, a full buffer moves the
// pattern position on by 2, so the position has to be carried from fill to fill.
constexpr size_t kCodecBufferSize = 1024;
constexpr size_t kCopyChunk = 64 * 1024;

// The pattern repeated over a whole block, so that a block starting at any pattern position is
// combined by one plain loop the compiler can vectorise.
constexpr size_t kPatternBlock = kPatternLength * 1170;
// One pattern length longer than a block, so that a full block can start at offsets 0 to 6: from
// offset 6 the last index read is 6 + 8189 = 8195, below the size of 8197. Pieces combined in one
// loop must not be longer than a block.
struct PatternTable {
    std::array<uint8_t, kPatternBlock + kPatternLength> bytes{};
    constexpr PatternTable() {
        for (size_t i = 0; i < bytes.size(); ++i) {
            const size_t k = i % kPatternLength;
            bytes[i] = k < sizeof(secrets::kPAJpegKey) ? secrets::kPAJpegKey[k] : 0;
        }
    }
};
constexpr PatternTable kPattern;

// Unscrambles (equally: scrambles) consecutive pieces of one file; the pattern position
// continues from piece to piece and starts at 0 with the file.
class Decoder {
public:
    // The output may be the input itself, as in both copy functions: byte i is read before it is
    // overwritten, and no later byte depends on it.
    void decode(const uint8_t* begin, const uint8_t* end, uint8_t* output) {
        size_t count = static_cast<size_t>(end - begin);
        while (count > 0) {
            const size_t length = count < kPatternBlock ? count : kPatternBlock;
            const uint8_t* pattern = kPattern.bytes.data() + position_;
            for (size_t i = 0; i < length; ++i) {
                output[i] = begin[i] ^ pattern[i];
            }
            // A full block of 8190 bytes is a multiple of 7 and leaves the position alone; a
            // shorter piece moves it. A chunk of 65536 bytes is eight full blocks and 16 bytes, so
            // the next call starts 2 positions further on.
            position_ = (position_ + length) % kPatternLength;
            begin += length;
            output += length;
            count -= length;
        }
    }

private:
    size_t position_ = 0;
};

enum class ScaleResult { Scaled = 0, CodecFailure = 1, NoScalingNeeded = 2 };

// The codec's standard error manager, whose error exit jumps back into the extraction and whose
// messages go nowhere.
struct LongJumpErrorManager {
    // Must stay the first member: libjpeg holds the address of base alone, and errorExit casts it
    // back to the whole struct to reach jump.
    jpeg_error_mgr base;
    std::jmp_buf* jump;

    jpeg_error_mgr* install(std::jmp_buf* target) {
        jpeg_std_error(&base);
        base.error_exit = errorExit;
        base.output_message = outputMessage;
        jump = target;
        return &base;
    }
    [[noreturn]] static void errorExit(j_common_ptr codec) {
        std::longjmp(*reinterpret_cast<LongJumpErrorManager*>(codec->err)->jump, 1);
    }
    static void outputMessage(j_common_ptr) {}
};

struct EncryptedStreamSource {
    jpeg_source_mgr base;
    std::FILE* input;
    JOCTET* buffer;
    bool startOfFile;
    size_t position;  // bytes delivered so far, mod 7

    // Needs a codec that has already been created, since the manager and its buffer come from the
    // codec's permanent pool. jpeg_destroy_decompress frees them with the codec, so they are not
    // released by hand.
    static void setTo(j_decompress_ptr codec, std::FILE* input) {
        auto* source = static_cast<EncryptedStreamSource*>((*codec->mem->alloc_small)(
            reinterpret_cast<j_common_ptr>(codec), JPOOL_PERMANENT, sizeof(EncryptedStreamSource)));
        source->buffer = static_cast<JOCTET*>((*codec->mem->alloc_small)(
            reinterpret_cast<j_common_ptr>(codec), JPOOL_PERMANENT, kCodecBufferSize));
        source->input = input;
        source->base.init_source = initSource;
        source->base.fill_input_buffer = fillInputBuffer;
        source->base.skip_input_data = skipInputData;
        source->base.resync_to_restart = jpeg_resync_to_restart;
        source->base.term_source = termSource;
        source->base.bytes_in_buffer = 0;
        source->base.next_input_byte = nullptr;
        codec->src = &source->base;
    }

    static void initSource(j_decompress_ptr codec) {
        auto* source = reinterpret_cast<EncryptedStreamSource*>(codec->src);
        source->position = 0;
        source->startOfFile = true;
    }

    static boolean fillInputBuffer(j_decompress_ptr codec) {
        auto* source = reinterpret_cast<EncryptedStreamSource*>(codec->src);
        size_t count = std::fread(source->buffer, 1, kCodecBufferSize, source->input);
        // Tested before the count, because fread reports a failure as a short or zero count, which
        // would otherwise pass for data or the end of the file.
        if (std::ferror(source->input)) {
            ERREXIT(codec, JERR_FILE_READ);
        }
        if (count > 0) {
            const uint8_t* pattern = kPattern.bytes.data() + source->position;
            for (size_t i = 0; i < count; ++i) {
                source->buffer[i] ^= pattern[i];
            }
            source->position = (source->position + count) % kPatternLength;
        } else {
            // No data at all is an error. An end after some data is a warning, and a made-up
            // end-of-image marker lets the codec finish with what it has. Those two bytes are
            // already plain, so they bypass the pattern and leave position alone.
            if (source->startOfFile) {
                ERREXIT(codec, JERR_INPUT_EMPTY);
            }
            WARNMS(codec, JWRN_JPEG_EOF);
            source->buffer[0] = 0xFF;
            source->buffer[1] = JPEG_EOI;
            count = 2;
        }
        source->base.next_input_byte = source->buffer;
        source->base.bytes_in_buffer = count;
        source->startOfFile = false;
        return TRUE;
    }

    static void skipInputData(j_decompress_ptr codec, long count) {
        jpeg_source_mgr* source = codec->src;
        if (count <= 0) {
            return;
        }
        // Skipping 3000 bytes with 500 left in the buffer drops those 500, then two full buffers
        // of 1024, and takes the last 452 from a third. Past the end of the file a fill still
        // supplies two marker bytes, so the count keeps falling.
        while (count > static_cast<long>(source->bytes_in_buffer)) {
            count -= static_cast<long>(source->bytes_in_buffer);
            fillInputBuffer(codec);
        }
        source->next_input_byte += count;
        source->bytes_in_buffer -= static_cast<size_t>(count);
    }

    static void termSource(j_decompress_ptr) {}
};

// Destination manager over a buffer of 1024 bytes from the per-image pool; the sink hands
// the buffered bytes over to the target and raises the codec's error when it cannot.
template <class Sink>
struct BufferedDestination {
    using Target = typename Sink::Target;
    jpeg_destination_mgr base;
    Target* target;
    JOCTET* buffer;

    // Keeps the address of the target, which must therefore outlive the compression. The buffer is
    // not allocated here but in initDestination, which jpeg_start_compress calls.
    static void setTo(j_compress_ptr codec, Target& target) {
        auto* destination = static_cast<BufferedDestination*>((*codec->mem->alloc_small)(
            reinterpret_cast<j_common_ptr>(codec), JPOOL_PERMANENT, sizeof(BufferedDestination)));
        destination->target = &target;
        destination->base.init_destination = initDestination;
        destination->base.empty_output_buffer = emptyOutputBuffer;
        destination->base.term_destination = termDestination;
        codec->dest = &destination->base;
    }
    static BufferedDestination* of(j_compress_ptr codec) {
        return reinterpret_cast<BufferedDestination*>(codec->dest);
    }
    static void initDestination(j_compress_ptr codec) {
        BufferedDestination* destination = of(codec);
        destination->buffer = static_cast<JOCTET*>((*codec->mem->alloc_small)(
            reinterpret_cast<j_common_ptr>(codec), JPOOL_IMAGE, kCodecBufferSize));
        destination->base.next_output_byte = destination->buffer;
        destination->base.free_in_buffer = kCodecBufferSize;
    }
    static boolean emptyOutputBuffer(j_compress_ptr codec) {
        BufferedDestination* destination = of(codec);
        // Hands over the whole buffer without consulting free_in_buffer, which libjpeg does not
        // keep up to date at the moment it calls this function.
        Sink::handOver(codec, *destination->target, destination->buffer, kCodecBufferSize);
        destination->base.next_output_byte = destination->buffer;
        destination->base.free_in_buffer = kCodecBufferSize;
        return TRUE;
    }
    static void termDestination(j_compress_ptr codec) {
        BufferedDestination* destination = of(codec);
        Sink::handOver(codec, *destination->target, destination->buffer,
                       kCodecBufferSize - destination->base.free_in_buffer);
        Sink::finish(codec, *destination->target);
    }
};

struct StreamSink {
    using Target = std::FILE*;
    static void handOver(j_compress_ptr codec, std::FILE* output, const JOCTET* bytes,
                         size_t count) {
        if (std::fwrite(bytes, 1, count, output) != count) {
            ERREXIT(codec, JERR_FILE_WRITE);
        }
    }
    static void finish(j_compress_ptr codec, std::FILE* output) {
        // Flushing here brings a delayed write error to light while it can still be raised through
        // the codec and turn the result into CodecFailure.
        if (std::fflush(output) != 0 || std::ferror(output)) {
            ERREXIT(codec, JERR_FILE_WRITE);
        }
    }
};

struct VectorSink {
    using Target = std::vector<uint8_t>;
    static void handOver(j_compress_ptr codec, std::vector<uint8_t>& output, const JOCTET* bytes,
                         size_t count) {
        bool grown = true;
        try {
            output.insert(output.end(), bytes, bytes + count);
        } catch (const std::exception&) {
            grown = false;
        }
        // Outside the handler: the error exit leaves this frame with a long jump.
        if (!grown) {
            ERREXIT(codec, JERR_OUT_OF_MEMORY);
        }
    }
    static void finish(j_compress_ptr, std::vector<uint8_t>&) {}
};

using StreamDestination = BufferedDestination<StreamSink>;
using VectorDestination = BufferedDestination<VectorSink>;

// Everything the codec touches lives on the heap, so that nothing the long jump passes over
// needs a destructor and no local changes between setjmp and the jump.
struct ScalingState {
    jpeg_decompress_struct decompressor;
    jpeg_compress_struct compressor;
    LongJumpErrorManager decompressorErrors;
    LongJumpErrorManager compressorErrors;
    std::jmp_buf jump;
};

template <class Destination>
ScaleResult scalingExtract(std::FILE* input, uint32_t maximumShortEdge,
                           typename Destination::Target& target) {
    // The braces zero both codec structs. The cleanup after setjmp depends on that when an error
    // strikes before the compressor has been created.
    std::unique_ptr<ScalingState> owner(new (std::nothrow) ScalingState{});
    if (!owner) {
        return ScaleResult::CodecFailure;
    }
    ScalingState& s = *owner;
    jpeg_decompress_struct& d = s.decompressor;
    jpeg_compress_struct& c = s.compressor;
    // Both error managers share one jump target, so a failure on either side cleans up both
    // codecs. They are installed before the create calls, which can already raise errors.
    d.err = s.decompressorErrors.install(&s.jump);
    c.err = s.compressorErrors.install(&s.jump);
    if (setjmp(s.jump) != 0) {
        // jpeg_destroy is safe on a zeroed or half-created object.
        jpeg_destroy_compress(&c);
        jpeg_destroy_decompress(&d);
        return ScaleResult::CodecFailure;
    }
    jpeg_create_decompress(&d);
    EncryptedStreamSource::setTo(&d, input);
    jpeg_read_header(&d, TRUE);
    const JDIMENSION shortEdge = d.image_width < d.image_height ? d.image_width : d.image_height;
    // Leaves before the compressor exists and before the target receives a byte, so the caller can
    // still make a plain copy into it. A short edge equal to the limit needs no scaling.
    if (shortEdge <= maximumShortEdge) {
        jpeg_destroy_decompress(&d);
        return ScaleResult::NoScalingNeeded;
    }
    // libjpeg picks the smallest k/8 not below maximum / short edge.
    d.scale_num = maximumShortEdge;
    // With a short edge of 3000 and a limit of 1000 the ratio is about 2.67/8, which goes up to
    // 3/8 and gives 1125, so the result can exceed the limit.
    d.scale_denom = shortEdge;
    jpeg_start_decompress(&d);

    jpeg_create_compress(&c);
    Destination::setTo(&c, target);
    c.image_width = d.output_width;
    c.image_height = d.output_height;
    c.input_components = d.output_components;
    c.in_color_space = d.out_color_space;
    // Reads in_color_space to choose the colour space of the file, so that must be set first. The
    // quality comes afterwards, or the defaults would replace its tables.
    jpeg_set_defaults(&c);
    jpeg_set_quality(&c, 95, TRUE);
    jpeg_start_compress(&c, TRUE);

    const JDIMENSION rowBytes = d.output_width * static_cast<JDIMENSION>(d.output_components);
    // One row serves both codecs, because the compressor was given the decompressor's output width
    // and component count. It belongs to the decompressor's image pool, so the decompressor must
    // not be finished before the last row is written.
    JSAMPARRAY row =
        (*d.mem->alloc_sarray)(reinterpret_cast<j_common_ptr>(&d), JPOOL_IMAGE, rowBytes, 1);
    std::memset(row[0], 0, rowBytes);
    while (d.output_scanline < d.output_height) {
        jpeg_read_scanlines(&d, row, 1);
        jpeg_write_scanlines(&c, row, 1);
    }
    jpeg_finish_compress(&c);
    jpeg_finish_decompress(&d);
    jpeg_destroy_compress(&c);
    jpeg_destroy_decompress(&d);
    return ScaleResult::Scaled;
}

// Plain copy of the whole source through the decoder into a file; false on a read or write
// error.
bool copyToFile(std::FILE* input, std::FILE* output) {
    std::unique_ptr<uint8_t[]> buffer(new (std::nothrow) uint8_t[kCopyChunk]);
    if (!buffer) {
        return false;
    }
    Decoder decoder;
    for (;;) {
        const size_t count = std::fread(buffer.get(), 1, kCopyChunk, input);
        if (count == 0) {
            break;
        }
        decoder.decode(buffer.get(), buffer.get() + count, buffer.get());
        if (std::fwrite(buffer.get(), 1, count, output) != count) {
            return false;
        }
    }
    return std::ferror(input) == 0;
}

// Plain copy of the whole source into the vector, which first takes the source's size.
bool copyToBuffer(std::FILE* input, std::vector<uint8_t>& output) {
    try {
        struct stat info {};
        size_t size = 0;
        if (::fstat(::fileno(input), &info) == 0 && info.st_size > 0) {
            size = static_cast<size_t>(info.st_size);
        }
        // The measured size is a starting point, not a limit. A file of 100000 bytes fills the
        // vector, which then grows by 65536 so that fread can report the end, and the last resize
        // cuts it back to 100000.
        output.resize(size > 0 ? size : kCopyChunk);
        Decoder decoder;
        size_t used = 0;
        for (;;) {
            if (used == output.size()) {
                output.resize(used + kCopyChunk);
            }
            const size_t count = std::fread(output.data() + used, 1, output.size() - used, input);
            if (count == 0) {
                break;
            }
            decoder.decode(output.data() + used, output.data() + used + count,
                           output.data() + used);
            used += count;
        }
        output.resize(used);
        return std::ferror(input) == 0;
    } catch (const std::exception&) {
        return false;
    }
}

// A file whose size cannot be determined counts as empty, so both extract methods give up on it.
bool isEmpty(std::FILE* input) {
    struct stat info {};
    if (::fstat(::fileno(input), &info) != 0) {
        return true;
    }
    return info.st_size == 0;
}

}  // namespace

bool ExtractPAJpeg::extractToFile(const std::string& sourcePath,
                                  const std::string& destinationPath) {
    UniqueFile input(openRegularFileForReading(sourcePath));
    if (!input || isEmpty(input.get())) {
        return false;
    }
    AtomicOutputFile output(destinationPath);
    if (!output.open()) {
        return false;
    }
    if (maximumShortEdgeLength_ != 0) {
        std::FILE* target = output.file();
        switch (scalingExtract<StreamDestination>(input.get(), maximumShortEdgeLength_, target)) {
            case ScaleResult::Scaled:
                return output.commit();
            case ScaleResult::CodecFailure:
                return false;
            case ScaleResult::NoScalingNeeded:
                // Reading the header has moved the stream on, while the copy's new Decoder starts
                // at pattern position 0 and must meet the first byte. The output stream is still
                // empty at this point.
                std::rewind(input.get());
                break;
        }
    }
    return copyToFile(input.get(), output.file()) && output.commit();
}

bool ExtractPAJpeg::extractToBuffer(const std::string& sourcePath, std::vector<uint8_t>& output) {
    // The swap also gives back the old memory, which clear() would keep. VectorSink appends, so
    // the vector has to start out empty.
    std::vector<uint8_t>().swap(output);
    UniqueFile input(openRegularFileForReading(sourcePath));
    if (!input || isEmpty(input.get())) {
        return false;
    }
    bool ok = false;
    ScaleResult result = ScaleResult::NoScalingNeeded;
    if (maximumShortEdgeLength_ != 0) {
        result = scalingExtract<VectorDestination>(input.get(), maximumShortEdgeLength_, output);
    }
    if (result == ScaleResult::Scaled) {
        ok = true;
    } else if (result == ScaleResult::NoScalingNeeded) {
        std::rewind(input.get());
        ok = copyToBuffer(input.get(), output);
    }
    if (!ok) {
        // A failed encoding or copy may have left part of an image in the vector.
        std::vector<uint8_t>().swap(output);
    }
    return ok;
}

}  // namespace pelor::ubodatamanager::util
