// Renders an SVG text with librsvg, for the test programs that link it.
#pragma once

// Renders an SVG text with librsvg, for the test programs that link it (their area.cmake).

#include <cairo.h>
#include <librsvg/rsvg.h>

#include <string>

namespace ubo_test {

// Renders the SVG onto a small surface; the error text, empty when it rendered.
inline std::string RenderSvg(const std::string& svg) {
    GError* error = nullptr;
    RsvgHandle* handle = rsvg_handle_new_from_data(reinterpret_cast<const guint8*>(svg.data()),
                                                   static_cast<gsize>(svg.size()), &error);
    if (handle == nullptr) {
        std::string message = error != nullptr ? error->message : "no handle";
        g_clear_error(&error);
        return message;
    }
    cairo_surface_t* surface = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, 140, 100);
    cairo_t* cr = cairo_create(surface);
    const RsvgRectangle viewport = {0, 0, 140, 100};
    std::string message;
    if (!rsvg_handle_render_document(handle, cr, &viewport, &error)) {
        message = error != nullptr ? error->message : "render failed";
        g_clear_error(&error);
    }
    cairo_destroy(cr);
    cairo_surface_destroy(surface);
    g_object_unref(handle);
    return message;
}

}  // namespace ubo_test
