#pragma once
// A draw list read back as layers: for every quad, where it lands and how it is blended, after
// the matrix stack has been composed. Used by the panels' tests; needs no GL.

#include <vector>

#include "glpanel/draw_list.h"

// The GL state a draw list meets and leaves (model-view matrix aside).
struct LayerGlState {
  bool blend_enabled = true;
  BlendFactor src = BlendFactor::SrcAlpha;  // what InitGlState sets
  BlendFactor dst = BlendFactor::One;
  bool depth_test = true;
};

struct ResolvedLayer {
  int slot = -1;
  QuadKind quad = QuadKind::Gauge;
  double x = 0, y = 0, z = 0;  // where the quad's centre lands
  double angle = 0;            // total turn about z, in degrees, as composed (not wrapped)
  bool single = false;         // the last rotation before the quad was single precision
  bool blend_enabled = true;
  BlendFactor src = BlendFactor::SrcAlpha, dst = BlendFactor::One;
  bool depth_test = true;
  int clears_before = 0;  // Clear ops seen before this quad
  int clip = 0;           // the case it is clipped to (0: none)
};

// A case as marked: its number, where its centre lands, its radius.
struct ResolvedCase {
  int id = 0;
  double x = 0, y = 0, z = 0;
  double radius = 0;
};

// A no-data flag: where its centre lands, and how many quads were drawn before it.
struct ResolvedFlag {
  double x = 0, y = 0, z = 0;
  std::size_t layers_before = 0;
};

struct ResolvedFrame {
  std::vector<ResolvedLayer> layers;
  std::vector<ResolvedFlag> flags;
  std::vector<ResolvedCase> cases;
  // A clip to a case not marked before it.
  bool clip_to_unknown_case = false;
  // Layers numbered from 1 in drawing order, as the panels number them.
  const ResolvedLayer& operator[](int number) const { return layers.at(number - 1); }
  LayerGlState end_state;      // what the next pass starts with
  int stack_depth_at_end = 0;  // pushes minus pops: 0 for a balanced list
  // Where the model-view matrix stands at the end: all zero when the list leaves the identity
  // it started from.
  double end_x = 0, end_y = 0, end_z = 0, end_angle = 0;
  bool stack_underflow = false;
};

// Composes the list's translations and z rotations (model-view starts as identity) and the
// state changes, starting from `start`.
ResolvedFrame ResolveLayers(const DrawList& list, const LayerGlState& start = {});

// An angle brought into [0, 360): 1080 - 45 and -45 both give 315.
double WrapDegrees(double degrees);
