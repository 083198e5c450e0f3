// The library's one JPEG compressor, for thumbnails and previews.
#include "wrapper/codecs/PLJpegEncoder.h"

#include <new>
#include <string>
#include <vector>

#include "util/CAtomicFile.h"
#include "util/CTavoException.h"

namespace pelor::sdk::rendering::OCWrapper {

using util::CTavoErrorMessage;
using util::CTavoException;

namespace {

// Compresses RGB rows to JPEG through libjpeg and turns libjpeg's error callbacks into C++
// exceptions. The constructor installs the error manager before it creates the compressor; Start,
// WriteRows and Finish must then run in that order, and the destructor releases the compressor
// whether or not Finish was reached. PLWriteJpeg runs this sequence on an atomic file, one
// callback row at a time, and answers a libjpeg error with false.
void EmitMessage(j_common_ptr common, int level) {
    if (level < 0 && common->err->msg_code == JWRN_JPEG_EOF) {
        CJpegErrorManager::ErrorExit(common);
    }
    // err points at pub, the first member of CJpegErrorManager, so the cast gets back the whole
    // manager. pub must stay first.
    reinterpret_cast<CJpegErrorManager*>(common->err)->defaultEmit(common, level);
}

}  // namespace

jpeg_error_mgr* CJpegErrorManager::Install() {
    jpeg_error_mgr* manager = jpeg_std_error(&pub);
    // Saved after jpeg_std_error has filled pub and before the handler is replaced; otherwise
    // EmitMessage would call itself.
    defaultEmit = pub.emit_message;
    pub.error_exit = ErrorExit;
    pub.emit_message = EmitMessage;
    return manager;
}

void CJpegErrorManager::ErrorExit(j_common_ptr common) {
    char message[JMSG_LENGTH_MAX] = {};
    common->err->format_message(common, message);
    const std::string text = std::string("libjpeg error(") + message + ")";
    throw CTavoException(CTavoErrorMessage::TAVOSDK_FAILED, text.c_str());
}

PLJpegEncoder::PLJpegEncoder() {
    // The manager must be in place first, because jpeg_create_compress can already report an
    // error.
    m_Info.err = m_Error.Install();
    jpeg_create_compress(&m_Info);
}

PLJpegEncoder::~PLJpegEncoder() {
    jpeg_destroy_compress(&m_Info);
}

void PLJpegEncoder::LumaSampling(int setting, int& horizontal, int& vertical) {
    switch (setting) {
        case 2:
            horizontal = 2, vertical = 1;
            break;
        case 3:
            horizontal = 2, vertical = 2;
            break;
        case 4:
            horizontal = 4, vertical = 1;
            break;
        default:
            horizontal = 1, vertical = 1;
            break;
    }
}

void PLJpegEncoder::Start(FILE* file, uint64_t width, uint64_t height, int subSampling,
                          int quality) {
    jpeg_stdio_dest(&m_Info, file);
    m_Info.image_width = static_cast<JDIMENSION>(width);
    m_Info.image_height = static_cast<JDIMENSION>(height);
    // JDIMENSION is narrower than 64 bits: with 32 bits a width of 4294967297 would become 1 and
    // pass libjpeg's own limit check.
    if (m_Info.image_width != width || m_Info.image_height != height) {
        throw CTavoException(CTavoErrorMessage::TAVOSDK_FAILED,
                             "libjpeg error(Maximum supported image dimension exceeded)");
    }
    m_Info.input_components = 3;
    m_Info.in_color_space = JCS_RGB;
    // Reads in_color_space, so that is set before. This call and jpeg_set_colorspace both reset
    // the sampling factors, so those are set afterwards.
    jpeg_set_defaults(&m_Info);
    jpeg_set_colorspace(&m_Info, JCS_YCbCr);
    int horizontal = 1;
    int vertical = 1;
    LumaSampling(subSampling, horizontal, vertical);
    m_Info.comp_info[0].h_samp_factor = horizontal;
    m_Info.comp_info[0].v_samp_factor = vertical;
    for (int c = 1; c < 3; ++c) {
        m_Info.comp_info[c].h_samp_factor = 1;
        m_Info.comp_info[c].v_samp_factor = 1;
    }
    jpeg_set_quality(&m_Info, quality, TRUE);
    jpeg_start_compress(&m_Info, TRUE);
}

void PLJpegEncoder::WriteRows(uint8_t* const* rows, uint32_t count) {
    uint32_t written = 0;
    while (written < count) {
        // libjpeg may take fewer rows than offered, so the loop goes on from the first row not yet
        // taken.
        written +=
            jpeg_write_scanlines(&m_Info, const_cast<JSAMPARRAY>(rows + written), count - written);
    }
}

void PLJpegEncoder::Finish() {
    jpeg_finish_compress(&m_Info);
}

bool PLWriteJpeg(const std::string& path, uint64_t width, uint64_t height, int quality,
                 const std::function<bool(uint64_t row, uint8_t* bytes)>& fillRow) {
    if (width == 0 || height == 0) {
        return false;
    }
    try {
        util::CAtomicFile file(path);
        if (!file.Open()) {
            return false;
        }
        std::vector<uint8_t> row(width * 3);
        PLJpegEncoder jpeg;
        jpeg.Start(file.File(), width, height, 1, quality);
        for (uint64_t y = 0; y < height; ++y) {
            if (!fillRow(y, row.data())) {
                return false;
            }
            uint8_t* rows[1] = {row.data()};
            jpeg.WriteRows(rows, 1);
        }
        jpeg.Finish();
        // Finish has written the last buffered bytes by now; an earlier return leaves the file
        // uncommitted.
        return file.Commit();
    } catch (const CTavoException&) {
        return false;
    } catch (const std::bad_alloc&) {
        return false;
    }
}

}  // namespace pelor::sdk::rendering::OCWrapper
