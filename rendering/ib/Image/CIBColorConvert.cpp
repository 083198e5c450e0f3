// Conversion between sRGB and Adobe RGB on normalised doubles (1.0 = full scale).
#include "Image/CIBColorConvert.h"

#include "Image/CIBException.h"

// Converts one pixel in place: each channel is decoded with the source curve, then a matrix step
// mixes the three and encodes them for the destination. Adobe RGB results are limited to 0..1,
// sRGB results are not.
void CIB_ConvertColorSpace(CIBImageBase::colorSpace_t src, CIBImageBase::colorSpace_t dst,
                           double& r, double& g, double& b) {
    switch (IBColor::DirectionOf(src, dst)) {
        case IBColor::Direction::SRGBToAdobe:
            r = IBColor::DecodeSRGB(r);
            g = IBColor::DecodeSRGB(g);
            b = IBColor::DecodeSRGB(b);
            IBColor::LinearSRGBToAdobe(r, g, b);
            return;
        case IBColor::Direction::AdobeToSRGB:
            r = IBColor::DecodeAdobe(r);
            g = IBColor::DecodeAdobe(g);
            b = IBColor::DecodeAdobe(b);
            IBColor::LinearAdobeToSRGB(r, g, b);
            return;
        // Direction::None ends here too, so equal spaces throw.
        default:
            throw CIBException(CIBException::IBEX_UNSUPPORTED_COLOR_SPACE);
    }
}
