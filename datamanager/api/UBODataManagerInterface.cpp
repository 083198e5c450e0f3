// The C shell of libubodatamanager.so. The exported functions that exist so far (freeReturnValue,
// createErrorJson and the log functions) live in the static core, so that white-box tests reach
// them too; the core is linked whole into the library.
#define UBO_DATAMANAGER_BUILDING 1
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <string>

#include "UBODataManager.h"
#include "api/UBODesktop.h"

namespace {

using pelor::ubodatamanager::UBODesktop;

// A copy of the reply in a block of the C allocator, which freeReturnValue releases; null when
// no block can be had.
char* getRetrunValue(const std::string& reply) {
    char* block = static_cast<char*>(std::malloc(reply.size() + 1));
    if (block == nullptr) return nullptr;
    std::memcpy(block, reply.data(), reply.size());
    block[reply.size()] = '\0';
    return block;
}

// A reply already in such a block is handed over as it is.
char* getRetrunValue(pelor::ubodatamanager::util::MallocText reply) {
    return reply.release();
}

std::string Text(const char* text) {
    return text != nullptr ? std::string(text) : std::string();
}

// Runs one call of the command object; nothing thrown leaves the library.
template <typename Call>
char* Answer(Call call) {
    try {
        return getRetrunValue(call());
    } catch (...) {
        return nullptr;
    }
}

// strftime of one field in the current C locale into a buffer of this thread; "" outside range.
template <std::size_t N>
const char* DateName(char (&buffer)[N], int value, int limit, bool month, const char* format) {
    buffer[0] = '\0';
    if (value < 0 || value >= limit) return buffer;
    std::tm time{};
    if (month) {
        time.tm_mon = value;
        time.tm_mday = 1;
    } else {
        time.tm_wday = value;
    }
    if (std::strftime(buffer, N, format, &time) == 0) buffer[0] = '\0';
    return buffer;
}

}  // namespace

extern "C" {

UBO_EXPORT char* initialize(const char* config) {
    return Answer([&] { return UBODesktop::GetInstance().initialize(Text(config)); });
}

UBO_EXPORT char* term(const char* arguments) {
    return Answer([&] { return UBODesktop::GetInstance().terminate(Text(arguments)); });
}

UBO_EXPORT char* execute(const char* methodName, const char* arguments) {
    return Answer([&] {
        return UBODesktop::GetInstance().executeToBlock(Text(methodName), Text(arguments));
    });
}

UBO_EXPORT const char* getDaysOfWeekText(int day) {
    thread_local char buffer[256];
    return DateName(buffer, day, 7, false, "%a");
}

UBO_EXPORT const char* getDaysOfWeekLongText(int day) {
    thread_local char buffer[256];
    return DateName(buffer, day, 7, false, "%A");
}

UBO_EXPORT const char* getMonthText(int month) {
    thread_local char buffer[256];
    return DateName(buffer, month, 12, true, "%b");
}

}  // extern "C"
