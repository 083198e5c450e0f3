// The command table: start-up, the end call and the routing of each command to its command file.
#include "api/UBODesktop.h"

#include <atomic>
#include <exception>
#include <nlohmann/json.hpp>
#include <string_view>

#include "api/UBODesktopCatalogue.h"
#include "api/UBODesktopCollage.h"
#include "api/UBODesktopOnline.h"
#include "api/UBODesktopTemplates.h"
#include "api/UBODesktopWorks.h"
#include "base/config/UBOConfig.h"
#include "base/error/ErrorResultText.h"
#include "base/locale/UBOLocale.h"
#include "base/log/CLogger.h"
#include "base/log/LoggerHelper.h"
#include "base/preferences/UboPreferences.h"
#include "cloud/CMSConnect.h"
#include "cloud/CloudConnect.h"
#include "store/UboDataManager.h"

namespace pelor::ubodatamanager {

namespace {

using Handler = UBODesktop::Handler;

// The table holds plain function pointers, which a member function cannot be, so this and the next
// three functions pass the call on to the single command object.
std::string StartApplication(const std::string& arguments) {
    return UBODesktop::GetInstance().startApplication(arguments);
}
std::string TerminateApplication(const std::string& arguments) {
    return UBODesktop::GetInstance().terminateApplication(arguments);
}
std::string ContestsInitalize(const std::string& arguments) {
    return UBODesktop::GetInstance().contestsInitalize(arguments);
}
std::string NetworkInitialize(const std::string& arguments) {
    return UBODesktop::GetInstance().networkInitialize(arguments);
}

using BlockHandler = util::MallocText (*)(const std::string&);

// The rows are filled by position, so a new field belongs at the end with a default, as
// blockHandler has, or every row must change.
struct Command {
    std::string_view name;
    Handler handler;
    bool locked;  // runs under uboMutex
    // The same command answering in a block of the C allocator, where it makes its reply there.
    BlockHandler blockHandler = nullptr;
};

// Every command name of execute, compared whole and byte for byte.
constexpr Command kCommands[] = {
    {"startApplication", StartApplication, false},
    {"terminateApplication", TerminateApplication, false},
    {"contestsInitalize", ContestsInitalize, false},
    {"networkInitialize", NetworkInitialize, false},
    {"getStampList", commands::getStampList, false},
    {"getFontList", commands::getFontList, false},
    {"getLocale", commands::getLocale, false},
    {"getOSVersion", commands::getOSVersion, false},
    {"setPreferences", commands::setPreferences, false},
    {"getPreferences", commands::getPreferences, false},
    {"getMultPreferences", commands::getMultPreferences, false},
    {"registImages", commands::registImages, false},
    {"newWork", commands::newWork, false},
    {"createImageId", commands::createImageId, false},
    {"createWork", commands::createWork, false},
    {"loadWork", commands::loadWork, false, commands::loadWorkText},
    {"copyWork", commands::copyWork, false},
    {"saveWork", commands::saveWork, true},
    {"getSaveWorkList", commands::getSaveWorkList, true},
    {"deleteWork", commands::deleteWork, true},
    {"checkSVG", commands::checkSVG, true},
    {"finishConvertWork", commands::finishConvertWork, true},
    {"getTemplateSelectionList", commands::getTemplateSelectionList, false},
    {"setFavorite", commands::setFavorite, false},
    {"getFrameList", commands::getFrameList, false},
    {"getCalendarDetailInfo", commands::getCalendarDetailInfo, false},
    {"updateCalendarDetail", commands::updateCalendarDetail, false},
    {"updateUserCalendar", commands::updateUserCalendar, false},
    {"updateDisclabelDetail", commands::updateDisclabelDetail, false},
    {"getTemplateImages", commands::getTemplateImages, false},
    {"decodeTemplateImage", commands::decodeTemplateImage, false},
    {"decodeTemplateImages", commands::decodeTemplateImages, false},
    {"sendGA", commands::sendGA, false},
    {"removeCollectedGAData", commands::removeCollectedGAData, false},
    {"splitPNG", commands::splitPNG, false},
    {"getCMSTemplateList", commands::getCMSTemplateList, false},
    {"downloadTemplateThumbnails", commands::downloadTemplateThumbnails, false},
    {"getNoticeFeed", commands::getNoticeFeed, false},
    {"getCMSPickupContents", commands::getCMSPickupContents, false},
    {"downloadTemplate", commands::downloadTemplate, false},
    {"prepareDownloadedTemplate", commands::prepareDownloadedTemplate, false},
    {"cancelDownloadTemplate", commands::cancelDownloadTemplate, false},
    {"getAllTypeContentDownload", commands::getAllTypeContentDownload, false},
    {"getHttpContent", commands::getHttpContent, false},
    {"getCloudServiceList", commands::getCloudServiceList, false},
    {"authorizeCloudService", commands::authorizeCloudService, false},
    {"getCloudDataList", commands::getCloudDataList, true},
    {"getCloudContent", commands::getCloudContent, true},
    {"logoutCloudService", commands::logoutCloudService, false},
    {"getUserId", commands::getUserId, false},
    {"cancelGetCloudContent", commands::cancelGetCloudContent, false},
    {"getFilePickerUrl", commands::getFilePickerUrl, false},
    {"setCollageType", commands::setCollageType, false},
    {"initializeCollagePrint", commands::initializeCollagePrint, false},
    {"getImageNumOnOnePrint", commands::getImageNumOnOnePrint, false},
    {"addCollageImage", commands::addCollageImage, false},
    {"getHttpJsonContent", commands::getHttpJsonContent, false},
    {"calculateCollageLayoutWithCheckResult", commands::calculateCollageLayoutWithCheckResult,
     false},
    {"getCollageLayout", commands::getCollageLayout, false},
    {"resetCollageCounter", commands::resetCollageCounter, false},
};
// Stops the build when a row is added or lost without this count being changed too. The slots of
// g_ReplacedHandlers are sized from the same table.
static_assert(std::size(kCommands) == 60);

// Handlers that tests put in place of a command's own, by its place in the table.
std::atomic<Handler> g_ReplacedHandlers[std::size(kCommands)];

Handler HandlerOf(const Command& command) {
    // The row's distance from the start of the table is its slot: getStampList, the fifth row,
    // uses slot 4. So command must refer to the table's own element; a copy would give a
    // meaningless index. The slots have static storage and start as null, which means the
    // command's own handler.
    const Handler replaced = g_ReplacedHandlers[&command - kCommands].load();
    return replaced != nullptr ? replaced : command.handler;
}

// The configuration text for the log: the parsed object written out again with the credentials
// emptied, so that no secret reaches a log file; never the raw text, which may not parse.
std::string ConfigurationForLog(const std::string& configText) {
    // The last argument turns exceptions off, so bad text yields a discarded value instead of
    // ending start-up from within a log call.
    nlohmann::json config = nlohmann::json::parse(configText, nullptr, false);
    if (config.is_discarded()) {
        // Only the length is logged, because text that cannot be parsed cannot have its
        // credentials removed either.
        return "(not JSON, " + std::to_string(configText.size()) + " bytes)";
    }
    // The contains test matters because operator[] would insert an absent key, and the log would
    // then show a setting the host never passed.
    for (const char* secret : {"apiSecret", "nhbAuthDigestKey"}) {
        if (config.is_object() && config.contains(secret)) config[secret] = "";
    }
    // An indent of -1 keeps the output on one line. With the replace handler ill-formed UTF-8 is
    // written as replacement characters, where the default handler would throw.
    return config.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
}

}  // namespace

// Made on first use, which C++ guarantees to be thread-safe. The mutex is not recursive: a handler
// that runs under it must not call execute for another locked command, or it would wait for
// itself. Commands marked false ignore it, so cancelGetCloudContent can run while getCloudContent
// holds it.
std::mutex& uboMutex() {
    static std::mutex mutex;
    return mutex;
}

UBODesktop& UBODesktop::GetInstance() {
    static UBODesktop instance;
    return instance;
}

// The views point at string literals of the table, so they stay valid after the returned vector is
// gone.
std::vector<std::string_view> UBODesktop::CommandNames() {
    std::vector<std::string_view> names;
    for (const Command& command : kCommands) names.push_back(command.name);
    return names;
}

// Here result is the JSON string "false", not the boolean, and code is a string as well;
// networkInitialize, by contrast, answers with bare booleans and a number.
std::string UBODesktop::NoSuchMethodReply() {
    return R"({ "result" : "false", "code" : "10019001", "message" : "no such method" })";
}

// Storing nullptr empties the slot, which brings back the command's own handler and, for
// executeToBlock, its block handler. The slots are atomic, so a store may happen while another
// thread is dispatching.
bool UBODesktop::ReplaceHandlerForTesting(std::string_view name, Handler handler) {
    for (const Command& command : kCommands) {
        if (command.name != name) continue;
        g_ReplacedHandlers[&command - kCommands].store(handler);
        return true;
    }
    return false;
}

// The order matters: the configuration comes first because the logger takes its file name, level
// and channels from it, and the logger is set up before the first log line. Temporary files are
// removed before the store starts. Unlike execute, nothing is caught here; an exception goes to
// the caller, and the C shell answers null for it.
std::string UBODesktop::initialize(const std::string& configText) {
    UBOConfig& config = UBOConfig::sharedInstance();
    config.initialize(configText);
    CLogger& logger = CLogger::GetInstance();
    logger.Initialize(UboDataManager::logRootPath(), &util::LoggerHelper::GetInstance());
    // Kept in a local so that the pointer from c_str() stays valid for both Create and Rotate.
    const std::string logFileName = config.logFileName().value_or("");
    logger.Create("UboDataManager", static_cast<CLogger::LOG_LEVEL>(config.logLevel()),
                  config.logChannels(), logFileName.c_str());
    logger.Rotate(logFileName.c_str());
    UBO_LOG(LOG_LEVEL_TRACE, "UBODesktop::initialize  : arg : %s",
            ConfigurationForLog(configText).c_str());
    UBOLocale::sharedInstance().initialize();
    UboDataManager& store = UboDataManager::sharedManager();
    store.removeTemporaryFiles();
    store.initialize();
    // Start-up only reports whether the preset is still to be loaded; contestsInitalize is the
    // command that calls loadPreset.
    return store.beforeLoadPreset() ? R"({"needsLoadPreset":true})"
                                    : R"({"needsLoadPreset":false})";
}

std::string UBODesktop::terminate(const std::string& arguments) {
    UBO_LOG(LOG_LEVEL_TRACE, "terminate arg=%s", arguments.c_str());
    return "{}";
}

// Runs the command named methodName through run(command) (under the lock where the command
// takes it); the no-such-method reply for other names, the internal error when run throws.
template <typename Reply, typename Run>
Reply Dispatch(const std::string& methodName, Run run) {
    // Each normal path returns from inside this block, so the code after the handlers is reached
    // only when something threw. Logging, taking the lock and the command itself are all covered.
    try {
        UBO_LOG(LOG_LEVEL_TRACE, "execute() method=%s", methodName.c_str());
        for (const Command& command : kCommands) {
            if (command.name != methodName) continue;
            // Commands without the flag may run on several threads at once, also beside a locked
            // one, so their handlers must guard what they share.
            if (!command.locked) return run(command);
            // The guard lives until run has returned or thrown, so the reply is complete before
            // the next locked command starts, and a failing handler does not leave the mutex held.
            std::lock_guard<std::mutex> lock(uboMutex());
            return run(command);
        }
        // No row matched. Since the comparison is exact, "savework" or "saveWork " with a trailing
        // blank ends here too.
        return Reply(UBODesktop::NoSuchMethodReply());
    } catch (const std::exception& error) {
        UBO_LOG(LOG_LEVEL_ERROR, "execute() method=%s failed: %s", methodName.c_str(),
                error.what());
    } catch (...) {
        UBO_LOG(LOG_LEVEL_ERROR, "execute() method=%s failed", methodName.c_str());
    }
    // The caller gets a fixed text; the exception's own message goes only to the log.
    return Reply(CreateErrorResultText(kErrorFamilyDataManager, 9999, "internal error"));
}

std::string UBODesktop::execute(const std::string& methodName, const std::string& arguments) {
    // The handler is looked up inside the lambda, after any lock is taken, so a replacement by a
    // test runs under the same locking as the original.
    return Dispatch<std::string>(
        methodName, [&](const Command& command) { return HandlerOf(command)(arguments); });
}

util::MallocText UBODesktop::executeToBlock(const std::string& methodName,
                                            const std::string& arguments) {
    return Dispatch<util::MallocText>(methodName, [&](const Command& command) {
        // A handler put in place by a test answers as a text.
        const bool replaced = g_ReplacedHandlers[&command - kCommands].load() != nullptr;
        // Only loadWork has a block handler. execute still reaches it through its text handler, so
        // loadWork and loadWorkText must give the same reply. A test's replacement takes
        // precedence, since otherwise it would have no effect on calls through the C interface.
        if (command.blockHandler != nullptr && !replaced) return command.blockHandler(arguments);
        // Copies the finished text into a block, the path of every command but loadWork and of
        // every replaced handler.
        return util::MallocText(HandlerOf(command)(arguments));
    });
}

std::string UBODesktop::startApplication(const std::string&) {
    return "{}";
}

std::string UBODesktop::terminateApplication(const std::string&) {
    return "";
}

std::string UBODesktop::contestsInitalize(const std::string&) {
    // The reply is {} whatever the load achieves, unless it throws; execute then answers with the
    // internal error.
    UboDataManager::sharedManager().loadPreset();
    return "{}";
}

std::string UBODesktop::networkInitialize(const std::string& arguments) {
    UBO_LOG(LOG_LEVEL_TRACE, "networkInitialize arg=%s", arguments.c_str());
    // Both services are started in any case; a failure of this one does not keep the cloud side
    // from being tried, and each has its own flag in the reply.
    const bool cms = CMSConnect::sharedInstance().initialize();
    CloudConnect& cloud = CloudConnect::sharedInstance();
    const bool zcs = cloud.initialize();
    // Puts the cloud error into the last four digits, as long as it lies within 0 to 9999: error
    // 12 gives 99990012. Without an error code the field is 99990000, not 0, so success is read
    // from zcs.
    const long long code = 99990000LL + cloud.initializingErrorCode();
    // Joining the text by hand needs no JSON escaping because only true, false and a decimal
    // number are inserted. needsProxyAuth is a constant false.
    return std::string(R"({ "needsProxyAuth" : false, "cms" : )") + (cms ? "true" : "false") +
           R"(, "zcs" : )" + (zcs ? "true" : "false") + R"(, "zcsInitializingErrorCode" : )" +
           std::to_string(code) + " }";
}

}  // namespace pelor::ubodatamanager
