/*
 * Runs the client's half of the protocol as a state machine fed with bytes and times. Received
 * bytes are cut into frames, opened once the welcome is in, and passed on by stage: first the
 * hello, then the welcome, then updates, heartbeats and refusals. Whatever is to be sent gathers
 * in out_ until the caller takes it. Ending a session and losing its connection are separate
 * steps: an ended session ignores further bytes, but the sink hears of the disconnection only
 * through Lost, or a Begin that calls it.
 */
#include "peer/net/net_session.h"

#include <algorithm>
#include <cstdio>
#include <cstring>

namespace net {

// With a first gap of 5000 ms, a frame with gap 5040 has rel 40 and is 0.04 s late. One with gap
// 4990 has rel -10, becomes the new least and is 0 s late. The result is never negative, because
// current_ takes in rel before the least is read.
double Lateness::Late(std::uint32_t sent_ms, double now_s) {
  // Going through int64 lets the milliseconds wrap modulo 2^32; a double too large for uint32 must
  // not be converted directly. The unsigned subtraction below wraps the same way.
  const auto now_ms = static_cast<std::uint32_t>(static_cast<std::int64_t>(now_s * 1000.0));
  const std::uint32_t gap = now_ms - sent_ms;
  if (!started_) {
    started_ = true;
    base_ = gap;
    current_ = previous_ = 0;
    window_s_ = now_s;
  }
  // Relative to the first gap: small numbers either way, whatever the clocks' offset.
  const auto rel = static_cast<std::int32_t>(gap - base_);
  // The old window's least stays in previous_, so a frame held up just as a window starts is still
  // measured against an undelayed one.
  if (now_s - window_s_ >= 30.0) {
    previous_ = current_;
    current_ = rel;
    window_s_ = now_s;
  }
  current_ = std::min(current_, rel);
  const std::int32_t least = std::min(previous_, current_);
  return (rel - least) / 1000.0;
}

ClientSession::ClientSession(SessionConfig config, ClientSink& sink)
    : config_(std::move(config)), sink_(sink) {}

void ClientSession::Begin() {
  // The sink gets its Disconnected for the old connection before a new one can connect. The
  // subscription in wanted_ survives, for the next welcome.
  if (welcomed_) Lost();
  reader_ = FrameReader();
  reader_.Limit(kMaxLoginBodyBytes);
  sealer_.reset();
  opener_.reset();
  out_.clear();
  end_reason_.clear();
  begun_ = true;
  hello_seen_ = welcomed_ = ended_ = writes_applied_ = false;
  trouble_ = KeyTrouble::kNone;
}

void ClientSession::Note(const std::string& line) {
  if (line == last_note_) return;
  last_note_ = line;
  if (on_note) on_note(line);
}

void ClientSession::Send(const std::vector<std::uint8_t>& frames) {
  if (!sealer_) {
    out_.insert(out_.end(), frames.begin(), frames.end());
    return;
  }
  // Frame by frame: each gets its seal.
  std::size_t at = 0;
  // The body length is the header's first four bytes, lowest first: 5, 1, 0, 0 gives 5 + 256 = 261
  // bytes.
  while (at + kHeaderBytes <= frames.size()) {
    const std::size_t body = frames[at] | (frames[at + 1] << 8) | (frames[at + 2] << 16) |
                             (static_cast<std::size_t>(frames[at + 3]) << 24);
    const std::size_t end = std::min(frames.size(), at + kHeaderBytes + body);
    const std::size_t start = out_.size();
    out_.insert(out_.end(), frames.begin() + static_cast<std::ptrdiff_t>(at),
                frames.begin() + static_cast<std::ptrdiff_t>(end));
    sealer_->Seal(out_, start);
    at = end;
  }
}

void ClientSession::End(const std::string& reason, bool say_bye) {
  // The first reason stands, and at most one bye is queued.
  if (ended_) return;
  if (say_bye) {
    std::vector<std::uint8_t> bye;
    AppendBye(reason, bye);
    Send(bye);
  }
  ended_ = true;
  end_reason_ = reason;
}

bool ClientSession::Receive(const std::uint8_t* data, std::size_t size, double now_s) {
  if (!begun_ || ended_) return false;
  reader_.Feed(data, size);
  Frame frame;
  std::string error;
  for (;;) {
    // One call may carry several frames or only part of one, so this drains the reader until it
    // needs more bytes.
    const FrameReader::Result r = reader_.Next(frame, error);
    if (r == FrameReader::Result::kNeedMore) return true;
    if (r == FrameReader::Result::kBad || (opener_ && !opener_->Open(frame, error))) {
      End(error, true);
      return false;
    }
    if (frame.type == FrameType::kPing) continue;
    if (frame.type == FrameType::kBye) {
      std::string reason, why;
      const bool said = ParseBye(frame, reason, why);
      if (said && reason == "key refused") trouble_ = KeyTrouble::kRefused;
      // A bye is not answered with another.
      End(said ? "it said: " + reason : why, false);
      return false;
    }
    if (!OnFrame(frame, now_s, error)) {
      End(error, true);
      return false;
    }
  }
}

void ClientSession::Close(const std::string& reason) { End(reason, true); }

bool ClientSession::Lost() {
  if (!begun_) return false;
  // Clearing begun_ makes a second call return false, so the sink is told once per welcomed
  // connection.
  begun_ = false;
  ended_ = true;
  if (!welcomed_) return false;
  welcomed_ = false;
  sink_.Disconnected();
  return true;
}

void ClientSession::Tick(double now_s) {
  if (!welcomed_) {
    stale_said_ = false;
    return;
  }
  fresh_.Check(now_s);
  const bool fresh = fresh_.Live();
  // The first update is on its way for a moment after the welcome: not yet a silence.
  if (!fresh && !stale_said_ && now_s - welcomed_s_ >= fresh_.silence_s()) {
    stale_said_ = true;
    Note("nothing fresh from the server " + config_.name + " for a second: the displays show no data");
  } else if (fresh && stale_said_) {
    stale_said_ = false;
    Note("fresh values from the server " + config_.name + " again");
  }
}

void ClientSession::Subscribe(const std::vector<Range>& ranges) {
  wanted_ = ranges;
  if (!welcomed_ || ended_) return;
  std::vector<std::uint8_t> out;
  AppendSubscribe(wanted_, out);
  Send(out);
}

bool ClientSession::Write(const Chunk& write) {
  if (!welcomed_ || ended_) return false;
  std::vector<std::uint8_t> out;
  AppendWrite(write, out);
  // True means queued, not applied: the server may still answer with a refusal.
  Send(out);
  return true;
}

void ClientSession::Ping() {
  if (!begun_ || ended_) return;
  std::vector<std::uint8_t> ping;
  AppendEmpty(FrameType::kPing, ping);
  Send(ping);
}

std::vector<std::uint8_t> ClientSession::TakeOutgoing() {
  std::vector<std::uint8_t> out;
  out.swap(out_);
  return out;
}

// When a frame stamped `sent_ms` was sent, on this side's clock; the freshness follows it.
double ClientSession::AsOf(std::uint32_t sent_ms, double now_s) {
  // The time never runs backwards. After a frame as of 10.00 s, one arriving at 10.05 s but 0.2 s
  // late is as of 9.85 s: the result stays 10.00 and the freshness is not renewed.
  const double as_of = now_s - lateness_.Late(sent_ms, now_s);
  if (as_of > as_of_) {
    as_of_ = as_of;
    fresh_.Heard(as_of_);
  }
  return as_of_;
}

bool ClientSession::OnHello(const Frame& frame, std::string& reason) {
  Hello hello;
  if (!ParseHello(frame, hello, reason)) return false;
  const bool asks = (hello.flags & kFlagKeyRequired) != 0;
  if (asks && !config_.key) {
    trouble_ = KeyTrouble::kNeeded;
    reason = "the server asks for a key: " + config_.key_advice;
    return false;
  }
  if (!asks && config_.key) {
    trouble_ = KeyTrouble::kRefused;
    reason = "the server does not ask for the key, so it cannot prove that it holds it: "
             "not trusted (start the server with the same --key-file)";
    return false;
  }
  hello_seen_ = true;
  writes_applied_ = (hello.flags & kFlagWritesAllowed) != 0;
  simulator_code_ = hello.simulator_code;
  std::memcpy(challenges_.server, hello.challenge, kChallengeBytes);
  MakeChallenge(challenges_.client);
  Login login;
  // The clamp keeps the rate within 16 bits: 0 is sent as 1, 5000 as 1000.
  login.rate_hz = static_cast<std::uint16_t>(std::clamp(config_.rate_hz, 1, 1000));
  std::memcpy(login.challenge, challenges_.client, kChallengeBytes);
  if (config_.key) MakeProof(*config_.key, Role::kClient, challenges_, login.proof);
  std::vector<std::uint8_t> out;
  AppendLogin(login, out);
  // This must come before sealer_ is set, so that the login itself goes out unsealed.
  Send(out);
  // Every frame after the login, both ways, is sealed under this connection's own keys.
  keys_ = MakeSessionKeys(config_.key ? *config_.key : Key{}, challenges_);
  sealer_.emplace(keys_.client_to_server);
  return true;
}

bool ClientSession::OnWelcome(const Frame& frame, double now_s, std::string& reason) {
  Welcome welcome;
  if (!ParseWelcome(frame, welcome, reason)) return false;
  if (config_.key && !CheckProof(*config_.key, Role::kServer, challenges_, welcome.proof)) {
    trouble_ = KeyTrouble::kRefused;
    reason = "the server did not prove that it holds the key: not trusted";
    return false;
  }
  // Set only now, so the welcome itself is read unopened, while a frame right behind it in the
  // same bytes is opened.
  opener_.emplace(keys_.server_to_client);
  reader_.Limit(0);
  welcomed_ = true;
  welcomed_s_ = now_s;
  // Stamps from an earlier connection may come from another clock, so the lateness and the as-of
  // time start afresh.
  fresh_ = FeedFreshness();
  lateness_.Reset();
  as_of_ = 0;
  sink_.Connected(simulator_code_);
  ForgetLastNote();
  Note("connected to the server " + config_.name + (config_.key ? ", which proved the key" : ""));
  std::vector<std::uint8_t> out;
  AppendSubscribe(wanted_, out);
  Send(out);
  return true;
}

bool ClientSession::OnFrame(const Frame& frame, double now_s, std::string& reason) {
  // The order is enforced here: whatever type comes first must parse as a hello, and the next as a
  // welcome, or the session ends.
  if (!hello_seen_) return OnHello(frame, reason);
  if (!welcomed_) return OnWelcome(frame, now_s, reason);
  switch (frame.type) {
    case FrameType::kUpdate: {
      std::vector<Chunk> chunks;
      std::uint32_t sent_ms = 0;
      if (!ParseUpdate(frame, chunks, reason, &sent_ms)) return false;
      sink_.Update(chunks, AsOf(sent_ms, now_s));
      return true;
    }
    case FrameType::kHeartbeat: {
      std::uint32_t sent_ms = 0;
      if (!ParseHeartbeat(frame, sent_ms, reason)) return false;
      sink_.Heartbeat(AsOf(sent_ms, now_s));
      return true;
    }
    case FrameType::kRefused: {
      Range r;
      if (!ParseRefused(frame, r, reason)) return false;
      // Begin does not clear this flag, so the refusal is logged once for the object's whole life,
      // across reconnections.
      if (!refusal_noted_) {
        refusal_noted_ = true;
        char what[128];
        std::snprintf(what, sizeof what,
                      "the server refused a write to 0x%04X: it applies no writes", r.offset);
        Note(what);
      }
      return true;
    }
    default:
      reason = "unexpected frame type " + std::to_string(static_cast<int>(frame.type));
      return false;
  }
}

}  // namespace net
