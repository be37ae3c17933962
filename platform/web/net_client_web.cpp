// The page's side of the display's network (peer/net/net_page.h: PageSocket), over the WebSocket,
// key and status of web/zerafin_net.js; the page's one PageClient behind platform/web/web_net.h
// (PollPageNetwork, HandlePageBlock).
//
// Implements: each PageSocket call as one call of ZerafinNet (take, isOpen, send, close, the
//   key kept under "zerafin.key", setStatus, the counters of window.zerafinStats), with the
//   bytes copied between the page and the WebAssembly's memory; the steady clock of the
//   sessions; the export zerafin_peek(offset, width) of the copy's bytes, for the tests.
// Emulates: nothing: the session, the copy and their time-outs are net::PageClient's.
// Leaves out: the reconnect timing, which is zerafin_net.js's (a new socket about a second after
//   one closed, none after a trouble with the key until the key changes); a page without
//   ZerafinNet, whose display never has data.
#include <emscripten/emscripten.h>

#include <chrono>
#include <string>
#include <optional>
#include <vector>

#include "common/program_name.h"
#include "link/sim_values.h"
#include "peer/net/net_page.h"
#include "platform/web/web_net.h"

namespace {

EM_JS(int, zerafin_net_present, (), { return typeof ZerafinNet === 'object' ? 1 : 0; });
EM_JS(void, zerafin_net_start, (), { ZerafinNet.start(); });
EM_JS(int, zerafin_net_is_open, (), { return ZerafinNet.isOpen() ? 1 : 0; });
// The bytes of the last take wait in ZerafinNet._taken until copied.
EM_JS(int, zerafin_net_take, (), {
  const taken = ZerafinNet.take();
  if (taken === null) return -1;
  ZerafinNet._taken = taken;
  return taken.length;
});
EM_JS(void, zerafin_net_take_copy, (std::uint8_t* out), {
  HEAPU8.set(ZerafinNet._taken, out);
  ZerafinNet._taken = null;
});
EM_JS(void, zerafin_net_send, (const std::uint8_t* data, int size), {
  ZerafinNet.send(HEAPU8.slice(data, data + size));
});
EM_JS(void, zerafin_net_close, (int until_key), { ZerafinNet.close(until_key !== 0); });
EM_JS(void, zerafin_net_status, (int code), {
  ZerafinNet.setStatus(['connecting', 'key needed', 'key refused', 'no data', 'live'][code]);
});
// A text of the page's (0: the kept key, 1: the server's address), as UTF-8 in two steps.
EM_JS(int, zerafin_net_text, (int which), {
  const text = which === 0 ? ZerafinNet._keyText() : String(ZerafinNet._url());
  if (text === null) return -1;
  ZerafinNet._text = new TextEncoder().encode(text);
  return ZerafinNet._text.length;
});
EM_JS(void, zerafin_net_text_copy, (std::uint8_t* out), {
  HEAPU8.set(ZerafinNet._text, out);
  ZerafinNet._text.fill(0);
  ZerafinNet._text = null;
});
EM_JS(void, zerafin_net_updated, (), { ZerafinNet._updated(); });
EM_JS(void, zerafin_net_wrote, (int sent), { ZerafinNet._wrote(sent !== 0); });

double Now() {
  return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch()).count();
}

// A page's text (nothing when there is none).
std::optional<std::string> PageText(int which) {
  const int size = zerafin_net_text(which);
  if (size < 0) return std::nullopt;
  std::string text(static_cast<std::size_t>(size), '\0');
  zerafin_net_text_copy(reinterpret_cast<std::uint8_t*>(text.data()));
  return text;
}

class WebPageSocket final : public net::PageSocket {
 public:
  bool Take(std::vector<std::uint8_t>& bytes) override {
    const int size = zerafin_net_take();
    bytes.resize(size > 0 ? static_cast<std::size_t>(size) : 0);
    if (size > 0) zerafin_net_take_copy(bytes.data());
    return size >= 0;
  }
  bool IsOpen() override { return zerafin_net_is_open() != 0; }
  void Send(const std::vector<std::uint8_t>& bytes) override {
    zerafin_net_send(bytes.data(), static_cast<int>(bytes.size()));
  }
  void Close(bool until_key) override { zerafin_net_close(until_key ? 1 : 0); }
  std::optional<std::string> KeyText() override { return PageText(0); }
  std::string ServerName() override { return PageText(1).value_or("of this page"); }
  void ShowStatus(net::PageStatus status) override { zerafin_net_status(static_cast<int>(status)); }
  void Updated() override { zerafin_net_updated(); }
  void Wrote(bool sent) override { zerafin_net_wrote(sent ? 1 : 0); }
  void Say(const std::string& line) override { ErrorLine(line); }
};

// Null on a page without the network (ZerafinNet): its display never has data.
net::PageClient* ThePageClient() {
  static const bool present = zerafin_net_present() != 0;
  if (!present) return nullptr;
  static WebPageSocket socket;
  static net::PageClient* const client = [] {
    zerafin_net_start();
    std::vector<net::Range> first;
    for (const SimRange& r : SampledRanges()) first.push_back(net::Range{r.offset, r.width});
    return new net::PageClient(socket, first);  // lives as long as the page
  }();
  return client;
}

}  // namespace

void PollPageNetwork() {
  if (net::PageClient* client = ThePageClient()) client->Poll(Now());
}

std::optional<std::uintptr_t> HandlePageBlock(std::uint8_t* block, std::size_t block_bytes) {
  net::PageClient* client = ThePageClient();
  if (client == nullptr) return 0;
  return client->Handle(block, block_bytes, Now());
}

// For the tests: the copy's bytes at `offset`, `width` of them (at most 6), little-endian; -1
// for a range outside the area.
extern "C" EMSCRIPTEN_KEEPALIVE double zerafin_peek(int offset, int width) {
  net::PageClient* client = ThePageClient();
  if (client == nullptr || offset < 0 || width < 1 || width > 6 ||
      offset + width > static_cast<int>(kAreaBytes)) {
    return -1;
  }
  return static_cast<double>(client->Area().Get(static_cast<std::uint32_t>(offset), width));
}
