// The main queue: work run on GLib's default main context.
#include "wrapper/print/PLMainQueue.h"

#include <glib.h>

#include <future>
#include <memory>
#include <mutex>
#include <thread>

namespace pelor::sdk::rendering::OCWrapper {

namespace {

// When nobody owns the default context yet, a thread of the library takes it and iterates it
// for the rest of the process. A host that owns it (its main loop runs) keeps it.
void EnsureMainLoop() {
    static std::once_flag started;
    std::call_once(started, [] {
        GMainContext* context = g_main_context_default();
        if (g_main_context_is_owner(context)) return;
        std::promise<void> ready;
        std::future<void> acquired = ready.get_future();
        std::thread([context, &ready] {
            const bool owner = g_main_context_acquire(context);
            ready.set_value();
            if (!owner) return;  // a host's loop owns it: its thread is the main thread
            GMainLoop* loop = g_main_loop_new(context, FALSE);
            g_main_loop_run(loop);  // never quits
        }).detach();
        acquired.wait();
    });
}

gboolean RunOnce(gpointer data) {
    (*static_cast<std::function<void()>*>(data))();
    return G_SOURCE_REMOVE;
}

void DeleteWork(gpointer data) {
    delete static_cast<std::function<void()>*>(data);
}

}  // namespace

bool PLMainQueue::IsMainThread() {
    return g_main_context_is_owner(g_main_context_default());
}

void PLMainQueue::RunAsync(std::function<void()> work) {
    EnsureMainLoop();
    GSource* source = g_idle_source_new();
    g_source_set_priority(source, G_PRIORITY_DEFAULT);
    g_source_set_callback(source, RunOnce, new std::function<void()>(std::move(work)), DeleteWork);
    g_source_attach(source, g_main_context_default());
    g_source_unref(source);
}

void PLMainQueue::RunSync(const std::function<void()>& work) {
    if (IsMainThread()) {
        work();
        return;
    }
    std::promise<void> done;
    std::future<void> finished = done.get_future();
    RunAsync([&work, &done] {
        work();
        done.set_value();
    });
    finished.wait();
}

void PLMainQueue::RunBackground(std::function<void()> work) {
    std::thread(std::move(work)).detach();
}

}  // namespace pelor::sdk::rendering::OCWrapper
