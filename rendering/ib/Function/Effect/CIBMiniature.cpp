#include "Function/Effect/CIBMiniature.h"

int CIBMiniature::getMiniatureWidth(int level) const {
    if (level < 1 || level > 3) return 0;
    return 59 - 15 * level;
}
