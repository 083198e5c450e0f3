#pragma once

#include <stdio.h>
// clang-format off
#include <jpeglib.h>
#include <jerror.h>
// clang-format on

namespace pelor::sdk::rendering::image {

// libjpeg's error manager for the pipeline: errors leave through CPrintImage::jpegErrorExit,
// and a stream that ends before its last row is an error as well, not a grey bottom.
struct CJpegErrorManager {
    jpeg_error_mgr pub;
    void (*defaultEmit)(j_common_ptr, int);

    // Sets up the manager and answers it for the err field of a libjpeg object.
    jpeg_error_mgr* Install();
};

}  // namespace pelor::sdk::rendering::image
