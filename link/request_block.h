#pragma once
// The request block: the wire format shared by the link, its peers and their fakes.
//
// The client fills a shared block with records and ends it with a zero word; the peer answers
// the reads in place. All fields are 32-bit little-endian words:
//
//   read   id=1, offset, count, destination   then `count` bytes the peer fills in
//   write  id=2, offset, count                then the `count` bytes to write
//   end    0
//
// Only the low 16 bits of an identifier word count. The client never writes past
// kBlockUsableBytes, so the last bytes of the mapping are free for the transport.

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>

// --- names ---------------------------------------------------------------------------------

inline constexpr const char* kPeerClass = "UIPCMAIN";         // the interface module's window
inline constexpr const char* kNetworkPeerClass = "FS98MAIN";  // its networked client's window
inline constexpr const char* kLinkMessageName = "FSASMLIB:IPC";

// The block name for a process id: FSASMLIB:IPC:<pid in upper-case hex>:1 (at most 23 chars).
// The atom and the mapping both carry it.
std::string BlockName(std::uint32_t process_id);

// --- the block -----------------------------------------------------------------------------

inline constexpr std::uint32_t kBlockBytes = 0x8000;        // size of the mapping
inline constexpr std::uint32_t kBlockUsableBytes = 0x7F00;  // the client never writes past this
inline constexpr std::uint32_t kEndId = 0;
inline constexpr std::uint32_t kReadId = 1;
inline constexpr std::uint32_t kWriteId = 2;
inline constexpr std::uint32_t kIdMask = 0xFFFF;  // the part of an identifier word that counts
inline constexpr std::uint32_t kReadHeaderBytes = 16;
inline constexpr std::uint32_t kWriteHeaderBytes = 12;
inline constexpr std::uint32_t kTerminatorBytes = 4;
// Where a record's fields lie after its identifier word.
inline constexpr std::uint32_t kRecordOffsetField = 4;
inline constexpr std::uint32_t kRecordCountField = 8;
inline constexpr std::uint32_t kReadDestinationField = 12;

// --- the version words and the handshake ---------------------------------------------------

inline constexpr std::uint32_t kInterfaceVersionOffset = 0x3304;  // 32-bit, signed
inline constexpr std::uint32_t kSimulatorVersionOffset = 0x3308;  // tag << 16 | simulator code
inline constexpr std::uint32_t kHandshakeWordOffset = 0x330A;     // 16-bit, written by the client
inline constexpr std::uint32_t kVersionWordsEnd = 0x330C;         // one past the version words
inline constexpr std::int32_t kMinInterfaceVersion = 0x19980005;
inline constexpr std::uint32_t kSimulatorVersionTag = 0xFADE;

// The word at kSimulatorVersionOffset for a simulator code.
constexpr std::uint32_t SimulatorVersionWord(std::uint16_t simulator_code) {
  return kSimulatorVersionTag << 16 | simulator_code;
}
// The simulator code of that word, once its tag has been checked.
constexpr std::uint32_t SimulatorCode(std::uint32_t simulator_version_word) {
  return simulator_version_word & 0xFFFF;
}
constexpr bool HasSimulatorTag(std::uint32_t simulator_version_word) {
  return simulator_version_word >> 16 == kSimulatorVersionTag;
}
// The version words belong to the interface: a client's handshake write to 0x330A lies inside
// the simulator version, and must not change what the next client reads.
constexpr bool IsVersionWord(std::uint64_t offset) {
  return offset >= kInterfaceVersionOffset && offset < kVersionWordsEnd;
}

// --- fields --------------------------------------------------------------------------------

inline std::uint32_t GetU32(const std::uint8_t* p) {
  return p[0] | (p[1] << 8) | (p[2] << 16) | (std::uint32_t{p[3]} << 24);
}
inline void PutU32(std::uint8_t* p, std::uint32_t v) {
  p[0] = static_cast<std::uint8_t>(v);
  p[1] = static_cast<std::uint8_t>(v >> 8);
  p[2] = static_cast<std::uint8_t>(v >> 16);
  p[3] = static_cast<std::uint8_t>(v >> 24);
}
inline std::uint32_t RecordId(const std::uint8_t* record) { return GetU32(record) & kIdMask; }

// The header size of a record with this identifier; 0 for an identifier that is no record.
constexpr std::uint32_t RecordHeaderBytes(std::uint32_t id) {
  return id == kReadId ? kReadHeaderBytes : id == kWriteId ? kWriteHeaderBytes : 0;
}

// Writes a read record's header at `p`; returns where its data space begins.
inline std::uint8_t* PutReadHeader(std::uint8_t* p, std::uint32_t offset, std::uint32_t count,
                                   std::uint32_t destination) {
  PutU32(p, kReadId);
  PutU32(p + kRecordOffsetField, offset);
  PutU32(p + kRecordCountField, count);
  PutU32(p + kReadDestinationField, destination);
  return p + kReadHeaderBytes;
}
// Writes a write record's header at `p`; returns where its data goes.
inline std::uint8_t* PutWriteHeader(std::uint8_t* p, std::uint32_t offset, std::uint32_t count) {
  PutU32(p, kWriteId);
  PutU32(p + kRecordOffsetField, offset);
  PutU32(p + kRecordCountField, count);
  return p + kWriteHeaderBytes;
}

// --- walking a block -----------------------------------------------------------------------

// One record as the walk finds it.
struct BlockRecord {
  std::uint32_t id;      // kReadId or kWriteId
  std::uint32_t offset;  // in the data area
  std::uint32_t count;   // bytes of data
  std::size_t at;        // position of the record in the block
  std::size_t data;      // position of its data in the block
};

// Walks the records of `block` (at most `block_bytes` long) up to the terminator, calling
// visit(const BlockRecord&) for each whole record in order. Returns the terminator's position,
// or nothing when the block is malformed: an identifier that is neither a read nor a write, or
// a record or the terminator running past block_bytes. The records before the fault have been
// visited by then. Reads nothing outside the block.
template <typename Visit>
std::optional<std::size_t> WalkBlock(const std::uint8_t* block, std::size_t block_bytes,
                                     Visit&& visit) {
  std::size_t pos = 0;
  for (;;) {
    if (block_bytes < kTerminatorBytes || pos > block_bytes - kTerminatorBytes) {
      return std::nullopt;
    }
    const std::uint32_t id = RecordId(block + pos);
    if (id == kEndId) return pos;
    const std::size_t header = RecordHeaderBytes(id);
    if (header == 0 || block_bytes - pos < header) return std::nullopt;
    const std::uint32_t count = GetU32(block + pos + kRecordCountField);
    if (block_bytes - pos - header < count) return std::nullopt;
    visit(BlockRecord{id, GetU32(block + pos + kRecordOffsetField), count, pos, pos + header});
    pos += header + count;
  }
}

// Where the terminator of a well-formed block lies, or nothing for a malformed block.
inline std::optional<std::size_t> TerminatorPosition(const std::uint8_t* block,
                                                     std::size_t block_bytes) {
  return WalkBlock(block, block_bytes, [](const BlockRecord&) {});
}
