// Message boxes over SDL2.
//
// Implements: modal boxes with a title, a text, OK or Yes/No (Return picks the first button,
//   Escape the last), the keyboard focus on the box when it opens, icons as SDL's error, warning and information kinds; a line on standard
//   error as the box goes up.
// Emulates: a box with no display to show it on: the title, the text and SDL's reason go to
//   standard error and the default answer (OK, or No) comes back.
// Leaves out: the question icon (shown as information); carriage-return line breaks (SDL breaks
//   on a line feed: the GL framework turns them before it calls).
#include <SDL.h>

#include <cstdio>

#include "forms/message_box.h"
#include "platform/sdl2/box_focus_x11_sdl2.h"

MessageAnswer ShowMessageBox(const std::string& text, const std::string& title, MessageIcon icon,
                             MessageButtons buttons) {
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
  std::fprintf(stderr, "message box: %s\n", title.c_str());
  int shown = 0;
  {
    // The box takes the keyboard focus where no window manager gives it.
    BoxFocusX11 focus(title);
    shown = SDL_ShowMessageBox(&data, &pressed);
  }
  if (shown != 0) {
    // No box could be shown: say it on standard error, with SDL's reason, and take the default
    // answer.
    std::fprintf(stderr, "%s: %s\n", title.c_str(), text.c_str());
    std::fprintf(stderr, "message box failed: %s\n", SDL_GetError());
    return buttons == MessageButtons::YesNo ? MessageAnswer::No : MessageAnswer::Ok;
  }
  if (buttons == MessageButtons::Ok) return MessageAnswer::Ok;
  return pressed == 1 ? MessageAnswer::Yes : MessageAnswer::No;
}
