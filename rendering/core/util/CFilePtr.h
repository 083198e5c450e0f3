// The one owner of an open FILE*: closes it when it goes.
#pragma once

#include <cstdio>
#include <memory>

namespace pelor::sdk::rendering::util {

// The one owner of an open FILE*: closes it when it goes.
struct CFileCloser {
    void operator()(FILE* file) const { std::fclose(file); }
};
using CFilePtr = std::unique_ptr<FILE, CFileCloser>;

}  // namespace pelor::sdk::rendering::util
