#pragma once
// The file mappings and views of the stand-in, as the process holds them. The registry owns
// the records; the backend makes and releases the memory files and views they describe.

#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "link/link_os.h"

struct MappingRecord {
  std::string name;
  int fd = -1;  // the memory file behind this handle (each handle has its own descriptor)
  std::uint32_t bytes = 0;
  // Which block this is: handles to one block share it, a block made anew gets a new one, so a
  // connection can tell whether the peer has this block already.
  std::uint64_t serial = 0;
};

class MappingRegistry {
 public:
  // A mapping of exactly this name that is still open, or null.
  const MappingRecord* OpenNamed(std::string_view name) const;
  // A new block; its handle.
  OsHandle AddBlock(std::string name, int fd, std::uint32_t bytes);
  // Another handle to an open block, over its own descriptor.
  OsHandle AddHandleTo(const MappingRecord& block, int fd);
  MappingRecord* Find(OsHandle handle);
  // Forgets the handle; the record comes back so its descriptor can be closed.
  std::optional<MappingRecord> Remove(OsHandle handle);
  // The block a request about `block_name` concerns: the latest open mapping of that name,
  // compared without case as the atom that named it was.
  const MappingRecord* BlockNamed(std::string_view block_name) const;

  void AddView(std::uint8_t* address, std::size_t bytes);
  // Forgets a view; its size, to unmap it, or nothing for an address that is no view.
  std::optional<std::size_t> RemoveView(std::uint8_t* address);

 private:
  struct View {
    std::uint8_t* address;
    std::size_t bytes;
  };
  // The handle of a mapping is the address of its record: stable while it is open.
  std::vector<std::unique_ptr<MappingRecord>> mappings_;
  std::vector<View> views_;
  std::uint64_t last_serial_ = 0;
};
