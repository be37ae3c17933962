/*
 * Stores the interface version and the simulator's version word into the area as 32-bit values.
 */
#include "peer/data_area.h"

void SetVersionWords(DataArea& area, std::uint16_t simulator_code,
                     std::uint32_t interface_version) {
  area.SetU32(kInterfaceVersionOffset, interface_version);
  area.SetU32(kSimulatorVersionOffset, SimulatorVersionWord(simulator_code));
}
