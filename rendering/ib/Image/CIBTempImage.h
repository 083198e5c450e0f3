// The stage images of one photo's correction pipeline.
#pragma once

#include <cstdint>

#include "Image/CIBImageClasses.h"

// The stage images of one photo's correction pipeline, kept so that a later run can start from
// a cached stage instead of from the source. Each entry holds an 8.8 working image and the
// stage bits that image was made with (0 for a plain copy of its input).
class CIBTempImage {
public:
    enum TempImg_t : int32_t {
        TEMPIMG_CORRECTION = 0,   // after the correction stage
        TEMPIMG_LATE_ADJUST = 1,  // after the late-adjustment stage
        TEMPIMG_FAST_ADJUST = 2,  // after the fast-adjustment stage: the pipeline's result
        TEMPIMG_COUNT = 3,
    };

    // Three empty images (no buffer, colour space unset), flags 0.
    CIBTempImage();
    // Three images with owned, uninitialised buffers of width x height pixels, flags 0.
    CIBTempImage(int width, int height);
    ~CIBTempImage();

    CIBTempImage(const CIBTempImage&) = delete;
    CIBTempImage& operator=(const CIBTempImage&) = delete;

    // The entry's image; it stays owned by the cache, the caller may read and write it.
    CIBImageRAW8_8* getTempIamge(TempImg_t n);

    // Copies the image into the entry (which takes its size, and its colour space unless the
    // entry has one of its own, into which the pixels are then converted). The flag stays.
    void setTempImage(TempImg_t n, CIBImageRAW8_8& image);
    // The same into all three entries, in order.
    void setTempImage(CIBImageRAW8_8& image);

    int32_t getTempImageFlag(TempImg_t n) const;
    void setTempImageFlag(TempImg_t n, int32_t flag);

private:
    struct Entry {
        CIBImageRAW8_8 image;
        int32_t flag = 0;
    };

    // An entry number outside 0 .. 2 is code 3.
    static int Checked(TempImg_t n);

    // Destroyed in reverse order: entry 2 first.
    Entry m_entries[TEMPIMG_COUNT];
};
