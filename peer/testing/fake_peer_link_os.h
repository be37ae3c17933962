#pragma once
// The link's fake (link/testing/fake_link_os.h) with zerafinSIM's own processing of a block
// behind it: the peer serves `area`, whose version words are those of the default simulator.

#include "link/testing/fake_link_os.h"
#include "peer/data_area.h"

class FakePeerLinkOs : public FakeLinkOs {
 public:
  FakePeerLinkOs();
  FakePeerLinkOs(const FakePeerLinkOs&) = delete;
  FakePeerLinkOs& operator=(const FakePeerLinkOs&) = delete;

  DataArea area;  // what the peer serves
};
