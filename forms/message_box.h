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
