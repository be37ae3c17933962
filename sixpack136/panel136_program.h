#pragma once
// zerafinGL136's panel: the framework's hooks over the pure panel code.

#include "glpanel/panel.h"
#include "sixpack136/panel136.h"

class SimLink;

class Panel136Program : public Panel {
 public:
  explicit Panel136Program(SimLink& link) : link_(link) {}
  Form1 Form() const override;
  bool LoadPanelTextures() override;
  bool DrawPanel() override;
  // Timer1 ticks and does nothing.

  const Panel136State& State() const { return state_; }

 private:
  SimLink& link_;
  Panel136State state_;
};
