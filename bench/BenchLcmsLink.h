// A Little CMS device-link transform of 16-bit R,G,B: the reference of the 3D-table benchmarks.
#pragma once

#include <lcms2.h>

#include <cstdio>
#include <cstdlib>
#include <vector>

// A Little CMS transform of 16-bit R,G,B through a device link whose only stage is a colour
// lookup table of grid^3 nodes, given as the engine's 8.8 samples (full scale 65280; Little
// CMS's 16-bit nodes run to 65535). Ends the program when Little CMS refuses.
inline cmsHTRANSFORM BenchLcmsLink(const unsigned short* nodes, int grid) {
    const int values = grid * grid * grid * 3;
    std::vector<cmsUInt16Number> clut(static_cast<size_t>(values));
    for (int i = 0; i < values; ++i) {
        clut[i] = static_cast<cmsUInt16Number>((nodes[i] * 65535 + 32640) / 65280);
    }
    cmsPipeline* pipe = cmsPipelineAlloc(nullptr, 3, 3);
    cmsStage* stage =
        cmsStageAllocCLut16bit(nullptr, static_cast<cmsUInt32Number>(grid), 3, 3, clut.data());
    cmsHPROFILE link = cmsCreateProfilePlaceholder(nullptr);
    if (pipe == nullptr || stage == nullptr || link == nullptr ||
        !cmsPipelineInsertStage(pipe, cmsAT_BEGIN, stage)) {
        std::fprintf(stderr, "Little CMS set-up failed\n");
        std::exit(1);
    }
    cmsSetProfileVersion(link, 4.3);
    cmsSetDeviceClass(link, cmsSigLinkClass);
    cmsSetColorSpace(link, cmsSigRgbData);
    cmsSetPCS(link, cmsSigRgbData);
    cmsSetHeaderRenderingIntent(link, INTENT_PERCEPTUAL);
    if (!cmsWriteTag(link, cmsSigAToB0Tag, pipe)) {
        std::fprintf(stderr, "Little CMS tag failed\n");
        std::exit(1);
    }
    cmsPipelineFree(pipe);
    cmsHTRANSFORM t = cmsCreateTransform(link, TYPE_RGB_16, nullptr, TYPE_RGB_16, INTENT_PERCEPTUAL,
                                         cmsFLAGS_NOCACHE);
    cmsCloseProfile(link);
    if (t == nullptr) {
        std::fprintf(stderr, "Little CMS transform failed\n");
        std::exit(1);
    }
    return t;
}
