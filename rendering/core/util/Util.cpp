// Identifiers, byte swaps and hexadecimal appends.
#include "util/Util.h"

#include <sys/random.h>

#include <cerrno>
#include <random>

namespace pelor::sdk {

namespace {

// Makes random UUIDs, reverses the byte order of integers and appends fixed-width hexadecimal
// digits to a string. CreateUUID draws 16 bytes through FillRandom, stamps the version and variant
// bits and prints the bytes in pairs through the 16-bit appendHex. The three appendHex overloads
// share one template, which takes the digit count from the type's size.
constexpr char kHexDigits[] = "0123456789abcdef";

void FillRandom(unsigned char* bytes, std::size_t count) {
    std::size_t filled = 0;
    while (filled < count) {
        const ssize_t got = ::getrandom(bytes + filled, count - filled, 0);
        if (got < 0) {
            // A signal arrived before any byte was delivered, so the call is repeated; other
            // errors go to the fallback below.
            if (errno == EINTR) {
                continue;
            }
            break;
        }
        // getrandom may deliver fewer bytes than asked, hence the running count.
        filled += static_cast<std::size_t>(got);
    }
    if (filled < count) {
        // Kernels without getrandom: the random device reads the same system source.
        std::random_device device;
        for (; filled < count; ++filled) {
            bytes[filled] = static_cast<unsigned char>(device());
        }
    }
}

template <typename T>
void AppendHexDigits(std::string& text, T value) {
    // Starts at the top digit and keeps leading zeros: a 16-bit 0x0A3F uses shifts 12, 8, 4, 0 and
    // gives "0a3f".
    for (int shift = static_cast<int>(sizeof(T) * 8) - 4; shift >= 0; shift -= 4) {
        text += kHexDigits[(value >> shift) & 0xF];
    }
}

}  // namespace

std::string Util::CreateUUID() {
    unsigned char bytes[16];
    FillRandom(bytes, sizeof bytes);
    // The upper half of byte 6 becomes the version, 4, and the top two bits of byte 8 the variant,
    // binary 10: 0xA7 turns into 0x47 and 0xFF into 0xBF.
    bytes[6] = static_cast<unsigned char>((bytes[6] & 0x0F) | 0x40);
    bytes[8] = static_cast<unsigned char>((bytes[8] & 0x3F) | 0x80);

    std::string text;
    text.reserve(36);
    for (int i = 0; i < 16; i += 2) {
        if (i == 4 || i == 6 || i == 8 || i == 10) {
            text += '-';
        }
        // The cast selects the four-digit overload; the plain int expression would be ambiguous
        // between the three.
        appendHex(text, static_cast<uint16_t>((bytes[i] << 8) | bytes[i + 1]));
    }
    return text;
}

// Each mask isolates one byte before it moves to its mirrored place: 0x11223344 becomes
// 0x44332211.
uint32_t Util::swap32(uint32_t value) {
    return ((value & 0x000000FFu) << 24) | ((value & 0x0000FF00u) << 8) |
           ((value & 0x00FF0000u) >> 8) | ((value & 0xFF000000u) >> 24);
}

uint16_t Util::swap16(uint16_t value) {
    return static_cast<uint16_t>(((value & 0x00FFu) << 8) | ((value & 0xFF00u) >> 8));
}

void Util::appendHex(std::string& text, uint32_t value) {
    AppendHexDigits(text, value);
}
void Util::appendHex(std::string& text, uint16_t value) {
    AppendHexDigits(text, value);
}
void Util::appendHex(std::string& text, uint8_t value) {
    AppendHexDigits(text, value);
}

}  // namespace pelor::sdk
