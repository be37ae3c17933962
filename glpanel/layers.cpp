/*
 * Replays a draw list op by op in plain arithmetic, keeping a running placement, a stack of saved
 * placements and a copy of the blend and depth state. Quads, flags and cases are recorded with
 * whatever is in force when they come up, so an op affects what follows it and not what came
 * before. The state left at the end goes out in end_state, ready to be the start of the next pass.
 */
#include "glpanel/layers.h"

#include <cmath>
#include <numbers>

namespace {

// A model-view matrix made of translations and turns about z only.
struct Placement {
  double x = 0, y = 0, z = 0;
  // Turns about one axis simply add up, so a single sum of degrees stands for any number of them.
  double angle = 0;
  bool single = false;
};

// With the frame turned by 90 degrees, a move of (1, 0) adds (0, 1) to the position. Depth lies
// along the turn axis and adds directly.
Placement Translated(const Placement& m, double x, double y, double z) {
  // A translation is applied in the matrix's own (turned) frame.
  const double rad = m.angle * std::numbers::pi / 180.0;
  Placement out = m;
  out.x += x * std::cos(rad) - y * std::sin(rad);
  out.y += x * std::sin(rad) + y * std::cos(rad);
  out.z += z;
  return out;
}

}  // namespace

ResolvedFrame ResolveLayers(const DrawList& list, const LayerGlState& start) {
  ResolvedFrame frame;
  LayerGlState state = start;
  Placement current;
  std::vector<Placement> stack;
  int clears = 0;
  int clip = 0;
  for (const DrawOp& op : list) {
    switch (op.kind) {
      case DrawOp::Kind::Clear:
        ++clears;
        break;
      case DrawOp::Kind::LoadIdentity:
      case DrawOp::Kind::LoadPlacement:  // the instrument's own frame; its move on screen aside
        current = Placement{};
        break;
      case DrawOp::Kind::PushMatrix:
        stack.push_back(current);
        break;
      case DrawOp::Kind::PopMatrix:
        // pop_back on an empty vector is undefined, so an unmatched pop keeps the current
        // placement and is reported instead.
        if (stack.empty()) {
          frame.stack_underflow = true;
        } else {
          current = stack.back();
          stack.pop_back();
        }
        break;
      case DrawOp::Kind::Translate:
        current = Translated(current, op.x, op.y, op.z);
        break;
      case DrawOp::Kind::Rotate:
        current.angle += op.angle;
        current.single = op.single;
        break;
      case DrawOp::Kind::BlendFunc:
        state.src = op.src;
        state.dst = op.dst;
        break;
      case DrawOp::Kind::EnableBlend:
        state.blend_enabled = true;
        break;
      case DrawOp::Kind::DisableDepthTest:
        state.depth_test = false;
        break;
      case DrawOp::Kind::Case:
        // A Case op carries the case's number in slot and its radius in x.
        frame.cases.push_back({op.slot, current.x, current.y, current.z, op.x});
        break;
      case DrawOp::Kind::Clip: {
        clip = op.slot;
        // Clip 0 ends clipping and needs no case. Other numbers must have been marked earlier in
        // the list.
        bool known = clip == 0;
        for (const ResolvedCase& c : frame.cases) known = known || c.id == clip;
        if (!known) frame.clip_to_unknown_case = true;
        break;
      }
      case DrawOp::Kind::Flag:
        frame.flags.push_back({current.x, current.y, current.z, frame.layers.size()});
        break;
      case DrawOp::Kind::Quad: {
        ResolvedLayer layer;
        layer.slot = op.slot;
        layer.quad = op.quad;
        layer.x = current.x;
        layer.y = current.y;
        layer.z = current.z;
        layer.angle = current.angle;
        layer.single = current.single;
        layer.blend_enabled = state.blend_enabled;
        layer.src = state.src;
        layer.dst = state.dst;
        layer.depth_test = state.depth_test;
        layer.clears_before = clears;
        layer.clip = clip;
        frame.layers.push_back(layer);
        break;
      }
    }
  }
  frame.end_state = state;
  frame.stack_depth_at_end = static_cast<int>(stack.size());
  frame.end_x = current.x;
  frame.end_y = current.y;
  frame.end_z = current.z;
  frame.end_angle = current.angle;
  return frame;
}

double WrapDegrees(double degrees) {
  // fmod keeps the sign of its first argument: -400 gives -40, and adding 360 makes it 320.
  double wrapped = std::fmod(degrees, 360.0);
  if (wrapped < 0) wrapped += 360.0;
  // fmod of a value a hair under a multiple of 360 can round up to 360 after the addition.
  if (wrapped >= 360.0) wrapped -= 360.0;
  return wrapped;
}
