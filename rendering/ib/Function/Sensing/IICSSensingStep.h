// Runs one analysis step of the automatic fix's sensing.
#pragma once

#include "Image/CIBException.h"

// Runs one analysis step of the automatic fix's sensing: a recoverable CIBException runs
// `onRecoverable` and ends the step normally, other CIBException codes pass on, and anything
// that is not a CIBException becomes code 11.
template <class Body, class OnRecoverable>
void IICS_RunSensingStep(Body&& body, OnRecoverable&& onRecoverable) {
    try {
        body();
    } catch (const CIBException& e) {
        if (!e.canRecoveryException()) {
            throw;
        }
        onRecoverable();
    } catch (...) {
        throw CIBException(CIBException::IBEX_INTERNAL_ERROR);
    }
}
