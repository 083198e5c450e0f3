// The engine's exception and the result code it keeps and answers.
#pragma once

#include <cstdint>
#include <new>

// Result code that the engine keeps and answers: 0 for success, otherwise the
// CIBException::getIBResult() of the failure that ended the call.
enum tagIBRESULT : int32_t {
    IBRESULT_OK = 0,
    IBRESULT_OUT_OF_MEMORY = 2,
    IBRESULT_INVALID_ARGUMENT = 3,
    IBRESULT_NO_IMAGE = 5,
    IBRESULT_VERSION_TOO_NEW = 7,
    IBRESULT_INVALID_TRANSFORMATION = 8,
    IBRESULT_IMAGE_TOO_LARGE = 9,
    IBRESULT_IMAGE_TOO_SMALL = 10,
    IBRESULT_INTERNAL_ERROR = 11,
};

// The engine's one exception type. It has no base and nothing virtual: it is thrown by value,
// caught by reference, and carries only its code.
class CIBException {
public:
    enum CIBEx_t : int32_t {
        IBEX_OUT_OF_MEMORY = 2,
        IBEX_INVALID_ARGUMENT = 3,
        IBEX_NO_IMAGE = 5,
        IBEX_VERSION_TOO_NEW = 7,
        IBEX_INVALID_TRANSFORMATION = 8,
        IBEX_IMAGE_TOO_LARGE = 9,
        IBEX_IMAGE_TOO_SMALL = 10,
        IBEX_INTERNAL_ERROR = 11,
        IBEX_NO_USABLE_PIXELS = 14,
        IBEX_MATH_DOMAIN = 15,
        IBEX_NOT_COMPUTABLE = 16,
        IBEX_UNSUPPORTED_COLOR_SPACE = 17,
    };

    explicit CIBException(CIBEx_t code) : m_code(code) {}
    ~CIBException() {}

    CIBEx_t getCode() const { return m_code; }

    // A correction that meets one of these passes its input through instead of failing the run.
    bool canRecoveryException() const;

    // The code as the engine reports it: the internal codes 14-17 fold into 11.
    tagIBRESULT getIBResult() const;

private:
    CIBEx_t m_code;
};

// The code of the exception being handled, for the engine's outer boundaries (call only inside
// a catch block): an engine exception's own code, out of memory for a failed allocation,
// internal error for anything else.
inline tagIBRESULT IB_CurrentExceptionCode() noexcept {
    try {
        throw;
    } catch (const CIBException& e) {
        return e.getIBResult();
    } catch (const std::bad_alloc&) {
        return IBRESULT_OUT_OF_MEMORY;
    } catch (...) {
        return IBRESULT_INTERNAL_ERROR;
    }
}
