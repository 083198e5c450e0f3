// Random bytes from the kernel's random source.
#pragma once

#include <cstddef>

namespace pelor::ubodatamanager::util {

// Fills out with size bytes from the kernel's random source (getrandom). Raises
// std::runtime_error when the kernel gives none: ids made from anything weaker could collide.
void RandomBytes(unsigned char* out, std::size_t size);

}  // namespace pelor::ubodatamanager::util
