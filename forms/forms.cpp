#include "forms/forms.h"

#include <algorithm>
#include <cstdlib>

#include "forms/message_box.h"

PixelRect Intersect(const PixelRect& a, const PixelRect& b) {
  const int x0 = std::max(a.x, b.x), y0 = std::max(a.y, b.y);
  const int x1 = std::min(a.x + a.w, b.x + b.w), y1 = std::min(a.y + a.h, b.y + b.h);
  if (x1 <= x0 || y1 <= y0) return {};
  return {x0, y0, x1 - x0, y1 - y0};
}

PixelRect Union(const PixelRect& a, const PixelRect& b) {
  if (a.Empty()) return b;
  if (b.Empty()) return a;
  const int x0 = std::min(a.x, b.x), y0 = std::min(a.y, b.y);
  const int x1 = std::max(a.x + a.w, b.x + b.w), y1 = std::max(a.y + a.h, b.y + b.h);
  return {x0, y0, x1 - x0, y1 - y0};
}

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

PixelRect Control::ClientPixelRect() const {
  int x = TwipsToPixels(left_), y = TwipsToPixels(top_);
  for (const Control* c = container_; c != nullptr; c = c->container_) {
    x += TwipsToPixels(c->left_);
    y += TwipsToPixels(c->top_);
  }
  return {x, y, TwipsToPixels(width_), TwipsToPixels(height_)};
}

void Control::Invalidate() {
  if (form_ != nullptr) form_->AddDirty(ClientPixelRect());
}

// ---- Label -----------------------------------------------------------------------------

Label::Label() { back_colour_ = Rgb(192, 192, 192); }

void Label::SetCaption(const std::string& text) {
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

void Label::Paint(Painter& painter, const PixelRect& clip) const {
  const PixelRect box = ClientPixelRect();
  const PixelRect area =
      Intersect(Intersect(box, clip), container_ == nullptr ? box : container_->ClientPixelRect());
  if (area.Empty()) return;
  painter.FillRect(area, back_colour_);
  if (!caption_.empty()) painter.DrawText(caption_, font_, fore_colour_, alignment_, box, area);
}

// ---- PictureBox ------------------------------------------------------------------------

void PictureBox::SetPicture(Picture picture) {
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
  if (form_ != nullptr) form_->Adopt(child, this);
}

void PictureBox::Paint(Painter& painter, const PixelRect& clip) const {
  const PixelRect box = ClientPixelRect();
  const PixelRect area = Intersect(box, clip);
  if (area.Empty()) return;
  painter.FillRect(area, back_colour_);
  if (picture_.width > 0) painter.DrawPicture(picture_, box.x, box.y, area);
  for (const Control* child : children_) {
    if (child->Visible()) child->Paint(painter, area);
  }
}

// ---- Timer -----------------------------------------------------------------------------

void Timer::SetEnabled(bool enabled) {
  enabled_ = enabled;
  if (!enabled) next_due_ms_ = -1;
}

void Timer::Arm(std::int64_t now_ms) {
  if (enabled_ && Interval > 0 && next_due_ms_ < 0) next_due_ms_ = now_ms + Interval;
}

bool Timer::RunIfDue(std::int64_t now_ms, const std::function<std::int64_t()>& clock_ms) {
  if (!enabled_ || Interval <= 0 || next_due_ms_ < 0 || now_ms < next_due_ms_ || running_) {
    return false;
  }
  running_ = true;
  ++ticks_;
  if (OnTimer) OnTimer();
  running_ = false;
  if (enabled_ && next_due_ms_ >= 0) {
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
  for (Control* child : control.children_) Adopt(*child, &control);
  control.Invalidate();
}

void Form::Load() {
  if (loaded_) return;
  loaded_ = true;
  if (OnLoad) OnLoad();
}

void Form::Unload() {
  if (unloaded_) return;
  unloaded_ = true;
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
  dirty_ = Union(dirty_, Intersect(rect, {0, 0, ClientPixelWidth(), ClientPixelHeight()}));
}

PixelRect Form::TakeDirty() {
  const PixelRect r = dirty_;
  dirty_ = {};
  return r;
}

void Form::ResizedByUser(int width_px, int height_px) {
  client_width_ = width_px * kTwipsPerPixel;
  client_height_ = height_px * kTwipsPerPixel;
  InvalidateAll();
}

// ---- File error ------------------------------------------------------------------------

namespace {
std::string& Title() {
  static std::string title = "Project1";
  return title;
}
}  // namespace

void SetApplicationTitle(const std::string& title) { Title() = title; }
const std::string& ApplicationTitle() { return Title(); }

void FileError(const std::string& message) {
  ShowMessageBox(message, ApplicationTitle(), MessageIcon::Critical, MessageButtons::Ok);
  std::exit(1);
}

void LoadPictureInto(PictureBox& box, const std::string& path) {
  Picture picture;
  std::string error;
  if (!DecodePictureFile(path, picture, error)) FileError(error);
  box.SetPicture(std::move(picture));
}
