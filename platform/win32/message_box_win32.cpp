// Message boxes on Windows.
//
// Implements: MessageBoxA with OK or Yes/No and the question, exclamation, information and stop
//   icons, owned by no window; a line on standard error once the box is up and takes keys (a
//   hook on the thread's window messages), brought to the foreground with the keyboard focus, or why no box could be shown, with the default
//   answer (OK, or No).
// Emulates: nothing.
// Leaves out: nothing the programs ask for.
#include <windows.h>

#include <cstdio>

#include "common/program_name.h"
#include "forms/message_box.h"

namespace {

// The box being shown on this thread, until it has said that it is up.
thread_local const char* announced_title = nullptr;

// Says on standard error when the box is active and takes keys, so whoever drives the program
// (a script, or a person at a terminal) knows what the window in front is asking.
LRESULT CALLBACK AnnounceWhenActive(int code, WPARAM wparam, LPARAM lparam) {
  if (code == HC_ACTION && announced_title != nullptr) {
    const CWPRETSTRUCT* message = reinterpret_cast<const CWPRETSTRUCT*>(lparam);
    char window_class[16] = {};
    if (message->message == WM_ACTIVATE && LOWORD(message->wParam) != WA_INACTIVE &&
        GetClassNameA(message->hwnd, window_class, sizeof window_class) != 0 &&
        lstrcmpA(window_class, "#32770") == 0) {
      ErrorLine(std::string("message box: ") + announced_title);
      announced_title = nullptr;
    }
  }
  return CallNextHookEx(nullptr, code, wparam, lparam);
}

}  // namespace

MessageAnswer ShowMessageBox(const std::string& text, const std::string& title, MessageIcon icon,
                             MessageButtons buttons) {
  // In front with the keyboard focus, though the program has no window of its own yet.
  // In front of every window, also another program's (the radio's, say), with the focus.
  UINT type = (buttons == MessageButtons::YesNo ? MB_YESNO : MB_OK) | MB_SETFOREGROUND | MB_TOPMOST;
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
  announced_title = title.c_str();
  HHOOK hook = SetWindowsHookExA(WH_CALLWNDPROCRET, AnnounceWhenActive, nullptr,
                                 GetCurrentThreadId());
  const int answer = MessageBoxA(nullptr, text.c_str(), title.c_str(), type);
  const DWORD error = answer == 0 ? GetLastError() : 0;
  if (hook != nullptr) UnhookWindowsHookEx(hook);
  announced_title = nullptr;
  if (answer == 0) {
    // No box could be shown: say so on standard error with the system's reason, and take the
    // default answer.
    char reason[256] = "unknown error";
    FormatMessageA(FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS, nullptr, error, 0,
                   reason, sizeof reason, nullptr);
    // The system's text ends with a line break.
    for (int n = lstrlenA(reason); n > 0 && (reason[n - 1] == '\r' || reason[n - 1] == '\n' ||
                                            reason[n - 1] == ' ');) {
      reason[--n] = '\0';
    }
    ErrorLines(title + ": " + text);
    ErrorLine(std::string("message box failed: MessageBoxA: ") + reason + " (" +
              std::to_string(static_cast<unsigned long>(error)) + ")");
  }
  if (buttons == MessageButtons::Ok) return MessageAnswer::Ok;
  return answer == IDYES ? MessageAnswer::Yes : MessageAnswer::No;
}

// A Windows desktop always has a screen to open windows on.
std::string DisplayProblem() { return {}; }
