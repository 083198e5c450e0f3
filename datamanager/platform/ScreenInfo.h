// The frames of the screens.
#pragma once

#include <vector>

namespace pelor::ubodatamanager::platform {

// The frame of one screen in points; on this platform a point is one pixel.
struct ScreenFrame {
    double width = 0;
    double height = 0;
};

// The frames of the screens the user sees: every monitor that XRandR reports on each screen of
// the display named by $DISPLAY (a screen without monitor information counts with its whole
// size). None when no display can be opened.
std::vector<ScreenFrame> ScreenFrames();

}  // namespace pelor::ubodatamanager::platform
