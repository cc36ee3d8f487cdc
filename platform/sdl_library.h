// The SDL2 entry points that the plot window uses, resolved from the shared
// library when a plot window first opens. Batch conversions and the terminal
// panel then never pay for loading SDL2 and the many display and sound
// libraries it pulls in: a batch run starts in a few milliseconds.
#pragma once

#include <SDL.h>

namespace vok {

struct SdlLibrary {
    decltype(&SDL_SetHint) SetHint;
    decltype(&SDL_InitSubSystem) InitSubSystem;
    decltype(&SDL_QuitSubSystem) QuitSubSystem;
    decltype(&SDL_CreateWindow) CreateWindow;
    decltype(&SDL_DestroyWindow) DestroyWindow;
    decltype(&SDL_CreateRenderer) CreateRenderer;
    decltype(&SDL_DestroyRenderer) DestroyRenderer;
    decltype(&SDL_CreateTexture) CreateTexture;
    decltype(&SDL_DestroyTexture) DestroyTexture;
    decltype(&SDL_UpdateTexture) UpdateTexture;
    decltype(&SDL_RenderCopy) RenderCopy;
    decltype(&SDL_RenderPresent) RenderPresent;
    decltype(&SDL_GetWindowID) GetWindowID;
    decltype(&SDL_GetMouseFocus) GetMouseFocus;
    decltype(&SDL_StartTextInput) StartTextInput;
    decltype(&SDL_FlushEvents) FlushEvents;
    decltype(&SDL_SetWindowTitle) SetWindowTitle;
    decltype(&SDL_PollEvent) PollEvent;
    decltype(&SDL_GetWindowPosition) GetWindowPosition;
    decltype(&SDL_GetCurrentVideoDriver) GetCurrentVideoDriver;
};

// The loaded library, or nullptr when SDL2 is not installed (the plot window
// then reports that no display is available).
const SdlLibrary* sdlLibrary();

}  // namespace vok
