// Message boxes on Windows.
//
// Implements: MessageBoxA with OK or Yes/No and the question, exclamation, information and stop
//   icons, owned by no window.
// Emulates: nothing.
// Leaves out: nothing the programs ask for.
#include <windows.h>

#include "forms/message_box.h"

MessageAnswer ShowMessageBox(const std::string& text, const std::string& title, MessageIcon icon,
                             MessageButtons buttons) {
  UINT type = buttons == MessageButtons::YesNo ? MB_YESNO : MB_OK;
  switch (icon) {
    case MessageIcon::Question:
      type |= MB_ICONQUESTION;
      break;
    case MessageIcon::Exclamation:
      type |= MB_ICONEXCLAMATION;
      break;
    case MessageIcon::Information:
      type |= MB_ICONINFORMATION;
      break;
    case MessageIcon::Critical:
      type |= MB_ICONSTOP;
      break;
    case MessageIcon::None:
      break;
  }
  const int answer = MessageBoxA(nullptr, text.c_str(), title.c_str(), type);
  if (buttons == MessageButtons::Ok) return MessageAnswer::Ok;
  return answer == IDYES ? MessageAnswer::Yes : MessageAnswer::No;
}
