/*
 * Fits the line breaks of a message to the platform's boxes before the backend shows it.
 */
#include "glpanel/gl_platform.h"

std::string LineFeedBreaks(const std::string& text) {
  std::string shown = text;
  for (std::size_t i = 0; i < shown.size(); ++i) {
    // A pair of "\r\n" is kept: "a\rb\r\nc\r" becomes "a\nb\r\nc\n".
    if (shown[i] == '\r' && (i + 1 == shown.size() || shown[i + 1] != '\n')) shown[i] = '\n';
  }
  return shown;
}

MessageAnswer GlPlatform::ShowMessage(const std::string& text, const std::string& title,
                                      MessageIcon icon, MessageButtons buttons) {
  if (Traits().boxes_break_on_line_feed) {
    return ShowMessageBox(LineFeedBreaks(text), title, icon, buttons);
  }
  return ShowMessageBox(text, title, icon, buttons);
}
