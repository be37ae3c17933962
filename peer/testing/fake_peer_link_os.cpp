/*
 * Routes the fake link's blocks through ProcessBlock into `area`.
 */
#include "peer/testing/fake_peer_link_os.h"

#include "peer/block_processing.h"

FakePeerLinkOs::FakePeerLinkOs() {
  SetVersionWords(area, kDefaultSimulatorCode);
  // Captures `this`, so a copy would serve the original's area.
  process = [this](std::uint8_t* block, std::size_t bytes) {
    return ProcessBlock(block, bytes, area);
  };
}
