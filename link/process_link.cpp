/*
 * Builds the process-wide link on first use, over the platform's backend.
 */
#include "link/sim_link.h"

SimLink& ProcessLink() {
  static SimLink link(PlatformLinkOs());
  return link;
}
