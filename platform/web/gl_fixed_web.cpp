// The panels' OpenGL 1.x calls over WebGL 2 (platform/web/gl_fixed_web.h). The calls of the
// same name as WebGL's are defined here and reach WebGL through Emscripten's emscripten_gl*
// names of its functions.
#include "platform/web/gl_fixed_web.h"

#include <GL/gl.h>
#include <GL/glext.h>
#include <GL/glu.h>

#include <array>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <map>
#include <numbers>
#include <string>
#include <vector>

#include <emscripten/html5_webgl.h>

#include "common/program_name.h"

extern "C" {
// The emscripten_gl* names go straight to WebGL and leave this layer's copy of the state as it
// was. The plain gl* names defined below update the copy as well. A call made here under the first
// kind of name must therefore leave the copy true, or set it too.
void emscripten_glEnable(GLenum cap);
void emscripten_glDisable(GLenum cap);
GLboolean emscripten_glIsEnabled(GLenum cap);
void emscripten_glGetIntegerv(GLenum pname, GLint* params);
void emscripten_glGetFloatv(GLenum pname, GLfloat* params);
const GLubyte* emscripten_glGetString(GLenum name);
void emscripten_glHint(GLenum target, GLenum mode);
void emscripten_glTexImage2D(GLenum target, GLint level, GLint internal_format, GLsizei width,
                             GLsizei height, GLint border, GLenum format, GLenum type,
                             const void* pixels);
void emscripten_glTexParameteri(GLenum target, GLenum pname, GLint param);
void emscripten_glGenTextures(GLsizei n, GLuint* textures);
void emscripten_glDeleteTextures(GLsizei n, const GLuint* textures);
void emscripten_glBindTexture(GLenum target, GLuint texture);
void emscripten_glBlendFunc(GLenum src, GLenum dst);
void emscripten_glColorMask(GLboolean r, GLboolean g, GLboolean b, GLboolean a);
void emscripten_glDepthMask(GLboolean flag);
void emscripten_glDepthFunc(GLenum func);
void emscripten_glStencilFunc(GLenum func, GLint ref, GLuint mask);
void emscripten_glStencilOp(GLenum fail, GLenum zfail, GLenum zpass);
void emscripten_glStencilMask(GLuint mask);
void emscripten_glScissor(GLint x, GLint y, GLsizei w, GLsizei h);
void emscripten_glViewport(GLint x, GLint y, GLsizei w, GLsizei h);
void emscripten_glClearColor(GLclampf r, GLclampf g, GLclampf b, GLclampf a);
void emscripten_glClearDepthf(GLclampf depth);
void emscripten_glClearStencil(GLint s);
void emscripten_glActiveTexture(GLenum texture);
GLuint emscripten_glCreateShader(GLenum type);
void emscripten_glShaderSource(GLuint shader, GLsizei count, const char* const* text,
                               const GLint* length);
void emscripten_glCompileShader(GLuint shader);
void emscripten_glGetShaderiv(GLuint shader, GLenum pname, GLint* params);
void emscripten_glGetShaderInfoLog(GLuint shader, GLsizei size, GLsizei* length, char* log);
GLuint emscripten_glCreateProgram();
void emscripten_glAttachShader(GLuint program, GLuint shader);
void emscripten_glBindAttribLocation(GLuint program, GLuint index, const char* name);
void emscripten_glLinkProgram(GLuint program);
void emscripten_glGetProgramiv(GLuint program, GLenum pname, GLint* params);
void emscripten_glGetProgramInfoLog(GLuint program, GLsizei size, GLsizei* length, char* log);
void emscripten_glUseProgram(GLuint program);
GLint emscripten_glGetUniformLocation(GLuint program, const char* name);
void emscripten_glUniform1i(GLint location, GLint value);
void emscripten_glGenBuffers(GLsizei n, GLuint* buffers);
void emscripten_glBindBuffer(GLenum target, GLuint buffer);
void emscripten_glBufferData(GLenum target, GLsizeiptr size, const void* data, GLenum usage);
void emscripten_glVertexAttribPointer(GLuint index, GLint size, GLenum type, GLboolean normalized,
                                      GLsizei stride, const void* pointer);
void emscripten_glEnableVertexAttribArray(GLuint index);
void emscripten_glDrawArrays(GLenum mode, GLint first, GLsizei count);
}

namespace {

using Matrix = std::array<double, 16>;  // column-major, as GL keeps it
// Its own transpose, so it reads the same by rows or by columns; the matrices built further down
// are listed column by column.
constexpr Matrix kIdentity = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};
// The limit for the matrix stacks and the attribute stack alike; a push on a full stack is
// ignored.
constexpr std::size_t kMaxStackDepth = 32;

// Gives a times b, so a vertex goes through b first and a second. With a moving x by 10 and b
// scaling by 2, x = 3 lands at 2 * 3 + 10 = 16.
Matrix Multiply(const Matrix& a, const Matrix& b) {
  Matrix r{};
  for (int c = 0; c < 4; ++c) {
    for (int row = 0; row < 4; ++row) {
      double sum = 0;
      // Element [k * 4 + row] is column k, row `row`: the row of a runs against column c of b.
      for (int k = 0; k < 4; ++k) sum += a[k * 4 + row] * b[c * 4 + k];
      r[c * 4 + row] = sum;
    }
  }
  return r;
}

// Where a vertex lands: the window point (x, y), its depth in normalised device coordinates and
// its clip w.
struct WindowPoint {
  // z is already divided by w, and w is kept beside it because the texture planes need each
  // corner's own w.
  double x, y, z, w;
};

// Everything the attribute stack saves and this layer keeps a copy of.
struct State {
  // The starting values are GL's defaults, and FixedGlContextStarted gives WebGL the same ones.
  // The two must agree: SetCap, glBlendFunc, glColorMask, glDepthMask, glDepthFunc and
  // glBindTexture pass nothing on when the copy already holds the value asked for.
  bool blend = false, depth_test = false, stencil_test = false, scissor_test = false;
  // Dithering is the one capability here that GL starts with enabled. texture_2d lives in this
  // copy alone and steers the shader's mode.
  bool cull_face = false, dither = true, texture_2d = false;
  GLenum blend_src = GL_ONE, blend_dst = GL_ZERO;
  std::array<GLboolean, 4> color_mask = {GL_TRUE, GL_TRUE, GL_TRUE, GL_TRUE};
  GLboolean depth_mask = GL_TRUE;
  GLenum depth_func = GL_LESS;
  std::array<GLfloat, 4> clear_color = {0, 0, 0, 0};
  GLfloat clear_depth = 1;
  GLint clear_stencil = 0;
  GLenum stencil_func = GL_ALWAYS;
  GLint stencil_ref = 0;
  GLuint stencil_value_mask = 0xFFFFFFFFu, stencil_write_mask = 0xFFFFFFFFu;
  GLenum stencil_fail = GL_KEEP, stencil_zfail = GL_KEEP, stencil_zpass = GL_KEEP;
  std::array<GLint, 4> scissor = {0, 0, 0, 0};
  // Read by every draw too: vertices are worked out in window pixels from it and then turned back
  // into device coordinates.
  std::array<GLint, 4> viewport = {0, 0, 0, 0};
  // The current colour and texture coordinate; AddVertex copies them into each vertex, so they
  // stay in force until set again.
  std::array<GLubyte, 4> color = {255, 255, 255, 255};
  std::array<GLfloat, 2> tex_coord = {0, 0};
  GLuint texture = 0;
  GLint tex_env_mode = GL_MODULATE;
  GLenum matrix_mode = GL_MODELVIEW;
};

// This struct is the vertex buffer's layout: EnsureProgram describes its fields to WebGL by
// offsetof, so a changed field type needs the matching change there. x, y and z hold the caller's
// coordinates until Prepare overwrites them with normalised device coordinates.
struct Vertex {
  GLfloat x, y, z, s, t;
  GLubyte r, g, b, a;
  // The triangle's texture coordinate over the window: s/w, t/w and 1/w as planes a x + b y + c
  // in window pixels, the same on its three vertices.
  GLfloat planes[9];
};

// All that the layer remembers between calls, in the single object that L() returns. The vectors
// used while drawing are members so that their memory is reused from one primitive to the next.
struct Layer {
  State state;
  // Each entry is the whole state with the mask it was pushed under; the mask is applied when the
  // entry is popped.
  std::vector<std::pair<GLbitfield, State>> attrib_stack;
  // Each stack holds at least one matrix at all times, since the code takes back() without asking
  // whether there is one. glPopMatrix keeps the last entry for that reason.
  std::vector<Matrix> modelview{kIdentity}, projection{kIdentity}, texture{kIdentity};
  bool in_begin = false;
  GLenum primitive = GL_TRIANGLES;
  std::vector<Vertex> vertices;
  std::vector<Vertex> triangles;
  std::vector<WindowPoint> points;
  std::vector<std::size_t> indices;
  // By texture name, whether the level 0 image was stored in a format with alpha. glTexImage2D
  // writes it and ShaderMode reads it to tell the two replace modes apart.
  std::map<GLuint, bool> texture_has_alpha;
  // The names glGenTextures handed out, kept so that FixedGlForgetTextures can delete them
  // together.
  std::vector<GLuint> textures_made;
  // The shaders' program and what was last given to it.
  GLuint program = 0, buffer = 0;
  GLint u_mode = -1, u_texture = -1;
  // The last u_mode sent; -1 equals none of the modes, so the next draw sends its own.
  GLint mode_sent = -1;
};

// Built at the first call, so the layer is ready whichever of its functions is called first.
Layer& L() {
  static Layer layer;
  return layer;
}

// A mode other than the projection or the texture falls to the modelview stack; glMatrixMode
// stores just these three modes.
std::vector<Matrix>& Stack(GLenum mode) {
  Layer& l = L();
  if (mode == GL_PROJECTION) return l.projection;
  if (mode == GL_TEXTURE) return l.texture;
  return l.modelview;
}
// The reference is good until the next push on that stack, which may move the vector's storage.
Matrix& Current() { return Stack(L().state.matrix_mode).back(); }
// The new matrix goes on the right, so the transform given last is the first a vertex meets, as GL
// has it. Multiply builds its result apart, so it may be assigned over one of its own inputs.
void MultiplyCurrent(const Matrix& m) {
  Matrix& c = Current();
  c = Multiply(c, m);
}

// Points into whichever State is passed, so it serves the live state and a saved copy alike. Null
// means that the layer keeps no flag for this capability.
bool* CapFlag(State& s, GLenum cap) {
  switch (cap) {
    case GL_BLEND:
      return &s.blend;
    case GL_DEPTH_TEST:
      return &s.depth_test;
    case GL_STENCIL_TEST:
      return &s.stencil_test;
    case GL_SCISSOR_TEST:
      return &s.scissor_test;
    case GL_CULL_FACE:
      return &s.cull_face;
    case GL_DITHER:
      return &s.dither;
    case GL_TEXTURE_2D:
      return &s.texture_2d;
  }
  return nullptr;
}

void SetCap(GLenum cap, bool on) {
  bool* flag = CapFlag(L().state, cap);
  if (flag == nullptr) {
    // Capabilities this layer does not keep go to WebGL (which refuses what it lacks).
    if (on) {
      emscripten_glEnable(cap);
    } else {
      emscripten_glDisable(cap);
    }
    return;
  }
  // Repeated settings stop here and spare a call into WebGL, which is right as long as the flag
  // and WebGL agree.
  if (*flag == on) return;
  *flag = on;
  // WebGL has no such capability and would answer with an error; the flag set above is what
  // ShaderMode looks at.
  if (cap == GL_TEXTURE_2D) return;  // the shaders' affair
  if (on) {
    emscripten_glEnable(cap);
  } else {
    emscripten_glDisable(cap);
  }
}

// --- the shaders ---------------------------------------------------------------------------

// Positions come in normalised device coordinates, worked out here in doubles (the window point
// on the desktop GL's grid of 1/256 pixel), so the rasteriser's own arithmetic cannot move an
// edge across a pixel's centre.
constexpr const char* kVertexShader = R"(#version 300 es
in vec3 a_position;
in vec4 a_color;
in vec3 a_s_plane;
in vec3 a_t_plane;
in vec3 a_q_plane;
flat out vec3 v_s_plane;
flat out vec3 v_t_plane;
flat out vec3 v_q_plane;
out vec4 v_color;
void main() {
  v_s_plane = a_s_plane;
  v_t_plane = a_t_plane;
  v_q_plane = a_q_plane;
  v_color = a_color;
  gl_Position = vec4(a_position, 1.0);
}
)";

// u_mode: 0 the colour alone, 1 modulated by the texture, 2 the texture's colour and the
// fragment's alpha (replace, a texture without alpha), 3 the texture (replace, with alpha).
// The texture coordinate is worked out at the pixel's centre from the triangle's planes, as
// exactly as floats allow, rather than interpolated by the rasteriser (whose precision differs
// from one GL to the next, and shows at the sharp edges of the pictures).
constexpr const char* kFragmentShader = R"(#version 300 es
precision highp float;
uniform sampler2D u_texture;
uniform int u_mode;
flat in vec3 v_s_plane;
flat in vec3 v_t_plane;
flat in vec3 v_q_plane;
in vec4 v_color;
out vec4 color;
void main() {
  if (u_mode == 0) {
    color = v_color;
  } else {
    vec3 p = vec3(gl_FragCoord.xy, 1.0);
    vec2 st = vec2(dot(v_s_plane, p), dot(v_t_plane, p)) / dot(v_q_plane, p);
    vec4 t = texture(u_texture, st);
    if (u_mode == 1) color = t * v_color;
    else if (u_mode == 2) color = vec4(t.rgb, v_color.a);
    else color = t;
  }
}
)";

// Whether GL built the shader or program `object` (its `status` set); when not, its log is
// said after `what`.
template <typename GetStatus, typename GetLog>
bool Built(GLuint object, GLenum status, GetStatus get_status, GetLog get_log, const char* what) {
  // Shaders and programs are asked through functions of the same shape, so one template serves
  // both, with the caller passing the pair that fits.
  GLint ok = 0;
  get_status(object, status, &ok);
  if (ok) return true;
  // Zero-filled, so the message still ends properly if the log call writes nothing; a longer log
  // is cut to the buffer's size.
  char log[1024] = {0};
  get_log(object, sizeof log, nullptr, log);
  ErrorLine(std::string(what) + log);
  return false;
}

// Returns the shader even when it did not compile. Linking then fails as well, and that is where
// EnsureProgram gives up.
GLuint Compile(GLenum type, const char* source) {
  const GLuint shader = emscripten_glCreateShader(type);
  emscripten_glShaderSource(shader, 1, &source, nullptr);
  emscripten_glCompileShader(shader);
  Built(shader, GL_COMPILE_STATUS, emscripten_glGetShaderiv, emscripten_glGetShaderInfoLog,
        "the GL layer's shader does not compile: ");
  return shader;
}

// Makes the program at the first draw, when a context is sure to be needed, and finds it ready
// afterwards. l.program is set only after a successful link; until then DrawPrimitive draws
// nothing and the next primitive tries again.
bool EnsureProgram() {
  Layer& l = L();
  if (l.program != 0) return true;
  const GLuint program = emscripten_glCreateProgram();
  emscripten_glAttachShader(program, Compile(GL_VERTEX_SHADER, kVertexShader));
  emscripten_glAttachShader(program, Compile(GL_FRAGMENT_SHADER, kFragmentShader));
  // Locations take effect at the link, so they are bound before it. The numbers 0 to 4 are the
  // ones the attribute pointers below use.
  emscripten_glBindAttribLocation(program, 0, "a_position");
  emscripten_glBindAttribLocation(program, 1, "a_color");
  emscripten_glBindAttribLocation(program, 2, "a_s_plane");
  emscripten_glBindAttribLocation(program, 3, "a_t_plane");
  emscripten_glBindAttribLocation(program, 4, "a_q_plane");
  emscripten_glLinkProgram(program);
  if (!Built(program, GL_LINK_STATUS, emscripten_glGetProgramiv, emscripten_glGetProgramInfoLog,
             "the GL layer's shaders do not link: ")) {
    return false;
  }
  l.program = program;
  emscripten_glUseProgram(program);
  l.u_mode = emscripten_glGetUniformLocation(program, "u_mode");
  l.u_texture = emscripten_glGetUniformLocation(program, "u_texture");
  // The sampler reads texture unit 0, which is the unit GL starts with as the active one.
  emscripten_glUniform1i(l.u_texture, 0);
  emscripten_glGenBuffers(1, &l.buffer);
  // Must be bound before the pointers are set: each attribute pointer remembers the buffer bound
  // at that moment. The same buffer is refilled for each draw, so the pointers need setting once.
  emscripten_glBindBuffer(GL_ARRAY_BUFFER, l.buffer);
  const auto stride = static_cast<GLsizei>(sizeof(Vertex));
  emscripten_glVertexAttribPointer(0, 3, GL_FLOAT, GL_FALSE, stride,
                                   reinterpret_cast<const void*>(offsetof(Vertex, x)));
  // Normalised, so the bytes reach the shader as 0 to 1: 255 becomes 1.0 and 51 becomes 0.2.
  emscripten_glVertexAttribPointer(1, 4, GL_UNSIGNED_BYTE, GL_TRUE, stride,
                                   reinterpret_cast<const void*>(offsetof(Vertex, r)));
  // The s, t and 1/w planes start 0, 12 and 24 bytes into `planes` and go to locations 2, 3 and 4.
  for (GLuint plane = 0; plane < 3; ++plane) {
    emscripten_glVertexAttribPointer(
        2 + plane, 3, GL_FLOAT, GL_FALSE, stride,
        reinterpret_cast<const void*>(offsetof(Vertex, planes) + plane * 3 * sizeof(GLfloat)));
  }
  for (GLuint i = 0; i < 5; ++i) emscripten_glEnableVertexAttribArray(i);
  l.mode_sent = -1;
  return true;
}

// Picks the u_mode the fragment shader branches on, from the state as it is when the primitive
// ends.
GLint ShaderMode() {
  const State& s = L().state;
  // In GL an enabled texture unit with no image behind it does not texture, so name 0 counts as
  // texturing off.
  if (!s.texture_2d || s.texture == 0) return 0;
  // Every environment mode but GL_REPLACE is drawn as modulate, the mode GL starts with.
  if (s.tex_env_mode != GL_REPLACE) return 1;
  const auto it = L().texture_has_alpha.find(s.texture);
  // A texture with no level 0 image recorded counts as one without alpha.
  return it != L().texture_has_alpha.end() && it->second ? 3 : 2;
}

// The primitive's vertices as triangles (three indices each), in GL's order for each kind.
void Triangulate(GLenum primitive, std::size_t n, std::vector<std::size_t>& out) {
  // `out` is a list reused between draws, so the last primitive's indices go first.
  out.clear();
  const auto add = [&](std::size_t a, std::size_t b, std::size_t c) {
    out.push_back(a);
    out.push_back(b);
    out.push_back(c);
  };
  switch (primitive) {
    case GL_TRIANGLES:
      // Left-over vertices are dropped, as GL does: 7 vertices give 2 triangles. The test is
      // written i + 2 < n because n - 2 would wrap round to a huge number for n below 2.
      for (std::size_t i = 0; i + 2 < n; i += 3) add(i, i + 1, i + 2);
      break;
    case GL_QUADS:
      for (std::size_t i = 0; i + 3 < n; i += 4) {
        // The quad 0 1 2 3 is cut along the diagonal from 0 to 2, and both halves keep its
        // winding.
        add(i, i + 1, i + 2);
        add(i, i + 2, i + 3);
      }
      break;
    case GL_TRIANGLE_FAN:
    case GL_POLYGON:
      // Vertex 0 is in every triangle: 5 vertices give 0 1 2, 0 2 3 and 0 3 4.
      for (std::size_t i = 1; i + 1 < n; ++i) add(0, i, i + 1);
      break;
    case GL_TRIANGLE_STRIP:
      for (std::size_t i = 0; i + 2 < n; ++i) {
        if (i % 2 == 0) {
          add(i, i + 1, i + 2);
        } else {
          // Each odd triangle has its first two vertices swapped, or its winding would be the
          // reverse of its neighbours' and face culling would drop it. Vertices 0 to 4 give 0 1 2,
          // 2 1 3 and 2 3 4.
          add(i + 1, i, i + 2);
        }
      }
      break;
    case GL_QUAD_STRIP:
      for (std::size_t i = 0; i + 3 < n; i += 2) {
        // A strip's vertices come in pairs across it, so the outline of the first quad is 0 1 3 2,
        // not 0 1 2 3. It is cut along the diagonal from 0 to 3, and the next quad starts two
        // vertices on.
        add(i, i + 1, i + 3);
        add(i, i + 3, i + 2);
      }
      break;
    default:
      break;  // points and lines are not drawn
  }
}

// Does in doubles what GL does after the matrices: divides by w, then fits -1 to 1 into the
// viewport. With a viewport 800 wide from 0, a device x of 0.5 lands at (0.5 + 1) / 2 * 800 = 600.
WindowPoint ToWindow(const Matrix& mvp, const std::array<GLint, 4>& view, const Vertex& v) {
  double clip[4];
  for (int r = 0; r < 4; ++r) {
    clip[r] = mvp[r] * v.x + mvp[4 + r] * v.y + mvp[8 + r] * v.z + mvp[12 + r];
  }
  // A w of exactly 0 is replaced by a tiny number, so that the division gives a huge value and not
  // an infinity or NaN.
  const double w = clip[3] != 0 ? clip[3] : 1e-30;
  return {view[0] + (clip[0] / w + 1) / 2 * view[2], view[1] + (clip[1] / w + 1) / 2 * view[3],
          clip[2] / w, w};
}

// The triangle's planes of s/w, t/w and 1/w over the window, as GL interpolates them.
void TexturePlanes(const Vertex* v, const WindowPoint* p, GLfloat* planes) {
  // Twice the triangle's signed area; 0 means that the three points lie on one line and no plane
  // can be fitted through them.
  const double det = (p[1].x - p[0].x) * (p[2].y - p[0].y) - (p[2].x - p[0].x) * (p[1].y - p[0].y);
  // The values for a triangle without area: s and t are 0 and the divisor is 1, so the shader's
  // division stays defined.
  for (int i = 0; i < 9; ++i) planes[i] = i == 8 ? 1 : 0;
  if (det == 0) return;
  for (int plane = 0; plane < 3; ++plane) {
    double f[3];
    // s and t do not run evenly across the window under perspective, but s/w, t/w and 1/w do. The
    // shader divides the first two by the third at each pixel to get s and t back.
    for (int k = 0; k < 3; ++k) f[k] = (plane == 0 ? v[k].s : plane == 1 ? v[k].t : 1.0) / p[k].w;
    // Slopes of the plane through the three corner values. For corners (0,0), (100,0), (0,100)
    // with s of 0, 1, 0 and w of 1, det is 10000, a is 1 * 100 / 10000 = 0.01 and b is 0, so the
    // pixel centre at x = 50.5 reads s = 0.505.
    const double a = ((f[1] - f[0]) * (p[2].y - p[0].y) - (f[2] - f[0]) * (p[1].y - p[0].y)) / det;
    const double b = ((p[1].x - p[0].x) * (f[2] - f[0]) - (p[2].x - p[0].x) * (f[1] - f[0])) / det;
    planes[plane * 3] = static_cast<GLfloat>(a);
    planes[plane * 3 + 1] = static_cast<GLfloat>(b);
    // Chosen so that the plane passes through the first corner; worked out in doubles and narrowed
    // to a float last.
    planes[plane * 3 + 2] = static_cast<GLfloat>(f[0] - a * p[0].x - b * p[0].y);
  }
}

// A window coordinate moved off the nearest pixel centre when it is nearer to it than the
// browser's rasteriser tells apart (1/16 pixel), to the side on which the desktop's GL leaves
// that centre: a coordinate on a centre counts as just below it (a left or bottom edge takes
// the pixel, a right or top edge leaves it).
double OffCentre(double v) {
  // For the centre at 10.5 the margin gives 10.4375 and 10.5625: 10.5 and 10.48 both go to
  // 10.4375, 10.53 goes to 10.5625, and 10.2 stays as it is.
  constexpr double kMargin = 1.0 / 16;
  const double centre = std::floor(v) + 0.5;
  if (v == centre || (v < centre && centre - v < kMargin)) return centre - kMargin;
  if (v > centre && v - centre < kMargin) return centre + kMargin;
  return v;
}

// The primitive's vertices as triangles for WebGL: in normalised device coordinates, each
// window point on the desktop GL's grid of 1/256 pixel (the edges of a quad that run along a
// row or a column moved off the pixel centres, OffCentre), with their texture planes when
// they are textured.
void Prepare(GLenum primitive, std::vector<Vertex>& vertices, bool textured,
             std::vector<Vertex>& triangles) {
  Layer& l = L();
  // The modelview matrix acts first, then the projection. Both are read when the primitive ends,
  // so one pair of matrices serves all its vertices.
  const Matrix mvp = Multiply(l.projection.back(), l.modelview.back());
  const std::array<GLint, 4>& view = l.state.viewport;
  // The points before any rounding. The texture planes are fitted to these, so moving an edge for
  // the rasteriser does not shift the picture on it.
  std::vector<WindowPoint>& exact = l.points;
  exact.resize(vertices.size());
  for (std::size_t i = 0; i < vertices.size(); ++i) exact[i] = ToWindow(mvp, view, vertices[i]);
  std::vector<WindowPoint> grid = exact;
  for (WindowPoint& p : grid) {
    // For example, 10.3 * 256 = 2636.8 rounds to 2637, which is 10.30078125.
    p.x = std::round(p.x * 256) / 256;
    p.y = std::round(p.y * 256) / 256;
  }
  if (primitive == GL_QUADS) {
    for (std::size_t q = 0; q + 3 < grid.size(); q += 4) {
      // Marks the corners that share an x or a y with another corner of the same quad. Comparing
      // doubles with == works because the rounding above has put nearly equal coordinates on the
      // same grid step. A quad turned so that all its corners differ is left on the grid.
      bool column[4] = {}, row[4] = {};
      for (int i = 0; i < 4; ++i) {
        for (int j = 0; j < 4; ++j) {
          if (i == j) continue;
          column[i] = column[i] || grid[q + i].x == grid[q + j].x;
          row[i] = row[i] || grid[q + i].y == grid[q + j].y;
        }
      }
      // A separate loop, because moving a corner while the marks are still being made would spoil
      // the comparisons. Corners with equal coordinates are moved equally, so the edge stays
      // straight.
      for (int i = 0; i < 4; ++i) {
        if (column[i]) grid[q + i].x = OffCentre(grid[q + i].x);
        if (row[i]) grid[q + i].y = OffCentre(grid[q + i].y);
      }
    }
  }
  // A viewport without width or height counts as 1 here, to keep the division below defined.
  const double vw = view[2] != 0 ? view[2] : 1, vh = view[3] != 0 ? view[3] : 1;
  for (std::size_t i = 0; i < vertices.size(); ++i) {
    // The reverse of ToWindow's mapping: WebGL applies the viewport again and arrives at the
    // adjusted point. With a viewport 800 wide from 0, x = 600 goes back to 0.5.
    vertices[i].x = static_cast<GLfloat>((grid[i].x - view[0]) / vw * 2 - 1);
    vertices[i].y = static_cast<GLfloat>((grid[i].y - view[1]) / vh * 2 - 1);
    // The vertex shader sets w to 1, so the depth handed over must already have been divided by w.
    vertices[i].z = static_cast<GLfloat>(grid[i].z);
  }
  Triangulate(primitive, vertices.size(), l.indices);
  triangles.clear();
  for (std::size_t t = 0; t + 2 < l.indices.size(); t += 3) {
    const std::size_t* k = &l.indices[t];
    // Untextured triangles get the same harmless planes as those without area; mode 0 does not
    // read them.
    GLfloat planes[9] = {0, 0, 0, 0, 0, 0, 0, 0, 1};
    if (textured) {
      // Only s and t of these copies count, since x and y have already been replaced; the
      // positions come from `exact`.
      const Vertex v[3] = {vertices[k[0]], vertices[k[1]], vertices[k[2]]};
      const WindowPoint p[3] = {exact[k[0]], exact[k[1]], exact[k[2]]};
      TexturePlanes(v, p, planes);
    }
    for (int c = 0; c < 3; ++c) {
      // Vertices are repeated rather than shared by index, because a vertex in two triangles needs
      // different planes in each: a quad becomes 6 vertices. With the planes equal on all three
      // corners, it does not matter which one the flat shader inputs are taken from.
      triangles.push_back(vertices[k[c]]);
      std::memcpy(triangles.back().planes, planes, sizeof planes);
    }
  }
}

// Turns the vertices gathered since glBegin into one WebGL draw. The program comes first, because
// the uniform and the buffer used afterwards belong to it.
void DrawPrimitive() {
  Layer& l = L();
  if (l.vertices.empty() || !EnsureProgram()) return;
  const GLint mode = ShaderMode();
  Prepare(l.primitive, l.vertices, mode != 0, l.triangles);
  if (l.triangles.empty()) return;
  if (mode != l.mode_sent) {
    emscripten_glUniform1i(l.u_mode, mode);
    l.mode_sent = mode;
  }
  emscripten_glBindBuffer(GL_ARRAY_BUFFER, l.buffer);
  // The buffer's whole content is replaced for each primitive, so nothing of an earlier draw has
  // to be kept.
  emscripten_glBufferData(GL_ARRAY_BUFFER,
                          static_cast<GLsizeiptr>(l.triangles.size() * sizeof(Vertex)),
                          l.triangles.data(), GL_STREAM_DRAW);
  emscripten_glDrawArrays(GL_TRIANGLES, 0, static_cast<GLsizei>(l.triangles.size()));
}

// A vertex takes the colour and texture coordinate current at this moment, so the caller sets them
// before it. Outside glBegin and glEnd it is ignored. The planes stay zero until Prepare fills
// them in.
void AddVertex(GLfloat x, GLfloat y, GLfloat z) {
  Layer& l = L();
  if (!l.in_begin) return;
  const State& s = l.state;
  l.vertices.push_back({x, y, z, s.tex_coord[0], s.tex_coord[1], s.color[0], s.color[1],
                        s.color[2], s.color[3], {}});
}

GLubyte ColorByte(GLfloat c) {
  const float clamped = c < 0 ? 0 : (c > 1 ? 1 : c);
  return static_cast<GLubyte>(std::lround(clamped * 255.0f));
}

// --- the attribute groups, put back ----------------------------------------------------------

void RestoreEnables(const State& saved) {
  // CapFlag returns a pointer that can be written through, so it needs a State that is not const.
  State copy = saved;
  for (GLenum cap : {GL_BLEND, GL_DEPTH_TEST, GL_STENCIL_TEST, GL_SCISSOR_TEST, GL_CULL_FACE,
                     GL_DITHER, GL_TEXTURE_2D}) {
    SetCap(cap, *CapFlag(copy, cap));
  }
}

// The saved values go through this layer's own calls, so the copy and WebGL are put back together,
// and values that did not change are mostly skipped.
void RestoreColorBuffer(const State& saved) {
  SetCap(GL_BLEND, saved.blend);
  SetCap(GL_DITHER, saved.dither);
  glBlendFunc(saved.blend_src, saved.blend_dst);
  glColorMask(saved.color_mask[0], saved.color_mask[1], saved.color_mask[2], saved.color_mask[3]);
  glClearColor(saved.clear_color[0], saved.clear_color[1], saved.clear_color[2],
               saved.clear_color[3]);
}

void RestoreDepthBuffer(const State& saved) {
  SetCap(GL_DEPTH_TEST, saved.depth_test);
  glDepthFunc(saved.depth_func);
  glDepthMask(saved.depth_mask);
  glClearDepth(saved.clear_depth);
}

void RestoreStencilBuffer(const State& saved) {
  SetCap(GL_STENCIL_TEST, saved.stencil_test);
  glStencilFunc(saved.stencil_func, saved.stencil_ref, saved.stencil_value_mask);
  glStencilOp(saved.stencil_fail, saved.stencil_zfail, saved.stencil_zpass);
  glStencilMask(saved.stencil_write_mask);
  glClearStencil(saved.clear_stencil);
}

// Puts back the groups named in the mask and leaves the rest as they are now: after a push with
// GL_CURRENT_BIT, a colour set since is undone and a blend function set since stays. Some flags
// belong to two groups, such as blending to the enables and the colour buffer; restoring one twice
// changes nothing.
void Restore(GLbitfield mask, const State& saved) {
  State& s = L().state;
  if (mask & GL_ENABLE_BIT) RestoreEnables(saved);
  if (mask & GL_COLOR_BUFFER_BIT) RestoreColorBuffer(saved);
  if (mask & GL_DEPTH_BUFFER_BIT) RestoreDepthBuffer(saved);
  if (mask & GL_STENCIL_BUFFER_BIT) RestoreStencilBuffer(saved);
  if (mask & GL_SCISSOR_BIT) {
    SetCap(GL_SCISSOR_TEST, saved.scissor_test);
    glScissor(saved.scissor[0], saved.scissor[1], saved.scissor[2], saved.scissor[3]);
  }
  if (mask & GL_VIEWPORT_BIT) {
    glViewport(saved.viewport[0], saved.viewport[1], saved.viewport[2], saved.viewport[3]);
  }
  // WebGL is not told, since the current colour and texture coordinate reach it through the
  // vertices.
  if (mask & GL_CURRENT_BIT) {
    s.color = saved.color;
    s.tex_coord = saved.tex_coord;
  }
  if (mask & GL_TEXTURE_BIT) {
    SetCap(GL_TEXTURE_2D, saved.texture_2d);
    glBindTexture(GL_TEXTURE_2D, saved.texture);
    s.tex_env_mode = saved.tex_env_mode;
  }
  if (mask & GL_TRANSFORM_BIT) s.matrix_mode = saved.matrix_mode;
}

// The top of the stack a glGet of `pname` asks for, or null when it asks for no matrix.
const Matrix* QueriedMatrix(GLenum pname) {
  // WebGL has no matrix stacks, so these queries are answered here. The pointer is to be read at
  // once: a later push may move the stack's storage.
  const Layer& l = L();
  if (pname == GL_MODELVIEW_MATRIX) return &l.modelview.back();
  if (pname == GL_PROJECTION_MATRIX) return &l.projection.back();
  if (pname == GL_TEXTURE_MATRIX) return &l.texture.back();
  return nullptr;
}

// Replaces the top matrix with 16 values in column order; one body serves the float and the double
// calls.
template <typename T>
void LoadMatrix(const T* m) {
  Matrix& c = Current();
  for (int i = 0; i < 16; ++i) c[i] = m[i];
}

const char* VersionText() {
  // Static, because glGetString hands out a pointer that has to outlive the call. The text starts
  // with a number, as a GL version string does.
  static std::string text;
  if (text.empty()) {
    const auto* webgl = reinterpret_cast<const char*>(emscripten_glGetString(GL_VERSION));
    text = std::string("2.1 fixed-function calls over ") + (webgl != nullptr ? webgl : "WebGL");
  }
  return text.c_str();
}

bool FrameHasAlpha() {
  GLint bits = 0;
  emscripten_glGetIntegerv(GL_ALPHA_BITS, &bits);
  return bits > 0;
}

}  // namespace

// --- the layer's own calls -------------------------------------------------------------------

void FixedGlContextStarted() {
  // Needs the new context to be current. It calls WebGL by the emscripten_ names throughout: this
  // layer's own calls compare with the copy, which may still describe the time before, and could
  // skip a value that WebGL needs.
  Layer& l = L();
  // The page's context keeps what the last one set: every value goes back to GL's default.
  for (GLenum cap : {GL_BLEND, GL_DEPTH_TEST, GL_STENCIL_TEST, GL_SCISSOR_TEST, GL_CULL_FACE}) {
    emscripten_glDisable(cap);
  }
  emscripten_glEnable(GL_DITHER);
  emscripten_glBlendFunc(GL_ONE, GL_ZERO);
  emscripten_glColorMask(GL_TRUE, GL_TRUE, GL_TRUE, GL_TRUE);
  emscripten_glDepthMask(GL_TRUE);
  emscripten_glDepthFunc(GL_LESS);
  emscripten_glClearColor(0, 0, 0, 0);
  emscripten_glClearDepthf(1);
  emscripten_glClearStencil(0);
  emscripten_glStencilFunc(GL_ALWAYS, 0, 0xFFFFFFFFu);
  emscripten_glStencilOp(GL_KEEP, GL_KEEP, GL_KEEP);
  emscripten_glStencilMask(0xFFFFFFFFu);
  emscripten_glBindTexture(GL_TEXTURE_2D, 0);
  int w = 0, h = 0;
  // The viewport and scissor box start at the drawing buffer's size, which is what GL gives a new
  // context.
  emscripten_webgl_get_drawing_buffer_size(emscripten_webgl_get_current_context(), &w, &h);
  emscripten_glViewport(0, 0, w, h);
  emscripten_glScissor(0, 0, w, h);
  l.state = State{};
  l.state.viewport = {0, 0, w, h};
  l.state.scissor = l.state.viewport;
  l.attrib_stack.clear();
  l.modelview = {kIdentity};
  l.projection = {kIdentity};
  l.texture = {kIdentity};
  l.in_begin = false;
  l.vertices.clear();
  // Whatever mode the program was left with, the next draw sends its own again. A program built
  // earlier is put back in use here, since EnsureProgram returns early once there is one.
  l.mode_sent = -1;
  if (l.program != 0) emscripten_glUseProgram(l.program);
}

// Deletes the textures made through glGenTextures. What was noted about their alpha goes too,
// because WebGL may give the same names to new textures.
void FixedGlForgetTextures() {
  Layer& l = L();
  if (!l.textures_made.empty()) {
    emscripten_glDeleteTextures(static_cast<GLsizei>(l.textures_made.size()),
                                l.textures_made.data());
  }
  l.textures_made.clear();
  l.texture_has_alpha.clear();
}

// --- OpenGL 1.x ------------------------------------------------------------------------------

extern "C" {

// Vertices are only gathered until glEnd; starting again before that drops those gathered so far.
void glBegin(GLenum mode) {
  Layer& l = L();
  l.in_begin = true;
  l.primitive = mode;
  l.vertices.clear();
}

void glEnd() {
  Layer& l = L();
  // A glEnd without a glBegin draws nothing.
  if (!l.in_begin) return;
  l.in_begin = false;
  DrawPrimitive();
}

void glVertex2d(GLdouble x, GLdouble y) {
  AddVertex(static_cast<GLfloat>(x), static_cast<GLfloat>(y), 0);
}
void glVertex2f(GLfloat x, GLfloat y) { AddVertex(x, y, 0); }
void glVertex3f(GLfloat x, GLfloat y, GLfloat z) { AddVertex(x, y, z); }
void glVertex3d(GLdouble x, GLdouble y, GLdouble z) {
  AddVertex(static_cast<GLfloat>(x), static_cast<GLfloat>(y), static_cast<GLfloat>(z));
}
void glTexCoord2f(GLfloat s, GLfloat t) { L().state.tex_coord = {s, t}; }
void glTexCoord2d(GLdouble s, GLdouble t) {
  L().state.tex_coord = {static_cast<GLfloat>(s), static_cast<GLfloat>(t)};
}
void glColor4ub(GLubyte r, GLubyte g, GLubyte b, GLubyte a) { L().state.color = {r, g, b, a}; }
// Colours given without alpha are opaque, as in GL.
void glColor3ub(GLubyte r, GLubyte g, GLubyte b) { glColor4ub(r, g, b, 255); }
void glColor4f(GLfloat r, GLfloat g, GLfloat b, GLfloat a) {
  L().state.color = {ColorByte(r), ColorByte(g), ColorByte(b), ColorByte(a)};
}
void glColor3f(GLfloat r, GLfloat g, GLfloat b) { glColor4f(r, g, b, 1); }

// Any other mode is ignored and the stack in use stays in use.
void glMatrixMode(GLenum mode) {
  if (mode == GL_MODELVIEW || mode == GL_PROJECTION || mode == GL_TEXTURE) {
    L().state.matrix_mode = mode;
  }
}
void glLoadIdentity() {
  Current() = kIdentity;
}
void glLoadMatrixd(const GLdouble* m) { LoadMatrix(m); }
void glLoadMatrixf(const GLfloat* m) { LoadMatrix(m); }
void glPushMatrix() {
  std::vector<Matrix>& stack = Stack(L().state.matrix_mode);
  // The new top starts as a copy of the old one, so the transforms that follow add to it and
  // glPopMatrix undoes them.
  if (stack.size() < kMaxStackDepth) stack.push_back(stack.back());
}
void glPopMatrix() {
  std::vector<Matrix>& stack = Stack(L().state.matrix_mode);
  // The bottom matrix stays, so Current() has one to return.
  if (stack.size() > 1) stack.pop_back();
}
void glTranslated(GLdouble x, GLdouble y, GLdouble z) {
  // The last four values are the fourth column, where a column-major matrix keeps its translation.
  MultiplyCurrent({1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, x, y, z, 1});
}
void glTranslatef(GLfloat x, GLfloat y, GLfloat z) { glTranslated(x, y, z); }
void glRotated(GLdouble angle, GLdouble x, GLdouble y, GLdouble z) {
  const double length = std::sqrt(x * x + y * y + z * z);
  // An axis without length has no direction and could not be normalised, so the matrix is left as
  // it was.
  if (length == 0) return;
  x /= length;
  y /= length;
  z /= length;
  const double a = angle * std::numbers::pi / 180.0;
  const double c = std::cos(a), s = std::sin(a), t = 1 - c;
  // The formula needs the unit axis made above. For 90 degrees about z, c is 0, s is 1 and t is 1,
  // so the first column is (0, 1, 0): the x axis turns onto the y axis.
  MultiplyCurrent({x * x * t + c, y * x * t + z * s, x * z * t - y * s, 0,  //
                   x * y * t - z * s, y * y * t + c, y * z * t + x * s, 0,  //
                   x * z * t + y * s, y * z * t - x * s, z * z * t + c, 0,  //
                   0, 0, 0, 1});
}
void glRotatef(GLfloat angle, GLfloat x, GLfloat y, GLfloat z) { glRotated(angle, x, y, z); }
void glScaled(GLdouble x, GLdouble y, GLdouble z) {
  MultiplyCurrent({x, 0, 0, 0, 0, y, 0, 0, 0, 0, z, 0, 0, 0, 0, 1});
}
void glScalef(GLfloat x, GLfloat y, GLfloat z) { glScaled(x, y, z); }
void glOrtho(GLdouble left, GLdouble right, GLdouble bottom, GLdouble top, GLdouble near_val,
             GLdouble far_val) {
  const double w = right - left, h = top - bottom, d = far_val - near_val;
  // An empty range on any axis would divide by zero; the current matrix then stays as it is.
  if (w == 0 || h == 0 || d == 0) return;
  // Maps left to -1 and right to 1: with 0 and 800, x = 400 gives 2 / 800 * 400 - 1 = 0. The minus
  // sign on z turns GL's view down the negative z axis into growing depth.
  MultiplyCurrent({2 / w, 0, 0, 0, 0, 2 / h, 0, 0, 0, 0, -2 / d, 0, -(right + left) / w,
                   -(top + bottom) / h, -(far_val + near_val) / d, 1});
}
void gluPerspective(GLdouble fovy, GLdouble aspect, GLdouble z_near, GLdouble z_far) {
  const double radians = fovy / 2 * std::numbers::pi / 180.0;
  const double sine = std::sin(radians), depth = z_far - z_near;
  if (depth == 0 || sine == 0 || aspect == 0) return;
  // The cotangent of half the angle: 1 for a field of 90 degrees, and larger as the field narrows.
  const double f = std::cos(radians) / sine;
  // The -1 puts -z into w, so dividing by w shrinks what is far away. With planes at 1 and 3, z =
  // -1 gives (2 - 3) / 1 = -1 and z = -3 gives (6 - 3) / 3 = 1.
  MultiplyCurrent({f / aspect, 0, 0, 0, 0, f, 0, 0, 0, 0, -(z_far + z_near) / depth, -1, 0, 0,
                   -2 * z_near * z_far / depth, 0});
}

void glGetDoublev(GLenum pname, GLdouble* params) {
  if (const Matrix* m = QueriedMatrix(pname)) {
    for (int i = 0; i < 16; ++i) params[i] = (*m)[i];
    return;
  }
  // WebGL answers in floats and not doubles, so the values are fetched into room for 16 and
  // widened one by one.
  GLfloat values[16] = {0};
  glGetFloatv(pname, values);
  // As many values as the widest query answers; the caller's array is as long as its own.
  GLint count = pname == GL_COLOR_CLEAR_VALUE || pname == GL_VIEWPORT || pname == GL_SCISSOR_BOX
                    ? 4
                    : (pname == GL_DEPTH_RANGE ? 2 : 1);
  for (GLint i = 0; i < count; ++i) params[i] = values[i];
}

void glGetFloatv(GLenum pname, GLfloat* params) {
  if (const Matrix* m = QueriedMatrix(pname)) {
    for (int i = 0; i < 16; ++i) params[i] = static_cast<GLfloat>((*m)[i]);
    return;
  }
  emscripten_glGetFloatv(pname, params);
}

void glGetIntegerv(GLenum pname, GLint* params) {
  // The names below are answered from the layer's own state, several of them being names WebGL
  // does not know; the others go on to WebGL.
  const Layer& l = L();
  switch (pname) {
    case GL_MATRIX_MODE:
      *params = static_cast<GLint>(l.state.matrix_mode);
      return;
    case GL_MODELVIEW_STACK_DEPTH:
      *params = static_cast<GLint>(l.modelview.size());
      return;
    case GL_PROJECTION_STACK_DEPTH:
      *params = static_cast<GLint>(l.projection.size());
      return;
    // Drawing is reported as going to the back buffer, whatever the state.
    case GL_DRAW_BUFFER:
      *params = GL_BACK;
      return;
    case GL_BLEND_SRC:
      *params = static_cast<GLint>(l.state.blend_src);
      return;
    case GL_BLEND_DST:
      *params = static_cast<GLint>(l.state.blend_dst);
      return;
    case GL_TEXTURE_BINDING_2D:
      *params = static_cast<GLint>(l.state.texture);
      return;
    case GL_TEXTURE_ENV_MODE:
      *params = l.state.tex_env_mode;
      return;
  }
  emscripten_glGetIntegerv(pname, params);
}

const GLubyte* glGetString(GLenum name) {
  if (name == GL_VERSION) return reinterpret_cast<const GLubyte*>(VersionText());
  return emscripten_glGetString(name);
}

void glEnable(GLenum cap) { SetCap(cap, true); }
void glDisable(GLenum cap) { SetCap(cap, false); }
GLboolean glIsEnabled(GLenum cap) {
  // The kept flag also answers for GL_TEXTURE_2D, which WebGL could not be asked about.
  if (bool* flag = CapFlag(L().state, cap)) return *flag ? GL_TRUE : GL_FALSE;
  return emscripten_glIsEnabled(cap);
}

// The choice is ignored: the vertex colour is interpolated across the triangle, which is GL's
// smooth shading.
void glShadeModel(GLenum) {}
void glHint(GLenum target, GLenum mode) {
  // The quality hints of GL 1.x: perspective correction is always on, the rest is not drawn.
  if (target == GL_PERSPECTIVE_CORRECTION_HINT || target == GL_POINT_SMOOTH_HINT ||
      target == GL_LINE_SMOOTH_HINT || target == GL_POLYGON_SMOOTH_HINT || target == GL_FOG_HINT) {
    return;
  }
  emscripten_glHint(target, mode);
}
void glTexEnvi(GLenum target, GLenum pname, GLint param) {
  // The mode is kept as given and has its effect when ShaderMode reads it at the next draw; WebGL
  // has no texture environment to tell.
  if (target == GL_TEXTURE_ENV && pname == GL_TEXTURE_ENV_MODE) L().state.tex_env_mode = param;
}
void glTexEnvf(GLenum target, GLenum pname, GLfloat param) {
  glTexEnvi(target, pname, static_cast<GLint>(param));
}
void glClearDepth(GLclampd depth) {
  // Kept so that glPopAttrib can put it back; WebGL takes the depth as a float.
  L().state.clear_depth = static_cast<GLfloat>(depth);
  emscripten_glClearDepthf(static_cast<GLfloat>(depth));
}

void glPushAttrib(GLbitfield mask) {
  Layer& l = L();
  // The whole state is copied whatever the mask says, and Restore chooses from it later.
  if (l.attrib_stack.size() < kMaxStackDepth) l.attrib_stack.emplace_back(mask, l.state);
}
void glPopAttrib() {
  Layer& l = L();
  if (l.attrib_stack.empty()) return;
  // A copy and not a reference: pop_back destroys the entry, and Restore still reads from it
  // afterwards.
  const auto [mask, saved] = l.attrib_stack.back();
  l.attrib_stack.pop_back();
  Restore(mask, saved);
}

// --- WebGL's own calls, with the state kept --------------------------------------------------

void glGenTextures(GLsizei n, GLuint* textures) {
  emscripten_glGenTextures(n, textures);
  for (GLsizei i = 0; i < n; ++i) L().textures_made.push_back(textures[i]);
}
void glBindTexture(GLenum target, GLuint texture) {
  if (target == GL_TEXTURE_2D) {
    // Binding the same texture again is skipped; other targets are not kept and go straight
    // through.
    if (L().state.texture == texture) return;
    L().state.texture = texture;
  }
  emscripten_glBindTexture(target, texture);
}
void glTexImage2D(GLenum target, GLint level, GLint internal_format, GLsizei width,
                  GLsizei height, GLint border, GLenum format, GLenum type, const void* pixels) {
  // GL 1.x lets the internal format be a plain count of components, 1 to 4, which WebGL refuses;
  // each count becomes the format with that many.
  switch (internal_format) {
    case 1:
      internal_format = GL_LUMINANCE;
      break;
    case 2:
      internal_format = GL_LUMINANCE_ALPHA;
      break;
    case 3:
      internal_format = GL_RGB;
      break;
    case 4:
      internal_format = GL_RGBA;
      break;
  }
  // An RGBA texture made without pixels is storage to be filled later. WebGL refuses to copy from
  // a frame without alpha into a texture that has it, so the storage is made RGB to match the
  // frame. Both formats change together because WebGL wants them to agree.
  if (internal_format == GL_RGBA && format == GL_RGBA && pixels == nullptr && !FrameHasAlpha()) {
    internal_format = GL_RGB;
    format = GL_RGB;
  }
  // Noted after the changes above, so it describes what is really stored: an RGBA request turned
  // into RGB counts as without alpha, and a replace then takes the fragment's alpha.
  if (target == GL_TEXTURE_2D && level == 0) {
    L().texture_has_alpha[L().state.texture] =
        internal_format == GL_RGBA || internal_format == GL_LUMINANCE_ALPHA;
  }
  emscripten_glTexImage2D(target, level, internal_format, width, height, border, format, type,
                          pixels);
}
void glTexParameteri(GLenum target, GLenum pname, GLint param) {
  // WebGL lacks GL_CLAMP; clamping to the edge is the nearest it has.
  if ((pname == GL_TEXTURE_WRAP_S || pname == GL_TEXTURE_WRAP_T) && param == GL_CLAMP) {
    param = GL_CLAMP_TO_EDGE;
  }
  emscripten_glTexParameteri(target, pname, param);
}

void glBlendFunc(GLenum src, GLenum dst) {
  State& s = L().state;
  // Skipped when both factors are already set, which is common when each item drawn sets its own
  // blending.
  if (s.blend_src == src && s.blend_dst == dst) return;
  s.blend_src = src;
  s.blend_dst = dst;
  emscripten_glBlendFunc(src, dst);
}
void glColorMask(GLboolean r, GLboolean g, GLboolean b, GLboolean a) {
  State& s = L().state;
  const std::array<GLboolean, 4> mask = {r, g, b, a};
  if (s.color_mask == mask) return;
  s.color_mask = mask;
  emscripten_glColorMask(r, g, b, a);
}
void glDepthMask(GLboolean flag) {
  if (L().state.depth_mask == flag) return;
  L().state.depth_mask = flag;
  emscripten_glDepthMask(flag);
}
void glDepthFunc(GLenum func) {
  if (L().state.depth_func == func) return;
  L().state.depth_func = func;
  emscripten_glDepthFunc(func);
}
void glStencilFunc(GLenum func, GLint ref, GLuint mask) {
  // The stencil calls pass every setting on without comparing; the copy is there for glPopAttrib
  // to restore from.
  State& s = L().state;
  s.stencil_func = func;
  s.stencil_ref = ref;
  s.stencil_value_mask = mask;
  emscripten_glStencilFunc(func, ref, mask);
}
void glStencilOp(GLenum fail, GLenum zfail, GLenum zpass) {
  State& s = L().state;
  s.stencil_fail = fail;
  s.stencil_zfail = zfail;
  s.stencil_zpass = zpass;
  emscripten_glStencilOp(fail, zfail, zpass);
}
void glStencilMask(GLuint mask) {
  L().state.stencil_write_mask = mask;
  emscripten_glStencilMask(mask);
}
void glClearStencil(GLint s) {
  L().state.clear_stencil = s;
  emscripten_glClearStencil(s);
}
void glClearColor(GLclampf r, GLclampf g, GLclampf b, GLclampf a) {
  L().state.clear_color = {r, g, b, a};
  emscripten_glClearColor(r, g, b, a);
}
void glScissor(GLint x, GLint y, GLsizei w, GLsizei h) {
  L().state.scissor = {x, y, w, h};
  emscripten_glScissor(x, y, w, h);
}
void glViewport(GLint x, GLint y, GLsizei w, GLsizei h) {
  // Must stay in step with WebGL's own viewport: Prepare works out positions from this copy, and a
  // viewport changed past it would misplace what is drawn.
  L().state.viewport = {x, y, w, h};
  emscripten_glViewport(x, y, w, h);
}

}  // extern "C"
