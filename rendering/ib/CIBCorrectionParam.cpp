// The records in which a host keeps the whole correction state of one photo.
#include "CIBCorrectionParam.h"

void CIBCorrectionParam100::GetVersion(int& major, int& minor, int& revision) const {
    major = 1;
    minor = 0;
    revision = 0;
}

void CIBCorrectionParam200::GetVersion(int& major, int& minor, int& revision) const {
    major = 2;
    minor = 0;
    revision = 0;
}

void CIBCorrectionParam300::GetVersion(int& major, int& minor, int& revision) const {
    major = 3;
    minor = 0;
    revision = 0;
}

void CIBCorrectionParam400::GetVersion(int& major, int& minor, int& revision) const {
    major = 4;
    minor = 0;
    revision = 0;
}
