// What an operation leaves when it has nothing to change or met a recoverable error.
#pragma once

#include "Image/CIBException.h"
#include "Image/CIBImageClasses.h"

// What an operation leaves when it has nothing to change or met a recoverable error: the
// destination becomes a copy of the source (nothing happens when both are one buffer).
inline void IB_PassThrough(CIBImageRAW8_8* src, CIBImageRAW8_8* dst) {
    src->CopyTo(dst);
}

inline void IB_RequireImages(const CIBImageRAW8_8* src, const CIBImageRAW8_8* dst) {
    if (src == nullptr || dst == nullptr) {
        throw CIBException(CIBException::IBEX_INVALID_ARGUMENT);
    }
}

inline void IB_RequireLevel(int level, int low, int high) {
    if (level < low || level > high) {
        throw CIBException(CIBException::IBEX_INVALID_ARGUMENT);
    }
}

// Runs an operation's body; a recoverable error leaves the destination a copy of the source.
template <class Body>
void IB_RunRecoverable(CIBImageRAW8_8* src, CIBImageRAW8_8* dst, Body&& body) {
    try {
        body();
    } catch (const CIBException& e) {
        if (!e.canRecoveryException()) {
            throw;
        }
        IB_PassThrough(src, dst);
    }
}
