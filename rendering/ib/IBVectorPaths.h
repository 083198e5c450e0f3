// Whether the engine's pixel loops take their AVX2 variants.
#pragma once

// Whether the engine's pixel loops take their AVX2 variants. Every processor dispatch of the
// engine asks this one function, so that the plain variants can be forced everywhere at once:
//  - at run time, by the environment variable PLSDK_PLAIN_PATHS set to anything but "" or "0"
//    (read once, on the first call);
//  - at build time, by the compile definition IB_PLAIN_PATHS_ONLY (the CMake option
//    PLSDK_PLAIN_PATHS), which makes the answer false without asking the processor, so no
//    variant is chosen while a program starts (ThreadSanitizer builds need that).
// Both variants of a loop give the same samples; the switch exists to show that.
bool IB_UseVectorPaths();

// Builds the row function `name` from the always-inline loop `name##Loop`, compiled twice (for
// AVX2 and plain), and lets each call take the variant IB_UseVectorPaths() names. `params` is
// the parenthesised parameter list, `args` the parenthesised argument names. The loop is written
// once, so the two variants can differ only in what the compiler makes of it.
#if defined(__x86_64__) || defined(__i386__)
#define IB_VECTOR_VARIANTS(name, params, args)               \
    __attribute__((target("avx2"))) void name##Avx2 params { \
        name##Loop args;                                     \
    }                                                        \
    void name##Plain params {                                \
        name##Loop args;                                     \
    }                                                        \
    void name params {                                       \
        if (IB_UseVectorPaths()) {                           \
            name##Avx2 args;                                 \
        } else {                                             \
            name##Plain args;                                \
        }                                                    \
    }
#else
#define IB_VECTOR_VARIANTS(name, params, args) \
    void name params {                         \
        name##Loop args;                       \
    }
#endif
