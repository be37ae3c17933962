#pragma once
// The fixture of the tests that draw with real GL: a window of the platform's backend with a
// 16-bit pixel format and a context made current in SetUp, both ended in TearDown; the panels'
// bitmaps loaded as textures into their slots; and the state a new panel window starts in.
#include <GL/gl.h>
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <numbers>
#include <span>
#include <vector>

#include "glpanel/gl_platform.h"
#include "glpanel/gl_renderer.h"
#include "glpanel/ogl_utils.h"
#include "glpanel/textures.h"

class GlWindowTest : public ::testing::Test {
 protected:
  GlWindowTest(const char* title, int width, int height)
      : title_(title), width_(width), height_(height) {}

  void SetUp() override {
    Form1 form{title_, width_, height_, 0};
    window_ = PlatformGlPlatform().CreateForm(form, false);
    const GlHandle dc = PlatformGlPlatform().DeviceContext(window_);
    GlRenderer& gl = PlatformGlRenderer();
    const PixelFormatRequest request = GlWindowPixelFormat(16);
    const int format = gl.ChoosePixelFormat(dc, request);
    ASSERT_NE(format, 0);
    ASSERT_TRUE(gl.SetPixelFormat(dc, format, request));
    context_ = gl.CreateContext(dc);
    ASSERT_NE(context_, 0u);
    ASSERT_TRUE(gl.MakeCurrent(dc, context_));
  }

  void TearDown() override {
    for (std::uint32_t name : names_) glDeleteTextures(1, &name);
    GlRenderer& gl = PlatformGlRenderer();
    gl.MakeCurrent(0, 0);
    if (context_ != 0) gl.DeleteContext(context_);
    PlatformGlPlatform().DestroyForm(window_);
  }

  // The set's bitmaps as textures, each in its slot of names_ (those of an earlier set deleted).
  void Load(std::span<const TextureFile> set) {
    for (std::uint32_t name : names_) glDeleteTextures(1, &name);
    names_.assign(set.size(), 0);
    for (const TextureFile& file : set) {
      PixelBuffer buffer;
      std::int32_t height = 0, width = 0;
      ASSERT_TRUE(LoadBitmapPixels(file.file, buffer, height, width)) << file.file;
      MakeTexture(names_[static_cast<std::size_t>(file.slot)], buffer, width, height);
    }
  }

  // The state a new panel window starts in (InitGlState and SetProjection) for a w x h client
  // area; `less_equal` for the panels whose depth test passes equal depths.
  static void NewWindowState(int w, int h, bool less_equal) {
    glViewport(0, 0, w, h);
    glMatrixMode(GL_PROJECTION);
    glLoadIdentity();
    const double z_near = 0.1, top = z_near * std::tan(22.5 * std::numbers::pi / 180);
    glFrustum(-top * w / h, top * w / h, -top, top, z_near, 100);
    glMatrixMode(GL_MODELVIEW);
    glLoadIdentity();
    glEnable(GL_TEXTURE_2D);
    glShadeModel(GL_SMOOTH);
    glClearColor(0, 0, 0, 0);
    glClearDepth(1);
    glEnable(GL_DEPTH_TEST);
    glBlendFunc(GL_SRC_ALPHA, GL_ONE);
    glEnable(GL_BLEND);
    glDepthFunc(less_equal ? GL_LEQUAL : GL_LESS);
  }

  const char* title_;
  int width_, height_;
  GlHandle window_ = 0;
  GlHandle context_ = 0;
  std::vector<std::uint32_t> names_;
};
