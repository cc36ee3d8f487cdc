// The cairo entry points that report pictures use, resolved from the shared
// library when a report picture is first drawn (as SDL2 is when a plot window
// first opens). A conversion, a table or a window-style picture never loads
// cairo and the font and image libraries it pulls in.
#pragma once

#include <cairo/cairo-pdf.h>
#include <cairo/cairo-svg.h>
#include <cairo/cairo.h>

#include <string>

namespace vok {

struct CairoLibrary {
    decltype(&cairo_image_surface_create) image_surface_create;
    decltype(&cairo_image_surface_create_for_data) image_surface_create_for_data;
    decltype(&cairo_format_stride_for_width) format_stride_for_width;
    decltype(&cairo_svg_surface_create_for_stream) svg_surface_create_for_stream;
    decltype(&cairo_svg_surface_set_document_unit) svg_surface_set_document_unit;
    decltype(&cairo_pdf_surface_create_for_stream) pdf_surface_create_for_stream;
    decltype(&cairo_pdf_surface_set_metadata) pdf_surface_set_metadata;
    decltype(&cairo_surface_status) surface_status;
    decltype(&cairo_surface_flush) surface_flush;
    decltype(&cairo_surface_finish) surface_finish;
    decltype(&cairo_surface_destroy) surface_destroy;
    decltype(&cairo_create) create;
    decltype(&cairo_destroy) destroy;
    decltype(&cairo_status) status;
    decltype(&cairo_status_to_string) status_to_string;
    decltype(&cairo_save) save;
    decltype(&cairo_restore) restore;
    decltype(&cairo_scale) scale;
    decltype(&cairo_translate) translate;
    decltype(&cairo_rotate) rotate;
    decltype(&cairo_identity_matrix) identity_matrix;
    decltype(&cairo_set_source_rgba) set_source_rgba;
    decltype(&cairo_set_source_surface) set_source_surface;
    decltype(&cairo_paint) paint;
    decltype(&cairo_set_line_width) set_line_width;
    decltype(&cairo_set_dash) set_dash;
    decltype(&cairo_set_line_cap) set_line_cap;
    decltype(&cairo_set_line_join) set_line_join;
    decltype(&cairo_new_path) new_path;
    decltype(&cairo_new_sub_path) new_sub_path;
    decltype(&cairo_move_to) move_to;
    decltype(&cairo_line_to) line_to;
    decltype(&cairo_close_path) close_path;
    decltype(&cairo_arc) arc;
    decltype(&cairo_rectangle) rectangle;
    decltype(&cairo_stroke) stroke;
    decltype(&cairo_fill) fill;
    decltype(&cairo_fill_preserve) fill_preserve;
    decltype(&cairo_clip) clip;
    decltype(&cairo_select_font_face) select_font_face;
    decltype(&cairo_set_font_size) set_font_size;
    decltype(&cairo_text_extents) text_extents;
    decltype(&cairo_font_extents) font_extents;
    decltype(&cairo_show_text) show_text;
    decltype(&cairo_font_options_create) font_options_create;
    decltype(&cairo_font_options_destroy) font_options_destroy;
    decltype(&cairo_font_options_set_hint_metrics) font_options_set_hint_metrics;
    decltype(&cairo_set_font_options) set_font_options;
};

// The loaded library, or nullptr with `problem` set to one line naming the
// Debian package and the loader's reason.
const CairoLibrary* cairoLibrary(std::string& problem);

}  // namespace vok
