#include "platform/cairo_library.h"

#include <dlfcn.h>

#if defined(__SANITIZE_ADDRESS__)
// Sanitizer builds: fontconfig, which cairo loads to find its font, keeps a
// few hundred bytes that it never frees. They are the system library's, and
// whatever runs a report picture (the tests clear the environment) must not
// count them as a leak of this program's.
extern "C" const char* __lsan_default_suppressions() {
    return "leak:libfontconfig.so\n";
}
// Nor write a count of them next to the program's one line of error.
extern "C" const char* __lsan_default_options() {
    return "print_suppressions=0";
}
#endif

namespace vok {

namespace {

// Every function is looked up, so that none is left unset; `missing` names
// the first that the library lacks.
template <typename Function>
void resolve(void* library, const char* name, Function& function, std::string& missing) {
    function = reinterpret_cast<Function>(dlsym(library, name));
    if (function == nullptr && missing.empty()) missing = name;
}

struct Loaded {
    const CairoLibrary* library = nullptr;
    std::string problem;
};

Loaded loadCairoLibrary() {
    static CairoLibrary api;
    void* library = dlopen("libcairo.so.2", RTLD_NOW | RTLD_LOCAL);
    if (library == nullptr) {
        const char* reason = dlerror();
        return {nullptr, std::string("report pictures need the cairo library (Debian package "
                                     "libcairo2): ") +
                             (reason != nullptr ? reason : "libcairo.so.2 cannot be loaded")};
    }
    std::string missing;
#define VOK_RESOLVE(name) resolve(library, "cairo_" #name, api.name, missing)
    VOK_RESOLVE(image_surface_create);
    VOK_RESOLVE(image_surface_create_for_data);
    VOK_RESOLVE(format_stride_for_width);
    VOK_RESOLVE(identity_matrix);
    VOK_RESOLVE(set_source_surface);
    VOK_RESOLVE(svg_surface_create_for_stream);
    VOK_RESOLVE(svg_surface_set_document_unit);
    VOK_RESOLVE(pdf_surface_create_for_stream);
    VOK_RESOLVE(pdf_surface_set_metadata);
    VOK_RESOLVE(surface_status);
    VOK_RESOLVE(surface_flush);
    VOK_RESOLVE(surface_finish);
    VOK_RESOLVE(surface_destroy);
    VOK_RESOLVE(create);
    VOK_RESOLVE(destroy);
    VOK_RESOLVE(status);
    VOK_RESOLVE(status_to_string);
    VOK_RESOLVE(save);
    VOK_RESOLVE(restore);
    VOK_RESOLVE(scale);
    VOK_RESOLVE(translate);
    VOK_RESOLVE(rotate);
    VOK_RESOLVE(set_source_rgba);
    VOK_RESOLVE(paint);
    VOK_RESOLVE(set_line_width);
    VOK_RESOLVE(set_dash);
    VOK_RESOLVE(set_line_cap);
    VOK_RESOLVE(set_line_join);
    VOK_RESOLVE(new_path);
    VOK_RESOLVE(new_sub_path);
    VOK_RESOLVE(move_to);
    VOK_RESOLVE(line_to);
    VOK_RESOLVE(close_path);
    VOK_RESOLVE(arc);
    VOK_RESOLVE(rectangle);
    VOK_RESOLVE(stroke);
    VOK_RESOLVE(fill);
    VOK_RESOLVE(fill_preserve);
    VOK_RESOLVE(clip);
    VOK_RESOLVE(select_font_face);
    VOK_RESOLVE(set_font_size);
    VOK_RESOLVE(text_extents);
    VOK_RESOLVE(font_extents);
    VOK_RESOLVE(show_text);
    VOK_RESOLVE(font_options_create);
    VOK_RESOLVE(font_options_destroy);
    VOK_RESOLVE(font_options_set_hint_metrics);
    VOK_RESOLVE(set_font_options);
#undef VOK_RESOLVE
    if (!missing.empty()) {
        dlclose(library);
        // SVG and PDF surfaces with units and metadata came with cairo 1.16.
        return {nullptr,
                "report pictures need the cairo library 1.16 or later (Debian package "
                "libcairo2): libcairo.so.2 has no " +
                    missing};
    }
    return {&api, {}};
}

}  // namespace

const CairoLibrary* cairoLibrary(std::string& problem) {
    static const Loaded loaded = loadCairoLibrary();
    problem = loaded.problem;
    return loaded.library;
}

}  // namespace vok
