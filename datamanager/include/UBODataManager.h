#ifndef UBO_DATA_MANAGER_H
#define UBO_DATA_MANAGER_H

#include <stdint.h>

#if defined(UBO_DATAMANAGER_BUILDING)
#define UBO_EXPORT __attribute__((visibility("default")))
#else
#define UBO_EXPORT
#endif

#ifdef __cplusplus
extern "C" {
#endif

/* Releases a text answered by this library; a null pointer is ignored. */
UBO_EXPORT void freeReturnValue(char* value);

/* The error result text { "errorCode" : "1002<number, at least 4 digits>", "errorMessage" :
 * "<message>" } as a new text that freeReturnValue releases; null when no memory is left. A null
 * message counts as the empty text. */
UBO_EXPORT char* createErrorJson(int32_t number, const char* message);

/* Write one UTF-8 text through the library's logger at debug, information and error level. */
UBO_EXPORT void log_debug(const char* text);
UBO_EXPORT void log_info(const char* text);
UBO_EXPORT void log_error(const char* text);

/* Format a text by the rules of printf (%s for texts) and log it at debug, information and
 * error level. Texts below the error level are cut at 1023 bytes. */
UBO_EXPORT void LogD(const char* format, ...) __attribute__((format(printf, 1, 2)));
UBO_EXPORT void LogI(const char* format, ...) __attribute__((format(printf, 1, 2)));
UBO_EXPORT void LogE(const char* format, ...) __attribute__((format(printf, 1, 2)));

#ifdef __cplusplus
}
#endif

#endif
