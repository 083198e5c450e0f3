// The print run: the page view, its PDF and its submission to the printer.
#include "wrapper/print/PLPrintOperation.h"

#include <cairo-pdf.h>
#include <cairo.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>

#include "util/CLogger.h"
#include "wrapper/codecs/PLImageDecoder.h"
#include "wrapper/print/PLPrinterUtility.h"

namespace pelor::sdk::rendering::OCWrapper {

namespace {

// Release callback for cairo_surface_set_mime_data: cairo calls it with the vector that
// JpegSurface allocated once the surface no longer needs the JPEG bytes.
void FreeBytes(void* bytes) {
    delete static_cast<std::vector<unsigned char>*>(bytes);
}

// A JPEG is embedded as it is: a surface of the size its header gives, carrying the file's
// bytes, which the PDF writer puts into the document instead of the (never filled) pixels.
cairo_surface_t* JpegSurface(const std::string& path, const PLImageHeader& header) {
    std::ifstream stream(path, std::ios::binary);
    auto* bytes = new std::vector<unsigned char>((std::istreambuf_iterator<char>(stream)),
                                                 std::istreambuf_iterator<char>());
    // A file that cannot be opened leaves failbit set without eofbit, and this test catches that.
    // The iterators read the stream buffer directly, so reaching the end of the file does not
    // count as a failure.
    if (!stream.good() && !stream.eof()) {
        delete bytes;
        return nullptr;
    }
    cairo_surface_t* surface = cairo_image_surface_create(
        CAIRO_FORMAT_RGB24, static_cast<int>(header.width), static_cast<int>(header.height));
    // The surface owns the bytes only once they are attached. Until then FreeBytes is not
    // registered, so the failure path has to delete the vector itself. A failed
    // cairo_image_surface_create returns an error surface rather than null, which is why it is
    // destroyed too.
    if (cairo_surface_status(surface) != CAIRO_STATUS_SUCCESS ||
        cairo_surface_set_mime_data(surface, CAIRO_MIME_TYPE_JPEG, bytes->data(), bytes->size(),
                                    FreeBytes, bytes) != CAIRO_STATUS_SUCCESS) {
        cairo_surface_destroy(surface);
        delete bytes;
        return nullptr;
    }
    return surface;
}

// Other images are decoded row by row into a surface of premultiplied ARGB.
cairo_surface_t* DecodedSurface(PLImageDecoder& decoder) {
    const PLImageHeader& header = decoder.Header();
    const int width = static_cast<int>(header.width);
    const int height = static_cast<int>(header.height);
    const int channels = PLPixelLayoutChannels(header.layout);
    cairo_surface_t* surface = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, width, height);
    if (cairo_surface_status(surface) != CAIRO_STATUS_SUCCESS) {
        cairo_surface_destroy(surface);
        return nullptr;
    }
    // Cairo requires a flush before the pixels are written directly and a mark_dirty afterwards;
    // without them it may draw from stale content.
    cairo_surface_flush(surface);
    unsigned char* data = cairo_image_surface_get_data(surface);
    const int stride = cairo_image_surface_get_stride(surface);
    std::vector<uint8_t> row(static_cast<size_t>(width) * channels);
    for (int y = 0; y < height; ++y) {
        if (!decoder.ReadRow(row.data())) {
            cairo_surface_destroy(surface);
            return nullptr;
        }
        // Rows are addressed by cairo's stride, which may be larger than width x 4. Each pixel is
        // one 32-bit word in native byte order with alpha in the top byte.
        auto* out = reinterpret_cast<uint32_t*>(data + static_cast<size_t>(y) * stride);
        for (int x = 0; x < width; ++x) {
            const uint8_t* p = &row[static_cast<size_t>(x) * channels];
            uint32_t r = 0, g = 0, b = 0, a = 255;
            switch (header.layout) {
                case PLPixelLayout::Gray:
                    r = g = b = p[0];
                    break;
                case PLPixelLayout::GrayAlpha:
                    r = g = b = p[0];
                    a = p[1];
                    break;
                case PLPixelLayout::RGB:
                    r = p[0], g = p[1], b = p[2];
                    break;
                case PLPixelLayout::RGBA:
                    r = p[0], g = p[1], b = p[2], a = p[3];
                    break;
                case PLPixelLayout::CMYK:
                case PLPixelLayout::InvertedCMYK: {
                    const bool inverted = header.layout == PLPixelLayout::InvertedCMYK;
                    // After this step 0 means no ink and 255 full ink for both CMYK layouts. Each
                    // colour is then what its own ink and black let through: cyan 51 with black 51
                    // gives red 204 x 204 / 255 = 163.
                    auto ink = [&](int i) { return inverted ? 255u - p[i] : uint32_t{p[i]}; };
                    const uint32_t k = ink(3);
                    r = (255 - ink(0)) * (255 - k) / 255;
                    g = (255 - ink(1)) * (255 - k) / 255;
                    b = (255 - ink(2)) * (255 - k) / 255;
                    break;
                }
            }
            // ARGB32 holds colours already multiplied by alpha: red 200 at alpha 128 is stored as
            // 200 x 128 / 255 = 100. Layouts without alpha keep a = 255, which leaves their
            // colours unchanged.
            out[x] = (a << 24) | ((r * a / 255) << 16) | ((g * a / 255) << 8) | (b * a / 255);
        }
    }
    cairo_surface_mark_dirty(surface);
    return surface;
}

// Decides by the first three bytes of the file, not by its extension; a file shorter than three
// bytes is no JPEG.
bool IsJpegFile(const std::string& path) {
    unsigned char magic[3] = {};
    std::ifstream stream(path, std::ios::binary);
    stream.read(reinterpret_cast<char*>(magic), sizeof magic);
    return stream.gcount() == 3 && magic[0] == 0xFF && magic[1] == 0xD8 && magic[2] == 0xFF;
}

// The decoder is opened for JPEGs as well, because its header supplies the size of the surface,
// and a file it cannot open is turned down before either path is taken.
cairo_surface_t* LoadPageImage(const std::string& path) {
    auto decoder = PLOpenImageDecoder(path);  // reads the header only
    if (!decoder) return nullptr;
    if (IsJpegFile(path)) return JpegSurface(path, decoder->Header());
    return DecodedSurface(*decoder);
}

// The pages of the print info's range within the ones the view knows, first and count.
std::pair<long, long> DocumentPages(const PLPrintImageView& view, const PLPrintInfo& info) {
    long first = 1, length = 0;
    view.knowsPageRange(first, length);
    long last = first + length - 1;
    if (!info.pageRange.all) {
        first = std::max<long>(first, info.pageRange.first);
        last = std::min<long>(last, info.pageRange.last);
    }
    return {first, std::max<long>(0, last - first + 1)};
}

}  // namespace

// JPEGs are decoded here too, unlike in LoadPageImage, whose JPEG surfaces have no pixel content.
// Code that reads pixels needs this function.
PLSurfacePtr PLDecodePageImage(const std::string& path) {
    auto decoder = PLOpenImageDecoder(path);
    if (!decoder) return nullptr;
    return PLSurfacePtr(DecodedSurface(*decoder));
}

PLPrintImageView::PLPrintImageView(const PLRect& frame) : m_Frame(frame) {}

PLPrintImageView::~PLPrintImageView() {
    if (m_Image) cairo_surface_destroy(m_Image);
}

void PLPrintImageView::createPageList(const std::vector<PLPageEntry>& entries,
                                      long firstPageIndex) {
    m_FirstPageIndex = firstPageIndex;
    for (const PLPageEntry& entry : entries) {
        // Skipping counts below one also keeps the insert below from turning a negative number
        // into a huge size_t. An entry with 3 copies becomes its path followed by two
        // placeholders. Entries are appended to what the list already holds.
        if (entry.printCopies <= 0) continue;
        m_PageList.emplace_back(entry.printFile);
        m_PageList.insert(m_PageList.end(), static_cast<size_t>(entry.printCopies - 1),
                          std::nullopt);
    }
}

bool PLPrintImageView::knowsPageRange(long& first, long& length) const {
    first = 1;
    length = m_FirstPageIndex + static_cast<long>(m_PageList.size());
    return true;
}

// The result is divided by the scale because PLRenderPages multiplies by it again: paper height
// 842 with margins of 21 and 21 at scale 0.5 gives 800 / 0.5 = 1600 view units. The scaling factor
// must not be zero; PLRenderPages checks that before it asks for a rectangle.
double PLPrintImageView::calculatePrintHeight(const PLPrintInfo& info) {
    return (info.paper.height - info.topMargin - info.bottomMargin) / info.scalingFactor;
}

PLRect PLPrintImageView::rectForPage(long pageNumber, const PLPrintInfo& info) const {
    const double h = calculatePrintHeight(info);
    // Page m_FirstPageIndex + 1 lies directly under the top of the frame. With a frame from y 0 to
    // 2400, a page height of 800 and a first index of 0, page 1 starts at y 1600 and page 2 at
    // 800.
    return PLRect{m_Frame.x, m_Frame.y + m_Frame.height - (pageNumber - m_FirstPageIndex) * h,
                  info.paper.width - info.leftMargin - info.rightMargin, h};
}

bool PLPrintImageView::loadImage(const std::string& path) {
    if (m_Image) cairo_surface_destroy(m_Image);
    m_Image = LoadPageImage(path);
    m_ImagePath = m_Image ? path : std::string();
    return m_Image != nullptr;
}

bool PLPrintImageView::isPelorPrinter(const PLPrintInfo& info) {
    return info.printer && PLPrinterUtility::IsPelorPrinter(*info.printer);
}

bool PLPrintImageView::drawRect(cairo_t* cr, const PLRect& rect, const PLPrintInfo& info) {
    // Returning true lets the print run go on, so such a printer gets blank pages instead of a
    // failed run.
    if (!isPelorPrinter(info)) return true;
    if (m_CurrentPageIndex >= static_cast<long>(m_PageList.size())) return false;
    const std::optional<std::string>& page = m_PageList[static_cast<size_t>(m_CurrentPageIndex)];
    // The position advances before the image is loaded, so an unreadable page is used up as well.
    // It follows the order of the calls and not the page number that PLRenderPages is at.
    ++m_CurrentPageIndex;
    if (page && !loadImage(*page)) {
        TAVO_LOG(LOG_LEVEL_ERROR, "drawRect : cannot read the page image %s", page->c_str());
        return false;
    }
    // A placeholder needs the image that an earlier call left in m_Image.
    if (!m_Image) return false;
    const int width = cairo_image_surface_get_width(m_Image);
    const int height = cairo_image_surface_get_height(m_Image);
    if (width <= 0 || height <= 0) return false;
    cairo_save(cr);
    cairo_rectangle(cr, rect.x, rect.y, rect.width, rect.height);
    cairo_clip(cr);
    cairo_translate(cr, rect.x, rect.y);
    // One image pixel becomes one unit of the source, so the image fills the rectangle exactly:
    // 1190 pixels across a width of 595 give a factor of 0.5. Both axes scale independently, and
    // the proportions are kept only if the rectangle has those of the image.
    cairo_scale(cr, rect.width / width, rect.height / height);
    cairo_set_source_surface(cr, m_Image, 0, 0);
    cairo_set_operator(cr, CAIRO_OPERATOR_SOURCE);
    cairo_paint(cr);
    cairo_restore(cr);
    return true;
}

bool PLRenderPages(PLPrintImageView& view, const PLPrintInfo& info, const std::string& pdfPath) {
    const auto [first, count] = DocumentPages(view, info);
    if (count <= 0) {
        TAVO_LOG(LOG_LEVEL_ERROR, "PLRenderPages : %s", "no page to print");
        return false;
    }
    // Written as negated comparisons so that NaN is refused along with zero and negative values.
    if (!(info.paper.width > 0) || !(info.paper.height > 0) || !(info.scalingFactor > 0)) {
        TAVO_LOG(LOG_LEVEL_ERROR, "PLRenderPages : %s", "no paper to print on");
        return false;
    }
    cairo_surface_t* pdf =
        cairo_pdf_surface_create(pdfPath.c_str(), info.paper.width, info.paper.height);
    cairo_t* cr = cairo_create(pdf);
    bool drawn = true;
    for (long n = first; drawn && n < first + count; ++n) {
        const PLRect page = view.rectForPage(n, info);
        // The page rectangle in page units, y down: at the print margins, scaled.
        cairo_save(cr);
        cairo_translate(cr, info.leftMargin, info.topMargin);
        cairo_scale(cr, info.scalingFactor, info.scalingFactor);
        // Only the size of the page rectangle is used. Its position in the stacked view does not
        // matter here, since every page starts at the print margins of its own sheet.
        drawn = view.drawRect(cr, PLRect{0, 0, page.width, page.height}, info);
        cairo_restore(cr);
        cairo_show_page(cr);
    }
    cairo_destroy(cr);
    // Finishing writes out the rest of the document, so the status is read after it; an earlier
    // check would miss errors of those last writes.
    cairo_surface_finish(pdf);
    const cairo_status_t status = cairo_surface_status(pdf);
    cairo_surface_destroy(pdf);
    if (status != CAIRO_STATUS_SUCCESS) {
        TAVO_LOG(LOG_LEVEL_ERROR, "PLRenderPages : %s", cairo_status_to_string(status));
        return false;
    }
    return drawn;
}

bool PLRunPrintOperation(PLPrintImageView& view, const PLPrintInfo& info,
                         const std::string& jobTitle, IPLPrintService& service) {
    if (!info.printer) {
        TAVO_LOG(LOG_LEVEL_ERROR, "PLRunPrintOperation : %s", "no printer");
        return false;
    }
    std::error_code error;
    // The mkstemps call replaces the six X characters in place, so it needs a writable, terminated
    // copy, and the 4 is the length of ".pdf". The name it chose is then read back into path.
    std::string path = (std::filesystem::temp_directory_path(error) / "plsdk-print-XXXXXX.pdf");
    std::vector<char> name(path.begin(), path.end());
    name.push_back('\0');
    const int fd = mkstemps(name.data(), 4);  // 0600
    if (fd < 0) {
        TAVO_LOG(LOG_LEVEL_ERROR, "PLRunPrintOperation : cannot create %s", path.c_str());
        return false;
    }
    // The descriptor only served to create the file; cairo opens it again by its path.
    close(fd);
    path = name.data();
    bool printed = PLRenderPages(view, info, path);
    if (printed) {
        PLPrintJobOptions options;
        options.jobName = jobTitle;
        options.copies = info.copies;
        options.sides = info.sides;
        options.media = info.paper.name;
        // A result of 0 counts as a failed submission. The file is removed right after this call,
        // so the service must have finished reading it when it returns.
        printed = service.SubmitPDF(info.printer->name, path, options) != 0;
    }
    std::filesystem::remove(path, error);
    return printed;
}

}  // namespace pelor::sdk::rendering::OCWrapper
