#pragma once
// A panel's frame as data: the GL calls of one pass, in order. The panel's pure step builds
// the list from the values it read; ExecuteDrawList issues it to OpenGL.

#include <cstddef>
#include <cstdint>
#include <vector>

enum class BlendFactor { Zero, One, SrcAlpha, DstColor };
// The unit gauge quad; the same scaled by 0.1 (knobs); or one twice as wide in the gauge quad's
// plane (the horizon plane, whose larger bitmap keeps the gauge's 128 pixels a unit and so
// reaches the case at every pitch).
enum class QuadKind { Gauge, Knob, Horizon };

struct DrawOp {
  enum class Kind {
    Clear,             // colour and depth buffers
    LoadIdentity,      // model-view
    PushMatrix,
    PopMatrix,
    Translate,         // glTranslatef(x, y, z)
    Rotate,            // about (0, 0, 1); glRotatef when single, else glRotated
    BlendFunc,         // glBlendFunc(src, dst)
    EnableBlend,
    DisableDepthTest,
    Quad,              // bind the slot's texture and draw the quad
    Flag,              // the no-data flag (glpanel/no_data_flag.h) over all beneath; x: its size
    Case,              // marks case `slot`: a disc of radius x about the matrix's origin
    Clip,              // what follows draws only inside case `slot` (0: everywhere)
    // LoadIdentity for an instrument moved and sized on screen (glpanel/placement.h): the
    // model-view becomes x' = m x - tx z, y' = m y - ty z, z' = z (x: m, y: tx, z: ty), so
    // every point of the instrument lands m times as far from the view's centre, shifted by
    // (tx, ty) in view units, at its own depth.
    LoadPlacement,
  };
  Kind kind;
  float x = 0, y = 0, z = 0;
  double angle = 0;
  bool single = false;
  BlendFactor src = BlendFactor::One, dst = BlendFactor::One;
  int slot = -1;
  QuadKind quad = QuadKind::Gauge;
  // Part of the panel's base picture (a layer that never moves, see Base in instrument.h).
  bool base = false;
  // A base layer drawn over a moving one (BaseOver in instrument.h): from the base picture only
  // where adding in another order gives the same pixels (8 bits a channel or more).
  bool over_moving = false;
};
using DrawList = std::vector<DrawOp>;

// Builders for readable panel code.
inline DrawOp OpClear() { return {DrawOp::Kind::Clear}; }
inline DrawOp OpIdentity() { return {DrawOp::Kind::LoadIdentity}; }
inline DrawOp OpPush() { return {DrawOp::Kind::PushMatrix}; }
inline DrawOp OpPop() { return {DrawOp::Kind::PopMatrix}; }
inline DrawOp OpTranslate(float x, float y, float z) {
  DrawOp op{DrawOp::Kind::Translate};
  op.x = x, op.y = y, op.z = z;
  return op;
}
inline DrawOp OpRotate(double degrees, bool single_precision) {
  DrawOp op{DrawOp::Kind::Rotate};
  op.angle = single_precision ? static_cast<float>(degrees) : degrees;
  op.single = single_precision;
  return op;
}
inline DrawOp OpBlend(BlendFactor src, BlendFactor dst) {
  DrawOp op{DrawOp::Kind::BlendFunc};
  op.src = src, op.dst = dst;
  return op;
}
inline DrawOp OpEnableBlend() { return {DrawOp::Kind::EnableBlend}; }
inline DrawOp OpDisableDepthTest() { return {DrawOp::Kind::DisableDepthTest}; }
inline DrawOp OpQuad(int slot, QuadKind quad = QuadKind::Gauge) {
  DrawOp op{DrawOp::Kind::Quad};
  op.slot = slot, op.quad = quad;
  return op;
}

// An instrument's case, numbered from 1, for the layers clipped to it: a disc of `radius`
// units in the gauge quad's plane, about where the model-view matrix stands.
inline DrawOp OpCase(int id, float radius) {
  DrawOp op{DrawOp::Kind::Case};
  op.slot = id, op.x = radius;
  return op;
}
inline DrawOp OpClip(int id) {
  DrawOp op{DrawOp::Kind::Clip};
  op.slot = id;
  return op;
}

inline DrawOp OpFlag(float size = 1) {
  DrawOp op{DrawOp::Kind::Flag};
  op.x = size;
  return op;
}

// Issues the list to OpenGL in the current context; slots index texture_names.
void ExecuteDrawList(const DrawList& list, const std::uint32_t* texture_names,
                     std::size_t texture_count);
// A panel's pass on screen, with the panel's TextureNames: nothing when the list is the one on
// screen (PanelPassChanges), else the base layers from the base picture and the rest issued.
void DrawPass(const DrawList& list);

// The base picture: the quads of the list's base layers drawn once into the back buffer over a
// cleared frame and kept as a texture, made again when they, the GL state they meet, or the
// viewport change. A pass drawn through it issues the list as ExecuteDrawList does, except that
// each Clear is followed by the base picture and the base layers' quads are left out.
class BasePicture {
 public:
  // The context the picture was made in is gone: its texture name is dropped, not deleted.
  void Forget();
  void Execute(const DrawList& list, const std::uint32_t* texture_names,
               std::size_t texture_count);
  // How many times the picture was made (tests).
  int Builds() const { return builds_; }
  // Textures of any size where GL has them (2.0 and later); true keeps to powers of two, as
  // GL 1.x must (tests try both).
  bool power_of_two_only = false;

 private:
  // Consecutive base ops and the GL state they meet (GL enums).
  struct Run {
    bool blend = false, depth_test = false;
    int src = 0, dst = 0;
    DrawList ops;
  };
  bool SameRuns(const std::vector<Run>& runs) const;
  void Build(const std::vector<Run>& runs, const std::uint32_t* texture_names,
             std::size_t texture_count);
  void DrawPicture() const;

  std::uint32_t texture_ = 0;
  int texture_w_ = 0, texture_h_ = 0;
  int view_[4] = {0, 0, 0, 0};  // the viewport it was made for
  std::vector<Run> runs_;       // what it was made of
  bool made_ = false;
  int builds_ = 0;
};
