// Helpers the stage mains share.
#pragma once

#include "CIBParamPrv.h"
#include "Image/CIBClassArray.h"
#include "Image/CIBImageClasses.h"
#include "Image/CIBParamJobInfo.h"

// Helpers the stage mains share.

// A header over the stage image's pixels: operations given it as source and the stage image as
// destination work in place. Made anew for every operation: a copy into the stage image may give
// it a new buffer.
class IBStageHeader {
public:
    explicit IBStageHeader(CIBImageRAW8_8* image) {
        m_header.SetBufferWithoutCopy(image->GetImagePtr(), image->GetWidth(), image->GetHeight(),
                                      image->GetStride());
    }
    CIBImageRAW8_8* get() { return &m_header; }

private:
    CIBImageRAW8_8 m_header;
};

// The scratch form: the scratch image receives a copy of the stage image and becomes the
// operation's source.
inline CIBImageRAW8_8* IB_ToScratch(CIBImageRAW8_8* image, CIBImageRAW8_8* scratch) {
    image->CopyTo(scratch);
    return scratch;
}

// Every applicable entry of a job (pending newest first, then the history from the current
// entry back), for the jobs that apply once per entry.
inline void IB_JobEntries(CIBParamPrv* prv, int jobId, CIBClassArray<CIBParamJobInfo, 256>& out) {
    prv->jobManager.getJobList(jobId, out);
}

template <class T>
void IB_EmptyList(CIBClassArray<T, 256>& list) {
    list.Create(0);
}

// Largest and smallest corner coordinates of a quadrangle.
struct IBQuadExtent {
    int minX, maxX, minY, maxY;
};
IBQuadExtent IB_QuadExtent(const CIBQuadrangle& q);
