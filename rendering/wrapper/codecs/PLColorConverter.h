// Decoded rows of any layout and colour space turned into 8-bit sRGB R,G,B,A rows.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "wrapper/codecs/PLImageDecoder.h"

namespace pelor::sdk::rendering::OCWrapper {

// Turns decoded rows of any layout and colour space into 8-bit sRGB R,G,B,A rows (straight
// alpha, 255 where the file has none). An embedded profile other than sRGB, or chromaticities
// other than sRGB's, go through Little CMS; CMYK without a profile takes the plain ink formula.
// A profile Little CMS cannot use is ignored, as if the file had none.
class PLColorConverter {
public:
    explicit PLColorConverter(const PLImageHeader& header);
    ~PLColorConverter();
    PLColorConverter(const PLColorConverter&) = delete;
    PLColorConverter& operator=(const PLColorConverter&) = delete;

    // Whether the file's pixels are sRGB as they stand: three colour channels with no profile,
    // an sRGB profile or sRGB chromaticities.
    bool IsSRGB() const { return m_IsSRGB; }
    // Converts width pixels of the header's layout into width x 4 bytes.
    void ToRGBA(const uint8_t* in, uint8_t* out, uint64_t width);

private:
    struct Transform;

    PLPixelLayout m_Layout;
    bool m_IsSRGB = false;
    std::unique_ptr<Transform> m_Transform;
    std::vector<uint8_t> m_Scratch;
};

// Whether an ICC profile describes sRGB: an RGB matrix/curve profile with sRGB's colorants and
// tone curves. Also false for a profile that cannot be parsed.
bool PLIsSRGBProfile(const std::vector<uint8_t>& profile);

}  // namespace pelor::sdk::rendering::OCWrapper
