// The engine's exception and the result code it keeps and answers.
#include "Image/CIBException.h"

// Sorts the stored code in two independent ways: whether a correction may continue, and which
// result code leaves the engine.
bool CIBException::canRecoveryException() const {
    switch (m_code) {
        case IBEX_NO_IMAGE:
        case IBEX_NO_USABLE_PIXELS:
        case IBEX_MATH_DOMAIN:
        case IBEX_NOT_COMPUTABLE:
            return true;
        default:
            return false;
    }
}

tagIBRESULT CIBException::getIBResult() const {
    switch (m_code) {
        case IBEX_NO_USABLE_PIXELS:
        case IBEX_MATH_DOMAIN:
        case IBEX_NOT_COMPUTABLE:
        case IBEX_UNSUPPORTED_COLOR_SPACE:
            return IBRESULT_INTERNAL_ERROR;
        default:
            // These codes have equal numbers in both enums, so the cast needs no table.
            return static_cast<tagIBRESULT>(m_code);
    }
}
