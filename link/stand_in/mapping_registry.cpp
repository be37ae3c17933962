/*
 * Keeps one heap record per open handle and a list of mapped views, both searched linearly.
 * Several records may describe one block; they share its serial and differ in descriptor.
 * Descriptors and memory are only noted here, so callers must release what Remove and RemoveView
 * hand back.
 */
#include "link/stand_in/mapping_registry.h"

#include <algorithm>

#include "link/stand_in/names.h"

namespace {

OsHandle HandleOf(const MappingRecord& record) { return reinterpret_cast<OsHandle>(&record); }

}  // namespace

const MappingRecord* MappingRegistry::OpenNamed(std::string_view name) const {
  for (const auto& m : mappings_) {
    if (m->name == name) return m.get();
  }
  return nullptr;
}

OsHandle MappingRegistry::AddBlock(std::string name, int fd, std::uint32_t bytes) {
  // Counting up first makes the first serial 1, so no block matches the 0 of a connection that has
  // received none.
  mappings_.push_back(
      std::make_unique<MappingRecord>(MappingRecord{std::move(name), fd, bytes, ++last_serial_}));
  return HandleOf(*mappings_.back());
}

OsHandle MappingRegistry::AddHandleTo(const MappingRecord& block, int fd) {
  mappings_.push_back(
      std::make_unique<MappingRecord>(MappingRecord{block.name, fd, block.bytes, block.serial}));
  return HandleOf(*mappings_.back());
}

MappingRecord* MappingRegistry::Find(OsHandle handle) {
  for (const auto& m : mappings_) {
    // Addresses are only compared, so an unknown handle is never dereferenced.
    if (HandleOf(*m) == handle) return m.get();
  }
  return nullptr;
}

std::optional<MappingRecord> MappingRegistry::Remove(OsHandle handle) {
  auto it = std::find_if(mappings_.begin(), mappings_.end(),
                         [handle](const auto& m) { return HandleOf(*m) == handle; });
  if (it == mappings_.end()) return std::nullopt;
  // Moved out first, because erasing destroys the record.
  MappingRecord record = std::move(**it);
  mappings_.erase(it);
  return record;
}

const MappingRecord* MappingRegistry::BlockNamed(std::string_view block_name) const {
  const MappingRecord* block = nullptr;
  for (const auto& m : mappings_) {
    // No early return: a later match replaces an earlier one, so the newest mapping wins.
    if (SameName(m->name, block_name)) block = m.get();
  }
  return block;
}

void MappingRegistry::AddView(std::uint8_t* address, std::size_t bytes) {
  views_.push_back(View{address, bytes});
}

std::optional<std::size_t> MappingRegistry::RemoveView(std::uint8_t* address) {
  auto it = std::find_if(views_.begin(), views_.end(),
                         [address](const View& v) { return v.address == address; });
  if (it == views_.end()) return std::nullopt;
  const std::size_t bytes = it->bytes;
  views_.erase(it);
  return bytes;
}
