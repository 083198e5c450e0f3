#ifndef UBO_DATA_MANAGER_H
#define UBO_DATA_MANAGER_H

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

#ifdef __cplusplus
}
#endif

#endif
