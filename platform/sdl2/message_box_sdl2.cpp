// Message boxes over SDL2.
//
// Implements: modal boxes with a title, a text, OK or Yes/No (Return picks the first button,
//   Escape the last), the keyboard focus on the box when it opens, icons as SDL's error, warning and information kinds; a line on standard
//   error as the box goes up.
// Emulates: a box with no display to show it on: the title, the text and SDL's reason go to
//   standard error and the default answer (OK, or No) comes back.
// The display check: SDL's video driver as SDL picks it; one that draws into no screen
//   (offscreen, dummy) is no display, unless the user named it in SDL_VIDEODRIVER.
// Leaves out: the question icon (shown as information); carriage-return line breaks (SDL breaks
//   on a line feed: the GL framework turns them before it calls).
#include <SDL.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "common/program_name.h"
#include "forms/message_box.h"
#include "platform/sdl2/box_focus_x11_sdl2.h"
#include "platform/sdl2/message_box_sdl2.h"

MessageAnswer ShowMessageBox(const std::string& text, const std::string& title, MessageIcon icon,
                             MessageButtons buttons) {
  return ShowMessageBoxSdl2(text, title, icon, buttons, nullptr);
}

MessageAnswer ShowMessageBoxSdl2(const std::string& text, const std::string& title,
                                 MessageIcon icon, MessageButtons buttons,
                                 const std::atomic<bool>* abandoned) {
  Uint32 flags = 0;
  switch (icon) {
    case MessageIcon::Critical:
      flags = SDL_MESSAGEBOX_ERROR;
      break;
    case MessageIcon::Exclamation:
      flags = SDL_MESSAGEBOX_WARNING;
      break;
    case MessageIcon::Question:
    case MessageIcon::Information:
    case MessageIcon::None:
      flags = SDL_MESSAGEBOX_INFORMATION;
      break;
  }
  SDL_MessageBoxButtonData yes_no[] = {
      {SDL_MESSAGEBOX_BUTTON_RETURNKEY_DEFAULT, 1, "Yes"},
      {SDL_MESSAGEBOX_BUTTON_ESCAPEKEY_DEFAULT, 0, "No"},
  };
  SDL_MessageBoxButtonData ok[] = {
      {SDL_MESSAGEBOX_BUTTON_RETURNKEY_DEFAULT | SDL_MESSAGEBOX_BUTTON_ESCAPEKEY_DEFAULT, 2, "OK"},
  };
  SDL_MessageBoxData data{};
  data.flags = flags;
  data.title = title.c_str();
  data.message = text.c_str();
  if (buttons == MessageButtons::YesNo) {
    data.numbuttons = 2;
    data.buttons = yes_no;
  } else {
    data.numbuttons = 1;
    data.buttons = ok;
  }
  int pressed = -1;
  // Said before the box appears (the call blocks until it is answered): whoever drives the
  // program, a script or a person at a terminal, knows what the window that comes is asking.
  ErrorLine("message box: " + title);
  int shown = 0;
  {
    // The box takes the keyboard focus where no window manager gives it.
    BoxFocusX11 focus(title);
    shown = SDL_ShowMessageBox(&data, &pressed);
  }
  if (shown != 0 && abandoned != nullptr && *abandoned) {
    return buttons == MessageButtons::YesNo ? MessageAnswer::No : MessageAnswer::Ok;
  }
  if (shown != 0) {
    // No box could be shown: say it on standard error, with SDL's reason, and take the default
    // answer.
    ErrorLines(title + ": " + text);
    ErrorLine(std::string("message box failed: ") + SDL_GetError());
    return buttons == MessageButtons::YesNo ? MessageAnswer::No : MessageAnswer::Ok;
  }
  if (buttons == MessageButtons::Ok) return MessageAnswer::Ok;
  return pressed == 1 ? MessageAnswer::Yes : MessageAnswer::No;
}

namespace {
std::string Variable(const char* name) {
  const char* value = std::getenv(name);
  if (value == nullptr || *value == '\0') return std::string(name) + " is not set";
  return std::string(name) + "=" + value + " cannot be opened";
}
}  // namespace

std::string DisplayProblem() {
  // A driver the user chose is taken as it is, a display or not (tests draw off screen).
  const char* chosen = std::getenv("SDL_VIDEODRIVER");
  if (chosen != nullptr && *chosen != '\0') return {};
  const std::string none = "no display to open windows on (" + Variable("DISPLAY") + ", " +
                           Variable("WAYLAND_DISPLAY");
  const char* x_display = std::getenv("DISPLAY");
  const char* wayland = std::getenv("WAYLAND_DISPLAY");
  const bool has_x = x_display != nullptr && *x_display != '\0';
  const bool has_wayland = wayland != nullptr && *wayland != '\0';
  if (!has_x && !has_wayland) {
    return none + "; SDL_VIDEODRIVER=DRIVER picks another video driver)";
  }
  // With no Wayland display named, X alone: SDL would try Wayland's default socket too.
  if (!has_wayland) SDL_SetHint(SDL_HINT_VIDEODRIVER, "x11");
  if (SDL_WasInit(SDL_INIT_VIDEO) == 0 && SDL_InitSubSystem(SDL_INIT_VIDEO) != 0) {
    return none + ")";
  }
  // SDL may fall back on drivers that draw into memory: nobody would see the windows.
  const char* driver = SDL_GetCurrentVideoDriver();
  if (driver == nullptr || std::strcmp(driver, "offscreen") == 0 ||
      std::strcmp(driver, "dummy") == 0 || std::strcmp(driver, "evdev") == 0) {
    SDL_QuitSubSystem(SDL_INIT_VIDEO);
    return none + ")";
  }
  return {};
}
