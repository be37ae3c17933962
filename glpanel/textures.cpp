/*
 * Decodes bitmap files into red-green-blue bytes, uploads them as OpenGL textures and draws
 * textured squares. Loading a set takes its files in turn: each is decoded into one shared
 * picture, copied into a pixel buffer and uploaded under a new name, which goes into the shared
 * list of names. The hooks are consulted on every load, so they have to be set before the first
 * one. Uploading and drawing need a current GL context; decoding does not.
 */
#include "glpanel/textures.h"

#include <GL/gl.h>

#include <utility>

#include "forms/picture.h"
#include "glpanel/gl_platform.h"
#include "glpanel/ogl_utils.h"

namespace {
// A static inside the function is built on first use, so the hook can be set even during static
// initialisation. It starts empty, hence the test before each call.
std::function<void()>& BeforeLoad() {
  static std::function<void()> hook;
  return hook;
}
std::function<void(const std::string&)>& OnFailure() {
  static std::function<void(const std::string&)> hook;
  return hook;
}

// The picture source's picture: each load replaces it.
Picture& PictureSourcePicture() {
  static Picture picture;
  return picture;
}
}  // namespace

void SetBitmapLoadHooks(std::function<void()> before_load,
                        std::function<void(const std::string& error)> on_failure) {
  BeforeLoad() = std::move(before_load);
  OnFailure() = std::move(on_failure);
}

std::string ProgramFolder() { return PlatformProgramFolder(); }

bool LoadBitmapPixels(const std::string& name, PixelBuffer& buffer, std::int32_t& height,
                      std::int32_t& width) {
  if (BeforeLoad()) BeforeLoad()();
  const std::string path = ProgramFolder() + PlatformPathSeparator() + name;
  std::string error;
  Picture& picture = PictureSourcePicture();
  if (!DecodePictureFile(path, picture, error)) {
    if (OnFailure()) OnFailure()(error);
    // The default, and the end of the program should a hook return.
    GlPlatform& os = PlatformGlPlatform();
    os.ShowMessage(error, kErrorTitle, MessageIcon::Critical, MessageButtons::Ok);
    os.EndProgram(kFailureExitCode);
  }
  ReadPicturePixels(picture, buffer, height, width);
  return true;
}

void ReadPicturePixels(const Picture& picture, PixelBuffer& buffer, std::int32_t& height,
                       std::int32_t& width) {
  height = picture.height;
  width = picture.width;
  buffer.width = width;
  buffer.height = height;
  buffer.bytes.assign(static_cast<std::size_t>(width) * height * 3, 0);
  for (std::int32_t x = 0; x < width; ++x) {
    for (std::int32_t y = 0; y < height; ++y) {
      const std::uint32_t colour = picture.PixelColour(x, y);
      // The picture counts rows from the top and the buffer from the bottom, so y is flipped: with
      // width 2 and height 3, pixel (0, 0) lands at ((3 - 1 - 0) * 2 + 0) * 3 = byte 12 of 18.
      std::uint8_t* p = &buffer.bytes[(static_cast<std::size_t>(height - 1 - y) * width + x) * 3];
      // Red sits in the lowest byte of the colour, so 0x0000FF gives 255, 0, 0.
      p[0] = colour & 0xFF;
      p[1] = (colour >> 8) & 0xFF;
      p[2] = (colour >> 16) & 0xFF;
    }
  }
}

void MakeTexture(std::uint32_t& slot, const PixelBuffer& buffer, std::int32_t width,
                 std::int32_t height) {
  GLuint name = 0;
  glGenTextures(1, &name);
  slot = name;
  glBindTexture(GL_TEXTURE_2D, name);
  // Rows are 3 * width bytes with no padding: every width uploads right only with alignment 1.
  glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
  glTexImage2D(GL_TEXTURE_2D, 0, 3, width, height, 0, GL_RGB, GL_UNSIGNED_BYTE,
               buffer.bytes.empty() ? nullptr : buffer.bytes.data());
  // Only level 0 is uploaded, while the default minifying filter expects mipmaps: without this
  // line the texture would be incomplete and not be applied.
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
}

namespace {
// A textured square of half-width h at depth z, corners counter-clockwise from the bottom left.
void DrawTexturedSquare(std::uint32_t texture_name, float h, float z) {
  // Comes before glBegin because binding is not allowed between glBegin and glEnd.
  glBindTexture(GL_TEXTURE_2D, texture_name);
  glBegin(GL_QUADS);
  glTexCoord2f(0, 0);
  glVertex3f(-h, -h, z);
  glTexCoord2f(1, 0);
  glVertex3f(h, -h, z);
  glTexCoord2f(1, 1);
  glVertex3f(h, h, z);
  glTexCoord2f(0, 1);
  glVertex3f(-h, h, z);
  glEnd();
}
}  // namespace

void DrawGaugeQuad(std::uint32_t texture_name) { DrawTexturedSquare(texture_name, 1.0f, 1.0f); }

void DrawKnobQuad(std::uint32_t texture_name) { DrawTexturedSquare(texture_name, 0.1f, 0.1f); }

// Twice as wide as the gauge quad, in the gauge quad's plane.
void DrawHorizonQuad(std::uint32_t texture_name) { DrawTexturedSquare(texture_name, 2.0f, 1.0f); }

std::vector<std::uint32_t>& TextureNames() {
  static std::vector<std::uint32_t> names;
  return names;
}

bool LoadTextureSet(std::span<const TextureFile> set) {
  std::vector<std::uint32_t>& names = TextureNames();
  // Each row's slot indexes this list, so it has to be from 0 to set.size() - 1.
  names.resize(set.size());
  bool loaded = false;
  for (const TextureFile& row : set) {
    PixelBuffer pixels;
    std::int32_t height = 0, width = 0;
    if (LoadBitmapPixels(row.file, pixels, height, width)) {
      MakeTexture(names[static_cast<std::size_t>(row.slot)], pixels, width, height);
      loaded = true;
    }
  }
  return loaded;
}
