// What the content-service and cloud-connect clients share: the cancellable core of their tasks,
// the status of a finished request and the errors of their own domains.
#pragma once

#include <atomic>
#include <functional>
#include <mutex>

#include "cloud/TransferTypes.h"

namespace pelor::ubodatamanager::cloud {

// The HTTP status of the task's answer; 0 without a task or before an answer.
long ResponseStatusOf(const SessionTaskPtr& task);

// An error of a client's own domain, with the description when one is given.
ClientError ServiceError(const char* domain, long code, const char* description = nullptr);

// The client's code for a failure that brought no HTTP status: timeoutCode when the URL layer
// timed out, networkCode for any other failure.
long TransportFailureCode(const ClientError& error, long timeoutCode, long networkCode);

// The cancellable core of a client's task: the cancel flag and the session task of the latest
// attempt. A cancel reaches the attempt in flight; an attempt is started only while the task is
// not cancelled, under the same lock, so a cancel either sees the attempt or stops it.
class CancellableTask {
public:
    virtual ~CancellableTask() = default;
    void cancel();
    bool isCanceled() const { return m_Canceled.load(); }
    SessionTaskPtr executingTask() const;

protected:
    // Runs start() unless cancelled, under the lock that cancel() takes, and keeps its task.
    bool StartUnlessCanceled(const std::function<SessionTaskPtr()>& start);

private:
    std::atomic<bool> m_Canceled{false};
    mutable std::mutex m_Mutex;
    SessionTaskPtr m_Executing;
};

}  // namespace pelor::ubodatamanager::cloud
