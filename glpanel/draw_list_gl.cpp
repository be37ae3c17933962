#include <GL/gl.h>

#include <vector>

#include "glpanel/draw_list.h"
#include "glpanel/no_data_flag.h"
#include "glpanel/textures.h"

namespace {
// The flag in solid colours over everything drawn before it, in the gauge quad's plane; the
// state it changes is put back, so the layers after it (and the next pass) draw as before.
void DrawNoDataFlag(float size) {
  static const std::vector<FlagRect> shape = NoDataFlagShape();
  glPushAttrib(GL_ENABLE_BIT | GL_CURRENT_BIT | GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
  glDisable(GL_TEXTURE_2D);
  glDisable(GL_BLEND);
  glDisable(GL_DEPTH_TEST);
  glBegin(GL_QUADS);
  for (const FlagRect& r : shape) {
    if (r.white) {
      glColor3ub(255, 255, 255);
    } else {
      glColor3ub(204, 24, 24);
    }
    glVertex3f(r.x0 * size, r.y0 * size, 1);
    glVertex3f(r.x1 * size, r.y0 * size, 1);
    glVertex3f(r.x1 * size, r.y1 * size, 1);
    glVertex3f(r.x0 * size, r.y1 * size, 1);
  }
  glEnd();
  glPopAttrib();
}

GLenum FactorOf(BlendFactor factor) {
  switch (factor) {
    case BlendFactor::Zero:
      return GL_ZERO;
    case BlendFactor::One:
      return GL_ONE;
    case BlendFactor::SrcAlpha:
      return GL_SRC_ALPHA;
    case BlendFactor::DstColor:
      return GL_DST_COLOR;
  }
  return GL_ONE;
}
}  // namespace

void ExecuteDrawList(const DrawList& list, const std::uint32_t* texture_names,
                     std::size_t texture_count) {
  for (const DrawOp& op : list) {
    switch (op.kind) {
      case DrawOp::Kind::Clear:
        glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
        break;
      case DrawOp::Kind::LoadIdentity:
        glMatrixMode(GL_MODELVIEW);
        glLoadIdentity();
        break;
      case DrawOp::Kind::PushMatrix:
        glPushMatrix();
        break;
      case DrawOp::Kind::PopMatrix:
        glPopMatrix();
        break;
      case DrawOp::Kind::Translate:
        glTranslatef(op.x, op.y, op.z);
        break;
      case DrawOp::Kind::Rotate:
        if (op.single) {
          glRotatef(static_cast<float>(op.angle), 0, 0, 1);
        } else {
          glRotated(op.angle, 0, 0, 1);
        }
        break;
      case DrawOp::Kind::BlendFunc:
        glBlendFunc(FactorOf(op.src), FactorOf(op.dst));
        break;
      case DrawOp::Kind::EnableBlend:
        glEnable(GL_BLEND);
        break;
      case DrawOp::Kind::DisableDepthTest:
        glDisable(GL_DEPTH_TEST);
        break;
      case DrawOp::Kind::Quad: {
        // A slot outside the table draws untextured rather than reading past it.
        const std::uint32_t name = op.slot >= 0 && static_cast<std::size_t>(op.slot) < texture_count
                                       ? texture_names[op.slot]
                                       : 0;
        if (op.quad == QuadKind::Knob) {
          DrawKnobQuad(name);
        } else {
          DrawGaugeQuad(name);
        }
        break;
      }
      case DrawOp::Kind::Flag:
        DrawNoDataFlag(op.x);
        break;
    }
  }
}

void DrawPass(const DrawList& list) {
  ExecuteDrawList(list, TextureNames().data(), TextureNames().size());
}
