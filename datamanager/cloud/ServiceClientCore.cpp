// What the content-service and cloud-connect clients share: the cancellable core of their tasks,
// the status of a finished request and the errors of their own domains.
#include "cloud/ServiceClientCore.h"

#include "platform/HttpSession.h"

namespace pelor::ubodatamanager::cloud {

long ResponseStatusOf(const SessionTaskPtr& task) {
    if (!task) return 0;
    const auto response = task->response();
    return response ? response->statusCode : 0;
}

ClientError ServiceError(const char* domain, long code, const char* description) {
    ClientError error{domain, code, {}};
    if (description != nullptr) error.userInfo[kErrorDescriptionKey] = description;
    return error;
}

long TransportFailureCode(const ClientError& error, long timeoutCode, long networkCode) {
    return error.domain == platform::kURLErrorDomain && error.code == platform::kURLErrorTimedOut
               ? timeoutCode
               : networkCode;
}

SessionTaskPtr CancellableTask::executingTask() const {
    std::lock_guard<std::mutex> lock(m_Mutex);
    return m_Executing;
}

bool CancellableTask::StartUnlessCanceled(const std::function<SessionTaskPtr()>& start) {
    std::lock_guard<std::mutex> lock(m_Mutex);
    if (isCanceled()) return false;
    m_Executing = start();
    return true;
}

void CancellableTask::cancel() {
    SessionTaskPtr executing;
    {
        std::lock_guard<std::mutex> lock(m_Mutex);
        m_Canceled = true;
        executing = m_Executing;
    }
    if (executing) executing->cancel();
}

}  // namespace pelor::ubodatamanager::cloud
