// Math functions of the engine, refusing arguments outside their domain.
#include "Image/IBMath.h"

#include <cmath>

#include "Image/CIBException.h"

double IBlog(double x) {
    if (x <= 0.0) {  // NaN compares false and passes through to log
        throw CIBException(CIBException::IBEX_MATH_DOMAIN);
    }
    return std::log(x);
}

double IBsqrt(double x) {
    if (x < 0.0) {  // -0.0 and NaN pass
        throw CIBException(CIBException::IBEX_MATH_DOMAIN);
    }
    return std::sqrt(x);
}

double IBpow(double x, double y) {
    return std::pow(x, y);
}
double IBexp(double x) {
    return std::exp(x);
}
double IBatan2(double y, double x) {
    return std::atan2(y, x);
}
double IBcos(double x) {
    return std::cos(x);
}
double IBsin(double x) {
    return std::sin(x);
}
double IBfabs(double x) {
    return std::fabs(x);
}

unsigned long CIB_GetCurrentTime() {
    return 0;
}
int CIB_strcpy(char*, int, const char*) {
    return 0;
}
int CIB_sprintf(char*, int, char*) {
    return 0;
}
int CIB_printf(char*, char*, char*) {
    return 0;
}
void PDCMemLeakCheck() {}
