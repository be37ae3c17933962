/*
 * Turns link results into log lines. A failed open is first put into words, then written only if
 * those words are new and the list of remembered reasons has room; a lost link is written every
 * time and leaves that list alone.
 */
#include "common/program_name.h"
#include "link/link_open_log.h"

#include <algorithm>
#include <cstdio>

LinkOpenLog::LinkOpenLog(Writer writer) : writer_(std::move(writer)) {
  if (!writer_) {
    writer_ = [](const std::string& line) { ErrorLine(line); };
  }
}

void LinkOpenLog::OpenFailed(LinkResult result, LinkOs& os) {
  Report(LinkOpenFailureReason(result, os));
}

void LinkOpenLog::Report(const std::string& reason) {
  // Compares the text, not the result, so one result is written again when the backend words it
  // differently.
  if (std::find(said_.begin(), said_.end(), reason) != said_.end()) return;
  if (said_.size() >= kMaxReasons) return;
  said_.push_back(reason);
  writer_("simulator link not open: " + reason);
}

void LinkOpenLog::Lost(LinkResult result) {
  writer_(std::string("simulator link lost: ") +
          (result < kLinkResultCount ? ResultMessages[result] : "result " + std::to_string(result)));
}

std::string LinkOpenFailureReason(LinkResult result, LinkOs& os) {
  if (result == kLinkNoPeer) {
    const std::string why = os.PeerFailureReason();
    if (!why.empty()) return why;
  }
  if (result < kLinkResultCount) return ResultMessages[result];
  return "result " + std::to_string(result);
}
