// The SVG checker: whether an SVG document may be installed as a template page.
#pragma once

// Decides whether an SVG document may be installed as a template page: no script, no event
// handlers, no "javascript" links and no reference that reaches outside the template.

#include <cstddef>
#include <cstdint>

struct error_info {
    int32_t code;  // 0 when the document passed; otherwise the code of the first violation
    int64_t line;  // line of the violation; -1 until known
};

// Checks the regular file at path. Answers true when it passed; the record is always written
// (code 0 and line -1 on success). Anything but a regular file gives -2000.
bool check_svg(const char* path, error_info* info);

// The same check on a text in memory, so that a caller can check the very bytes it installs.
bool check_svg_text(const char* data, size_t size, error_info* info);
