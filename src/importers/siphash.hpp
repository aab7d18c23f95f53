#pragma once
// SipHash-c-d (Aumasson and Bernstein) over one byte stream.
#include <cstdint>
#include <string_view>

namespace morva::importers {

uint64_t siphash(int c_rounds, int d_rounds, uint64_t k0, uint64_t k1, std::string_view data);
// SipHash-1-3 with an all-zero key: the statement entry identity.
inline uint64_t siphash13(std::string_view data) {
  return siphash(1, 3, 0, 0, data);
}

}  // namespace morva::importers
