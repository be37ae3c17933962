#include "peer/net/net_page.h"

#include <utility>

#include "link/request_block.h"
#include "peer/block_processing.h"

namespace net {
namespace {

// A block of the link's handshake alone: its records all within the version words.
bool HandshakeOnly(const std::uint8_t* block, std::size_t block_bytes) {
  bool only = true, any = false;
  const bool walked = WalkBlock(block, block_bytes, [&](const BlockRecord& r) {
    any = true;
    if (r.count == 0 || !IsVersionWord(r.offset) ||
        !IsVersionWord(std::uint64_t{r.offset} + r.count - 1)) {
      only = false;
    }
  }).has_value();
  return walked && any && only;
}

}  // namespace

const char* PageStatusText(PageStatus status) {
  switch (status) {
    case PageStatus::kConnecting: return "connecting";
    case PageStatus::kKeyNeeded: return "key needed";
    case PageStatus::kKeyRefused: return "key refused";
    case PageStatus::kNoData: return "no data";
    case PageStatus::kLive: return "live";
  }
  return "connecting";
}

PageClient::PageClient(PageSocket& socket, const std::vector<Range>& first_ranges)
    : socket_(socket), copy_(peer_), session_(SessionConfig{}, *this) {
  session_.Config().key_advice = "type it into the page";
  session_.on_note = [this](const std::string& line) { socket_.Say(line); };
  copy_.Want(first_ranges);
  copy_.SetClient(this);
  session_.Subscribe(copy_.WantedRanges());
}

void PageClient::Subscribe(const std::vector<Range>& ranges) {
  session_.Subscribe(ranges);
  Flush(now_s_);
}

void PageClient::Write(const Chunk& write) {
  // A server that applies no writes said so in its hello: refused here, and the display's
  // control goes back to the server's value with the copy.
  const bool sent = open_ && session_.WritesApplied() && session_.Write(write);
  socket_.Wrote(sent);
  Flush(now_s_);
}

void PageClient::Update(const std::vector<Chunk>& chunks, double as_of_s) {
  copy_.Update(chunks, as_of_s);
  socket_.Updated();
}

void PageClient::Begin(double now_s) {
  trouble_ = ClientSession::KeyTrouble::kNone;
  std::optional<Key> key;
  if (std::optional<std::string> text = socket_.KeyText()) {
    Key k;
    std::string error;
    if (!KeyOfText(std::move(*text), k, error)) {
      socket_.Say("the key kept by this browser cannot be used: " + error);
      trouble_ = ClientSession::KeyTrouble::kRefused;
      socket_.Close(true);
      return;
    }
    key = k;
  }
  session_.Config().key = key;
  session_.Begin();
  open_ = true;
  last_in_s_ = last_out_s_ = now_s;
}

// The session ended the connection: its bye goes out, then the socket closes (and stays closed
// after a trouble with the key, until the page's key changes).
void PageClient::End(double now_s) {
  Flush(now_s);
  trouble_ = session_.Trouble();
  socket_.Close(trouble_ != ClientSession::KeyTrouble::kNone);
  Lost(session_.EndReason());
}

void PageClient::Lost(const std::string& why) {
  if (!open_) return;
  open_ = false;
  if (session_.Lost()) {
    session_.Note("lost the server " + name_ + ": " + why + "; connecting again every second");
    session_.ForgetLastNote();
  } else {
    session_.Note("the server " + name_ + " refused this page: " + why);
  }
}

void PageClient::Flush(double now_s) {
  std::vector<std::uint8_t> out = session_.TakeOutgoing();
  if (out.empty() || !open_) return;
  socket_.Send(out);
  last_out_s_ = now_s;
}

void PageClient::Show() {
  PageStatus status = PageStatus::kConnecting;
  if (trouble_ == ClientSession::KeyTrouble::kNeeded) {
    status = PageStatus::kKeyNeeded;
  } else if (trouble_ == ClientSession::KeyTrouble::kRefused) {
    status = PageStatus::kKeyRefused;
  } else if (open_ && session_.Welcomed()) {
    status = session_.Fresh() ? PageStatus::kLive : PageStatus::kNoData;
  }
  if (shown_ == status) return;
  shown_ = status;
  socket_.ShowStatus(status);
}

void PageClient::Poll(double now_s) {
  now_s_ = now_s;
  if (!named_) {
    named_ = true;
    name_ = socket_.ServerName();
    session_.Config().name = name_;
  }
  for (int takes = 0; takes < 4; ++takes) {  // a close, the next socket's bytes
    if (!socket_.Take(in_)) {
      Lost("closed by the other side");
      continue;
    }
    // What comes after a close is the next socket's.
    if (!open_ && socket_.IsOpen()) Begin(now_s);
    if (in_.empty()) break;
    if (!open_) continue;  // the rest of a session that ended here
    last_in_s_ = now_s;
    if (!session_.Receive(in_.data(), in_.size(), now_s)) End(now_s);
    break;
  }
  if (open_ && now_s - last_in_s_ >= kSilentLimitS) {
    session_.Close("silent for 3 s");
    End(now_s);
  } else if (open_ && now_s - last_out_s_ >= kPingAfterS) {
    session_.Ping();
  }
  session_.Tick(now_s);
  Flush(now_s);
  Show();
}

std::optional<std::uintptr_t> PageClient::Handle(std::uint8_t* block, std::size_t block_bytes,
                                                 double now_s) {
  Poll(now_s);
  // While the login and the first update are on their way over an open socket, the link's
  // handshake meets an interface whose simulator is not up yet (its version words read 0), as a
  // starting one answers: the link's own handshake passes then wait those few milliseconds
  // (polling in their pauses, at most their half second), where a refusal would have it try
  // again only a second later. The link opens once, at the display's start: it stays open.
  if (open_ && !session_.Fresh() && HandshakeOnly(block, block_bytes)) {
    static DataArea not_up;  // all zero; ProcessBlock drops writes to the version words
    return ProcessBlock(block, block_bytes, not_up);
  }
  return copy_.Handle(block, block_bytes, now_s);
}

}  // namespace net
