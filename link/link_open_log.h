#pragma once
// One line on standard error when the link cannot open, saying why; each distinct reason once,
// so an outage retried every second does not flood the log. Opening clears what was said, so
// the next outage is reported afresh.

#include <cstddef>
#include <functional>
#include <string>
#include <vector>

#include "link/link_os.h"
#include "link/sim_link.h"

class LinkOpenLog {
 public:
  using Writer = std::function<void(const std::string& line)>;
  // Reasons remembered at most; past that, further new ones are not written.
  inline static constexpr std::size_t kMaxReasons = 16;

  // The writer gets each line without its line end; by default it goes to standard error.
  explicit LinkOpenLog(Writer writer = {});

  // An open failed with this result; the backend's text for it, when it has one, is the reason.
  void OpenFailed(LinkResult result, LinkOs& os);
  // Writes "simulator link not open: <reason>" unless this reason was written since the last open.
  void Report(const std::string& reason);
  // The link opened.
  void Opened() { said_.clear(); }
  // An open link was closed because its peer went (a send that failed or timed out): writes
  // "simulator link lost: <the link's message for the result>".
  void Lost(LinkResult result);

 private:
  Writer writer_;
  std::vector<std::string> said_;
};

// The reason an open failed with this result: the backend's own words when the peer could not
// be found, else the link's message for the result.
std::string LinkOpenFailureReason(LinkResult result, LinkOs& os);
