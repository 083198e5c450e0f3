// Marks the engine calls that the rendering library hands out to its hosts.
#pragma once

// Marks the engine calls that the rendering library hands out to its hosts. The engine is built
// with hidden visibility; only what carries this mark (and the linker script lists) leaves the
// shared library.
#define CIB_EXPORT __attribute__((visibility("default")))
