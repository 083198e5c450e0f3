// Math functions of the engine, refusing arguments outside their domain.
#pragma once

// Math functions of the engine; the logarithm and the square root refuse arguments outside
// their domain with CIBException(15), the others answer what the math library answers.
double IBlog(double x);
double IBsqrt(double x);
double IBpow(double x, double y);
double IBexp(double x);
double IBatan2(double y, double x);
double IBcos(double x);
double IBsin(double x);
double IBfabs(double x);

// Operating-system stubs kept for the exported interface; nothing in the engine calls them.
unsigned long CIB_GetCurrentTime();
int CIB_strcpy(char* dst, int size, const char* src);
int CIB_sprintf(char* dst, int size, char* format);
int CIB_printf(char* a, char* b, char* c);
void PDCMemLeakCheck();
