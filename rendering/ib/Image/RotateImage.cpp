// Turns an image by an angle in degrees (clockwise on screen) into an image of the same class.
#include "Image/RotateImage.h"

#define IB_INSTANTIATE_ROTATE(T) template void CIB_RotateImageMain<T>(T*, T*, double);
IB_ROTATE_INSTANCES(IB_INSTANTIATE_ROTATE)
