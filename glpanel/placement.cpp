#include "glpanel/placement.h"

#include <cmath>
#include <numbers>
#include <optional>

namespace {

constexpr double kGaugePlaneZ = 1;

// The screen move of one instrument, as LoadPlacement takes it.
struct ScreenMove {
  double m, tx, ty;
};

ScreenMove MoveFor(const Position& centre, const InstrumentPlace& place, int width, int height) {
  const double t = std::tan(kPanelFieldOfViewDegrees / 2 * std::numbers::pi / 180);
  const double aspect = static_cast<double>(width) / height;
  // The gauge quad's plane, one unit in front of the centre (DrawGaugeQuad), where the dial,
  // the case and the flag lie.
  const double depth = -(centre.z + kGaugePlaneZ);
  // Where the centre is in the view (-1 ... 1 across), and the square's side in pixels.
  const double cx = centre.x / depth / (t * aspect), cy = centre.y / depth / t;
  const double side = height / (depth * t);
  const double m = place.size / side;
  const double nx = 2.0 * (place.x + place.size / 2.0) / width - 1;
  const double ny = 1 - 2.0 * (place.y + place.size / 2.0) / height;
  return {m, (nx - m * cx) * t * aspect, (ny - m * cy) * t};
}

}  // namespace

void PlaceInstruments(DrawList& list, std::span<const InstrumentCentre> centres,
                      std::span<const InstrumentPlace> places, int width, int height) {
  if (places.empty() || width <= 0 || height <= 0) return;
  DrawList placed;
  placed.reserve(list.size());
  bool left_out = false;  // the group being copied is an instrument the settings leave out
  for (std::size_t i = 0; i < list.size(); ++i) {
    const DrawOp& op = list[i];
    if (op.kind == DrawOp::Kind::LoadIdentity) {
      left_out = false;
      const InstrumentCentre* of = nullptr;
      if (i + 1 < list.size() && list[i + 1].kind == DrawOp::Kind::Translate) {
        const DrawOp& t = list[i + 1];
        for (const InstrumentCentre& c : centres) {
          if (c.at.x == t.x && c.at.y == t.y && c.at.z == t.z) of = &c;
        }
      }
      if (of != nullptr) {
        const InstrumentPlace* place = nullptr;
        for (const InstrumentPlace& p : places) {
          if (p.name == of->name) place = &p;
        }
        if (place == nullptr) {
          left_out = true;
        } else {
          const ScreenMove move = MoveFor(of->at, *place, width, height);
          DrawOp load = op;
          load.kind = DrawOp::Kind::LoadPlacement;
          load.x = static_cast<float>(move.m);
          load.y = static_cast<float>(move.tx);
          load.z = static_cast<float>(move.ty);
          placed.push_back(load);
          continue;
        }
      }
    }
    // What a left-out instrument draws goes; the state it sets stays for what follows.
    if (left_out && (op.kind == DrawOp::Kind::Quad || op.kind == DrawOp::Kind::Case ||
                     op.kind == DrawOp::Kind::Flag)) {
      continue;
    }
    placed.push_back(op);
  }
  list = std::move(placed);
}
