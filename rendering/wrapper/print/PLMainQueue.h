// The main queue: work run on GLib's default main context.
#pragma once

#include <functional>

namespace pelor::sdk::rendering::OCWrapper {

// The main queue is the GLib default main context. A host that runs a main loop on that context
// gets the work on its own thread; otherwise the library starts one thread of its own that owns
// the context and runs a main loop there, so that panels and sheets have a main thread.
class PLMainQueue {
public:
    // Whether the calling thread owns the default main context.
    static bool IsMainThread();
    // Runs the work on the main thread and returns after it: inline on the main thread.
    static void RunSync(const std::function<void()>& work);
    // Queues the work for the main thread and returns at once, also on the main thread.
    static void RunAsync(std::function<void()> work);
    // Runs the work on a thread of the global background queue and returns at once.
    static void RunBackground(std::function<void()> work);
};

}  // namespace pelor::sdk::rendering::OCWrapper
