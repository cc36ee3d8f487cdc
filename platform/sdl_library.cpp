/*
 * Loads SDL2 by name with dlopen and fills a static table of function pointers from its symbols.
 * sdlLibrary runs the load once and caches the result, success or nullptr, so later calls neither
 * reload nor retry. If any one entry point is missing, the library is closed again and nullptr is
 * returned. Callers therefore get either a complete table or none.
 */
#include "platform/sdl_library.h"

#include <dlfcn.h>

namespace vok {

namespace {

// Casts dlsym's untyped result to the exact pointer type the table declares with decltype. False
// when the name is not found.
template <typename Function>
bool resolve(void* library, const char* name, Function& function) {
    function = reinterpret_cast<Function>(dlsym(library, name));
    return function != nullptr;
}

const SdlLibrary* loadSdlLibrary() {
    // Static, so the pointers outlive this call. After a failure the partly filled table stays,
    // but it is never handed out.
    static SdlLibrary api;
    // RTLD_NOW resolves the library's own symbols at load, so missing dependencies fail here
    // rather than at a later call. RTLD_LOCAL keeps its symbols out of later symbol lookups.
    void* library = dlopen("libSDL2-2.0.so.0", RTLD_NOW | RTLD_LOCAL);
    if (library == nullptr) return nullptr;
    // && stops at the first name that is missing.
    const bool complete = resolve(library, "SDL_SetHint", api.SetHint) &&
                          resolve(library, "SDL_InitSubSystem", api.InitSubSystem) &&
                          resolve(library, "SDL_QuitSubSystem", api.QuitSubSystem) &&
                          resolve(library, "SDL_CreateWindow", api.CreateWindow) &&
                          resolve(library, "SDL_DestroyWindow", api.DestroyWindow) &&
                          resolve(library, "SDL_CreateRenderer", api.CreateRenderer) &&
                          resolve(library, "SDL_DestroyRenderer", api.DestroyRenderer) &&
                          resolve(library, "SDL_CreateTexture", api.CreateTexture) &&
                          resolve(library, "SDL_DestroyTexture", api.DestroyTexture) &&
                          resolve(library, "SDL_UpdateTexture", api.UpdateTexture) &&
                          resolve(library, "SDL_RenderCopy", api.RenderCopy) &&
                          resolve(library, "SDL_RenderPresent", api.RenderPresent) &&
                          resolve(library, "SDL_GetWindowID", api.GetWindowID) &&
                          resolve(library, "SDL_GetMouseFocus", api.GetMouseFocus) &&
                          resolve(library, "SDL_StartTextInput", api.StartTextInput) &&
                          resolve(library, "SDL_FlushEvents", api.FlushEvents) &&
                          resolve(library, "SDL_SetWindowTitle", api.SetWindowTitle) &&
                          resolve(library, "SDL_PollEvent", api.PollEvent) &&
                          resolve(library, "SDL_GetWindowPosition", api.GetWindowPosition) &&
                          resolve(library, "SDL_GetCurrentVideoDriver", api.GetCurrentVideoDriver);
    if (!complete) {
        dlclose(library);
        return nullptr;
    }
    return &api;
}

}  // namespace

const SdlLibrary* sdlLibrary() {
    // A function-local static is initialised once, even with concurrent first calls, and a failed
    // load stays cached as nullptr.
    static const SdlLibrary* const loaded = loadSdlLibrary();
    return loaded;
}

}  // namespace vok
