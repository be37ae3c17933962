#include <GL/gl.h>

#include <array>
#include <cmath>
#include <cstring>
#include <numbers>
#include <vector>

#include "glpanel/draw_list.h"
#include "glpanel/no_data_flag.h"
#include "glpanel/pass_changes.h"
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

// The cases of the pass: where each one's square lies on screen, for the scissor, and whether
// the drawable has a stencil to hold their discs.
struct CaseBox {
  GLint x = 0, y = 0;
  GLsizei w = 0, h = 0;
  bool marked = false;
};
constexpr std::size_t kMaxCases = 16;
std::array<CaseBox, kMaxCases> g_cases;
GLint g_stencil_bits = -1;  // asked of the drawable once a pass, at its clear

bool HasStencil() {
  if (g_stencil_bits < 0) glGetIntegerv(GL_STENCIL_BITS, &g_stencil_bits);
  return g_stencil_bits > 0;
}

// The window point of (x, y, z) in the current model-view and projection.
void Project(double x, double y, double z, double& wx, double& wy) {
  GLdouble mv[16], pr[16];
  GLint vp[4];
  glGetDoublev(GL_MODELVIEW_MATRIX, mv);
  glGetDoublev(GL_PROJECTION_MATRIX, pr);
  glGetIntegerv(GL_VIEWPORT, vp);
  double eye[4], clip[4];
  for (int r = 0; r < 4; ++r) eye[r] = mv[r] * x + mv[4 + r] * y + mv[8 + r] * z + mv[12 + r];
  for (int r = 0; r < 4; ++r) {
    clip[r] = pr[r] * eye[0] + pr[4 + r] * eye[1] + pr[8 + r] * eye[2] + pr[12 + r] * eye[3];
  }
  const double w = clip[3] != 0 ? clip[3] : 1;
  wx = vp[0] + (clip[0] / w + 1) / 2 * vp[2];
  wy = vp[1] + (clip[1] / w + 1) / 2 * vp[3];
}

// Case `id` as a disc of `radius` in the gauge quad's plane: written into the stencil (the
// colour, depth and blending untouched) and its bounding square kept for the scissor.
void MarkCase(int id, float radius) {
  if (id <= 0 || static_cast<std::size_t>(id) >= kMaxCases) return;
  double x0 = 0, y0 = 0, x1 = 0, y1 = 0;
  Project(-radius, -radius, 1, x0, y0);
  Project(radius, radius, 1, x1, y1);
  CaseBox& box = g_cases[static_cast<std::size_t>(id)];
  box.x = static_cast<GLint>(std::floor(std::fmin(x0, x1)));
  box.y = static_cast<GLint>(std::floor(std::fmin(y0, y1)));
  box.w = static_cast<GLsizei>(std::ceil(std::fmax(x0, x1))) - box.x;
  box.h = static_cast<GLsizei>(std::ceil(std::fmax(y0, y1))) - box.y;
  box.marked = true;
  if (!HasStencil()) return;
  glPushAttrib(GL_ENABLE_BIT | GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT | GL_STENCIL_BUFFER_BIT);
  glDisable(GL_TEXTURE_2D);
  glDisable(GL_BLEND);
  glDisable(GL_DEPTH_TEST);
  glColorMask(GL_FALSE, GL_FALSE, GL_FALSE, GL_FALSE);
  glDepthMask(GL_FALSE);
  glEnable(GL_STENCIL_TEST);
  glStencilFunc(GL_ALWAYS, id, 0xFF);
  glStencilOp(GL_KEEP, GL_KEEP, GL_REPLACE);
  constexpr int kSides = 96;
  glBegin(GL_TRIANGLE_FAN);
  glVertex3f(0, 0, 1);
  for (int i = 0; i <= kSides; ++i) {
    const double a = 2 * std::numbers::pi * i / kSides;
    glVertex3f(static_cast<float>(radius * std::cos(a)), static_cast<float>(radius * std::sin(a)),
               1);
  }
  glEnd();
  glPopAttrib();
}

// Draws what follows only inside case `id` (0: everywhere): the stencil where there is one, and
// the case's square in any case.
void ClipToCase(int id) {
  const bool known = id > 0 && static_cast<std::size_t>(id) < kMaxCases &&
                     g_cases[static_cast<std::size_t>(id)].marked;
  if (!known) {
    glDisable(GL_SCISSOR_TEST);
    glDisable(GL_STENCIL_TEST);
    return;
  }
  const CaseBox& box = g_cases[static_cast<std::size_t>(id)];
  glEnable(GL_SCISSOR_TEST);
  glScissor(box.x, box.y, box.w, box.h);
  if (HasStencil()) {
    glEnable(GL_STENCIL_TEST);
    glStencilFunc(GL_EQUAL, id, 0xFF);
    glStencilOp(GL_KEEP, GL_KEEP, GL_KEEP);
  }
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

namespace {
void ExecuteOp(const DrawOp& op, const std::uint32_t* texture_names, std::size_t texture_count) {
  switch (op.kind) {
    case DrawOp::Kind::Clear:
      // Nothing is clipped while clearing; the stencil's cases are marked anew.
      ClipToCase(0);
      g_cases = {};
      g_stencil_bits = -1;
      glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT | GL_STENCIL_BUFFER_BIT);
      break;
    case DrawOp::Kind::LoadIdentity:
      glMatrixMode(GL_MODELVIEW);
      glLoadIdentity();
      break;
    case DrawOp::Kind::LoadPlacement: {
      // Column-major: x' = m x - tx z, y' = m y - ty z, z' = z.
      const GLdouble m[16] = {op.x, 0, 0, 0, 0, op.x, 0, 0, -op.y, -op.z, 1, 0, 0, 0, 0, 1};
      glMatrixMode(GL_MODELVIEW);
      glLoadMatrixd(m);
      break;
    }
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
      switch (op.quad) {
        case QuadKind::Knob:
          DrawKnobQuad(name);
          break;
        case QuadKind::Horizon:
          DrawHorizonQuad(name);
          break;
        case QuadKind::Gauge:
          DrawGaugeQuad(name);
          break;
      }
      break;
    }
    case DrawOp::Kind::Flag:
      DrawNoDataFlag(op.x);
      break;
    case DrawOp::Kind::Case:
      MarkCase(op.slot, op.x);
      break;
    case DrawOp::Kind::Clip:
      ClipToCase(op.slot);
      break;
  }
}

int PowerOfTwoAtLeast(int n) {
  int p = 1;
  while (p < n) p *= 2;
  return p;
}

// Whether textures may have any size: GL 2.0 and later, or the extension on GL 1.x.
bool AnySizeTextures() {
  const char* version = reinterpret_cast<const char*>(glGetString(GL_VERSION));
  if (version != nullptr && version[0] >= '2' && version[0] <= '9') return true;
  const char* extensions = reinterpret_cast<const char*>(glGetString(GL_EXTENSIONS));
  return extensions != nullptr && std::strstr(extensions, "GL_ARB_texture_non_power_of_two");
}
}  // namespace

void ExecuteDrawList(const DrawList& list, const std::uint32_t* texture_names,
                     std::size_t texture_count) {
  for (const DrawOp& op : list) ExecuteOp(op, texture_names, texture_count);
  // The next pass, and whatever else draws, starts unclipped.
  ClipToCase(0);
}

void BasePicture::Forget() {
  texture_ = 0;
  texture_w_ = texture_h_ = 0;
  made_ = false;
  runs_.clear();
}

bool BasePicture::SameRuns(const std::vector<Run>& runs) const {
  if (runs.size() != runs_.size()) return false;
  for (std::size_t i = 0; i < runs.size(); ++i) {
    const Run& a = runs[i];
    const Run& b = runs_[i];
    if (a.blend != b.blend || a.depth_test != b.depth_test || a.src != b.src || a.dst != b.dst ||
        !SameList(a.ops, b.ops)) {
      return false;
    }
  }
  return true;
}

void BasePicture::Build(const std::vector<Run>& runs, const std::uint32_t* texture_names,
                        std::size_t texture_count) {
  const int w = view_[2], h = view_[3];
  const bool any_size = !power_of_two_only && AnySizeTextures();
  const int want_w = any_size ? w : PowerOfTwoAtLeast(w);
  const int want_h = any_size ? h : PowerOfTwoAtLeast(h);
  if (texture_ == 0 || texture_w_ != want_w || texture_h_ != want_h) {
    GLuint name = texture_;
    if (name == 0) glGenTextures(1, &name);
    texture_ = name;
    texture_w_ = want_w;
    texture_h_ = want_h;
    glBindTexture(GL_TEXTURE_2D, name);
    glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA, texture_w_, texture_h_, 0, GL_RGBA, GL_UNSIGNED_BYTE,
                 nullptr);
    // One texel to one pixel: no filtering, nothing taken from beyond the picture.
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_NEAREST);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_NEAREST);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP);
  }
  // The base layers alone over a cleared frame, each run with the state the pass gives it; all
  // of it is put back, so the pass itself starts as it would have.
  glPushAttrib(GL_ALL_ATTRIB_BITS);
  glMatrixMode(GL_MODELVIEW);
  glPushMatrix();
  glDisable(GL_SCISSOR_TEST);
  glDisable(GL_STENCIL_TEST);
  glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT | GL_STENCIL_BUFFER_BIT);
  for (const Run& run : runs) {
    if (run.blend) {
      glEnable(GL_BLEND);
    } else {
      glDisable(GL_BLEND);
    }
    glBlendFunc(static_cast<GLenum>(run.src), static_cast<GLenum>(run.dst));
    if (run.depth_test) {
      glEnable(GL_DEPTH_TEST);
    } else {
      glDisable(GL_DEPTH_TEST);
    }
    for (const DrawOp& op : run.ops) ExecuteOp(op, texture_names, texture_count);
  }
  GLint draw_buffer = GL_BACK;
  glGetIntegerv(GL_DRAW_BUFFER, &draw_buffer);
  glReadBuffer(static_cast<GLenum>(draw_buffer));
  glBindTexture(GL_TEXTURE_2D, texture_);
  glCopyTexSubImage2D(GL_TEXTURE_2D, 0, 0, 0, view_[0], view_[1], w, h);
  glMatrixMode(GL_MODELVIEW);
  glPopMatrix();
  glPopAttrib();
  runs_ = runs;
  made_ = true;
  ++builds_;
}

void BasePicture::DrawPicture() const {
  glPushAttrib(GL_ENABLE_BIT | GL_TEXTURE_BIT | GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT |
               GL_TRANSFORM_BIT | GL_CURRENT_BIT);
  glDisable(GL_BLEND);
  glDisable(GL_DEPTH_TEST);
  glDisable(GL_SCISSOR_TEST);
  glDisable(GL_STENCIL_TEST);
  glEnable(GL_TEXTURE_2D);
  glBindTexture(GL_TEXTURE_2D, texture_);
  glTexEnvi(GL_TEXTURE_ENV, GL_TEXTURE_ENV_MODE, GL_REPLACE);
  // Window coordinates: each pixel's centre samples its own texel.
  const double x0 = view_[0], y0 = view_[1], x1 = x0 + view_[2], y1 = y0 + view_[3];
  glMatrixMode(GL_PROJECTION);
  glPushMatrix();
  glLoadIdentity();
  glOrtho(x0, x1, y0, y1, -1, 1);
  glMatrixMode(GL_MODELVIEW);
  glPushMatrix();
  glLoadIdentity();
  const float u = static_cast<float>(view_[2]) / static_cast<float>(texture_w_);
  const float v = static_cast<float>(view_[3]) / static_cast<float>(texture_h_);
  glBegin(GL_QUADS);
  glTexCoord2f(0, 0);
  glVertex2d(x0, y0);
  glTexCoord2f(u, 0);
  glVertex2d(x1, y0);
  glTexCoord2f(u, v);
  glVertex2d(x1, y1);
  glTexCoord2f(0, v);
  glVertex2d(x0, y1);
  glEnd();
  glPopMatrix();
  glMatrixMode(GL_PROJECTION);
  glPopMatrix();
  glPopAttrib();
}

void BasePicture::Execute(const DrawList& list, const std::uint32_t* texture_names,
                          std::size_t texture_count) {
  // The base layers' runs, with the state each meets, followed from the state the pass starts in.
  std::vector<Run> runs;
  GLboolean blend = glIsEnabled(GL_BLEND);
  GLboolean depth_test = glIsEnabled(GL_DEPTH_TEST);
  GLint src = GL_ONE, dst = GL_ZERO;
  glGetIntegerv(GL_BLEND_SRC, &src);
  glGetIntegerv(GL_BLEND_DST, &dst);
  // A frame of fewer than 8 bits a channel rounds after every layer: there a layer added over a
  // moving one stays in its place.
  GLint bits[3] = {0, 0, 0};
  glGetIntegerv(GL_RED_BITS, &bits[0]);
  glGetIntegerv(GL_GREEN_BITS, &bits[1]);
  glGetIntegerv(GL_BLUE_BITS, &bits[2]);
  const bool exact_sums = bits[0] >= 8 && bits[1] >= 8 && bits[2] >= 8;
  const auto from_base = [exact_sums](const DrawOp& op) {
    return op.base && (exact_sums || !op.over_moving);
  };
  int clears = 0;
  bool in_run = false;
  for (const DrawOp& op : list) {
    if (op.kind == DrawOp::Kind::Clear) ++clears;
    if (from_base(op)) {
      if (!in_run) runs.push_back({blend == GL_TRUE, depth_test == GL_TRUE, src, dst, {}});
      runs.back().ops.push_back(op);
    }
    in_run = from_base(op);
    if (op.kind == DrawOp::Kind::BlendFunc) {
      src = static_cast<GLint>(FactorOf(op.src));
      dst = static_cast<GLint>(FactorOf(op.dst));
    }
    if (op.kind == DrawOp::Kind::EnableBlend) blend = GL_TRUE;
    if (op.kind == DrawOp::Kind::DisableDepthTest) depth_test = GL_FALSE;
  }
  GLint view[4] = {0, 0, 0, 0};
  glGetIntegerv(GL_VIEWPORT, view);
  GLint max_size = 0;
  glGetIntegerv(GL_MAX_TEXTURE_SIZE, &max_size);
  // Without base layers, or a frame this scheme does not fit, the list is drawn as it stands.
  const bool fits = !runs.empty() && clears == 1 && list.front().kind == DrawOp::Kind::Clear &&
                    view[2] > 0 && view[3] > 0 && PowerOfTwoAtLeast(view[2]) <= max_size &&
                    PowerOfTwoAtLeast(view[3]) <= max_size;
  if (!fits) {
    ExecuteDrawList(list, texture_names, texture_count);
    return;
  }
  const bool same_view = view[0] == view_[0] && view[1] == view_[1] && view[2] == view_[2] &&
                         view[3] == view_[3];
  if (!made_ || !same_view || !SameRuns(runs)) {
    for (int i = 0; i < 4; ++i) view_[i] = view[i];
    Build(runs, texture_names, texture_count);
  }
  for (const DrawOp& op : list) {
    if (from_base(op) && op.kind == DrawOp::Kind::Quad) continue;
    ExecuteOp(op, texture_names, texture_count);
    if (op.kind == DrawOp::Kind::Clear) DrawPicture();
  }
  ClipToCase(0);
}

void DrawPass(const DrawList& list) {
  static BasePicture base;
  PassChanges& changes = PanelPassChanges();
  if (changes.TakeNewContext()) base.Forget();
  if (changes.draw_everything) {
    ExecuteDrawList(list, TextureNames().data(), TextureNames().size());
    return;
  }
  if (!changes.ShouldDraw(list)) return;
  base.Execute(list, TextureNames().data(), TextureNames().size());
}
