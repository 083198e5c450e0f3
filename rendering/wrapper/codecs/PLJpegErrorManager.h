// libjpeg's error manager for the library's JPEG reading and writing.
#pragma once

#include <stdio.h>
// clang-format off
#include <jpeglib.h>
#include <jerror.h>
// clang-format on

namespace pelor::sdk::rendering::OCWrapper {

// libjpeg's error manager of the library's JPEG reading and writing: an error raises
// CTavoException TAVOSDK_FAILED "libjpeg error(<message>)", and a stream that ends before its
// last row is an error as well, not a grey bottom.
struct CJpegErrorManager {
    jpeg_error_mgr pub;
    void (*defaultEmit)(j_common_ptr, int);

    // Sets up the manager and answers it for the err field of a libjpeg object.
    jpeg_error_mgr* Install();
    [[noreturn]] static void ErrorExit(j_common_ptr common);
};

}  // namespace pelor::sdk::rendering::OCWrapper
