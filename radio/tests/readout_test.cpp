#include "radio/readout.h"

#include <gtest/gtest.h>

#include <cstring>
#include <set>
#include <string>
#include <vector>

#include "link/link_session.h"
#include "link/sim_link.h"
#include "peer/testing/fake_peer_link_os.h"
#include "radio/frm_main.h"

namespace {

// The bytes the radio reads, as the simulator's interface lays them out (written out here, not
// taken from the catalogue, so that a wrong entry there shows).
constexpr std::uint32_t kNav1High = 0x0351, kNav1Low = 0x0350;
constexpr std::uint32_t kCom1AltHigh = 0x311F, kCom1AltLow = 0x311E;
constexpr std::uint32_t kCom1High = 0x034F, kCom1Low = 0x034E;
constexpr std::uint32_t kNav2High = 0x0353, kNav2Low = 0x0352;
constexpr std::uint32_t kCom2High = 0x3119, kCom2Low = 0x3118;
constexpr std::uint32_t kXpndrHigh = 0x0355, kXpndrLow = 0x0354;
constexpr std::uint32_t kAdfHigh = 0x0357, kAdfLow = 0x0356;
constexpr std::uint32_t kAdfDigit = 0x034D, kAdfPair = 0x034C;

TEST(RadioReadout, DigitPairAndStripBlanks) {
  const struct {
    std::uint8_t b;
    int pair, low_digit;
  } cases[] = {{0x45, 45, 5}, {0x05, 5, 5},  {0xA5, 5, 5}, {0x4F, 40, 0},
               {0xFF, 0, 0},  {0x99, 99, 9}, {0x00, 0, 0}, {0x9A, 90, 0}};
  for (const auto& c : cases) {
    SCOPED_TRACE(static_cast<int>(c.b));
    EXPECT_EQ(DigitPair(c.b), c.pair);
    EXPECT_EQ(LowDigit(c.b), c.low_digit);
  }
  EXPECT_EQ(StripBlanks(" 118. 05"), "118.05");
  EXPECT_EQ(StripBlanks("  "), "");
  EXPECT_EQ(StripBlanks("a\tb c"), "a\tbc");  // only code 32 goes
}

// Every radio from its bytes, as one tick reads them from the simulator.
struct Bytes {
  std::uint8_t com1[2], com2[2], nav1[2], nav2[2], xpndr[2], adf[2], adf_digit, adf_pair;
};
struct Texts {
  const char *com1, *com2, *nav1, *nav2, *xpndr, *adf;
};

void Load(DataArea& area, const Bytes& b) {
  area.SetU8(kCom1High, b.com1[0]);
  area.SetU8(kCom1Low, b.com1[1]);
  area.SetU8(kCom2High, b.com2[0]);
  area.SetU8(kCom2Low, b.com2[1]);
  area.SetU8(kNav1High, b.nav1[0]);
  area.SetU8(kNav1Low, b.nav1[1]);
  area.SetU8(kNav2High, b.nav2[0]);
  area.SetU8(kNav2Low, b.nav2[1]);
  area.SetU8(kXpndrHigh, b.xpndr[0]);
  area.SetU8(kXpndrLow, b.xpndr[1]);
  area.SetU8(kAdfHigh, b.adf[0]);
  area.SetU8(kAdfLow, b.adf[1]);
  area.SetU8(kAdfDigit, b.adf_digit);
  area.SetU8(kAdfPair, b.adf_pair);
}

RadioTexts Of(const Texts& t) { return {t.com1, t.com2, t.nav1, t.nav2, t.xpndr, t.adf}; }

// The readout over an opened link to the fake peer, and a frmMain over the same link.
struct RadioOverFake : ::testing::Test {
  FakePeerLinkOs os;
  SimLink link{os};
  LinkSession session{link};
  frmMain frm{session};
  std::set<std::uint32_t> failing;  // offsets whose exchange fails

  void SetUp() override {
    ASSERT_TRUE(session.Start()) << session.LastOpenResult();
    // A failing offset: the peer answers with the record's identifier changed, so the link
    // refuses the reply and delivers nothing.
    os.after_processing = [this](std::uint8_t* block) {
      std::uint32_t offset;
      std::memcpy(&offset, block + 4, 4);
      if (failing.count(offset) != 0) std::memset(block, 0x7F, 4);
    };
    os.read_offsets.clear();
    os.read_counts.clear();
    os.exchanges = 0;
  }
  // The form's labels, each with its own text.
  void ExpectShown(const Texts& t) {
    EXPECT_EQ(frm.Label4.Caption(), t.com1);
    EXPECT_EQ(frm.comu2(0).Caption(), t.com2);
    EXPECT_EQ(frm.Label5.Caption(), t.nav1);
    EXPECT_EQ(frm.nav2(1).Caption(), t.nav2);
    EXPECT_EQ(frm.nav2(0).Caption(), t.xpndr);
    EXPECT_EQ(frm.nav2(3).Caption(), t.adf);
  }
};

TEST_F(RadioOverFake, BytesBecomeTheSixTexts) {
  const struct {
    Bytes bytes;
    Texts texts;
  } cases[] = {
      // Typical radios.
      {{{0x18, 0x05},
        {0x23, 0x45},
        {0x10, 0x30},
        {0x13, 0x95},
        {0x12, 0x00},
        {0x01, 0x05},
        0x02,
        0x34},
       {"118.05", "123.45", "110.30", "113.95", "1200", "1234.5"}},
      // Zeros keep their places.
      {{{0x18, 0x00},
        {0x18, 0x50},
        {0x08, 0x00},
        {0x00, 0x00},
        {0x07, 0x00},
        {0x00, 0x05},
        0x02,
        0x05},
       {"118.00", "118.50", "108.00", "100.00", "0700", "0205.5"}},
      {{{0x36, 0x97},
        {0x21, 0x02},
        {0x17, 0x90},
        {0x08, 0x10},
        {0x00, 0x00},
        {0x00, 0x00},
        0x03,
        0x50},
       {"136.97", "121.02", "117.90", "108.10", "0000", "0350.0"}},
      // Nibbles above 9 count as 0; the high nibble of 0x034D is not used.
      {{{0xA8, 0x5F},
        {0xFF, 0xFF},
        {0x1A, 0xA5},
        {0xF3, 0x9C},
        {0x7A, 0xB2},
        {0x0C, 0xF7},
        0x93,
        0xA4},
       {"108.50", "100.00", "110.05", "103.90", "7002", "0304.7"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.texts.com1);
    Load(os.area, c.bytes);
    EXPECT_EQ(ReadRadioTexts(link), Of(c.texts));
  }
}

TEST_F(RadioOverFake, SixteenOneByteReadsInOrderEachItsOwnExchange) {
  ReadRadioTexts(link);
  const std::vector<std::uint32_t> order = {
      kNav1High, kNav1Low, kCom1AltHigh, kCom1AltLow, kCom1High, kCom1Low, kNav2High, kNav2Low,
      kCom2High, kCom2Low, kXpndrHigh,   kXpndrLow,   kAdfHigh,  kAdfLow,  kAdfDigit, kAdfPair};
  EXPECT_EQ(os.read_offsets, order);
  EXPECT_EQ(os.read_counts, std::vector<std::uint32_t>(16, 1));
  EXPECT_EQ(os.exchanges, 16);  // one read per exchange: never two queued together
  EXPECT_TRUE(link.QueueList().empty());
}

TEST_F(RadioOverFake, ALabelWhoseOwnReadsFailedShowsNoData) {
  os.area.SetU8(kCom1AltHigh, 0x21);
  os.area.SetU8(kCom1AltLow, 0x07);
  Load(os.area, {{0x18, 0x05},
                 {0x23, 0x45},
                 {0x10, 0x30},
                 {0x13, 0x95},
                 {0x12, 0x34},
                 {0x01, 0x05},
                 0x02,
                 0x34});
  const struct {
    std::set<std::uint32_t> failing;
    Texts texts;
  } cases[] = {
      // COM1 shows nothing borrowed from 0x311F / 0x311E.
      {{kCom1High, kCom1Low}, {"---.--", "123.45", "110.30", "113.95", "1234", "1234.5"}},
      {{kCom1Low}, {"---.--", "123.45", "110.30", "113.95", "1234", "1234.5"}},
      // Not the low pair NAV1 left, not the zero of the tick's start.
      {{kNav2Low}, {"118.05", "123.45", "110.30", "---.--", "1234", "1234.5"}},
      {{kNav1High}, {"118.05", "123.45", "---.--", "113.95", "1234", "1234.5"}},
      {{kXpndrHigh}, {"118.05", "123.45", "110.30", "113.95", "----", "1234.5"}},
      {{kAdfHigh}, {"118.05", "123.45", "110.30", "113.95", "1234", "----.-"}},
      {{kAdfDigit}, {"118.05", "123.45", "110.30", "113.95", "1234", "----.-"}},
      {{kAdfPair}, {"118.05", "123.45", "110.30", "113.95", "1234", "----.-"}},
      // The reads only COM1's fall-back used to show change nothing.
      {{kCom1AltHigh, kCom1AltLow}, {"118.05", "123.45", "110.30", "113.95", "1234", "1234.5"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.texts.adf);
    failing = c.failing;
    os.exchanges = 0;
    EXPECT_EQ(ReadRadioTexts(link), Of(c.texts));
    EXPECT_EQ(os.exchanges, 16) << "a bad reply fails only its own read";
  }
}

TEST_F(RadioOverFake, ATickWhoseEveryExchangeFailsShowsNoData) {
  os.reply_value = 0;  // the peer answers, but not with 1
  EXPECT_EQ(ReadRadioTexts(link), NoDataTexts());
  EXPECT_EQ(NoDataTexts(), Of({"---.--", "---.--", "---.--", "---.--", "----", "----.-"}));
  EXPECT_EQ(os.exchanges, 16);
}

TEST_F(RadioOverFake, PeerLostInATickStopsTheTimerUntilTheLinkOpensAgain) {
  Load(os.area, {{0x18, 0x05},
                 {0x23, 0x45},
                 {0x10, 0x30},
                 {0x13, 0x95},
                 {0x12, 0x34},
                 {0x01, 0x05},
                 0x02,
                 0x34});
  const Texts live{"118.05", "123.45", "110.30", "113.95", "1234", "1234.5"};
  frm.LinkUp();
  EXPECT_FALSE(frm.form.ShowsLiveData) << "nothing read yet";
  frm.Timer1.OnTimer();
  ExpectShown(live);
  EXPECT_TRUE(frm.form.ShowsLiveData);
  // The peer answers but has nothing to give (a network cockpit's copy gone stale): the link
  // stays up, the texts are the no-data ones, and so is what the form says it shows.
  os.reply_value = 0;
  frm.Timer1.OnTimer();
  ExpectShown({"---.--", "---.--", "---.--", "---.--", "----", "----.-"});
  EXPECT_TRUE(session.Up());
  EXPECT_FALSE(frm.form.ShowsLiveData);
  os.reply_value = 1;
  frm.Timer1.OnTimer();
  ExpectShown(live);
  EXPECT_TRUE(frm.form.ShowsLiveData);
  // The peer goes after NAV1's reads: one failed send, the rest of the tick at once.
  int sends = 0;
  os.sends = 0;
  os.on_send = [&sends](int) { return ++sends <= 2; };
  os.send_error = kErrorInvalidWindowHandle;
  os.has_uipc = false;
  frm.Timer1.OnTimer();
  EXPECT_EQ(os.sends, 3);
  ExpectShown({"---.--", "---.--", "---.--", "---.--", "----", "----.-"});
  EXPECT_FALSE(frm.form.ShowsLiveData);
  EXPECT_FALSE(frm.Timer1.Enabled());
  EXPECT_TRUE(frm.ReconnectTimer.Enabled());
  EXPECT_EQ(frm.ReconnectTimer.Interval, 1000);

  // Back: the reconnect timer's tick opens the link and Timer1 takes over.
  os.on_send = nullptr;
  os.has_uipc = true;
  os.now_ms += 1000;
  frm.ReconnectTimer.OnTimer();
  EXPECT_TRUE(session.Up());
  EXPECT_TRUE(frm.Timer1.Enabled());
  EXPECT_FALSE(frm.ReconnectTimer.Enabled());
  frm.Timer1.OnTimer();
  ExpectShown(live);
  EXPECT_TRUE(frm.form.ShowsLiveData);
}

TEST(RadioForm, LaidOutWithItsInitialCaptionsAndNoRunningTimer) {
  FakePeerLinkOs os;
  SimLink link{os};
  LinkSession session{link};
  frmMain frm{session};
  EXPECT_EQ(frm.form.Caption(), "Proyecto Zerafin RADIO 1.0");
  EXPECT_EQ(frm.form.ClientPixelWidth(), 320);
  EXPECT_EQ(frm.form.ClientPixelHeight(), 241);
  EXPECT_FALSE(frm.form.MaxButton);
  EXPECT_FALSE(frm.Timer1.Enabled());
  EXPECT_FALSE(frm.ReconnectTimer.Enabled());
  EXPECT_EQ(frm.Timer1.Interval, 50);
  // The built-in picture sizes the box before any file is loaded.
  EXPECT_EQ(frm.Picture1.Width(), 4800);
  EXPECT_EQ(frm.Picture1.Height(), 3600);
  const struct {
    Label* label;
    const char* caption;
    PixelRect rect;
  } labels[] = {
      {&frm.Label4, "Label4", {88, 32, 65, 25}},    {&frm.comu2(0), "Label1", {88, 88, 65, 25}},
      {&frm.Label5, "Label5", {216, 32, 65, 17}},   {&frm.nav2(1), "Label1", {216, 88, 65, 25}},
      {&frm.nav2(0), "Label1", {216, 136, 65, 25}}, {&frm.nav2(3), "Label1", {216, 184, 65, 25}}};
  const Picture& p = frm.Picture1.GetPicture();
  for (const auto& l : labels) {
    SCOPED_TRACE(l.caption);
    EXPECT_EQ(l.label->Caption(), l.caption);
    EXPECT_EQ(l.label->ClientPixelRect(), l.rect);
    EXPECT_EQ(l.label->Font().name, "Arial Black");
    EXPECT_TRUE(l.label->Font().bold);
    // Each label lies over a black box of the picture, corners included.
    for (int dx : {0, l.rect.w - 1})
      for (int dy : {0, l.rect.h - 1})
        EXPECT_EQ(p.PixelColour(l.rect.x + dx, l.rect.y + dy), 0u) << dx << "," << dy;
  }
  EXPECT_THROW(frm.nav2(2), std::out_of_range);
  // The unload event closes the link.
  LinkResult r = 0;
  ASSERT_TRUE(link.LinkOpen(0, r));
  frm.form.Unload();
  EXPECT_FALSE(link.IsOpen());
  EXPECT_EQ(os.live_views + os.live_mappings + os.live_atoms, 0);
}

}  // namespace
