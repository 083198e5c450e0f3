// The processing object: a photo's working and analysis images and its correction runs.
#pragma once

#include <cstdint>
#include <memory>

#include "IBExport.h"
#include "Image/CIBException.h"
#include "Image/CIBImageBase.h"
#include "Image/CIBImageClasses.h"

class CIBParam;
class CIBParamPrv;
class CIBParamPrvImage;

// The processing object: takes a photo, builds the working and analysis images and runs the
// correction pipeline for previews (reusing the stage images of earlier previews) and for the
// full-size result. What must outlive it lives in the parameter handle's private block.
//
// No method lets an exception out; the run methods answer a bool and keep the code of a failure
// in the object's error code. None writes the handle's result word, and all of them refuse
// (code 3) while that word is not 0.
class CIB_EXPORT CIB {
public:
    using Progress = bool (*)(int, void*);

    CIB();
    CIB(const CIB&) = delete;
    CIB& operator=(const CIB&) = delete;
    ~CIB();

    // Releases both images; short size, error code and progress callback back to 0.
    bool Init();
    // Releases both images and clears the error code.
    void ClearBuffer();
    void GetVersion(int& major, int& minor, int& revision) const;
    // The short side the next SetImage gives the working image (0: the source's size); checked
    // there, not here.
    void SetCIBShortSize(int shortSize) { m_shortSize = shortSize; }
    int GetErrorCode() const { return m_errorCode; }
    void GetOutputImageSize(int& width, int& height) const;
    // What an output of the format needs at the working size; 0 and 0 without a working image
    // or for a format outside 0..6.
    void GetOutputMemorySize(CIBImageBase::colorFormat_t format, unsigned int& size,
                             int& stride) const;

    bool SetImage(CIBParam& param, CIBImageBase& source);
    // The run methods below work on the images of the last SetImage and so take the handle
    // whose private block it was given; another handle is refused with code 3.
    // Sensing only; drops the pending entries.
    bool Exec(CIBParam& param);
    // Preview into the output (working size, the working image's colour space); commits.
    bool Exec(CIBParam& param, CIBImageBase& output);
    // Preview that drops the pending entries.
    bool ExecNoEntry(CIBParam& param, CIBImageBase& output);
    // Full-size render of every committed and pending job from the source into the output:
    // the source's layout and stride, or (from an 8-bit source) any other 8-bit layout with
    // its own stride, so that the caller gets, say, file-ready DIB rows without a further pass.
    bool ExecFinal(CIBParam& param, CIBImageBase& source, CIBImageBase& output);
    void SetProgressFunction(Progress progress, void* context);

private:
    bool RunPreview(CIBParam& param, CIBImageBase& output, bool commit);
    void ReleaseImages();
    bool Fail(tagIBRESULT code);

    std::unique_ptr<CIBImageRAW8_8> m_work;
    std::unique_ptr<CIBParamPrvImage> m_images;
    // The private block of the handle the images were set up with (compared, never used).
    const CIBParamPrv* m_block = nullptr;
    int32_t m_shortSize = 0;
    int32_t m_errorCode = 0;
    Progress m_progress = nullptr;
    void* m_context = nullptr;
};

CIB_EXPORT void CIB_GetVersion(int& major, int& minor, int& revision);
