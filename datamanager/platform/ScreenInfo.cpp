// The screens' frames from XRandR.
#include "platform/ScreenInfo.h"

#include <X11/Xlib.h>
#include <X11/extensions/Xrandr.h>

#include <memory>

namespace pelor::ubodatamanager::platform {

namespace {

// Lists screen sizes by asking the X server. ScreenFrames opens its own connection on each call,
// checks once whether monitor lists can be asked for, then adds one entry per monitor or one for
// the whole screen. DisplayCloser ends the connection on return, after the monitor lists have been
// freed.
struct DisplayCloser {
    void operator()(Display* display) const { XCloseDisplay(display); }
};

// Monitor lists exist from RandR 1.5 on; asking an older server would raise a protocol error,
// which Xlib's default handler answers by ending the process.
bool HasMonitorLists(Display* display) {
    int eventBase = 0, errorBase = 0, major = 0, minor = 0;
    // The version is asked for only if the extension exists. Version 1.4 gives false, 1.5 and 2.0
    // give true.
    return XRRQueryExtension(display, &eventBase, &errorBase) &&
           XRRQueryVersion(display, &major, &minor) && (major > 1 || (major == 1 && minor >= 5));
}

}  // namespace

std::vector<ScreenFrame> ScreenFrames() {
    std::vector<ScreenFrame> frames;
    const std::unique_ptr<Display, DisplayCloser> display(XOpenDisplay(nullptr));
    if (!display) return frames;
    const bool monitors = HasMonitorLists(display.get());
    for (int screen = 0; screen < ScreenCount(display.get()); ++screen) {
        int count = 0;
        XRRMonitorInfo* info =
            monitors
                ? XRRGetMonitors(display.get(), RootWindow(display.get(), screen), True, &count)
                : nullptr;
        // A failed query and an empty list both fall back to the whole screen; a list that was
        // allocated but is empty is still freed below.
        if (info != nullptr && count > 0) {
            for (int i = 0; i < count; ++i) {
                frames.push_back(
                    {static_cast<double>(info[i].width), static_cast<double>(info[i].height)});
            }
        } else {
            frames.push_back({static_cast<double>(DisplayWidth(display.get(), screen)),
                              static_cast<double>(DisplayHeight(display.get(), screen))});
        }
        if (info != nullptr) XRRFreeMonitors(info);
    }
    return frames;
}

}  // namespace pelor::ubodatamanager::platform
