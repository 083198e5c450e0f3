/* C interface of libplsdkrendering. Every text argument is NUL-terminated UTF-8 and is read only
 * during the call; every text or list result is a new block that the caller releases with
 * freeReturnValue of this library. Replies are JSON objects with "result" "true" or "false". */

#ifndef PLSDK_RENDERING_H
#define PLSDK_RENDERING_H

#if defined(PLSDK_RENDERING_BUILDING)
/* Keeps the entries visible in the shared library even if its other symbols are hidden. The macro
   is empty for a program that merely includes this header. */
#define PLSDK_EXPORT __attribute__((visibility("default")))
#else
#define PLSDK_EXPORT
#endif

#ifdef __cplusplus
extern "C" {
#endif

/* Answers an int and not a JSON text, so there is nothing to release. */
PLSDK_EXPORT int initSdk(const char* config);
PLSDK_EXPORT void termSDK(void);
PLSDK_EXPORT char* cleanUpGarbage(const char* request);
PLSDK_EXPORT char* getVersion(void);
PLSDK_EXPORT char* setLanguage(const char* request);
PLSDK_EXPORT char* getLanguage(void);
/* The one call that returns a list; its length comes back through count. */
PLSDK_EXPORT char** startDiscovery(const char* request, int* count);
PLSDK_EXPORT char* stopDiscovery(void);
PLSDK_EXPORT char* setDefaultPrinter(const char* request);
PLSDK_EXPORT char* getDefaultPrinter(void);
PLSDK_EXPORT char* setPrinterName(const char* request);
PLSDK_EXPORT char* getPrinterName(const char* request);
PLSDK_EXPORT char* getIpAddress(const char* request);
PLSDK_EXPORT char* getMacAddress(const char* request);
PLSDK_EXPORT char* getCapability(const char* request);
PLSDK_EXPORT char* setCurrentImgSettings(const char* request);
PLSDK_EXPORT char* getCurrentImgSettings(const char* request);
PLSDK_EXPORT char* setCurrentImgSettings2Default(const char* request);
PLSDK_EXPORT char* setCurrentDocSettings(const char* request);
PLSDK_EXPORT char* getCurrentDocSettings(const char* request);
PLSDK_EXPORT char* setCurrentDocSettings2Default(const char* request);
PLSDK_EXPORT char* getAvailableSettingsList(const char* request);
PLSDK_EXPORT char* getPrinterStatus(const char* request);
PLSDK_EXPORT char* getPrintableAreaForRollFit(const char* request);
PLSDK_EXPORT char* getRollWidthList(const char* request);
/* A job id serves for one print: the job manager removes the job after printing, whether or not it
   succeeded. A request refused for a missing field leaves the job in place. */
PLSDK_EXPORT char* executePrint(const char* request);
PLSDK_EXPORT char* checkJobStatus(const char* request);
PLSDK_EXPORT char* cancelPrint(const char* request);
PLSDK_EXPORT char* addPrinter(const char* request);
PLSDK_EXPORT char* removePrinter(const char* request);
PLSDK_EXPORT char* getRegisteredPrinterList(void);
PLSDK_EXPORT char* getRegisteredPrinterNumber(void);
/* The job id in the reply is a text, empty when the printer is unknown, no path is given or a file
   does not exist. */
PLSDK_EXPORT char* createImgJob(const char* request);
PLSDK_EXPORT char* createDocJob(const char* request);
PLSDK_EXPORT char* destroyJob(const char* request);
/* Unlike executePrint, this keeps the job in the list. */
PLSDK_EXPORT char* getPrintDialogSettings(const char* request);
PLSDK_EXPORT char* rendering(const char* first, const char* second, const char* third);
PLSDK_EXPORT char* getShrinkImages(const char* request);
PLSDK_EXPORT char* createImage(const char* request);
PLSDK_EXPORT char* saveSVG(const char* request);
PLSDK_EXPORT char* getSavedSVGList(const char* request);
PLSDK_EXPORT char* loadSVG(const char* request);
PLSDK_EXPORT char* deleteSavedSVG(const char* request);
PLSDK_EXPORT char* imageProcessingExecNormal(const char* request);
/* Takes the image id itself where its neighbours take a request. The final render unloads the
   photo, so a later preview reads the working file again. */
PLSDK_EXPORT char* imageProcessingExecFinal(const char* imageId);
PLSDK_EXPORT char* setAutoImageFixParam(const char* request);
PLSDK_EXPORT char* setAutoRedeyeRemovalParam(const char* request);
PLSDK_EXPORT char* setSepiaTransParam(const char* request);
PLSDK_EXPORT char* setArtFilterParam(const char* request);
PLSDK_EXPORT int launchApplication(const char* unused, const char* request, const char* resultFilePath);
/* Also answers an int. The job manager needs the job id, localizedStrings with an entry for the
   language in use, totalPage and a list of copies; if one is missing, the job keeps its earlier
   settings. */
PLSDK_EXPORT int setPrintSettings(const char* request);
/* The parameter is void* so that it accepts both the char* texts and the char** list. */
PLSDK_EXPORT void freeReturnValue(void* value);

#ifdef __cplusplus
}
#endif

#endif
