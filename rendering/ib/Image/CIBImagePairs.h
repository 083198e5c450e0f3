// The member operations of the image classes that pair a class with a target class.
#pragma once

// The member operations of the image classes that pair a class with a target class, each pair
// written once: the declarations in the class bodies (CIBImageClasses.h), the forwarders
// (CIBImageResizeOps.cpp, CIBImageOps.cpp) and the conversion instances (CIBCopyTo.h) are all
// generated from these lists.
//
// IB_PAIRS_<class>(F, C, P) calls F(operation, C, target, P) for each member of the class, in
// declaration order (C is the class itself, P passed through). Operations:
//   ResizeNN, ResizeNNMono   ResizeNN(target*, width, height) (Mono: the single-channel kernel)
//   ResizeAve                ResizeAve(target*, width, height)
//   ResizeNNShortFix         ResizeNNShortFix(target*, short side)
//   ResizeAveShortFix        ResizeAveShortFix(target*, short side)
//   ResizeNNFrom             ResizeNNFrom(CIBImageBase*, width, height) (target: the class)
//   Rotation                 Rotation(target*, angle)
//   CopyTo                   CopyTo(target*) through the layout conversion CIB_CopyTo
//   CopyToMono, CopyToYCC    CopyTo(target*) into the grey or the YCC image
//   CopyFromYCC              CopyTo(target*) out of the YCC image
//   CopyBase                 CopyTo(CIBImageBase*) and CopyFrom(CIBImageBase*) (target: the class)

#define IB_PAIRS_CIBImageDIB8_0(F, C, P)       \
    F(ResizeNN, C, CIBImagesRAW8_0, P)         \
    F(ResizeNN, C, CIBImageRAW8_8, P)          \
    F(ResizeNN, C, CIBImageRAW8_0, P)          \
    F(ResizeNN, C, CIBImageDIB8_0, P)          \
    F(ResizeNN, C, CIBImageRGBA8_0, P)         \
    F(ResizeNN, C, CIBImageBGRA8_0, P)         \
    F(ResizeAve, C, CIBImageDIB8_0, P)         \
    F(ResizeNNShortFix, C, CIBImageDIB8_0, P)  \
    F(ResizeAveShortFix, C, CIBImageDIB8_0, P) \
    F(ResizeNNFrom, C, CIBImageDIB8_0, P)      \
    F(Rotation, C, CIBImageDIB8_0, P)          \
    F(CopyTo, C, CIBImagesRAW8_0, P)           \
    F(CopyTo, C, CIBImageRAW8_8, P)            \
    F(CopyTo, C, CIBImageRAW8_0, P)            \
    F(CopyTo, C, CIBImageDIB8_0, P)            \
    F(CopyTo, C, CIBImageRGBA8_0, P)           \
    F(CopyTo, C, CIBImageBGRA8_0, P)           \
    F(CopyBase, C, CIBImageDIB8_0, P)

// Copies and resizes go only to sRGB, grey or YCC classes. There is no CopyBase, hence no
// CopyTo(CIBImageBase*) overload, and copying to an image class not listed here fails to compile.
// In CIBImageDIB8_0, which has CopyBase, an unlisted image class converts to CIBImageBase* and
// takes the untyped overload instead.
#define IB_PAIRS_CIBImagesDIB8_0(F, C, P)       \
    F(ResizeNN, C, CIBImagesDIB8_0, P)          \
    F(ResizeNN, C, CIBImagesRAW8_0, P)          \
    F(ResizeNN, C, CIBImagesRAW8_8, P)          \
    F(ResizeAve, C, CIBImagesRAW8_8, P)         \
    F(ResizeNNShortFix, C, CIBImageEXSRGB48, P) \
    F(ResizeNNShortFix, C, CIBImagesRAW8_0, P)  \
    F(ResizeAveShortFix, C, CIBImagesRAW8_0, P) \
    F(Rotation, C, CIBImagesDIB8_0, P)          \
    F(CopyTo, C, CIBImagesDIB8_0, P)            \
    F(CopyToMono, C, CIBImageY8, P)             \
    F(CopyToYCC, C, CIBImageYCC24, P)           \
    F(CopyTo, C, CIBImageEXSRGB48, P)           \
    F(CopyTo, C, CIBImagesRAW8_0, P)            \
    F(CopyTo, C, CIBImagesRAW8_8, P)

// CopyTo and ResizeNN reach the same six targets as in CIBImageDIB8_0, but there is no averaging
// and no short-side resize. An averaged reduction can go through CIBImageRAW8_8, which does list
// ResizeAve.
#define IB_PAIRS_CIBImageRGBA8_0(F, C, P)  \
    F(ResizeNN, C, CIBImagesRAW8_0, P)     \
    F(ResizeNN, C, CIBImageRAW8_8, P)      \
    F(ResizeNN, C, CIBImageRAW8_0, P)      \
    F(ResizeNN, C, CIBImageDIB8_0, P)      \
    F(ResizeNN, C, CIBImageRGBA8_0, P)     \
    F(ResizeNN, C, CIBImageBGRA8_0, P)     \
    F(ResizeNNFrom, C, CIBImageRGBA8_0, P) \
    F(Rotation, C, CIBImageRGBA8_0, P)     \
    F(CopyTo, C, CIBImagesRAW8_0, P)       \
    F(CopyTo, C, CIBImageRAW8_8, P)        \
    F(CopyTo, C, CIBImageRAW8_0, P)        \
    F(CopyTo, C, CIBImageDIB8_0, P)        \
    F(CopyTo, C, CIBImageRGBA8_0, P)       \
    F(CopyTo, C, CIBImageBGRA8_0, P)       \
    F(CopyBase, C, CIBImageRGBA8_0, P)

// ResizeAve writes 8.8 output, so an averaged 8-bit result of a given width and height takes a
// CopyTo from CIBImagesRAW8_8 to CIBImagesRAW8_0 as a second step; ResizeAveShortFix writes 8 bits
// directly.
#define IB_PAIRS_CIBImagesRGBA8_0(F, C, P)      \
    F(ResizeNN, C, CIBImagesRGBA8_0, P)         \
    F(ResizeNN, C, CIBImagesRAW8_0, P)          \
    F(ResizeNN, C, CIBImagesRAW8_8, P)          \
    F(ResizeAve, C, CIBImagesRAW8_8, P)         \
    F(ResizeNNShortFix, C, CIBImageEXSRGB48, P) \
    F(ResizeNNShortFix, C, CIBImagesRAW8_0, P)  \
    F(ResizeAveShortFix, C, CIBImagesRAW8_0, P) \
    F(Rotation, C, CIBImagesRGBA8_0, P)         \
    F(CopyTo, C, CIBImagesRGBA8_0, P)           \
    F(CopyToMono, C, CIBImageY8, P)             \
    F(CopyToYCC, C, CIBImageYCC24, P)           \
    F(CopyTo, C, CIBImageEXSRGB48, P)           \
    F(CopyTo, C, CIBImagesRAW8_0, P)            \
    F(CopyTo, C, CIBImagesRAW8_8, P)

// The one list that writes BGR8_0 and XRGB8_0 from another class, and only as a copy: to get a
// resized result in those layouts from here, resize into CIBImageRAW8_8 first and then copy.
#define IB_PAIRS_CIBImageRAW8_8(F, C, P)       \
    F(ResizeNN, C, CIBImagesRAW8_0, P)         \
    F(ResizeNN, C, CIBImageRAW8_8, P)          \
    F(ResizeNN, C, CIBImageRAW8_0, P)          \
    F(ResizeNN, C, CIBImageDIB8_0, P)          \
    F(ResizeNN, C, CIBImageRGBA8_0, P)         \
    F(ResizeNN, C, CIBImageBGRA8_0, P)         \
    F(ResizeAve, C, CIBImageRAW8_8, P)         \
    F(ResizeNNShortFix, C, CIBImageRAW8_8, P)  \
    F(ResizeAveShortFix, C, CIBImageRAW8_8, P) \
    F(ResizeNNFrom, C, CIBImageRAW8_8, P)      \
    F(Rotation, C, CIBImageRAW8_8, P)          \
    F(CopyTo, C, CIBImagesRAW8_0, P)           \
    F(CopyTo, C, CIBImageRAW8_8, P)            \
    F(CopyTo, C, CIBImageRAW8_0, P)            \
    F(CopyTo, C, CIBImageDIB8_0, P)            \
    F(CopyTo, C, CIBImageRGBA8_0, P)           \
    F(CopyTo, C, CIBImageBGRA8_0, P)           \
    F(CopyTo, C, CIBImageBGR8_0, P)            \
    F(CopyTo, C, CIBImageXRGB8_0, P)           \
    F(CopyBase, C, CIBImageRAW8_8, P)

// Has no grey, YCC or 10.6 target. To get there, copy to CIBImagesRAW8_0 first, whose list has all
// three; the samples are then reduced to 8 bits on the way.
#define IB_PAIRS_CIBImagesRAW8_8(F, C, P)       \
    F(ResizeNN, C, CIBImagesRAW8_8, P)          \
    F(ResizeNN, C, CIBImagesRAW8_0, P)          \
    F(ResizeAve, C, CIBImagesRAW8_8, P)         \
    F(ResizeNNShortFix, C, CIBImagesRAW8_8, P)  \
    F(ResizeNNShortFix, C, CIBImagesRAW8_0, P)  \
    F(ResizeAveShortFix, C, CIBImagesRAW8_0, P) \
    F(Rotation, C, CIBImagesRAW8_8, P)          \
    F(CopyTo, C, CIBImagesRAW8_8, P)            \
    F(CopyTo, C, CIBImagesRAW8_0, P)            \
    F(CopyTo, C, CIBImagesDIB8_0, P)            \
    F(CopyTo, C, CIBImagesRGBA8_0, P)           \
    F(CopyTo, C, CIBImagesBGRA8_0, P)

// Targets other than the class itself are sRGB, grey or YCC images. No other list names this class
// as a target, so no typed pair converts another class into it.
#define IB_PAIRS_CIBImageaRAW8_8(F, C, P)       \
    F(ResizeNN, C, CIBImageaRAW8_8, P)          \
    F(ResizeNN, C, CIBImagesRAW8_0, P)          \
    F(ResizeNN, C, CIBImagesRAW8_8, P)          \
    F(ResizeAve, C, CIBImagesRAW8_8, P)         \
    F(ResizeNNShortFix, C, CIBImageEXSRGB48, P) \
    F(ResizeNNShortFix, C, CIBImagesRAW8_0, P)  \
    F(ResizeAveShortFix, C, CIBImagesRAW8_0, P) \
    F(Rotation, C, CIBImageaRAW8_8, P)          \
    F(CopyTo, C, CIBImageaRAW8_8, P)            \
    F(CopyToMono, C, CIBImageY8, P)             \
    F(CopyToYCC, C, CIBImageYCC24, P)           \
    F(CopyTo, C, CIBImageEXSRGB48, P)           \
    F(CopyTo, C, CIBImagesRAW8_0, P)            \
    F(CopyTo, C, CIBImagesRAW8_8, P)

// CopyTo into CIBImagesRAW8_0 pairs two classes of one layout, yet they are different types, so
// CopyImage sends the pair to CIB_CopyTo and not to CIB_CopyToSame.
#define IB_PAIRS_CIBImageRAW8_0(F, C, P)  \
    F(ResizeNN, C, CIBImagesRAW8_0, P)    \
    F(ResizeNN, C, CIBImageRAW8_8, P)     \
    F(ResizeNN, C, CIBImageRAW8_0, P)     \
    F(ResizeNN, C, CIBImageDIB8_0, P)     \
    F(ResizeNN, C, CIBImageRGBA8_0, P)    \
    F(ResizeNN, C, CIBImageBGRA8_0, P)    \
    F(ResizeNNFrom, C, CIBImageRAW8_0, P) \
    F(Rotation, C, CIBImageRAW8_0, P)     \
    F(CopyTo, C, CIBImagesRAW8_0, P)      \
    F(CopyTo, C, CIBImageRAW8_8, P)       \
    F(CopyTo, C, CIBImageRAW8_0, P)       \
    F(CopyTo, C, CIBImageDIB8_0, P)       \
    F(CopyTo, C, CIBImageRGBA8_0, P)      \
    F(CopyTo, C, CIBImageBGRA8_0, P)      \
    F(CopyBase, C, CIBImageRAW8_0, P)

// The only class with a fixed colour space that has ResizeNNFrom, so an untyped descriptor can be
// resized straight into it. There is no CopyBase; an unresized copy from a descriptor can go
// through CIBImageRAW8_0, with CopyFrom and then CopyTo.
#define IB_PAIRS_CIBImagesRAW8_0(F, C, P)       \
    F(ResizeNN, C, CIBImagesRAW8_0, P)          \
    F(ResizeNN, C, CIBImagesRAW8_8, P)          \
    F(ResizeAve, C, CIBImagesRAW8_8, P)         \
    F(ResizeNNShortFix, C, CIBImageEXSRGB48, P) \
    F(ResizeNNShortFix, C, CIBImagesRAW8_0, P)  \
    F(ResizeAveShortFix, C, CIBImagesRAW8_0, P) \
    F(ResizeNNFrom, C, CIBImagesRAW8_0, P)      \
    F(Rotation, C, CIBImagesRAW8_0, P)          \
    F(CopyTo, C, CIBImagesRAW8_0, P)            \
    F(CopyToMono, C, CIBImageY8, P)             \
    F(CopyToYCC, C, CIBImageYCC24, P)           \
    F(CopyTo, C, CIBImageEXSRGB48, P)           \
    F(CopyTo, C, CIBImagesRAW8_8, P)            \
    F(CopyTo, C, CIBImagesDIB8_0, P)

// The way out of YCC is CopyFromYCC into CIBImagesRAW8_0, the single target that the static_assert
// in CopyImage accepts; other layouts are reached from there. Resizing and rotating stay within
// YCC.
#define IB_PAIRS_CIBImageYCC24(F, C, P) \
    F(ResizeNN, C, CIBImageYCC24, P)    \
    F(Rotation, C, CIBImageYCC24, P)    \
    F(CopyTo, C, CIBImageYCC24, P)      \
    F(CopyFromYCC, C, CIBImagesRAW8_0, P)

// Averaging and the short-side resizes write this same class, as they do in the CIBImageDIB8_0
// list; changing layout and averaging therefore takes two calls.
#define IB_PAIRS_CIBImageBGRA8_0(F, C, P)       \
    F(ResizeNN, C, CIBImagesRAW8_0, P)          \
    F(ResizeNN, C, CIBImageRAW8_8, P)           \
    F(ResizeNN, C, CIBImageRAW8_0, P)           \
    F(ResizeNN, C, CIBImageDIB8_0, P)           \
    F(ResizeNN, C, CIBImageRGBA8_0, P)          \
    F(ResizeNN, C, CIBImageBGRA8_0, P)          \
    F(ResizeAve, C, CIBImageBGRA8_0, P)         \
    F(ResizeNNShortFix, C, CIBImageBGRA8_0, P)  \
    F(ResizeAveShortFix, C, CIBImageBGRA8_0, P) \
    F(ResizeNNFrom, C, CIBImageBGRA8_0, P)      \
    F(Rotation, C, CIBImageBGRA8_0, P)          \
    F(CopyTo, C, CIBImagesRAW8_0, P)            \
    F(CopyTo, C, CIBImageRAW8_8, P)             \
    F(CopyTo, C, CIBImageRAW8_0, P)             \
    F(CopyTo, C, CIBImageDIB8_0, P)             \
    F(CopyTo, C, CIBImageRGBA8_0, P)            \
    F(CopyTo, C, CIBImageBGRA8_0, P)            \
    F(CopyBase, C, CIBImageBGRA8_0, P)

// Four lists have this same shape, each with its own class as first target: CIBImagesDIB8_0,
// CIBImagesRGBA8_0, CIBImageaRAW8_8 and this one. They are written out separately, so a target
// added to one does not appear in the others.
#define IB_PAIRS_CIBImagesBGRA8_0(F, C, P)      \
    F(ResizeNN, C, CIBImagesBGRA8_0, P)         \
    F(ResizeNN, C, CIBImagesRAW8_0, P)          \
    F(ResizeNN, C, CIBImagesRAW8_8, P)          \
    F(ResizeAve, C, CIBImagesRAW8_8, P)         \
    F(ResizeNNShortFix, C, CIBImageEXSRGB48, P) \
    F(ResizeNNShortFix, C, CIBImagesRAW8_0, P)  \
    F(ResizeAveShortFix, C, CIBImagesRAW8_0, P) \
    F(Rotation, C, CIBImagesBGRA8_0, P)         \
    F(CopyTo, C, CIBImagesBGRA8_0, P)           \
    F(CopyToMono, C, CIBImageY8, P)             \
    F(CopyToYCC, C, CIBImageYCC24, P)           \
    F(CopyTo, C, CIBImageEXSRGB48, P)           \
    F(CopyTo, C, CIBImagesRAW8_0, P)            \
    F(CopyTo, C, CIBImagesRAW8_8, P)

// Pixels leave for other listed classes through CIBImagesRAW8_0 or CIBImageRAW8_8, and there is no
// Rotation or averaging here. CIBImageRAW8_8 has both, and its CopyTo(CIBImageBGR8_0*) brings the
// result back.
#define IB_PAIRS_CIBImageBGR8_0(F, C, P)  \
    F(ResizeNN, C, CIBImagesRAW8_0, P)    \
    F(ResizeNN, C, CIBImageRAW8_8, P)     \
    F(ResizeNN, C, CIBImageBGR8_0, P)     \
    F(ResizeNNFrom, C, CIBImageBGR8_0, P) \
    F(CopyTo, C, CIBImagesRAW8_0, P)      \
    F(CopyTo, C, CIBImageRAW8_8, P)       \
    F(CopyTo, C, CIBImageBGR8_0, P)       \
    F(CopyBase, C, CIBImageBGR8_0, P)

// Same shape as the CIBImageBGR8_0 list, with the same route through CIBImageRAW8_8 for rotating
// and averaging.
#define IB_PAIRS_CIBImageXRGB8_0(F, C, P)  \
    F(ResizeNN, C, CIBImagesRAW8_0, P)     \
    F(ResizeNN, C, CIBImageRAW8_8, P)      \
    F(ResizeNN, C, CIBImageXRGB8_0, P)     \
    F(ResizeNNFrom, C, CIBImageXRGB8_0, P) \
    F(CopyTo, C, CIBImagesRAW8_0, P)       \
    F(CopyTo, C, CIBImageRAW8_8, P)        \
    F(CopyTo, C, CIBImageXRGB8_0, P)       \
    F(CopyBase, C, CIBImageXRGB8_0, P)

// ResizeNNMono declares a member named ResizeNN; the separate operation name lets the definition
// choose the single-channel kernel. The copy stays in one class, so CopyImage takes CIB_CopyToSame
// and does not enter the grey conversion.
#define IB_PAIRS_CIBImageY8(F, C, P)  \
    F(ResizeNNMono, C, CIBImageY8, P) \
    F(CopyTo, C, CIBImageY8, P)

#define IB_PAIRS_CIBImageY32(F, C, P) F(CopyTo, C, CIBImageY32, P)

// No other list names this class as a target, so no typed pair converts another class into it.
// Averaging gives 8.8 output, while the copy and ResizeNN out of the class give 8 bits.
#define IB_PAIRS_CIBImageSRGB48(F, C, P) \
    F(ResizeNN, C, CIBImageSRGB48, P)    \
    F(ResizeNN, C, CIBImagesRAW8_0, P)   \
    F(ResizeAve, C, CIBImagesRAW8_8, P)  \
    F(Rotation, C, CIBImageSRGB48, P)    \
    F(CopyTo, C, CIBImageSRGB48, P)      \
    F(CopyTo, C, CIBImagesRAW8_0, P)

// Targets other than the class itself have unsigned samples, which cannot hold the negative values
// this signed layout can.
#define IB_PAIRS_CIBImageEXSRGB48(F, C, P)      \
    F(ResizeNN, C, CIBImageEXSRGB48, P)         \
    F(ResizeNN, C, CIBImagesRAW8_0, P)          \
    F(ResizeNNShortFix, C, CIBImageEXSRGB48, P) \
    F(ResizeNNShortFix, C, CIBImagesRAW8_0, P)  \
    F(Rotation, C, CIBImageEXSRGB48, P)         \
    F(CopyTo, C, CIBImageEXSRGB48, P)           \
    F(CopyTo, C, CIBImagesRAW8_0, P)            \
    F(CopyTo, C, CIBImagesDIB8_0, P)            \
    F(CopyTo, C, CIBImagesRGBA8_0, P)           \
    F(CopyTo, C, CIBImagesBGRA8_0, P)           \
    F(CopyTo, C, CIBImagesRAW8_8, P)

// Every pair of every class.
#define IB_IMAGE_PAIRS(F, P)                                                                      \
    IB_PAIRS_CIBImageDIB8_0(F, CIBImageDIB8_0, P) IB_PAIRS_CIBImagesDIB8_0(F, CIBImagesDIB8_0, P) \
        IB_PAIRS_CIBImageRGBA8_0(F, CIBImageRGBA8_0, P) IB_PAIRS_CIBImagesRGBA8_0(                \
            F, CIBImagesRGBA8_0, P) IB_PAIRS_CIBImageRAW8_8(F, CIBImageRAW8_8, P)                 \
            IB_PAIRS_CIBImagesRAW8_8(F, CIBImagesRAW8_8, P) IB_PAIRS_CIBImageaRAW8_8(             \
                F, CIBImageaRAW8_8, P) IB_PAIRS_CIBImageRAW8_0(F, CIBImageRAW8_0, P)              \
                IB_PAIRS_CIBImagesRAW8_0(F, CIBImagesRAW8_0, P) IB_PAIRS_CIBImageYCC24(           \
                    F, CIBImageYCC24, P) IB_PAIRS_CIBImageBGRA8_0(F, CIBImageBGRA8_0, P)          \
                    IB_PAIRS_CIBImagesBGRA8_0(F, CIBImagesBGRA8_0, P)                             \
                        IB_PAIRS_CIBImageBGR8_0(F, CIBImageBGR8_0, P)                             \
                            IB_PAIRS_CIBImageXRGB8_0(F, CIBImageXRGB8_0, P)                       \
                                IB_PAIRS_CIBImageY8(F, CIBImageY8, P)                             \
                                    IB_PAIRS_CIBImageY32(F, CIBImageY32, P)                       \
                                        IB_PAIRS_CIBImageSRGB48(F, CIBImageSRGB48, P)             \
                                            IB_PAIRS_CIBImageEXSRGB48(F, CIBImageEXSRGB48, P)

// Declarations of the members, for the class bodies.
#define IB_DECLARE_PAIR(op, C, D, P) IB_DECLARE_PAIR_##op(D)
// Only D reaches these macros, since the class is the one whose body is being expanded. For
// CIBImageY32 the whole list comes down to void CopyTo(CIBImageY32* dst);
#define IB_DECLARE_PAIR_ResizeNN(D) void ResizeNN(D* dst, int width, int height);
#define IB_DECLARE_PAIR_ResizeNNMono(D) void ResizeNN(D* dst, int width, int height);
#define IB_DECLARE_PAIR_ResizeAve(D) void ResizeAve(D* dst, int width, int height);
#define IB_DECLARE_PAIR_ResizeNNShortFix(D) void ResizeNNShortFix(D* dst, int n);
#define IB_DECLARE_PAIR_ResizeAveShortFix(D) void ResizeAveShortFix(D* dst, int n);
// The direction is reversed: the object is written and the untyped src is read, so D is not used.
#define IB_DECLARE_PAIR_ResizeNNFrom(D) void ResizeNNFrom(CIBImageBase* src, int width, int height);
#define IB_DECLARE_PAIR_Rotation(D) void Rotation(D* dst, double angle);
// The four typed copy operations declare overloads of one name, CopyTo, so a target may stand in
// just one of them per class; a second entry would declare the same member twice.
#define IB_DECLARE_PAIR_CopyTo(D) void CopyTo(D* dst);
#define IB_DECLARE_PAIR_CopyToMono(D) void CopyTo(D* dst);
#define IB_DECLARE_PAIR_CopyToYCC(D) void CopyTo(D* dst);
#define IB_DECLARE_PAIR_CopyFromYCC(D) void CopyTo(D* dst);
// This CopyTo joins the typed overloads. A listed class is an exact match and wins over the
// conversion to the base pointer, so the untyped routine serves base pointers and unlisted image
// classes.
#define IB_DECLARE_PAIR_CopyBase(D) \
    void CopyTo(CIBImageBase* dst); \
    void CopyFrom(CIBImageBase* src);
// The members of class C, inside its body.
#define IB_DECLARE_PAIRS(C) IB_PAIRS_##C(IB_DECLARE_PAIR, C, )

// The pairs converted by CIB_CopyTo: X(class, target) for each.
#define IB_COPYTO_INSTANCES(X) IB_IMAGE_PAIRS(IB_COPYTO_INSTANCE, X)
// X travels through the lists as P and is itself a macro name. The entry for CopyTo from
// CIBImageDIB8_0 to CIBImageRAW8_8 first becomes IB_COPYTO_INSTANCE_CopyTo(CIBImageDIB8_0,
// CIBImageRAW8_8, X) and then X(CIBImageDIB8_0, CIBImageRAW8_8).
#define IB_COPYTO_INSTANCE(op, C, D, X) IB_COPYTO_INSTANCE_##op(C, D, X)
// Same-class entries, such as CIBImageY8 to CIBImageY8, are passed to X as well, though CopyImage
// sends those to CIB_CopyToSame.
#define IB_COPYTO_INSTANCE_CopyTo(C, D, X) X(C, D)
// Each operation used in the lists needs a macro here, in the IB_DECLARE_PAIR_ set and in the
// IB_DEFINE_COPY_ set; without one the pasted name stays in the output as an unknown identifier.
// An empty body drops the pair.
#define IB_COPYTO_INSTANCE_ResizeNN(C, D, X)
#define IB_COPYTO_INSTANCE_ResizeNNMono(C, D, X)
#define IB_COPYTO_INSTANCE_ResizeAve(C, D, X)
#define IB_COPYTO_INSTANCE_ResizeNNShortFix(C, D, X)
#define IB_COPYTO_INSTANCE_ResizeAveShortFix(C, D, X)
#define IB_COPYTO_INSTANCE_ResizeNNFrom(C, D, X)
#define IB_COPYTO_INSTANCE_Rotation(C, D, X)
// Grey and YCC conversions have routines of their own in CopyImage, so their pairs are kept out of
// the CIB_CopyTo instances.
#define IB_COPYTO_INSTANCE_CopyToMono(C, D, X)
#define IB_COPYTO_INSTANCE_CopyToYCC(C, D, X)
#define IB_COPYTO_INSTANCE_CopyFromYCC(C, D, X)
#define IB_COPYTO_INSTANCE_CopyBase(C, D, X)
