// JPEG rows through libjpeg: grey, RGB/YCbCr and CMYK/YCCK, with the embedded ICC profile.
#include <stdio.h>
// clang-format off
#include <jpeglib.h>
#include <jerror.h>
// clang-format on

#include <cstdlib>
#include <memory>

#include "util/CFilePtr.h"
#include "wrapper/codecs/PLImageDecoder.h"

namespace pelor::sdk::rendering::OCWrapper {
namespace {

// Decodes JPEG files through libjpeg and turns its fatal errors into false results. Open installs
// the error handlers, reads the header and picks the output colour space, and the first row read
// or skipped starts decompression. ErrorExit throws JpegAbort, which the try blocks around the
// reading calls catch. The handlers, the file and libjpeg's state live in the decoder object and
// must last as long as rows are read.
struct JpegAbort {};

struct JpegErrorManager {
    // Must stay the first member: libjpeg holds a pointer to pub, and EmitMessage casts it back to
    // the whole struct.
    jpeg_error_mgr pub;
    void (*defaultEmit)(j_common_ptr, int);
};

// libjpeg requires that this handler does not return, so it leaves by throwing.
void ErrorExit(j_common_ptr) {
    throw JpegAbort{};
}

// A stream that ends early is a broken file, not a grey bottom; other warnings keep libjpeg's
// handling, as cameras write files with a few stray bytes that decode fine.
void EmitMessage(j_common_ptr common, int level) {
    auto* manager = reinterpret_cast<JpegErrorManager*>(common->err);
    if (level < 0 && common->err->msg_code == JWRN_JPEG_EOF) {
        common->err->error_exit(common);
    }
    if (level < 0) {
        return;  // warnings are not shown
    }
    manager->defaultEmit(common, level);
}

class PLJpegDecoder final : public PLImageDecoder {
public:
    // The body runs before the members are destroyed, so libjpeg is torn down while m_File is
    // still open.
    ~PLJpegDecoder() override {
        if (m_Created) {
            jpeg_destroy_decompress(&m_Info);
        }
    }

    bool Open(const std::string& path) {
        m_File.reset(std::fopen(path.c_str(), "rb"));
        if (!m_File) {
            return false;
        }
        // jpeg_std_error fills in all the handlers, so the default is saved and the replacements
        // are set after it.
        m_Info.err = jpeg_std_error(&m_Error.pub);
        m_Error.defaultEmit = m_Error.pub.emit_message;
        m_Error.pub.error_exit = ErrorExit;
        m_Error.pub.emit_message = EmitMessage;
        jpeg_create_decompress(&m_Info);
        m_Created = true;
        try {
            jpeg_stdio_src(&m_Info, m_File.get());
            // ICC profiles travel in APP2 markers, which libjpeg discards unless told to save them
            // before the header is read.
            jpeg_save_markers(&m_Info, JPEG_APP0 + 2, 0xFFFF);
            if (jpeg_read_header(&m_Info, TRUE) != JPEG_HEADER_OK) {
                return false;
            }
            JOCTET* icc = nullptr;
            unsigned int iccLength = 0;
            if (jpeg_read_icc_profile(&m_Info, &icc, &iccLength) && icc != nullptr) {
                m_Header.iccProfile.assign(icc, icc + iccLength);
            }
            // The profile buffer comes from malloc and belongs to the caller; freeing null does
            // nothing.
            std::free(icc);
        } catch (const JpegAbort&) {
            return false;
        }
        m_Header.width = m_Info.image_width;
        m_Header.height = m_Info.image_height;
        if (m_Header.width == 0 || m_Header.height == 0 || m_Header.width > kPLMaxImageSide ||
            m_Header.height > kPLMaxImageSide) {
            return false;
        }
        // The output space must be chosen between reading the header and starting decompression.
        // libjpeg turns YCCK into CMYK but not CMYK into RGB, so those rows leave here as four ink
        // samples.
        switch (m_Info.jpeg_color_space) {
            case JCS_GRAYSCALE:
                m_Info.out_color_space = JCS_GRAYSCALE;
                m_Header.layout = PLPixelLayout::Gray;
                break;
            case JCS_CMYK:
            case JCS_YCCK:
                m_Info.out_color_space = JCS_CMYK;
                m_Header.layout =
                    m_Info.saw_Adobe_marker ? PLPixelLayout::InvertedCMYK : PLPixelLayout::CMYK;
                break;
            default:
                m_Info.out_color_space = JCS_RGB;
                m_Header.layout = PLPixelLayout::RGB;
                break;
        }
        return true;
    }

protected:
    bool DecodeRow(uint8_t* row) override {
        try {
            if (!Start()) {
                return false;
            }
            JSAMPROW rows[1] = {row};
            return jpeg_read_scanlines(&m_Info, rows, 1) == 1;
        } catch (const JpegAbort&) {
            return false;
        }
    }

    bool DecodeSkip(uint64_t count) override {
        try {
            if (!Start()) {
                return false;
            }
            // Fewer rows skipped than asked for counts as a failure. SkipRows has already bounded
            // count by the image height, so the cast loses nothing.
            return jpeg_skip_scanlines(&m_Info, static_cast<JDIMENSION>(count)) == count;
        } catch (const JpegAbort&) {
            return false;
        }
    }

private:
    // Decompression starts with the first row asked for, so a header query allocates nothing.
    bool Start() {
        if (!m_Started) {
            if (!jpeg_start_decompress(&m_Info)) {
                return false;
            }
            m_Started = true;
        }
        // Callers size their row buffers from the layout, so a different number of components
        // would not fit them.
        return m_Info.output_components == PLPixelLayoutChannels(m_Header.layout);
    }

    jpeg_decompress_struct m_Info{};
    JpegErrorManager m_Error{};
    util::CFilePtr m_File;
    bool m_Created = false;
    bool m_Started = false;
};

}  // namespace

std::unique_ptr<PLImageDecoder> PLOpenJpegDecoder(const std::string& path) {
    auto decoder = std::make_unique<PLJpegDecoder>();
    if (!decoder->Open(path)) {
        return nullptr;
    }
    return decoder;
}

}  // namespace pelor::sdk::rendering::OCWrapper
