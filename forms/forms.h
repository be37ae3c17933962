#pragma once
// The form toolkit the programs are written against: forms, a picture box, labels and timers.
// This is the platform-free model; a backend (forms_os.h) puts it on the screen. Positions and
// sizes are in twips, 15 twips to a pixel.

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "forms/input_event.h"
#include "forms/picture.h"

inline constexpr int kTwipsPerPixel = 15;
inline constexpr int TwipsToPixels(int twips) {
  return (twips + (twips >= 0 ? kTwipsPerPixel / 2 : -kTwipsPerPixel / 2)) / kTwipsPerPixel;
}

// A colour as 0x00BBGGRR.
using Colour = std::uint32_t;
inline constexpr Colour Rgb(int r, int g, int b) {
  return static_cast<Colour>((r & 255) | ((g & 255) << 8) | ((b & 255) << 16));
}
inline constexpr int RedOf(Colour c) { return c & 255; }
inline constexpr int GreenOf(Colour c) { return (c >> 8) & 255; }
inline constexpr int BlueOf(Colour c) { return (c >> 16) & 255; }

// The system's window background and window text colours.
inline constexpr Colour kWindowBackground = Rgb(255, 255, 255);
inline constexpr Colour kWindowText = Rgb(0, 0, 0);

// A rectangle in pixels of the form's client area.
struct PixelRect {
  int x = 0, y = 0, w = 0, h = 0;
  bool Empty() const { return w <= 0 || h <= 0; }
  bool operator==(const PixelRect&) const = default;
};
PixelRect Intersect(const PixelRect& a, const PixelRect& b);
PixelRect Union(const PixelRect& a, const PixelRect& b);

struct FontDesc {
  std::string name = "MS Sans Serif";
  double size_pt = 8.25;
  bool bold = false;
};

// The em of a font size in whole pixels at 96 dots an inch (8.25 pt: 11 pixels), as every
// backend that sizes fonts in pixels takes it.
int FontEmPixels(double size_pt);

// The family a face's name names without its weight word ("Arial Black" -> "Arial"): the face
// the Windows font mapper falls back to when the machine lacks the family. Empty when the name
// ends in none of "Black", "Heavy", "Bold", "Semibold".
std::string FamilyWithoutWeightWord(const std::string& name);

enum class Alignment { Left, Right, Centre };

class Form;
class Control;

// Where a text of a given width lands in a label of a given width: the left offset in pixels.
int AlignedTextLeft(Alignment alignment, int label_width, int text_width);

// Draws the model. A backend implements it over its own back buffer; coordinates are pixels
// of the form's client area and every call is clipped to `clip`.
class Painter {
 public:
  virtual ~Painter() = default;
  virtual void FillRect(const PixelRect& rect, Colour colour) = 0;
  // Draws `picture` with its top-left corner at (x, y).
  virtual void DrawPicture(const Picture& picture, int x, int y, const PixelRect& clip) = 0;
  // Draws one line of text into `box` (already filled), aligned, top first.
  virtual void DrawText(const std::string& text, const FontDesc& font, Colour colour,
                        Alignment alignment, const PixelRect& box, const PixelRect& clip) = 0;
};

// Something placed on a form or inside a container control.
class Control {
 public:
  virtual ~Control() = default;
  std::string Name;  // "Picture1", "Label4", "nav2(3)"

  int Left() const { return left_; }
  int Top() const { return top_; }
  int Width() const { return width_; }
  int Height() const { return height_; }
  void Move(int left_twips, int top_twips, int width_twips, int height_twips);

  Colour BackColor() const { return back_colour_; }
  Colour ForeColor() const { return fore_colour_; }
  void SetBackColor(Colour c);
  void SetForeColor(Colour c);
  bool Visible() const { return visible_; }
  void SetVisible(bool visible);

  Control* Container() const { return container_; }
  Form* OwnerForm() const { return form_; }
  // The control's rectangle in pixels of the form's client area.
  PixelRect ClientPixelRect() const;
  // Asks for the control's area to be drawn again at the next paint.
  void Invalidate();

  virtual void Paint(Painter& painter, const PixelRect& clip) const = 0;

 protected:
  friend class Form;
  friend class PictureBox;
  int left_ = 0, top_ = 0, width_ = 0, height_ = 0;
  Colour back_colour_ = kWindowBackground;
  Colour fore_colour_ = kWindowText;
  bool visible_ = true;
  Control* container_ = nullptr;
  Form* form_ = nullptr;
  std::vector<Control*> children_;
};

class Label : public Control {
 public:
  Label();
  const std::string& Caption() const { return caption_; }
  // Setting the same text again changes nothing and draws nothing.
  void SetCaption(const std::string& text);
  Alignment TextAlignment() const { return alignment_; }
  void SetAlignment(Alignment a);
  const FontDesc& Font() const { return font_; }
  void SetFont(const FontDesc& font);
  // Times the caption really changed (for tests and benchmarks).
  int CaptionChanges() const { return caption_changes_; }
  // A frame of this colour drawn inside the label's edge (a selected readout), or none.
  const std::optional<Colour>& Frame() const { return frame_; }
  void SetFrame(std::optional<Colour> colour);

  void Paint(Painter& painter, const PixelRect& clip) const override;

 private:
  std::string caption_;
  Alignment alignment_ = Alignment::Left;
  FontDesc font_;
  int caption_changes_ = 0;
  std::optional<Colour> frame_;
};

class PictureBox : public Control {
 public:
  bool AutoSize = false;
  const Picture& GetPicture() const { return picture_; }
  // Holds `picture`; with AutoSize the box takes the picture's size.
  void SetPicture(Picture picture);
  // Places `child` inside this box (child positions are relative to the box).
  void Add(Control& child);

  void Paint(Painter& painter, const PixelRect& clip) const override;

 private:
  Picture picture_;
};

class Timer {
 public:
  int Interval = 0;  // ms; 0 never ticks
  std::function<void()> OnTimer;

  bool Enabled() const { return enabled_; }
  void SetEnabled(bool enabled);

  // For the message loop: when the next tick is due (-1: not scheduled).
  std::int64_t NextDueMs() const { return next_due_ms_; }
  // Schedules the first tick from `now_ms` if the timer is running and not yet scheduled.
  void Arm(std::int64_t now_ms);
  // Runs a due tick; returns true when it ran. The next tick comes one interval after the
  // one that ran, but never earlier than the end of this tick: ticks do not pile up.
  bool RunIfDue(std::int64_t now_ms, const std::function<std::int64_t()>& clock_ms);
  int Ticks() const { return ticks_; }

 private:
  bool enabled_ = false;
  bool running_ = false;
  std::int64_t next_due_ms_ = -1;
  int ticks_ = 0;
};

enum class BorderStyle { None, FixedSingle, Sizable };

// Where a window opens: on which monitor (0 is the primary) and, when given, where its client
// area's top-left corner lies from the monitor's top-left corner, in pixels. Without x and y
// the window opens centred on the monitor.
struct ScreenPlacement {
  int monitor = 0;
  std::optional<int> x, y;
};

// Where a window is, in the same terms, with its client size.
struct ScreenRect {
  int monitor = 0, x = 0, y = 0, width = 0, height = 0;
};

class Form {
 public:
  Form();
  Form(const Form&) = delete;
  Form& operator=(const Form&) = delete;

  std::string Name;
  bool MaxButton = true;
  bool MinButton = true;
  bool AutoRedraw = false;
  bool CentreOnFirstShow = true;
  BorderStyle Border = BorderStyle::Sizable;
  // Where the window opens; without it, as CentreOnFirstShow says on the primary monitor.
  std::optional<ScreenPlacement> Placement;
  // When the window is resized, everything on the form is drawn scaled to the window, keeping
  // the form's proportions; otherwise the form just gets the new client area.
  bool ZoomToFit = false;
  // The form shows live values, not a no-data state (the program says so; a backend may tell
  // the page it is in, or a test, with each frame).
  bool ShowsLiveData = false;
  // Where the window was when it closed (set by the message loop when the backend knows).
  std::optional<ScreenRect> LastScreenRect;
  std::function<void()> OnLoad;
  std::function<void()> OnUnload;
  // A key, the mouse, a finger or a joystick; pointer positions in the form's own pixels.
  std::function<void(const InputEvent&)> OnInput;

  const std::string& Caption() const { return caption_; }
  void SetCaption(const std::string& caption);
  // Client area in twips.
  int ScaleWidth() const { return client_width_; }
  int ScaleHeight() const { return client_height_; }
  void SetClientSize(int width_twips, int height_twips);
  int ClientPixelWidth() const { return TwipsToPixels(client_width_); }
  int ClientPixelHeight() const { return TwipsToPixels(client_height_); }
  Colour BackColor() const { return back_colour_; }
  Colour ForeColor() const { return fore_colour_; }
  void SetBackColor(Colour c);
  void SetForeColor(Colour c) { fore_colour_ = c; }

  // Places a control directly on the form.
  void Add(Control& control);
  void AddTimer(Timer& timer) { timers_.push_back(&timer); }
  const std::vector<Timer*>& Timers() const { return timers_; }

  // Loads the form once: runs the load event the first time only.
  void Load();
  bool Loaded() const { return loaded_; }
  // Runs the unload event once and stops the form's timers.
  void Unload();
  bool Unloaded() const { return unloaded_; }

  // Draws everything that lies in `clip`.
  void Paint(Painter& painter, const PixelRect& clip) const;

  // What changed since the last paint: a few rectangles that do not overlap (none when nothing
  // did). Overlapping changes merge into one rectangle; beyond kMaxDirtyRects they all do.
  static constexpr std::size_t kMaxDirtyRects = 8;
  const std::vector<PixelRect>& Dirty() const { return dirty_; }
  void AddDirty(const PixelRect& rect);
  void InvalidateAll() { AddDirty({0, 0, ClientPixelWidth(), ClientPixelHeight()}); }
  std::vector<PixelRect> TakeDirty();
  bool CaptionChanged() const { return caption_changed_; }
  void ClearCaptionChanged() { caption_changed_ = false; }
  // The window's client area was resized by the user (or is to open at this size).
  void ResizedByUser(int width_px, int height_px);

  // How much bigger the form is drawn than its own pixels (1 unless zoomed to fit), and the
  // window's client size in real pixels.
  double Zoom() const { return zoom_; }
  int DevicePixelWidth() const { return device_width_ > 0 ? device_width_ : ClientPixelWidth(); }
  int DevicePixelHeight() const {
    return device_height_ > 0 ? device_height_ : ClientPixelHeight();
  }
  // A rectangle of the form's own pixels in real pixels of the window.
  PixelRect ToDevice(const PixelRect& rect) const;

 private:
  void Adopt(Control& control, Control* container);
  friend class PictureBox;

  std::string caption_;
  int client_width_ = 0, client_height_ = 0;
  Colour back_colour_ = Rgb(192, 192, 192);
  Colour fore_colour_ = kWindowText;
  std::vector<Control*> controls_;
  std::vector<Timer*> timers_;
  bool loaded_ = false;
  bool unloaded_ = false;
  std::vector<PixelRect> dirty_;
  bool caption_changed_ = true;
  int design_width_ = 0, design_height_ = 0;  // twips, as the form was laid out
  double zoom_ = 1.0;
  int device_width_ = 0, device_height_ = 0;
};

// A painter that draws a form's pixels scaled by `zoom` onto another painter: rectangles and
// pictures scaled, text in a font scaled by the same factor, so labels keep their place.
// Lives for one paint: a picture drawn in several of its rectangles is the same all the while.
class ZoomPainter : public Painter {
 public:
  ZoomPainter(Painter& target, double zoom) : target_(target), zoom_(zoom) {}
  PixelRect Scale(const PixelRect& rect) const;
  void FillRect(const PixelRect& rect, Colour colour) override;
  void DrawPicture(const Picture& picture, int x, int y, const PixelRect& clip) override;
  void DrawText(const std::string& text, const FontDesc& font, Colour colour,
                Alignment alignment, const PixelRect& box, const PixelRect& clip) override;

 private:
  Painter& target_;
  double zoom_;
  const Picture* checked_ = nullptr;  // found equal to the cached source in this paint
};

// A rectangle scaled by `zoom`.
PixelRect ScaleRect(const PixelRect& rect, double zoom);

// `picture` resampled to `width` x `height` (bilinear).
Picture ScalePicture(const Picture& picture, int width, int height);

// The title of the program's message boxes (the program's name).
void SetApplicationTitle(const std::string& title);
const std::string& ApplicationTitle();

// The toolkit's file error: shows a message naming the file, then ends the program with a
// non-zero exit code. `message` says what went wrong and names the file.
[[noreturn]] void FileError(const std::string& message);

// Loads a picture file into a picture box, or ends the program with the file error.
void LoadPictureInto(PictureBox& box, const std::string& path);
