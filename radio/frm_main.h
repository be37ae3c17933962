#pragma once
// frmMain: the radio display's one window, a radio stack picture with six labels over it.

#include <map>

#include "controls/bindings.h"
#include "controls/controls.h"
#include "forms/forms.h"
#include "radio/readout.h"
#include "zerafin_programs.h"

class LinkSession;
struct WindowSettings;

// The window's title and its picture, as the list of programs gives them.
inline constexpr const char* kRadioCaption = Listed("ZerafinRADIO").title;
inline constexpr const char* kRadioPictureFile = Listed("ZerafinRADIO").pictures[0];

// The picture Picture1 holds until the load event replaces it: a 320 x 240 radio stack.
Picture BuiltInRadioPicture();

class frmMain {
 public:
  // Lays the form out; the load event loads the picture, the unload event ends `session`, and
  // the timer reads the radios through its link.
  explicit frmMain(LinkSession& session);
  frmMain(const frmMain&) = delete;
  frmMain& operator=(const frmMain&) = delete;

  Form form;
  PictureBox Picture1;
  Label Label4;
  Label Label5;
  Timer Timer1;
  // Runs while the link is down: opens it again about once a second.
  Timer ReconnectTimer;
  // The control arrays: only comu2(0) and nav2(0), nav2(1), nav2(3) exist.
  Label& comu2(int index) { return comu2_.at(index); }
  Label& nav2(int index) { return nav2_.at(index); }

  // The link went down (at start, or in a tick): every label shows its no-data text and the
  // reconnect timer runs in place of Timer1.
  void LinkDown();
  // The link is open: Timer1 runs, the reconnect timer stops.
  void LinkUp();
  // Sets the six labels' captions, each to its text.
  void ShowRadios(const RadioTexts& texts);

  // The six readouts as controls, each with an outer and an inner knob, in Tab order: COM1,
  // NAV1, COM2, NAV2, transponder, ADF. Their turns are written at the start of each tick.
  ControlSet Controls;
  // The keys by default (Tab, Shift+Tab, Up, Down, PageUp, PageDown), and what the settings
  // bind.
  Bindings Keys;
  InputRouter Inputs;
  // Draws the frame around the selected readout.
  void ShowSelection();

  // Where the form loads its picture from (the current directory by default).
  std::string picture_path = kRadioPictureFile;

 private:
  LinkSession& session_;
  std::map<int, Label> comu2_;
  std::map<int, Label> nav2_;
  std::vector<Label*> readouts_;  // in the controls' order
};

// Opens frmMain where the settings say, at their size: the picture and the labels are drawn
// scaled to the window, keeping their proportions (so also when the user resizes it).
void PlaceFrmMain(frmMain& frm, const WindowSettings& settings);
