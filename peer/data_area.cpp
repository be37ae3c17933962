#include "peer/data_area.h"

void SetVersionWords(DataArea& area, std::uint16_t simulator_code,
                     std::uint32_t interface_version) {
  area.SetU32(0x3304, interface_version);
  area.SetU32(0x3308, 0xFADE0000u | simulator_code);
}
