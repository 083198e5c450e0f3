// What the two blocking online wrappers share: the result slot of one call and the JSON writer.
#pragma once

// What the two blocking online wrappers share: the result slot of one call, the JSON writer
// of their answers and the names they give to downloaded files.
#include <chrono>
#include <cstdint>
#include <nlohmann/json.hpp>
#include <string>

#include "platform/Dispatch.h"

namespace pelor::ubodatamanager::cloud {

// The result of one blocking call. The client's completion fills it once, from whatever thread
// the client answers on, and the calling thread waits for it without a time-out. Each call owns
// its slot, so two calls running at once can never answer each other's result.
class WrapperCall {
public:
    void finish(nlohmann::json result) {
        m_Result = std::move(result);
        m_Done.signal();
    }
    nlohmann::json wait() {
        m_Done.wait();
        return std::move(m_Result);
    }

private:
    platform::Semaphore m_Done;
    nlohmann::json m_Result;
};

// Compact JSON text; bytes that are not UTF-8 become U+FFFD, so writing never fails.
std::string WrapperJsonText(const nlohmann::json& value);

// A new random UUID text in upper case.
std::string NewUuidText();

// Whether text can name a file of a folder as it is: not empty, not "." or "..", no "/" and no
// NUL, and at most maxBytes bytes.
bool IsPlainFileName(const std::string& text, std::size_t maxBytes);

// The last path component of an address (query and fragment left out, trailing "/" ignored),
// percent-decoded; empty when the address has none.
std::string LastPathComponentOfUrl(const std::string& url);

// Whether path names an entry directly inside folder (compared lexically, after "." and ".."
// are resolved).
bool IsDirectlyInside(const std::string& path, const std::string& folder);

// Seconds since 1970 as a time of the clock, limited to what the clock can hold.
std::chrono::system_clock::time_point TimeFromSeconds(std::int64_t seconds);
std::int64_t SecondsFromTime(std::chrono::system_clock::time_point time);

}  // namespace pelor::ubodatamanager::cloud
