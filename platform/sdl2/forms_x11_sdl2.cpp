// The X11 part of the SDL2 form backend (platform/sdl2/forms_sdl2.cpp): what SDL has no call for.
//
// Implements: a form window without a maximise function, asked of the window manager through
//   Motif hints (_MOTIF_WM_HINTS), which the common X window managers honour.
// Emulates: nothing.
// Leaves out: window managers that ignore Motif hints (forms_sdl2.cpp undoes a maximise there),
//   and every video driver but X11 (the call does nothing under them).
#include <SDL.h>
#include <SDL_syswm.h>

// Asks the window manager for a window without a maximise function (Motif hints, which the
// common X window managers honour); SDL has no call for it.
void DropMaximiseSdl2(SDL_Window* window) {
#if defined(SDL_VIDEO_DRIVER_X11)
  SDL_SysWMinfo info;
  SDL_VERSION(&info.version);
  if (!SDL_GetWindowWMInfo(window, &info) || info.subsystem != SDL_SYSWM_X11) return;
  enum : unsigned long {
    kFunctions = 1,
    kDecorations = 2,  // which fields count
    kResize = 2,
    kMove = 4,
    kMinimize = 8,
    kClose = 32,  // functions
    kAllDecorations = 1
  };
  // flags, functions, decorations, input mode, status
  long hints[5] = {kFunctions | kDecorations, kResize | kMove | kMinimize | kClose, kAllDecorations,
                   0, 0};
  Display* display = info.info.x11.display;
  const Atom motif = XInternAtom(display, "_MOTIF_WM_HINTS", False);
  XChangeProperty(display, info.info.x11.window, motif, motif, 32, PropModeReplace,
                  reinterpret_cast<unsigned char*>(hints), 5);
  XFlush(display);
#else
  (void)window;
#endif
}
