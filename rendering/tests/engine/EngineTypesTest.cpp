// Tests of the engine's exported types as a host makes, copies and destroys them.
#include <gtest/gtest.h>

#include <memory>
#include <type_traits>

#include "CIB.h"
#include "CIBCorrectionParam.h"
#include "CIBCorrectionParamProducer.h"
#include "CIBExif.h"
#include "CIBGeometry.h"
#include "CIBImageClasses.h"
#include "CIBParam.h"
#include "CIBPositionTransducer.h"
#include "CIBTransPosition.h"

// A host makes, copies and destroys the objects that the exported calls take and hand out,
// with the installed headers and the shared library alone: every class below must link.
namespace {

template <class T>
void MakeCopyAndDestroy() {
    auto made = std::make_unique<T>();
    if constexpr (std::is_copy_constructible_v<T>) {
        const T copy(*made);
        T assigned;
        assigned = copy;
    }
    made.reset();
}

template <class... T>
void Each() {
    (MakeCopyAndDestroy<T>(), ...);
}

TEST(EngineTypes, EveryRecordOfTheInterfaceIsMadeCopiedAndDestroyed) {
    Each<CIBPoint, CIBRect, CIBCircle, CIBQuadrangle, CIBFacePosition, CIBTransInfo, CIBExif,
         stCibRational, CIBCorrectionParam100, CIBCorrectionParam200, CIBCorrectionParam300,
         CIBCorrectionParam400, CIBPositionTransducer, CIBParam, CIB>();
    Each<CIBImageDIB8_0, CIBImagesDIB8_0, CIBImageRGBA8_0, CIBImagesRGBA8_0, CIBImageRAW8_8,
         CIBImagesRAW8_8, CIBImageaRAW8_8, CIBImageRAW8_0, CIBImagesRAW8_0, CIBImageYCC24,
         CIBImageBGRA8_0, CIBImagesBGRA8_0, CIBImageBGR8_0, CIBImageXRGB8_0, CIBImageY8,
         CIBImageY32, CIBMatrixY32, CIBMatrixY64, CIBImageSRGB48, CIBImageEXSRGB48>();
}

// The face record keeps its own parts through the copy, and a call through the base class
// reaches the face's own scaling (the virtual table comes from the library).
TEST(EngineTypes, AFaceRecordCopiesAndScalesAsOneFace) {
    CIBFacePosition face;
    face.topLeft = {10, 20};
    face.topRight = {30, 20};
    face.bottomLeft = {10, 40};
    face.bottomRight = {30, 40};
    face.firstEye = {15, 25};
    face.secondEye = {25, 25};
    face.mouth = {20, 35};
    face.score = 77;
    CIBFacePosition copy = face;
    CIBQuadrangle& asQuadrangle = copy;
    asQuadrangle.Multiply(2.0, 0.5);
    EXPECT_EQ(copy.topRight.x, 60);
    EXPECT_EQ(copy.bottomLeft.y, 20);
    EXPECT_EQ(copy.mouth.x, 40);
    EXPECT_EQ(copy.mouth.y, 17);  // 17.5 cut toward zero
    EXPECT_EQ(copy.score, 77);
    EXPECT_EQ(face.mouth.x, 20);  // the original is its own
}

}  // namespace
