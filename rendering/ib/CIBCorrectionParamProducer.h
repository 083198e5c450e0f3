// Writers and readers of the correction records, one class per layout.
#pragma once

#include <cstdint>
#include <vector>

#include "CIBCorrectionParam.h"
#include "IBExport.h"

class CIBParam;
class CIBParamPrv;

// Writers and readers of the correction records, one class per layout. A layout's operation
// runs the previous layout's first and then handles its own fields.
//
// Writing takes a snapshot of the committed state: detections that have run, the job entries in
// effect of every job that is on (pending ones included, the redo tail and fixed entries left
// out), the automatic fix's tables and results and the Exif values.
//
// Restoring first checks the whole record (counts within the layout, job ids 1 to 27, data word
// counts, table lengths; CIBException(3) otherwise), then builds the restored state apart and
// only then exchanges it with the block's, so that a refused record or running out of memory
// leaves the block as it was. The Exif capture date and time words are not restored.
class CIB_EXPORT CIBCorrectionParamProducer100 {
public:
    virtual ~CIBCorrectionParamProducer100() = default;

    void getCorrectionParam(CIBParamPrv* prv, CIBCorrectionParam100* record, bool fixed);
    // Versions from 2 on are refused with 7.
    void setCorrectionParam(CIBParamPrv* prv, CIBCorrectionParam100* record);
    void setCP_NoCheckVersion(CIBParamPrv* prv, CIBCorrectionParam100* record);
};

class CIB_EXPORT CIBCorrectionParamProducer200 : public CIBCorrectionParamProducer100 {
public:
    ~CIBCorrectionParamProducer200() override = default;

    void getCorrectionParam(CIBParamPrv* prv, CIBCorrectionParam200* record, bool fixed);
    // Versions from 3 on are refused with 3.
    void setCorrectionParam(CIBParamPrv* prv, CIBCorrectionParam200* record);
    void setCP_NoCheckVersion(CIBParamPrv* prv, CIBCorrectionParam200* record);
};

class CIB_EXPORT CIBCorrectionParamProducer300 : public CIBCorrectionParamProducer200 {
public:
    ~CIBCorrectionParamProducer300() override = default;

    void getCorrectionParam(CIBParamPrv* prv, CIBCorrectionParam300* record, bool fixed);
    // Versions from 4 on are refused with 3.
    void setCorrectionParam(CIBParamPrv* prv, CIBCorrectionParam300* record);
    void setCP_NoCheckVersion(CIBParamPrv* prv, CIBCorrectionParam300* record);
};

class CIB_EXPORT CIBCorrectionParamProducer400 : public CIBCorrectionParamProducer300 {
public:
    ~CIBCorrectionParamProducer400() override = default;

    void getCorrectionParam(CIBParamPrv* prv, CIBCorrectionParam400* record, bool fixed);
    // Versions above 4.0.0 are refused with 7.
    void setCorrectionParam(CIBParamPrv* prv, CIBCorrectionParam400* record);
    void setCP_NoCheckVersion(CIBParamPrv* prv, CIBCorrectionParam400* record);
};

// The exported calls over the block's producer; failures go to the handle's result word, a
// null record is code 3.
CIB_EXPORT void CIB_GetCorrectionParam(CIBParam* param, CIBCorrectionParam400* record, bool fixed);
CIB_EXPORT void CIB_SetCorrectionParam(CIBParam* param, CIBCorrectionParam400* record);

// A record as bytes, for keeping it outside the process: the version (major, minor, revision,
// three 32-bit words) and then the field blocks of its layout, so the length tells the layout.
std::vector<uint8_t> IB_CorrectionParamToBytes(const CIBCorrectionParam100& record);
// Restores a record from such bytes with the version test of its layout. A length that is no
// layout's (a truncated or overlong copy) is code 3 with the block unchanged.
void IB_SetCorrectionParamFromBytes(CIBParamPrv* prv, const uint8_t* bytes, int64_t size);
