#pragma once
// Modal message boxes, as the programs use them: a text, a title, an icon and OK or Yes/No.

#include <string>

enum class MessageIcon { None, Question, Exclamation, Information, Critical };
enum class MessageButtons { Ok, YesNo };
enum class MessageAnswer { Ok, Yes, No };

// Shows the box and waits for the user's answer (Return picks the first button, Escape the
// last). Implemented by the platform backend.
MessageAnswer ShowMessageBox(const std::string& text, const std::string& title, MessageIcon icon,
                             MessageButtons buttons);

// Empty when the programs can open windows here; otherwise one line saying why not, naming
// what was looked for (on Linux: DISPLAY and WAYLAND_DISPLAY; a video driver the user chose
// with SDL_VIDEODRIVER is taken as it is). Implemented by the platform backend.
std::string DisplayProblem();
