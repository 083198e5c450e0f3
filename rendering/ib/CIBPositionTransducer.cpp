// The four sizes at which the engine looks at one photo, and positions mapped between them.
#include "CIBPositionTransducer.h"

#include "Image/CIBException.h"

namespace {

[[noreturn]] void ThrowInvalid() {
    throw CIBException(CIBException::IBEX_INVALID_ARGUMENT);
}

// Zero is what init stores, so it stands for a size not set yet. Stopping here keeps Ratio from
// dividing by zero.
void Need(int32_t width, int32_t height) {
    if (width == 0 || height == 0) ThrowInvalid();
}

void Need(int32_t w1, int32_t h1, int32_t w2, int32_t h2) {
    Need(w1, h1);
    Need(w2, h2);
}

void StorePair(int width, int height, int32_t& w, int32_t& h) {
    // Both values are tested before either is stored, so a refused call leaves the former pair
    // complete.
    if (width <= 0 || height <= 0) ThrowInvalid();
    w = width;
    h = height;
}

// The ratio of a target dimension to a present one.
double Ratio(int32_t target, int32_t present) {
    // The casts come before the division; in integers 640 / 4000 would be 0.
    return static_cast<double>(target) / static_cast<double>(present);
}

int32_t Scale(int32_t c, double ratio) {
    // The cast cuts toward zero: 7 * 0.5 gives 3 and -7 * 0.5 gives -3. Mapping there and back can
    // therefore lose a pixel, as 1001 halved is 500 and doubled again 1000. The product must fit
    // into 32 bits.
    return static_cast<int32_t>(c * ratio);
}

// Each edge is cut on its own, so a width may differ from the scaled width by a pixel: edges 1 and
// 4 at 0.5 become 0 and 2.
void ScaleRect(CIBRect& r, double sx, double sy) {
    r.x1 = Scale(r.x1, sx);
    r.y1 = Scale(r.y1, sy);
    r.x2 = Scale(r.x2, sx);
    r.y2 = Scale(r.y2, sy);
}

void ScaleFaces(CIBFaceArray& faces, double sx, double sy) {
    for (int i = 0; i < faces.GetCount(); ++i) faces.ElementAt(i).Multiply(sx, sy);
}

void ScaleRects(CIBPositionTransducer::RectArray& rects, double sx, double sy) {
    for (int i = 0; i < rects.GetCount(); ++i) ScaleRect(rects.ElementAt(i), sx, sy);
}

}  // namespace

// Marks all four sizes as unset; every mapping refuses to run until the sizes it uses have been
// stored.
void CIBPositionTransducer::init() {
    faceDetWidth = faceDetHeight = 0;
    redEyeDetWidth = redEyeDetHeight = 0;
    srcWidth = srcHeight = 0;
    tempWidth = tempHeight = 0;
}

void CIBPositionTransducer::setFaceDetSize(int width, int height) {
    StorePair(width, height, faceDetWidth, faceDetHeight);
}

void CIBPositionTransducer::setRedEyeDetSize(int width, int height) {
    StorePair(width, height, redEyeDetWidth, redEyeDetHeight);
}

void CIBPositionTransducer::setSrcImageSize(int width, int height) {
    StorePair(width, height, srcWidth, srcHeight);
}

void CIBPositionTransducer::setTempImageSize(int width, int height) {
    StorePair(width, height, tempWidth, tempHeight);
}

// Does not throw for an unset size but returns zeros, so the caller has to test for them.
void CIBPositionTransducer::getSrcImageSize(int& width, int& height) const {
    width = srcWidth;
    height = srcHeight;
}

void CIBPositionTransducer::getTempImageSize(int& width, int& height) const {
    width = tempWidth;
    height = tempHeight;
}

// Rescales in place from the face-detection size, so it may be applied just once to a detection
// result. The overload for rectangles starts from the red-eye size instead: the list type decides
// which image the positions are taken to come from.
void CIBPositionTransducer::transToSrcImageSize(CIBFaceArray& faces) const {
    Need(faceDetWidth, faceDetHeight, srcWidth, srcHeight);
    ScaleFaces(faces, Ratio(srcWidth, faceDetWidth), Ratio(srcHeight, faceDetHeight));
}

void CIBPositionTransducer::transToSrcImageSize(RectArray& rects) const {
    Need(redEyeDetWidth, redEyeDetHeight, srcWidth, srcHeight);
    // From a 1600 x 1200 red-eye image to a 4000 x 3000 source both ratios are 2.5, so x = 101
    // becomes 252.
    ScaleRects(rects, Ratio(srcWidth, redEyeDetWidth), Ratio(srcHeight, redEyeDetHeight));
}

// Leaves the source list alone and replaces the contents of dst. The sizes are checked before the
// copy, so a throw leaves dst as it was.
void CIBPositionTransducer::transToTempImageSize(const CIBFaceArray& src, CIBFaceArray& dst) const {
    Need(tempWidth, tempHeight, srcWidth, srcHeight);
    dst.CopyFrom(src);
    ScaleFaces(dst, Ratio(tempWidth, srcWidth), Ratio(tempHeight, srcHeight));
}

void CIBPositionTransducer::transToTempImageSize(const RectArray& src, RectArray& dst) const {
    Need(tempWidth, tempHeight, srcWidth, srcHeight);
    dst.CopyFrom(src);
    ScaleRects(dst, Ratio(tempWidth, srcWidth), Ratio(tempHeight, srcHeight));
}

void CIBPositionTransducer::transToTempImageSize(const CIBQuadrangle& src,
                                                 CIBQuadrangle& dst) const {
    Need(tempWidth, tempHeight, srcWidth, srcHeight);
    // Only the corners: the destination stays the object it is.
    dst.topLeft = src.topLeft;
    dst.topRight = src.topRight;
    dst.bottomLeft = src.bottomLeft;
    dst.bottomRight = src.bottomRight;
    // Runs on the copied corners, so src keeps its source-size position.
    dst.Multiply(Ratio(tempWidth, srcWidth), Ratio(tempHeight, srcHeight));
}

void CIBPositionTransducer::transToTempImageSize(const CIBRect& src, CIBRect& dst) const {
    Need(tempWidth, tempHeight, srcWidth, srcHeight);
    dst = src;
    ScaleRect(dst, Ratio(tempWidth, srcWidth), Ratio(tempHeight, srcHeight));
}

void CIBPositionTransducer::transToTempImageSize(const CIBPoint& src, CIBPoint& dst) const {
    Need(tempWidth, tempHeight, srcWidth, srcHeight);
    const double sx = Ratio(tempWidth, srcWidth);
    const double sy = Ratio(tempHeight, srcHeight);
    // The point is cut to whole pixels just as rectangle corners are, so a point on a corner maps
    // to the same pixel as that corner.
    dst.x = Scale(src.x, sx);
    dst.y = Scale(src.y, sy);
}

// A single length has no direction, so the horizontal ratio alone is used: from 4000 to 1000
// pixels wide, 20 becomes 5. If the two ratios differ, the vertical one has no influence.
void CIBPositionTransducer::transToTempImageSize(const int& src, int& dst) const {
    Need(tempWidth, tempHeight, srcWidth, srcHeight);
    dst = Scale(src, Ratio(tempWidth, srcWidth));
}

// The way back from source size to the red-eye image, written to a separate list so that the
// source-size faces are not cut down a second time.
void CIBPositionTransducer::transToRedEyeSize(const CIBFaceArray& src, CIBFaceArray& dst) const {
    Need(redEyeDetWidth, redEyeDetHeight, srcWidth, srcHeight);
    dst.CopyFrom(src);
    ScaleFaces(dst, Ratio(redEyeDetWidth, srcWidth), Ratio(redEyeDetHeight, srcHeight));
}

void CIBPositionTransducer::transToFaceDetectSize(const CIBFaceArray& src,
                                                  CIBFaceArray& dst) const {
    Need(faceDetWidth, faceDetHeight, srcWidth, srcHeight);
    dst.CopyFrom(src);
    ScaleFaces(dst, Ratio(faceDetWidth, srcWidth), Ratio(faceDetHeight, srcHeight));
}

// The target size comes from the caller, and the stored source size serves as the divisor and is
// left unchanged. Storing the new size is a separate, later step, because the other resize calls
// need the old one too.
void CIBPositionTransducer::resizeFacePosi(CIBFaceArray& faces, int width, int height) const {
    Need(srcWidth, srcHeight);
    ScaleFaces(faces, Ratio(width, srcWidth), Ratio(height, srcHeight));
}

void CIBPositionTransducer::resizeRedEyePosi(RectArray& rects, int width, int height) const {
    Need(srcWidth, srcHeight);
    ScaleRects(rects, Ratio(width, srcWidth), Ratio(height, srcHeight));
}

void CIBPositionTransducer::resizeQuadrangle(CIBQuadrangle& quad, int width, int height) const {
    Need(srcWidth, srcHeight);
    // Takes separate ratios for the two axes, so a change of aspect ratio stretches the quadrangle
    // with the image.
    quad.Multiply(Ratio(width, srcWidth), Ratio(height, srcHeight));
}

// Suits only a level that holds a length, such as a circle's radius; a strength must not be passed
// through it. When the width goes from 4000 to 2000, a level of 30 becomes 15. The height plays no
// part in the result, yet it must be set.
void CIBPositionTransducer::resizeLevel(int& level, int width) const {
    Need(srcWidth, srcHeight);
    level = Scale(level, Ratio(width, srcWidth));
}
