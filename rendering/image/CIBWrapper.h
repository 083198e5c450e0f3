#pragma once

#include <mutex>
#include <string>
#include <vector>

namespace pelor::sdk::rendering::imageprocessing {

// Held by every entry into the correction engine, and by anything that releases or changes
// the engine's per-photo data sets.
extern std::mutex g_imgProcessMutex;

// The JSON front of image correction. Photos are registered with the engine by the import;
// until that stands no photo id is known, and every call on an id answers so.
class CIBWrapper {
public:
    CIBWrapper();
    ~CIBWrapper();

    std::string execNormalToIB(const std::string& request);
    std::string execFinalToIB(const std::string& imageId);
    std::string setAutoImageFixParam(const std::string& request);
    std::string setAutoRedeyeRemovalParam(const std::string& request);
    std::string setSepiaTransParam(const std::string& request);
    std::string setArtFilterParam(const std::string& request);

    // Releases every photo's correction data; the caller holds g_imgProcessMutex.
    static void freeIBAllMemory();
    // The ids of the photos registered with the engine; the caller holds g_imgProcessMutex.
    static std::vector<std::string> RegisteredImageIds();

private:
    std::string SetParam(const std::string& request, const char* name);
};

}  // namespace pelor::sdk::rendering::imageprocessing
