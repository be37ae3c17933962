#pragma once
// frmMain: the radio display's one window, a radio stack picture with six labels over it.

#include <map>

#include "forms/forms.h"

class SimLink;

inline constexpr const char* kRadioCaption = "Proyecto Zerafin RADIO 1.0";
inline constexpr const char* kRadioPictureFile = "GRUPORADIO.JPG";

// The picture Picture1 holds until the load event replaces it: a 320 x 240 radio stack.
Picture BuiltInRadioPicture();

class frmMain {
 public:
  // Lays the form out; the load event loads the picture, the unload event closes `link`, and
  // the timer reads the radios through it.
  explicit frmMain(SimLink& link);
  frmMain(const frmMain&) = delete;
  frmMain& operator=(const frmMain&) = delete;

  Form form;
  PictureBox Picture1;
  Label Label4;
  Label Label5;
  Timer Timer1;
  // The control arrays: only comu2(0) and nav2(0), nav2(1), nav2(3) exist.
  Label& comu2(int index) { return comu2_.at(index); }
  Label& nav2(int index) { return nav2_.at(index); }

  // Where the form loads its picture from (the current directory by default).
  std::string picture_path = kRadioPictureFile;

 private:
  SimLink& link_;
  std::map<int, Label> comu2_;
  std::map<int, Label> nav2_;
};
