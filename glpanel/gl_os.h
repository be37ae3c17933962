#pragma once
// The platform services the GL framework needs: the panel form's windows, pixel formats and
// rendering contexts, display modes, the cursor counter, message boxes, the event pump, and the
// fixed-pipeline state calls of window setup. Backends live in platform/<os>/gl_os_<os>.cpp;
// tests use a fake (glpanel/testing/fake_gl_os.h).

#include <cstdint>
#include <string>

#include "forms/message_box.h"
#include "glpanel/panel.h"

// Opaque OS handles (window, device context, rendering context); 0 is none.
using GlHandle = std::uintptr_t;

// The pixel format the framework asks for (the Win32 PIXELFORMATDESCRIPTOR fields it sets; every
// other field is zero).
struct PixelFormatRequest {
  std::uint16_t nSize = 40;
  std::uint16_t nVersion = 1;
  std::uint32_t dwFlags = 0;
  std::uint8_t iPixelType = 0;
  std::uint8_t cColorBits = 0;
  std::uint8_t cDepthBits = 0;
  std::uint8_t iLayerType = 0;
};
inline constexpr std::uint32_t kPfdDoubleBuffer = 1;
inline constexpr std::uint32_t kPfdDrawToWindow = 4;
inline constexpr std::uint32_t kPfdSupportOpenGl = 32;
inline constexpr std::uint8_t kPfdTypeRgba = 0;
inline constexpr std::uint8_t kPfdMainPlane = 0;

// The display-mode record (the DEVMODE fields the framework reads and writes).
struct DisplayModeRecord {
  std::uint32_t dmPelsWidth = 0;
  std::uint32_t dmPelsHeight = 0;
  std::uint32_t dmBitsPerPel = 0;
  std::uint32_t dmDisplayFrequency = 0;
  std::uint32_t dmFields = 0;
};
inline constexpr std::uint32_t kDmBitsPerPel = 0x40000;
inline constexpr std::uint32_t kDmPelsWidth = 0x80000;
inline constexpr std::uint32_t kDmPelsHeight = 0x100000;
inline constexpr std::uint32_t kDmDisplayFrequency = 0x400000;
inline constexpr std::uint32_t kModeFields = kDmBitsPerPel | kDmPelsWidth | kDmPelsHeight;
inline constexpr std::uint32_t kModeFieldsWithRefresh = kModeFields | kDmDisplayFrequency;
inline constexpr std::uint32_t kCdsFullScreen = 4;
inline constexpr std::int32_t kDispChangeSuccessful = 0;
inline constexpr std::int32_t kDispChangeBadMode = -2;

// GetDeviceCaps indices.
inline constexpr int kHorzRes = 8;
inline constexpr int kVertRes = 10;
inline constexpr int kBitsPixel = 12;
inline constexpr int kVRefresh = 116;

enum class GlMatrix { Projection, ModelView };
enum class GlCap { Texture2D, DepthTest, Blend };

// What the OS tells the framework about its forms; called only from inside PumpEvents and the
// form calls that show, maximise or destroy a window (and, on Windows, inside message boxes).
class FormEvents {
 public:
  virtual ~FormEvents() = default;
  virtual void KeyDown(GlHandle form, int key_code) = 0;
  virtual void KeyUp(GlHandle form, int key_code) = 0;
  virtual void Resize(GlHandle form) = 0;
  virtual void CloseRequested(GlHandle form) = 0;  // the close box
  virtual void Timer(GlHandle form) = 0;           // Timer1 of that form
};

class GlOs {
 public:
  virtual ~GlOs() = default;

  virtual void SetEventSink(FormEvents* events) = 0;

  // Forms: a new instance of the panel form, loaded but not shown. Its Timer1 runs from here on
  // when the form's interval is non-zero. `picture_source` marks the instance that is never
  // shown (a backend may give it no real window).
  virtual GlHandle CreateForm(const Form1& form, bool picture_source) = 0;
  virtual void DestroyForm(GlHandle form) = 0;
  virtual bool FormShown(GlHandle form) = 0;
  virtual GlHandle DeviceContext(GlHandle form) = 0;
  virtual GlHandle WindowHandle(GlHandle form) = 0;
  virtual void ShowForm(GlHandle form) = 0;
  virtual void MaximiseForm(GlHandle form) = 0;
  virtual void FocusForm(GlHandle form) = 0;
  virtual double ClientWidth(GlHandle form) = 0;
  virtual double ClientHeight(GlHandle form) = 0;
  virtual void SetForegroundWindow(GlHandle window) = 0;
  // Handles every pending window event, then returns without waiting.
  virtual void PumpEvents() = 0;

  // Pixel formats and rendering contexts.
  virtual int ChoosePixelFormat(GlHandle dc, const PixelFormatRequest& request) = 0;
  virtual bool SetPixelFormat(GlHandle dc, int index, const PixelFormatRequest& request) = 0;
  virtual GlHandle CreateContext(GlHandle dc) = 0;
  virtual bool MakeCurrent(GlHandle dc, GlHandle context) = 0;  // (0, 0): none current
  virtual bool DeleteContext(GlHandle context) = 0;
  virtual bool SwapBuffers(GlHandle dc) = 0;

  // Display information and modes.
  virtual GlHandle CreateDisplayInfo() = 0;  // CreateICA("DISPLAY", "", "", none)
  virtual std::int32_t GetDeviceCaps(GlHandle info, int index) = 0;
  virtual void DeleteDisplayInfo(GlHandle info) = 0;
  virtual bool EnumDisplayMode(std::int32_t index, DisplayModeRecord& record) = 0;
  virtual std::int32_t ChangeDisplayMode(const DisplayModeRecord& record, std::uint32_t flags) = 0;

  // Adds 1 (show) or subtracts 1 from the cursor display counter; returns the new counter.
  virtual int ShowCursor(bool show) = 0;

  virtual MessageAnswer ShowMessage(const std::string& text, const std::string& title,
                                    MessageIcon icon, MessageButtons buttons) = 0;
  // Ends the process at once with the code; no clean-up of the program's own runs.
  [[noreturn]] virtual void EndProgram(int exit_code) = 0;

  // OpenGL and GLU state calls of window setup, on the current context.
  virtual void Viewport(int x, int y, int width, int height) = 0;
  virtual void MatrixMode(GlMatrix matrix) = 0;
  virtual void LoadIdentity() = 0;
  virtual void Perspective(double fovy, double aspect, double z_near, double z_far) = 0;
  virtual void Enable(GlCap cap) = 0;
  virtual void ShadeModelSmooth() = 0;
  virtual void ClearColor(float r, float g, float b, float a) = 0;
  virtual void ClearDepth(double depth) = 0;
  virtual void BlendFuncSrcAlphaOne() = 0;
  virtual void DepthFuncLequal() = 0;
  virtual void HintPerspectiveNicest() = 0;
};

// The OpenGL half of GlOs, shared by every backend (glpanel/gl_calls.cpp).
class GlOsWithGl : public GlOs {
 public:
  void Viewport(int x, int y, int width, int height) override;
  void MatrixMode(GlMatrix matrix) override;
  void LoadIdentity() override;
  void Perspective(double fovy, double aspect, double z_near, double z_far) override;
  void Enable(GlCap cap) override;
  void ShadeModelSmooth() override;
  void ClearColor(float r, float g, float b, float a) override;
  void ClearDepth(double depth) override;
  void BlendFuncSrcAlphaOne() override;
  void DepthFuncLequal() override;
  void HintPerspectiveNicest() override;
};

// The platform's backend (one per process).
GlOs& PlatformGlOs();

// The platform's path separator and the folder of the running program (no trailing separator).
char PlatformPathSeparator();
std::string PlatformProgramFolder();
