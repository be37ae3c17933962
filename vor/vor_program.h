#pragma once
// zerafinGLVOR's panel: the framework's hooks over the pure panel code.

#include <cstdio>

#include "controls/bindings.h"
#include "controls/controls.h"
#include "glpanel/panel.h"
#include "vor/vor_panel.h"

class SimLink;

class VorProgram : public Panel {
 public:
  explicit VorProgram(SimLink& link);
  Form1 Form() const override;
  bool LoadPanelTextures() override;
  bool DrawPanel() override;
  // Timer1 ticks and does nothing.

  // The hidden buttons' click handlers.
  void Command1Click() { ::Command1Click(state_); }
  void Command2Click() { ::Command2Click(state_); }
  void Command3Click() { ::Command3Click(state_); }
  void Command4Click() { ::Command4Click(state_); }

  const PanelVorState& State() const { return state_; }

  ControlSet* Controls() override { return &controls_; }
  Bindings* Keys() override { return &keys_; }
  InputRouter* Inputs() override { return &inputs_; }

 private:
  SimLink& link_;
  PanelVorState state_;
  // A drag turns a knob a degree for every 0.06 of the view's half height (8 pixels of 267).
  ControlSet controls_{0.06};
  Bindings keys_;
  InputRouter inputs_;
};
