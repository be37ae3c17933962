// Message boxes in a browser (forms/message_box.h).
//
// Implements: the box as a panel over the page, its text kept as written (lines broken where it
//   breaks them), its title and its buttons (OK, or Yes and No), Return for the first button and
//   Escape for the last; the program waits for the answer while the browser goes on (Asyncify).
//   Each box also goes to the page's console, so a test or a remote console reads it. Whether
//   there is a canvas to draw on (DisplayProblem).
// Emulates: the box's icon as a word before its title ("Error", "Question", ...).
// Leaves out: boxes of other windows (a page has one box at a time: the next waits for it).
#include <emscripten/emscripten.h>

#include <cstdio>
#include <string>

#include "forms/message_box.h"
#include "platform/web/page_web.h"

EM_ASYNC_JS(int, zerafin_box, (const char* text_c, const char* title_c, const char* icon_c,
                               int yes_no), {
  var text = UTF8ToString(text_c), title = UTF8ToString(title_c), icon = UTF8ToString(icon_c);
  if (typeof document == "undefined" || !document.body) return 0;
  while (Module.zerafinBoxUp) await Module.zerafinBoxUp;
  var done;
  Module.zerafinBoxUp = new Promise(function(resolve) { done = resolve; });
  var shade = document.createElement("div");
  shade.className = "zerafin-box";
  shade.setAttribute("role", "alertdialog");
  shade.style.cssText = "position:fixed;inset:0;display:flex;align-items:center;" +
      "justify-content:center;background:rgba(0,0,0,0.5);z-index:1000;font:16px sans-serif";
  var box = document.createElement("div");
  box.style.cssText = "background:#f0f0f0;color:#000;min-width:16em;max-width:90vw;" +
      "padding:1em;border:1px solid #888;box-shadow:0 0 1em #000";
  var head = document.createElement("div");
  head.style.cssText = "font-weight:bold;margin-bottom:0.6em";
  head.textContent = (icon ? icon + ": " : "") + title;
  var body = document.createElement("div");
  body.style.cssText = "white-space:pre-wrap;margin-bottom:1em";
  body.textContent = text;
  var buttons = document.createElement("div");
  buttons.style.cssText = "text-align:right";
  box.append(head, body, buttons);
  shade.append(box);
  var answer = await new Promise(function(resolve) {
    var names = yes_no ? ["Yes", "No"] : ["OK"];
    var onKey = function(e) {
      if (e.key == "Enter" || e.key == "Escape") {
        e.preventDefault();
        e.stopPropagation();
        finish(e.key == "Enter" ? 0 : names.length - 1);
      }
    };
    var finish = function(i) {
      window.removeEventListener("keydown", onKey, true);
      shade.remove();
      resolve(i);
    };
    names.forEach(function(name, i) {
      var b = document.createElement("button");
      b.textContent = name;
      b.style.cssText = "margin-left:0.5em;min-width:5em;font:inherit";
      b.addEventListener("click", function() { finish(i); });
      buttons.append(b);
    });
    window.addEventListener("keydown", onKey, true);
    document.body.append(shade);
    buttons.firstChild.focus();
  });
  Module.zerafinBoxUp = null;
  done();
  return answer;
});

EM_JS(int, zerafin_has_canvas, (), {
  return (typeof Module != "undefined" && Module.canvas) ||
         (typeof document != "undefined" && document.getElementById("canvas")) ? 1 : 0;
});

namespace {

// The answer: 0 the first button, 1 the second.
const char* IconWord(MessageIcon icon) {
  switch (icon) {
    case MessageIcon::None:
      return "";
    case MessageIcon::Question:
      return "Question";
    case MessageIcon::Exclamation:
      return "Warning";
    case MessageIcon::Information:
      return "Information";
    case MessageIcon::Critical:
      return "Error";
  }
  return "";
}

}  // namespace

MessageAnswer ShowMessageBox(const std::string& text, const std::string& title, MessageIcon icon,
                             MessageButtons buttons) {
  std::fprintf(stderr, "%s: %s\n", title.c_str(), text.c_str());
  const bool yes_no = buttons == MessageButtons::YesNo;
  const int answer = zerafin_box(text.c_str(), title.c_str(), IconWord(icon), yes_no ? 1 : 0);
  if (!yes_no) return MessageAnswer::Ok;
  return answer == 0 ? MessageAnswer::Yes : MessageAnswer::No;
}

std::string DisplayProblem() {
  if (zerafin_has_canvas() != 0) return {};
  return "this page has no <canvas id=\"canvas\"> to draw on";
}
