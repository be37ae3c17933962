#pragma once
// Draw what moves: a panel's pass reaches the screen only when its frame differs from the one on
// screen. The panel builds its frame as a draw list every pass; the list holds everything the
// frame shows (every read value, the no-data flags, the knobs and highlights), so a pass whose
// list equals the last drawn one shows the same pixels and is neither drawn nor swapped. What the
// list cannot hold (the window's size, its mode, a new context, an expose) asks for a redraw.

#include "glpanel/draw_list.h"

class PassChanges {
 public:
  // Every pass drawn in full, as the panels once did (ZERAFIN_DRAW_ALL: comparisons, benchmarks).
  bool draw_everything = false;

  // The next pass is drawn whatever its list: the window was resized, rebuilt or exposed.
  // `new_context`: the GL context is a new one, so nothing made in the old one is kept.
  void RedrawNext(bool new_context = false) {
    redraw_ = true;
    new_context_ = new_context || new_context_;
  }
  // True when the pass must be drawn (its list differs from the last drawn one, or a redraw was
  // asked); the list is then kept as the one on screen. False marks the pass skipped.
  bool ShouldDraw(const DrawList& list);
  // Whether the last pass was skipped, once: the panel program swaps only a drawn pass.
  bool TakeSkipped() {
    const bool skipped = skipped_;
    skipped_ = false;
    return skipped;
  }
  // Whether the context changed since the last call (the GL side drops what it made in it).
  bool TakeNewContext() {
    const bool fresh = new_context_;
    new_context_ = false;
    return fresh;
  }

 private:
  DrawList on_screen_;
  bool redraw_ = true;
  bool new_context_ = true;
  bool skipped_ = false;
};

// Two ops that issue the same GL calls.
bool SameOp(const DrawOp& a, const DrawOp& b);
bool SameList(const DrawList& a, const DrawList& b);

// The process's panel (one per program).
PassChanges& PanelPassChanges();
