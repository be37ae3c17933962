/*
 * Models a form with its labels, picture boxes and timers, and paints it through a Painter.
 * Controls keep their places in twips relative to their container; ClientPixelRect turns these
 * into the form's pixels, in which painting, clipping and the list of changed rectangles all work.
 * A setter changes a field and marks the control's area with Form::AddDirty; TakeDirty hands the
 * areas over, and Paint draws whatever lies inside a clip. When the window is zoomed, drawing
 * stays in design pixels, and ZoomPainter and ToDevice scale it to the device. Forms and
 * containers hold plain pointers to their controls, which must outlive them.
 */
#include "forms/forms.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>

#include "forms/message_box.h"

// Right and bottom edges are exclusive, so rectangles that merely touch share nothing: x 0 to 10
// and x 10 to 15 give the empty rectangle.
PixelRect Intersect(const PixelRect& a, const PixelRect& b) {
  const int x0 = std::max(a.x, b.x), y0 = std::max(a.y, b.y);
  const int x1 = std::min(a.x + a.w, b.x + b.w), y1 = std::min(a.y + a.h, b.y + b.h);
  if (x1 <= x0 || y1 <= y0) return {};
  return {x0, y0, x1 - x0, y1 - y0};
}

// The smallest rectangle around both. An empty one must be left out, or its 0, 0 corner would
// stretch the result to the origin.
PixelRect Union(const PixelRect& a, const PixelRect& b) {
  if (a.Empty()) return b;
  if (b.Empty()) return a;
  const int x0 = std::min(a.x, b.x), y0 = std::min(a.y, b.y);
  const int x1 = std::max(a.x + a.w, b.x + b.w), y1 = std::max(a.y + a.h, b.y + b.h);
  return {x0, y0, x1 - x0, y1 - y0};
}

// Points to pixels at 96 per inch: 8.25 pt gives 11, and 10 pt gives 13.33, rounded to 13.
int FontEmPixels(double size_pt) { return static_cast<int>(std::lround(size_pt * 96.0 / 72.0)); }

// "Arial Black" gives "Arial". A name without such an ending gives an empty string, not the name
// itself, so the caller can tell that there was nothing to strip.
std::string FamilyWithoutWeightWord(const std::string& name) {
  for (const std::string weight : {" Black", " Heavy", " Bold", " Semibold"}) {
    if (name.size() > weight.size() && name.ends_with(weight)) {
      return name.substr(0, name.size() - weight.size());
    }
  }
  return {};
}

// The result is negative when right-aligned text is wider than its label, and the text then runs
// out on the left. Centred, a label of 100 and a text of 61 give 19, with 20 pixels left over on
// the right.
int AlignedTextLeft(Alignment alignment, int label_width, int text_width) {
  switch (alignment) {
    case Alignment::Left:
      return 0;
    case Alignment::Right:
      return label_width - text_width;
    case Alignment::Centre:
      break;
  }
  // An odd spare pixel goes to the right, as GDI's centring does.
  return (label_width - text_width) / 2;
}

// ---- Control ---------------------------------------------------------------------------

void Control::Move(int left_twips, int top_twips, int width_twips, int height_twips) {
  // Marks the old place before the fields change and the new place after, since Invalidate works
  // from the current fields. Without the first call the old image would stay on screen.
  Invalidate();
  left_ = left_twips;
  top_ = top_twips;
  width_ = width_twips;
  height_ = height_twips;
  Invalidate();
}

void Control::SetBackColor(Colour c) {
  if (c == back_colour_) return;
  back_colour_ = c;
  Invalidate();
}

void Control::SetForeColor(Colour c) {
  if (c == fore_colour_) return;
  fore_colour_ = c;
  Invalidate();
}

void Control::SetVisible(bool visible) {
  if (visible == visible_) return;
  visible_ = visible;
  Invalidate();
  // A hidden control uncovers what lies beneath it: draw its container again there.
  if (container_ != nullptr) container_->Invalidate();
}

// Every level is converted to pixels by itself and then added, so a child keeps the same pixel
// offset inside its container wherever that container lies.
PixelRect Control::ClientPixelRect() const {
  int x = TwipsToPixels(left_), y = TwipsToPixels(top_);
  for (const Control* c = container_; c != nullptr; c = c->container_) {
    x += TwipsToPixels(c->left_);
    y += TwipsToPixels(c->top_);
  }
  return {x, y, TwipsToPixels(width_), TwipsToPixels(height_)};
}

void Control::Invalidate() {
  // A control not yet on a form has nothing to mark; Form::Adopt marks it when it joins one.
  // Visibility is not looked at, so hiding a control still marks the place it leaves.
  if (form_ != nullptr) form_->AddDirty(ClientPixelRect());
}

// ---- Label -----------------------------------------------------------------------------

Label::Label() { back_colour_ = Rgb(192, 192, 192); }

void Label::SetCaption(const std::string& text) {
  // Setting the same text again costs no repaint and does not count as a change, so callers may
  // set captions on every tick.
  if (text == caption_) return;
  caption_ = text;
  ++caption_changes_;
  Invalidate();
}

void Label::SetAlignment(Alignment a) {
  if (a == alignment_) return;
  alignment_ = a;
  Invalidate();
}

void Label::SetFont(const FontDesc& font) {
  font_ = font;
  Invalidate();
}

void Label::SetFrame(std::optional<Colour> colour) {
  if (colour == frame_) return;
  frame_ = colour;
  Invalidate();
}

void Label::Paint(Painter& painter, const PixelRect& clip) const {
  // The text is laid out in the whole box but clipped to the area, so a partial repaint puts the
  // letters exactly where they were. The container's rectangle clips too, for a label that sticks
  // out of it.
  const PixelRect box = ClientPixelRect();
  const PixelRect area =
      Intersect(Intersect(box, clip), container_ == nullptr ? box : container_->ClientPixelRect());
  if (area.Empty()) return;
  painter.FillRect(area, back_colour_);
  if (!caption_.empty()) painter.DrawText(caption_, font_, fore_colour_, alignment_, box, area);
  if (frame_) {
    // The frame lies inside the label's box and is drawn last, over the edge of the caption. Its
    // four bars overlap at the corners, which does not show as they share one colour.
    constexpr int kFramePx = 2;
    const PixelRect edges[] = {{box.x, box.y, box.w, kFramePx},
                               {box.x, box.y + box.h - kFramePx, box.w, kFramePx},
                               {box.x, box.y, kFramePx, box.h},
                               {box.x + box.w - kFramePx, box.y, kFramePx, box.h}};
    for (const PixelRect& e : edges) {
      const PixelRect part = Intersect(e, area);
      if (!part.Empty()) painter.FillRect(part, *frame_);
    }
  }
}

// ---- PictureBox ------------------------------------------------------------------------

void PictureBox::SetPicture(Picture picture) {
  // Marked before and after, because AutoSize may change the size: a smaller picture must also
  // clear what the larger one covered.
  Invalidate();
  picture_ = std::move(picture);
  if (AutoSize) {
    width_ = picture_.width * kTwipsPerPixel;
    height_ = picture_.height * kTwipsPerPixel;
  }
  Invalidate();
}

void PictureBox::Add(Control& child) {
  children_.push_back(&child);
  child.container_ = this;
  // A box that is not on a form yet only records the child; Form::Adopt reaches it later through
  // the box.
  if (form_ != nullptr) form_->Adopt(child, this);
}

void PictureBox::Paint(Painter& painter, const PixelRect& clip) const {
  const PixelRect box = ClientPixelRect();
  const PixelRect area = Intersect(box, clip);
  if (area.Empty()) return;
  painter.FillRect(area, back_colour_);
  if (picture_.width > 0) painter.DrawPicture(picture_, box.x, box.y, area);
  // Children are drawn in the order they were added, so a later one covers an earlier one, and
  // none can draw outside the box.
  for (const Control* child : children_) {
    if (child->Visible()) child->Paint(painter, area);
  }
}

// ---- Timer -----------------------------------------------------------------------------

void Timer::SetEnabled(bool enabled) {
  enabled_ = enabled;
  // -1 means not armed. A timer that is switched off and on again forgets its old due time and
  // waits a whole interval from the next Arm.
  if (!enabled) next_due_ms_ = -1;
}

void Timer::Arm(std::int64_t now_ms) {
  // Leaves a timer that is already armed alone, so calling this repeatedly does not push the tick
  // back.
  if (enabled_ && Interval > 0 && next_due_ms_ < 0) next_due_ms_ = now_ms + Interval;
}

bool Timer::RunIfDue(std::int64_t now_ms, const std::function<std::int64_t()>& clock_ms) {
  // running_ stops a tick from starting inside itself, when OnTimer runs something that comes back
  // here, such as a message box with its own event loop.
  if (!enabled_ || Interval <= 0 || next_due_ms_ < 0 || now_ms < next_due_ms_ || running_) {
    return false;
  }
  running_ = true;
  ++ticks_;
  if (OnTimer) OnTimer();
  running_ = false;
  // OnTimer may have disabled its own timer, which cleared the due time; it must not be armed
  // again here.
  if (enabled_ && next_due_ms_ >= 0) {
    // Keeps the beat without making up for lost ticks. Due at 1000 with an interval of 100, a
    // handler done at 1030 leaves the next tick at 1100; one done at 1350 makes it 1350, and the
    // ticks between are dropped. The clock is read anew because now_ms dates from before the
    // handler.
    next_due_ms_ = std::max(next_due_ms_ + Interval, clock_ms());
  }
  return true;
}

// ---- Form ------------------------------------------------------------------------------

Form::Form() = default;

void Form::SetCaption(const std::string& caption) {
  if (caption == caption_) return;
  caption_ = caption;
  caption_changed_ = true;
}

void Form::SetClientSize(int width_twips, int height_twips) {
  client_width_ = width_twips;
  client_height_ = height_twips;
  // The design size is what ResizedByUser measures its zoom against; the client size may grow
  // beyond it.
  design_width_ = width_twips;
  design_height_ = height_twips;
  zoom_ = 1.0;
  device_width_ = device_height_ = 0;
  InvalidateAll();
}

void Form::SetBackColor(Colour c) {
  if (c == back_colour_) return;
  back_colour_ = c;
  InvalidateAll();
}

void Form::Add(Control& control) {
  controls_.push_back(&control);
  control.container_ = nullptr;
  Adopt(control, nullptr);
}

void Form::Adopt(Control& control, Control* container) {
  control.form_ = this;
  control.container_ = container;
  // Goes down the tree, so children put into a box before the box joined the form get their form
  // too.
  for (Control* child : control.children_) Adopt(*child, &control);
  control.Invalidate();
}

void Form::Load() {
  if (loaded_) return;
  // Set before the handler runs, so a Load called from within OnLoad does nothing.
  loaded_ = true;
  if (OnLoad) OnLoad();
}

void Form::Unload() {
  if (unloaded_) return;
  unloaded_ = true;
  // Timers stop before OnUnload, so none of them ticks on what the handler takes down.
  for (Timer* t : timers_) t->SetEnabled(false);
  if (OnUnload) OnUnload();
}

void Form::Paint(Painter& painter, const PixelRect& clip) const {
  const PixelRect area = Intersect(clip, {0, 0, ClientPixelWidth(), ClientPixelHeight()});
  if (area.Empty()) return;
  painter.FillRect(area, back_colour_);
  for (const Control* c : controls_) {
    if (c->Visible()) c->Paint(painter, area);
  }
}

void Form::AddDirty(const PixelRect& rect) {
  // Cut to the form's area first, so empty rectangles and those wholly outside never enter the
  // list.
  PixelRect merged = Intersect(rect, {0, 0, ClientPixelWidth(), ClientPixelHeight()});
  if (merged.Empty()) return;
  // Six labels far apart stay six small rectangles, not one that holds most of the picture;
  // a rectangle that overlaps others takes them in, which may make it overlap more.
  for (std::size_t i = 0; i < dirty_.size();) {
    if (Intersect(dirty_[i], merged).Empty()) {
      ++i;
      continue;
    }
    merged = Union(merged, dirty_[i]);
    dirty_.erase(dirty_.begin() + static_cast<std::ptrdiff_t>(i));
    // Start over, as the grown rectangle may now meet one already passed. With x 0-10, y 0-10 and
    // x 30-40, y 0-40 in the list, adding x 5-35, y 20-30 misses the first, takes in the second to
    // become x 5-40, y 0-40, and then overlaps the first. In the end no two entries overlap.
    i = 0;
  }
  dirty_.push_back(merged);
  // Past the limit, one rectangle around everything replaces the list, which bounds the cost of
  // later calls at the price of painting more.
  if (dirty_.size() > kMaxDirtyRects) {
    PixelRect all;
    for (const PixelRect& r : dirty_) all = Union(all, r);
    dirty_.assign(1, all);
  }
}

std::vector<PixelRect> Form::TakeDirty() {
  std::vector<PixelRect> taken;
  // The swap leaves an empty list, so changes marked while the caller paints are kept for the next
  // round.
  taken.swap(dirty_);
  return taken;
}

void Form::ResizedByUser(int width_px, int height_px) {
  const int design_w = TwipsToPixels(design_width_), design_h = TwipsToPixels(design_height_);
  if (ZoomToFit && design_w > 0 && design_h > 0 && width_px > 0 && height_px > 0) {
    // The smaller ratio lets the whole design fit. A design of 400 x 300 pixels in a window of
    // 1000 x 600 gives min(2.5, 2.0) = 2.0, and the form's area becomes 500 x 300 design pixels,
    // the extra 100 showing at the side.
    zoom_ = std::min(static_cast<double>(width_px) / design_w,
                     static_cast<double>(height_px) / design_h);
    device_width_ = width_px;
    device_height_ = height_px;
    // The form's own area grows to what the window shows beyond the scaled drawing.
    client_width_ = static_cast<int>(std::lround(width_px / zoom_ * kTwipsPerPixel));
    client_height_ = static_cast<int>(std::lround(height_px / zoom_ * kTwipsPerPixel));
  } else {
    // Without zoom, or when a size is zero, the form simply takes on the window's size, one pixel
    // to one.
    zoom_ = 1.0;
    device_width_ = device_height_ = 0;
    client_width_ = width_px * kTwipsPerPixel;
    client_height_ = height_px * kTwipsPerPixel;
  }
  InvalidateAll();
}

PixelRect Form::ToDevice(const PixelRect& rect) const {
  if (zoom_ == 1.0) return rect;
  // Rounding can carry a scaled edge past the window, so the result is cut to the device area.
  return Intersect(ScaleRect(rect, zoom_), {0, 0, DevicePixelWidth(), DevicePixelHeight()});
}

// ---- Zoom ------------------------------------------------------------------------------

namespace {
int ScaleEdge(int v, double zoom) { return static_cast<int>(std::lround(v * zoom)); }
}  // namespace

// Each edge is scaled on its own, so rectangles that meet still meet when scaled.
PixelRect ScaleRect(const PixelRect& r, double zoom) {
  const int x0 = ScaleEdge(r.x, zoom), y0 = ScaleEdge(r.y, zoom);
  // The width is the distance between the two rounded edges, not a rounded width. At zoom 1.5, x
  // 0-3 becomes 0-5 and x 3-6 becomes 5-9, with neither gap nor overlap.
  return {x0, y0, ScaleEdge(r.x + r.w, zoom) - x0, ScaleEdge(r.y + r.h, zoom) - y0};
}

PixelRect ZoomPainter::Scale(const PixelRect& r) const { return ScaleRect(r, zoom_); }

void ZoomPainter::FillRect(const PixelRect& rect, Colour colour) {
  target_.FillRect(Scale(rect), colour);
}

// The scaled copy is shared by all ZoomPainters and holds one picture, so drawing two different
// pictures in turn scales each of them again.
void ZoomPainter::DrawPicture(const Picture& picture, int x, int y, const PixelRect& clip) {
  if (picture.width <= 0 || picture.height <= 0) return;
  const PixelRect dest = Scale({x, y, picture.width, picture.height});
  if (dest.Empty()) return;
  // The same picture is drawn again and again (a label's repaint shows the picture around
  // it): keep the last scaled copy.
  static Picture source, scaled;
  // The whole compare once a paint, not once for each changed rectangle.
  if (checked_ != &picture &&
      (source.width != picture.width || source.height != picture.height ||
       source.rgb != picture.rgb || scaled.width != dest.w || scaled.height != dest.h)) {
    // The pixels are copied, not just the address, so that a picture changed in place is noticed
    // at the next compare.
    source = picture;
    scaled = ScalePicture(picture, dest.w, dest.h);
  }
  // A painter that meets the same address again skips the compare, so a picture must not change
  // while one painter is drawing it.
  checked_ = &picture;
  target_.DrawPicture(scaled, dest.x, dest.y, Scale(clip));
}

void ZoomPainter::DrawText(const std::string& text, const FontDesc& font, Colour colour,
                           Alignment alignment, const PixelRect& box, const PixelRect& clip) {
  FontDesc scaled = font;
  // The font itself is enlarged, so the letters are drawn at their final size and not stretched:
  // 10 pt at zoom 2 is drawn as 20 pt.
  scaled.size_pt = font.size_pt * zoom_;
  target_.DrawText(text, scaled, colour, alignment, Scale(box), Scale(clip));
}

// Blends the four nearest source pixels for each output pixel. A size of zero or less on either
// side gives an empty picture.
Picture ScalePicture(const Picture& picture, int width, int height) {
  Picture out;
  if (width <= 0 || height <= 0 || picture.width <= 0 || picture.height <= 0) return out;
  out.width = width;
  out.height = height;
  out.rgb.resize(static_cast<std::size_t>(width) * height * 3);
  // Pixel centres map onto pixel centres; 8 bits of fraction, integers only, so every
  // platform gets the same bytes.
  const auto source_pos = [](int i, int out_size, int in_size) {
    const long long num = (2LL * i + 1) * in_size - out_size;  // (i + 0.5) * in / out - 0.5
    const long long den = 2LL * out_size;
    // The position in 1/256 pixel, held between the first and last pixel centre. Enlarging 2
    // pixels to 4 gives -64, 64, 192 and 320, which become 0, 64, 192 and 256: the outer two are
    // plain copies, the inner two mix 3:1 and 1:3.
    long long fixed = num * 256 / den;
    if (num < 0) fixed = 0;
    const long long max = static_cast<long long>(in_size - 1) * 256;
    return static_cast<int>(std::min(fixed, max));
  };
  // Each column's two source pixels (as byte offsets in a row) and its weight, worked out once:
  // a whole window's picture is millions of pixels.
  struct Column {
    int left, right, fx;
  };
  std::vector<Column> columns(static_cast<std::size_t>(width));
  for (int x = 0; x < width; ++x) {
    const int sx = source_pos(x, width, picture.width);
    const int x0 = sx >> 8;
    // At the last column the right neighbour is the column itself, so no read goes past the row.
    columns[static_cast<std::size_t>(x)] = {x0 * 3, std::min(x0 + 1, picture.width - 1) * 3,
                                            sx & 255};
  }
  // Rows are packed at three bytes a pixel, with no padding between them.
  const std::size_t row_bytes = static_cast<std::size_t>(picture.width) * 3;
  std::uint8_t* to = out.rgb.data();
  for (int y = 0; y < height; ++y) {
    const int sy = source_pos(y, height, picture.height);
    const int y0 = sy >> 8, fy = sy & 255, y1 = std::min(y0 + 1, picture.height - 1);
    const std::uint8_t* top_row = picture.rgb.data() + static_cast<std::size_t>(y0) * row_bytes;
    const std::uint8_t* bottom_row = picture.rgb.data() + static_cast<std::size_t>(y1) * row_bytes;
    for (const Column& col : columns) {
      for (int c = 0; c < 3; ++c) {
        // The weights of each pass add up to 256, so the sum over both is scaled by 65536, and
        // adding 32768 before the shift rounds it. The largest sum, 255 x 65536 + 32768, fits an
        // int and still gives 255.
        const int top = top_row[col.left + c] * (256 - col.fx) + top_row[col.right + c] * col.fx;
        const int bottom =
            bottom_row[col.left + c] * (256 - col.fx) + bottom_row[col.right + c] * col.fx;
        *to++ = static_cast<std::uint8_t>((top * (256 - fy) + bottom * fy + 32768) >> 16);
      }
    }
  }
  return out;
}

// ---- File error ------------------------------------------------------------------------

namespace {
std::string& Title() {
  // Created on first use, so the title can be set or read even while other globals are being
  // initialised.
  static std::string title = "Project1";
  return title;
}
}  // namespace

void SetApplicationTitle(const std::string& title) { Title() = title; }
const std::string& ApplicationTitle() { return Title(); }

void FileError(const std::string& message) {
  ShowMessageBox(message, ApplicationTitle(), MessageIcon::Critical, MessageButtons::Ok);
  // Does not return, and callers rely on that. Objects on the stack are not destroyed on the way
  // out.
  std::exit(1);
}

void LoadPictureInto(PictureBox& box, const std::string& path) {
  Picture picture;
  std::string error;
  // A failed decode ends the program in FileError, so the box is never given a half-read picture.
  if (!DecodePictureFile(path, picture, error)) FileError(error);
  box.SetPicture(std::move(picture));
}
