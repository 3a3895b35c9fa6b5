// Credits kept in battery-backed SRAM, so they survive a restart.
#ifndef VORN_DEMO_CREDITS_STORE_H
#define VORN_DEMO_CREDITS_STORE_H

#include <cstdint>
#include <optional>

namespace demo {

// The stored credits, or nullopt when the record is missing or damaged.
std::optional<uint32_t> LoadCredits();
// True when the driver took the record.
bool SaveCredits(uint32_t credits);

}  // namespace demo

#endif
