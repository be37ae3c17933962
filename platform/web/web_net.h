#pragma once
// The page's network, for the web platform's backends: the display's link answers from the
// page's copy of the server's area (link_os_web.cpp), and the display's loop polls the page's
// WebSocket through PollPageNetwork, from its link exchanges and from its event pump, so that
// nothing calls into the WebAssembly from a JavaScript callback.

#include <cstddef>
#include <cstdint>
#include <optional>

// Reads what came on the page's WebSocket, sends what the session has to send, and keeps the
// connection's time-outs. Cheap when nothing happened; call it at least a few times a second.
void PollPageNetwork();

// The answer to one request block from the page's copy of the area (0: no data), after a poll.
std::optional<std::uintptr_t> HandlePageBlock(std::uint8_t* block, std::size_t block_bytes);
