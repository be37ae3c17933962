// Compares a screenshot of frmMain's client area with frmMain drawn off screen by the same
// toolkit, the same picture and the same fonts, holding the expected six texts.
// Usage: radio_screen_check [--size WxH] PICTURE SCREENSHOT.bmp COM1 COM2 NAV1 NAV2 XPNDR ADF
// --size: the window's client size when it is not the form's own (the form drawn scaled).
// The screenshot may hold the window's frame around the client area.
// Exit 0 when every label and the rest of the window match, 1 when not, 2 on bad input.
#include <cstdio>
#include <string>

#include "forms/offscreen.h"
#include "link/link_session.h"
#include "link/sim_link.h"
#include "peer/testing/fake_peer_link_os.h"
#include "radio/frm_main.h"

namespace {

long Differences(const Picture& a, const Picture& b, const PixelRect& r) {
  long n = 0;
  for (int y = r.y; y < r.y + r.h; ++y)
    for (int x = r.x; x < r.x + r.w; ++x)
      if (a.PixelColour(x, y) != b.PixelColour(x, y)) ++n;
  return n;
}

}  // namespace

int main(int argc, char** argv) {
  int size_w = 0, size_h = 0;
  if (argc > 2 && std::string(argv[1]) == "--size") {
    if (std::sscanf(argv[2], "%dx%d", &size_w, &size_h) != 2 || size_w <= 0 || size_h <= 0) {
      std::fprintf(stderr, "bad --size %s\n", argv[2]);
      return 2;
    }
    argc -= 2;
    argv += 2;
  }
  if (argc != 9) {
    std::fprintf(stderr, "usage: %s PICTURE SCREENSHOT.bmp COM1 COM2 NAV1 NAV2 XPNDR ADF\n",
                 argv[0]);
    return 2;
  }
  FakePeerLinkOs os;
  SimLink link(os);
  LinkSession session(link);
  frmMain frm(session);
  frm.picture_path = argv[1];
  frm.form.Load();
  Label* labels[] = {&frm.Label4,  &frm.comu2(0), &frm.Label5,
                     &frm.nav2(1), &frm.nav2(0),  &frm.nav2(3)};
  for (int i = 0; i < 6; ++i) labels[i]->SetCaption(argv[3 + i]);

  Picture shot;
  std::string error;
  if (!DecodePictureFile(argv[2], shot, error)) {
    std::fprintf(stderr, "%s\n", error.c_str());
    return 2;
  }
  if (size_w > 0) {
    frm.form.ZoomToFit = true;
    frm.form.ResizedByUser(size_w, size_h);
  }
  const int w = frm.form.DevicePixelWidth(), h = frm.form.DevicePixelHeight();
  if (shot.width > w && shot.height > h) {
    // A window with its frame drawn around the client area (Wine without a window manager):
    // equal borders left, right and below, the caption bar above.
    const int border = (shot.width - w) / 2, top = shot.height - h - border;
    Picture client;
    client.width = w;
    client.height = h;
    for (int y = 0; y < h; ++y) {
      const auto* row = &shot.rgb[(static_cast<std::size_t>(y + top) * shot.width + border) * 3];
      client.rgb.insert(client.rgb.end(), row, row + w * 3);
    }
    shot = std::move(client);
  }
  if (shot.width != w || shot.height != h) {
    std::printf("window is %dx%d, expected %dx%d\n", shot.width, shot.height, w, h);
    return 1;
  }
  auto canvas = MakeOffscreenCanvas(w, h);
  if (!canvas) {
    std::fprintf(stderr, "no offscreen canvas\n");
    return 2;
  }
  const PixelRect form_area{0, 0, frm.form.ClientPixelWidth(), frm.form.ClientPixelHeight()};
  if (frm.form.Zoom() == 1.0) {
    frm.form.Paint(canvas->Paint(), form_area);
  } else {
    canvas->Paint().FillRect({0, 0, w, h}, frm.form.BackColor());
    ZoomPainter zoomed(canvas->Paint(), frm.form.Zoom());
    frm.form.Paint(zoomed, form_area);
  }
  const Picture expected = canvas->Pixels();

  int bad = 0;
  for (Label* l : labels) {
    const long n = Differences(shot, expected, frm.form.ToDevice(l->ClientPixelRect()));
    std::printf("%s \"%s\": %s (%ld pixels differ)\n", l->Name.c_str(), l->Caption().c_str(),
                n == 0 ? "shown" : "NOT shown", n);
    if (n != 0) ++bad;
  }
  const long all = Differences(shot, expected, {0, 0, w, h});
  std::printf("whole window: %ld pixels differ\n", all);
  return bad == 0 && all == 0 ? 0 : 1;
}
