// The library's public C interface: initialize, execute, term, calendar texts and result blocks.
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

/* Starts the library with the configuration JSON text; answers {"needsLoadPreset":true} when
 * the host must send "contestsInitalize" to install the presets, else {"needsLoadPreset":false}. */
UBO_EXPORT char* initialize(const char* config);
/* The end call: logs the argument and answers {}; execute keeps working afterwards. */
UBO_EXPORT char* term(const char* arguments);
/* Runs the command named methodName with its argument text and answers its reply. A null
 * argument reads as the empty text; null only when no memory is left for the reply. */
UBO_EXPORT char* execute(const char* methodName, const char* arguments);

/* Weekday 0..6 (0 = Sunday) or month 0..11 as the C library formats it in the current C locale
 * ("%a", "%A", "%b"); "" outside the range. The text lives in a buffer of the calling thread,
 * valid until its next call of the same kind; it is not released by the host. */
UBO_EXPORT const char* getDaysOfWeekText(int day);
UBO_EXPORT const char* getDaysOfWeekLongText(int day);
UBO_EXPORT const char* getMonthText(int month);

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
