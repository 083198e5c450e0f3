// The stage images of one photo's correction pipeline.
#include "Image/CIBTempImage.h"

CIBTempImage::CIBTempImage() {
    for (Entry& e : m_entries) {
        e.image.Clear();  // without a buffer this changes nothing
    }
}

CIBTempImage::CIBTempImage(int width, int height) {
    // A failing Create leaves the constructor; the images built so far are destroyed with it.
    for (Entry& e : m_entries) {
        e.image.Create(width, height);
    }
}

CIBTempImage::~CIBTempImage() = default;

int CIBTempImage::Checked(TempImg_t n) {
    if (n < 0 || n >= TEMPIMG_COUNT) {
        throw CIBException(CIBException::IBEX_INVALID_ARGUMENT);
    }
    return static_cast<int>(n);
}

CIBImageRAW8_8* CIBTempImage::getTempIamge(TempImg_t n) {
    return &m_entries[Checked(n)].image;
}

void CIBTempImage::setTempImage(TempImg_t n, CIBImageRAW8_8& image) {
    image.CopyTo(&m_entries[Checked(n)].image);
}

void CIBTempImage::setTempImage(CIBImageRAW8_8& image) {
    for (Entry& e : m_entries) {
        image.CopyTo(&e.image);
    }
}

int32_t CIBTempImage::getTempImageFlag(TempImg_t n) const {
    return m_entries[Checked(n)].flag;
}

void CIBTempImage::setTempImageFlag(TempImg_t n, int32_t flag) {
    m_entries[Checked(n)].flag = flag;
}
