#pragma once
// Instruments as data: a panel names its texture slots, lists its bitmaps by slot and describes
// each pass as layer records; AddLayer turns a record into the calls of the draw list.

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>

#include "glpanel/dial_laws.h"
#include "glpanel/draw_list.h"

// One row of a panel's texture set: the bitmap that fills a slot of TextureNames.
struct TextureFile {
  int slot;
  const char* file;
};

// True when the rows are in slot order 0, 1, 2 ... with a file each, as the loader fills them.
constexpr bool InSlotOrder(std::span<const TextureFile> set) {
  for (std::size_t i = 0; i < set.size(); ++i) {
    if (set[i].slot != static_cast<int>(i) || set[i].file == nullptr) return false;
  }
  return true;
}

// Where a layer's quad is centred (model-view translation from the identity).
struct Position {
  float x, y, z;
};
// A panel point at a depth, in the single precision the translation takes.
constexpr Position At(dial::PanelPoint p, double z) {
  return {static_cast<float>(p.x), static_cast<float>(p.y), static_cast<float>(z)};
}

// A turn about the z axis in degrees, passed in single or double precision.
struct Turn {
  double degrees;
  bool single;
};
constexpr Turn Single(double degrees) { return {degrees, true}; }
constexpr Turn Double(double degrees) { return {degrees, false}; }

enum class LayerBlend {
  Keep,  // draw with the blend factors in force
  Add,   // (one, one): beneath + image
  Mask,  // (destination colour, zero): beneath * mask
};

struct Layer {
  int slot = -1;
  // Empty: the quad is drawn where the model-view matrix already stands, unturned by the layer.
  std::optional<Position> at = std::nullopt;
  std::optional<Turn> turn = std::nullopt;
  LayerBlend blend = LayerBlend::Keep;
  QuadKind quad = QuadKind::Gauge;
  // A moving layer names its instrument's case (AddCases) and is drawn only inside it.
  int clip = 0;
  // A move after the turn, along the layer's own turned axes (the horizon plane's pitch).
  std::optional<Position> along = std::nullopt;
  // A layer that never moves and whose pixels do not depend on the moving layers drawn before
  // it (see Base): drawn from the base picture.
  bool base = false;
  // A base layer drawn over a moving layer of its instrument (see BaseOver).
  bool over_moving = false;
};

// An instrument's case: the disc inside its bezel, where its moving layers may draw.
struct Case {
  int id;  // 1, 2, 3 ...
  Position at;
  float radius;
};

// A moving layer kept inside case `id`.
constexpr Layer Clipped(Layer layer, int id) {
  layer.clip = id;
  return layer;
}

// A layer of the panel's base picture: one that never moves, placed from the identity, unclipped,
// at the depth of the layers over it (or with the depth test off), that is either below the first
// moving layer of its instrument, or drawn adding into the frame where everything before it in
// its instrument adds too (adding is the same in any order). Instruments whose quads do not
// overlap keep their pixels apart, so one instrument's base layers may go before another's.
constexpr Layer Base(Layer layer) {
  layer.base = true;
  return layer;
}
// A base layer that the pass draws after a moving layer of its instrument. Adding it earlier
// gives the same sum, but a frame of fewer than 8 bits a channel rounds (and dithers) after
// every layer, so there the order shows: such a frame draws it in its place (ExecuteDrawList).
constexpr Layer BaseOver(Layer layer) {
  layer = Base(layer);
  layer.over_moving = true;
  return layer;
}

// Marks the cases, before any layer clipped to them.
inline void AddCases(DrawList& list, std::span<const Case> cases) {
  for (const Case& c : cases) {
    list.push_back(OpIdentity());
    list.push_back(OpTranslate(c.at.x, c.at.y, c.at.z));
    list.push_back(OpCase(c.id, c.radius));
  }
}

// The layer's calls: its blend factors, identity and translation, its turn, its move along
// the turned axes, its quad, within its case when it has one.
inline void AddLayer(DrawList& list, const Layer& layer) {
  const std::size_t first = list.size();
  if (layer.clip != 0) list.push_back(OpClip(layer.clip));
  if (layer.blend == LayerBlend::Add) list.push_back(OpBlend(BlendFactor::One, BlendFactor::One));
  if (layer.blend == LayerBlend::Mask) {
    list.push_back(OpBlend(BlendFactor::DstColor, BlendFactor::Zero));
  }
  if (layer.at) {
    list.push_back(OpIdentity());
    list.push_back(OpTranslate(layer.at->x, layer.at->y, layer.at->z));
  }
  if (layer.turn) list.push_back(OpRotate(layer.turn->degrees, layer.turn->single));
  if (layer.along) list.push_back(OpTranslate(layer.along->x, layer.along->y, layer.along->z));
  list.push_back(OpQuad(layer.slot, layer.quad));
  if (layer.clip != 0) list.push_back(OpClip(0));
  if (layer.base) {
    for (std::size_t i = first; i < list.size(); ++i) {
      list[i].base = true;
      list[i].over_moving = layer.over_moving;
    }
  }
}

// The attitude indicator's horizon plane at `at`: turned clockwise by the bank and moved by the
// pitch (nose down up the screen) along its own turned vertical, as a real gyro horizon moves
// along the aircraft's vertical axis, so the symbol at the centre reads the ladder's true pitch
// at any bank. Degrees, whole as the panels read them.
inline Layer HorizonPlane(int slot, Position at, std::int32_t bank, std::int32_t pitch) {
  return {.slot = slot,
          .at = at,
          .turn = Double(dial::ClockwiseTurn(bank)),
          .quad = QuadKind::Horizon,
          .along = Position{0, static_cast<float>(dial::PitchShift(pitch)), 0}};
}

inline void AddLayers(DrawList& list, std::span<const Layer> layers) {
  for (const Layer& layer : layers) AddLayer(list, layer);
}
