#pragma once
// The SDL2 message box, for the backends that show it from a thread of their own.
#include <atomic>
#include <string>

#include "forms/message_box.h"

// ShowMessageBox; when `abandoned` is set by the time the box fails (its process was ended
// because the program is ending), nothing is said about the failure.
MessageAnswer ShowMessageBoxSdl2(const std::string& text, const std::string& title,
                                 MessageIcon icon, MessageButtons buttons,
                                 const std::atomic<bool>* abandoned);
