/*
 * Compares a pass's draw list with the last drawn one, op by op and in order, to decide whether
 * the pass is drawn.
 */
#include "glpanel/pass_changes.h"

#include <cstring>

bool SameOp(const DrawOp& a, const DrawOp& b) {
  // Angles are compared bit for bit: any change of a turn may move a pixel.
  return a.kind == b.kind && a.x == b.x && a.y == b.y && a.z == b.z &&
         std::memcmp(&a.angle, &b.angle, sizeof a.angle) == 0 && a.single == b.single &&
         a.src == b.src && a.dst == b.dst && a.slot == b.slot && a.quad == b.quad &&
         a.base == b.base;
}

bool SameList(const DrawList& a, const DrawList& b) {
  // Keeps b[i] in range below; two empty lists count as the same.
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i) {
    if (!SameOp(a[i], b[i])) return false;
  }
  return true;
}

bool PassChanges::ShouldDraw(const DrawList& list) {
  // A pending redraw bypasses the comparison and is used up by this one pass.
  if (!redraw_ && SameList(list, on_screen_)) {
    skipped_ = true;
    return false;
  }
  redraw_ = false;
  skipped_ = false;
  // A skipped pass needs no copy, as its list already equals this one.
  on_screen_ = list;
  return true;
}

PassChanges& PanelPassChanges() {
  static PassChanges changes;
  return changes;
}
