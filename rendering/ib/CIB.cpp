// The processing object: a photo's working and analysis images and its correction runs.
#include "CIB.h"

#include <algorithm>
#include <new>

#include "CIBExec.h"
#include "CIBParam.h"
#include "IBSetImageMain.h"
#include "Image/IBImageOverlap.h"

namespace {

constexpr int kMaxSide = 65535;
constexpr int kMinSide = 32;
constexpr double kMaxBytes = 2147483647.0;

bool ValidFormatAndSpace(const CIBImageBase& image) {
    return image.CheckColorFormat() && image.CheckColorSpace();
}

// Row stride of a caller image of the format at the width; 0 outside 0..6.
int64_t OutputStride(int format, int width) {
    const int64_t w = width;
    switch (format) {
        case CIBImageBase::CF_DIB8_0:
            return (3 * w + 3) / 4 * 4;
        case CIBImageBase::CF_RGBA8_0:
        case CIBImageBase::CF_BGRA8_0:
        case CIBImageBase::CF_XRGB8_0:
            return 4 * w;
        case CIBImageBase::CF_RAW8_8:
            return 6 * w;
        case CIBImageBase::CF_RAW8_0:
        case CIBImageBase::CF_BGR8_0:
            return 3 * w;
        default:
            return 0;
    }
}

// 16-bit caller samples (full scale 65535) to the engine's 8.8 samples (full scale 65280).
void ToEngineScale(CIBImageRAW8_8& image) {
    for (int y = 0; y < image.GetHeight(); ++y) {
        uint16_t* p = image.RowPtr(y);
        const int64_t n = static_cast<int64_t>(image.GetWidth()) * 3;
        for (int64_t i = 0; i < n; ++i) {
            p[i] = static_cast<uint16_t>(static_cast<uint32_t>(p[i]) * 256u / 257u);
        }
    }
}

// And back, in the caller's memory.
void ToCallerScale(CIBImageBase& output) {
    auto* base = static_cast<uint8_t*>(output.GetImagePtr());
    const int64_t n = static_cast<int64_t>(output.GetWidth()) * 3;
    for (int y = 0; y < output.GetHeight(); ++y) {
        auto* p = reinterpret_cast<uint16_t*>(base + static_cast<int64_t>(y) * output.GetStride());
        for (int64_t i = 0; i < n; ++i) {
            p[i] = static_cast<uint16_t>(
                std::min<uint32_t>(static_cast<uint32_t>(p[i]) * 257u / 256u, 65535u));
        }
    }
}

// A format-2 source as 8.8 samples; other formats are used as they are.
CIBImageBase* EngineSource(CIBImageBase& source, CIBImageRAW8_8& converted) {
    if (source.GetColorFormat() != CIBImageBase::CF_RAW8_8) {
        return &source;
    }
    converted.SetColorSpace(source.GetColorSpace());
    converted.CopyFrom(&source);
    ToEngineScale(converted);
    return &converted;
}

}  // namespace

CIB::~CIB() {
    ReleaseImages();
}

CIB::CIB() = default;

void CIB::ReleaseImages() {
    m_images.reset();
    m_work.reset();
    m_block = nullptr;
}

bool CIB::Init() {
    ReleaseImages();
    m_shortSize = 0;
    m_errorCode = 0;
    m_progress = nullptr;
    m_context = nullptr;
    return true;
}

void CIB::ClearBuffer() {
    ReleaseImages();
    m_errorCode = 0;
}

void CIB::GetVersion(int& major, int& minor, int& revision) const {
    CIB_GetVersion(major, minor, revision);
}

void CIB_GetVersion(int& major, int& minor, int& revision) {
    major = 8;
    minor = 0;
    revision = 0;
}

void CIB::GetOutputImageSize(int& width, int& height) const {
    width = m_work ? m_work->GetWidth() : 0;
    height = m_work ? m_work->GetHeight() : 0;
}

void CIB::GetOutputMemorySize(CIBImageBase::colorFormat_t format, unsigned int& size,
                              int& stride) const {
    size = 0;
    stride = 0;
    if (!m_work) {
        return;
    }
    const int64_t s = OutputStride(format, m_work->GetWidth());
    if (s == 0) {
        return;
    }
    stride = static_cast<int>(s);
    const int64_t bytes = s * m_work->GetHeight();
    size = bytes > 2147483647 ? 0u : static_cast<unsigned int>(bytes);
}

void CIB::SetProgressFunction(Progress progress, void* context) {
    m_progress = progress;
    m_context = context;
}

bool CIB::Fail(tagIBRESULT code) {
    m_errorCode = code;
    return false;
}

bool CIB::SetImage(CIBParam& param, CIBImageBase& source) {
    // A failing set-up leaves no image behind, whatever an earlier one loaded.
    const auto refuse = [&](tagIBRESULT code) {
        ClearBuffer();
        return Fail(code);
    };
    if (param.result != 0 || !ValidFormatAndSpace(source) || source.GetImagePtr() == nullptr ||
        source.GetStride() <= 0) {
        return refuse(IBRESULT_INVALID_ARGUMENT);
    }
    const int w = source.GetWidth();
    const int h = source.GetHeight();
    if (w > kMaxSide || h > kMaxSide) return refuse(IBRESULT_IMAGE_TOO_LARGE);
    if (w < kMinSide || h < kMinSide) return refuse(IBRESULT_IMAGE_TOO_SMALL);
    if (static_cast<double>(source.GetStride()) * h > kMaxBytes) {
        return refuse(IBRESULT_IMAGE_TOO_LARGE);
    }
    if (m_shortSize != 0 && m_shortSize < kMinSide) return refuse(IBRESULT_IMAGE_TOO_SMALL);
    ClearBuffer();
    try {
        m_images = std::make_unique<CIBParamPrvImage>();
        m_work = std::make_unique<CIBImageRAW8_8>(source.GetColorSpace());
        CIBImageRAW8_8 converted;
        CIBImageBase* src = EngineSource(source, converted);
        IB_SetImageMain(*src, *m_work, *m_images, m_shortSize, param);
        m_block = param.handle;
        return true;
    } catch (...) {
        return refuse(IB_CurrentExceptionCode());
    }
}

bool CIB::Exec(CIBParam& param) {
    if (!m_work || !m_images) return Fail(IBRESULT_NO_IMAGE);
    if (param.result != 0 || param.handle != m_block) return Fail(IBRESULT_INVALID_ARGUMENT);
    try {
        CIB_Exec(&param, m_work.get(), m_images.get(), m_progress, m_context);
    } catch (...) {
        return Fail(IB_CurrentExceptionCode());
    }
    m_errorCode = 0;
    return true;
}

bool CIB::Exec(CIBParam& param, CIBImageBase& output) {
    return RunPreview(param, output, true);
}

bool CIB::ExecNoEntry(CIBParam& param, CIBImageBase& output) {
    return RunPreview(param, output, false);
}

bool CIB::RunPreview(CIBParam& param, CIBImageBase& output, bool commit) {
    if (!m_work || !m_images) return Fail(IBRESULT_NO_IMAGE);
    if (param.result != 0 || param.handle != m_block ||
        output.GetColorSpace() != m_work->GetColorSpace() ||
        output.GetWidth() != m_work->GetWidth() || output.GetHeight() != m_work->GetHeight() ||
        output.GetStride() != OutputStride(output.GetColorFormat(), m_work->GetWidth()) ||
        !ValidFormatAndSpace(output) || output.GetImagePtr() == nullptr) {
        return Fail(IBRESULT_INVALID_ARGUMENT);
    }
    try {
        CIBImageRAW8_8* result = nullptr;
        if (commit) {
            CIB_Exec(&param, m_work.get(), m_images.get(), &result, m_progress, m_context);
        } else {
            CIB_ExecNoEntry(&param, m_work.get(), m_images.get(), &result, m_progress, m_context);
        }
        if (result == nullptr) {
            return Fail(IBRESULT_INTERNAL_ERROR);
        }
        result->CopyTo(&output);
        if (output.GetColorFormat() == CIBImageBase::CF_RAW8_8) {
            ToCallerScale(output);
        }
    } catch (...) {
        return Fail(IB_CurrentExceptionCode());
    }
    m_errorCode = 0;
    return true;
}

namespace {

// The output layouts a final render of the source can write: the source's own; or, from an
// 8-bit source, another 8-bit layout. The render's last conversion then writes the caller's
// rows directly (a DIB output is already a bottom-up B,G,R file body), which saves a pass over
// the image.
bool FinalFormatsFit(const CIBImageBase& source, const CIBImageBase& output) {
    const int in = source.GetColorFormat();
    const int out = output.GetColorFormat();
    return in == out || (in != CIBImageBase::CF_RAW8_8 && out != CIBImageBase::CF_RAW8_8);
}

// The output's stride: the source's for the same layout, otherwise the layout's own.
bool FinalStrideFits(const CIBImageBase& source, const CIBImageBase& output) {
    if (source.GetColorFormat() == output.GetColorFormat()) {
        return output.GetStride() == source.GetStride();
    }
    return output.GetStride() == OutputStride(output.GetColorFormat(), output.GetWidth());
}

// Whether the render can write the output a band of rows at a time while it reads the source:
// the two must not share memory, unless they are one image in one layout (each band is read
// whole before it is written back in place). Another layout over the same memory would have
// rows written before they are read.
bool CanWriteInBands(const CIBImageBase& source, const CIBImageBase& output) {
    return !IB_ImagesOverlap(source, output) ||
           (source.GetImagePtr() == output.GetImagePtr() &&
            source.GetColorFormat() == output.GetColorFormat());
}

}  // namespace

bool CIB::ExecFinal(CIBParam& param, CIBImageBase& source, CIBImageBase& output) {
    if (param.result != 0 || !ValidFormatAndSpace(source) || !ValidFormatAndSpace(output) ||
        source.GetColorSpace() != output.GetColorSpace() || !FinalFormatsFit(source, output)) {
        return Fail(IBRESULT_INVALID_ARGUMENT);
    }
    const int w = source.GetWidth();
    const int h = source.GetHeight();
    if (w > kMaxSide || h > kMaxSide) return Fail(IBRESULT_IMAGE_TOO_LARGE);
    if (w < kMinSide || h < kMinSide) return Fail(IBRESULT_IMAGE_TOO_SMALL);
    if (output.GetWidth() != w || output.GetHeight() != h || !FinalStrideFits(source, output) ||
        output.GetImagePtr() == nullptr || output.GetStride() <= 0 ||
        source.GetImagePtr() == nullptr || source.GetStride() <= 0) {
        return Fail(IBRESULT_INVALID_ARGUMENT);
    }
    if (static_cast<double>(source.GetStride()) * h > kMaxBytes ||
        static_cast<double>(output.GetStride()) * h > kMaxBytes) {
        return Fail(IBRESULT_IMAGE_TOO_LARGE);
    }
    ClearBuffer();
    m_shortSize = 0;
    try {
        m_images = std::make_unique<CIBParamPrvImage>();
        CIBImageRAW8_8 result(source.GetColorSpace());
        CIBImageRAW8_8 converted;
        CIBImageBase* src = EngineSource(source, converted);
        // An 8-bit source's pixels can go straight into the caller's 8-bit output when there is
        // nothing to correct; 16-bit samples change scale on the way and take the long route.
        CIBImageBase* direct =
            source.GetColorFormat() != CIBImageBase::CF_RAW8_8 && CanWriteInBands(source, output)
                ? &output
                : nullptr;
        const bool written =
            CIB_ExecFinal(&param, src, &result, *m_images, m_progress, m_context, direct);
        // The 8.8 copy of a 16-bit source is not needed past the render.
        converted.Delete();
        if (!written) {
            result.CopyTo(&output);
            if (output.GetColorFormat() == CIBImageBase::CF_RAW8_8) {
                ToCallerScale(output);
            }
        }
    } catch (...) {
        return Fail(IB_CurrentExceptionCode());
    }
    m_errorCode = 0;
    return true;
}
