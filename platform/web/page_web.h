#pragma once
// What the web backends share: the program's folder in the page's file system, the page's URL
// settings and its console.
//
// Implements: the folder the program runs from (its pictures are preloaded there from its .data
//   file, and it is the current folder from the start, as a desktop program started beside
//   them), the page's URL settings (`?display=gl135&fullscreen=1`), lines on the page's console
//   and the test hook of a frame put on screen.
// Emulates: the program's path (its name in /zerafin, from the page's Module.thisProgram,
//   which the build sets).
// Leaves out: everything of the page itself (display.html and display.js size the canvas, ask
//   for full screen and show the connection's state).
#include <optional>
#include <string>

// The folder the program runs from and finds its files in (no trailing separator).
inline constexpr const char* kWebProgramFolder = "/zerafin";

// The program's name ("zerafinGL135"), from its argv[0].
std::string WebProgramName();

// The value of the URL setting `name` of the page (`?name=value`), or nothing.
std::optional<std::string> WebUrlSetting(const char* name);

// The canvas the displays draw on (the page's <canvas id="canvas">), as html5.h names it.
inline constexpr const char* kWebCanvas = "#canvas";

// A frame is on screen: tells the page's test hook (ZerafinNet.frame), when the page has one.
void WebFrameShown(bool with_data);
