// What the four displays read lies inside what a recording and a network cockpit sample by
// default, so no display shows a value that a replay or a cockpit across PCs leaves out.

#include <gtest/gtest.h>

#include <functional>

#include "link/sim_link.h"
#include "peer/testing/fake_peer_link_os.h"
#include "peer/sources/recorder.h"
#include "radio/readout.h"
#include "sixpack135/panel135.h"
#include "sixpack136/panel136.h"
#include "vor/vor_panel.h"

namespace {

// Runs each display's own reading code against a fake OS layer that logs offset and byte count of
// every read, then looks for each logged read in the default ranges. A display that starts reading
// a new value fails here until the ranges cover it.
TEST(DisplayReads, EveryReadOfEveryDisplayLiesInsideTheDefaultRanges) {
  const std::vector<RecordRange> ranges = DefaultRecordRanges();
  const struct {
    const char* display;
    std::function<void(SimLink&)> pass;
  } displays[] = {
      {"ZerafinRADIO's tick", [](SimLink& link) { ReadRadioTexts(link); }},
      {"zerafinGL135's pass", [](SimLink& link) { ReadPass135(link); }},
      {"zerafinGL135's timer",
       [](SimLink& link) {
         float heading = 0;
         HeadingStep(link, heading);
       }},
      {"zerafinGL136's pass", [](SimLink& link) { ReadPass136(link); }},
      {"zerafinGLVOR's pass", [](SimLink& link) { ReadPassVor(link); }},
  };
  for (const auto& d : displays) {
    SCOPED_TRACE(d.display);
    FakePeerLinkOs os;
    SimLink link{os};
    LinkResult r = kLinkOkay;
    ASSERT_TRUE(link.LinkOpen(0, r)) << r;
    // Forgets whatever opening the link logged, so that only the pass itself is judged.
    os.read_offsets.clear();
    os.read_counts.clear();
    d.pass(link);
    // Without this a pass that read nothing would succeed, as the loop below would have nothing to
    // check.
    ASSERT_FALSE(os.read_offsets.empty());
    ASSERT_EQ(os.read_offsets.size(), os.read_counts.size());
    for (std::size_t i = 0; i < os.read_offsets.size(); ++i) {
      const std::uint32_t offset = os.read_offsets[i], end = offset + os.read_counts[i];
      bool inside = false;
      for (const RecordRange& range : ranges) {
        // One range must hold the whole read; end is exclusive. For a range of 4 bytes at 0x10, a
        // 2-byte read at 0x12 ends at 0x14 and fits, while one at 0x13 ends at 0x15 and does not.
        inside = inside || (offset >= range.offset && end <= range.offset + range.width);
      }
      EXPECT_TRUE(inside) << "read of " << os.read_counts[i] << " bytes at 0x" << std::hex
                          << offset;
    }
  }
}

}  // namespace
