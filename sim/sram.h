// The battery-backed memory: eight bank selects over cells kept in a file that
// every process maps, so the contents outlive processes and the board itself.
#ifndef QMXSIM_SRAM_H
#define QMXSIM_SRAM_H

#include <cstdint>

#include "sim/board_attach.h"

namespace qmxsim {

void SramConfigReset(SramConfig& config);
// Maps the board's SRAM file into this process (once); null if it cannot.
uint8_t* SramCells(Mapping& mapping);
void UnmapSram(Mapping& mapping);

// Transfers as a request does them (under the board lock): several selected
// banks are all written, and read as the AND of their bytes.
void SramRead(const SramConfig& config, const uint8_t* cells, uint8_t bank_mask, uint32_t address, uint8_t* out,
              uint32_t length);
void SramWrite(const SramConfig& config, uint8_t* cells, uint8_t bank_mask, uint32_t address, const uint8_t* in,
               uint32_t length);

// Board-side access to one physical bank's cells.
void SramPeek(const SramConfig& config, const uint8_t* cells, int bank, uint32_t address, uint8_t* out, uint32_t length);
void SramPoke(const SramConfig& config, uint8_t* cells, int bank, uint32_t address, const uint8_t* in, uint32_t length);

}  // namespace qmxsim

#endif
