#pragma once
// zerafinGL135's panel: the framework's hooks over the pure panel code.

#include "glpanel/panel.h"
#include "sixpack135/panel135.h"

class SimLink;

class Panel135Program : public Panel {
 public:
  explicit Panel135Program(SimLink& link) : link_(link) {}
  Form1 Form() const override;
  bool LoadPanelTextures() override;
  bool DrawPanel() override;
  void Timer1Tick() override;

  const Panel135State& State() const { return state_; }

 private:
  SimLink& link_;
  Panel135State state_;
};
