// Random bytes from the kernel's random source.
#include "core/util/RandomBytes.h"

#include <sys/random.h>

#include <cerrno>
#include <stdexcept>

namespace pelor::ubodatamanager::util {

// Calls getrandom until the whole buffer is filled, since one call may deliver fewer bytes than
// asked or be interrupted by a signal; a size of 0 makes no call.
void RandomBytes(unsigned char* out, std::size_t size) {
    std::size_t filled = 0;
    while (filled < size) {
        const ssize_t got = getrandom(out + filled, size - filled, 0);
        if (got < 0) {
            if (errno == EINTR) {
                continue;
            }
            throw std::runtime_error("getrandom failed");
        }
        filled += static_cast<std::size_t>(got);
    }
}

}  // namespace pelor::ubodatamanager::util
