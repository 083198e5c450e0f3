// A page image for print tests: a PNG of one colour, written through cairo.
#pragma once

// A page image for print tests: a PNG of one colour, written through cairo (the test program
// links it).
#include <cairo.h>

#include <string>

inline void WriteSolidPng(const std::string& path, int width, int height, double r, double g,
                          double b) {
    cairo_surface_t* surface = cairo_image_surface_create(CAIRO_FORMAT_RGB24, width, height);
    cairo_t* cr = cairo_create(surface);
    cairo_set_source_rgb(cr, r, g, b);
    cairo_paint(cr);
    cairo_destroy(cr);
    cairo_surface_write_to_png(surface, path.c_str());
    cairo_surface_destroy(surface);
}
