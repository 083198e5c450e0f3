// Arbitrary bytes as a tone-curve table for the interpreter:
//   bytes 0..5  white level, combined measure and shadow share (16-bit little-endian each)
//   the rest    the table; its length word and check byte are fixed up to match, so the
//               interpreter gets past the check byte and reads the counts and offsets
// Every run must end with a curve or a refusal (code 14 or 16), never a read past the table.
#include <cstdint>
#include <cstdlib>
#include <vector>

#include "Function/AutoRevivo/IICC_ATC.h"
#include "Image/CIBException.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 6 + 7 || size > 6 + 65535) return 0;
    std::vector<unsigned char> table(data + 6, data + size);
    const size_t length = table.size();
    table[0] = static_cast<unsigned char>(length & 0xFF);
    table[1] = static_cast<unsigned char>(length >> 8);
    unsigned sum = 0;
    for (size_t i = 0; i + 1 < length; ++i) sum += table[i];
    table[length - 1] = static_cast<unsigned char>(sum & 0xFF);

    IICC_ATC atc{};
    atc.table = table.data();
    for (int i = 0; i < 256; ++i) atc.curve[i] = i * 256;
    IICC_ATCPARA para{};
    para.white = static_cast<uint16_t>(data[0] | (data[1] << 8));
    para.combined = static_cast<uint16_t>(data[2] | (data[3] << 8));
    para.shadowShare = static_cast<uint16_t>(data[4] | (data[5] << 8));
    try {
        IICC_Generate_Int_Table(&atc, &para, usIICC_Power_Table);
    } catch (const CIBException& e) {
        const int code = static_cast<int>(e.getCode());
        if (code != 14 && code != 16) abort();
    }
    return 0;
}
