#pragma once

// Result codes and names of the token provider: exported data of the library for hosts, and the
// same values as constants for the library's own code.
#include <cstdint>

#include "UBODataManager.h"

extern "C" {
UBO_EXPORT extern const int32_t ZCS_RESULT_CODE_OK;
UBO_EXPORT extern const int32_t ZCS_RESULT_CODE_NG_HTTP;
UBO_EXPORT extern const int32_t ZCS_RESULT_CODE_NG_HTTP_NONE_ERROR_CODE;
UBO_EXPORT extern const int32_t ZCS_RESULT_CODE_NG_INPUT_PARAM;
UBO_EXPORT extern const int32_t ZCS_RESULT_CODE_NG_DEVICE_CREDENTIAL;
UBO_EXPORT extern const int32_t ZCS_RESULT_CODE_NG_INTERNAL_FATAL;
UBO_EXPORT extern const int32_t ZCS_RESULT_CODE_NG_AUTHORIZATION;
UBO_EXPORT extern const int32_t ZCS_RESULT_CODE_NG_CREATE_SERIALNUMBER;
UBO_EXPORT extern const int32_t ZCS_RESULT_CODE_NG_PARSE_PROPERTY;
UBO_EXPORT extern const int32_t ZCS_RESULT_CODE_NG_KEYSTORE_ERR;
UBO_EXPORT extern const int32_t ZCS_RESULT_CODE_NG_TOLS_ACCESS;
UBO_EXPORT extern const int32_t ZCS_RESULT_CODE_NG_ENCODE_JSON;
UBO_EXPORT extern const int32_t ZCS_RESULT_CODE_NG_PARSE_JSON;
UBO_EXPORT extern const int32_t ZCS_RESULT_CODE_NG_CREATE_REQUEST_MESSAGE;
UBO_EXPORT extern const int32_t ZCS_RESULT_CODE_NG_CREATE_REQUEST_URLENCODE;
UBO_EXPORT extern const int32_t ZCS_RESULT_CODE_NG_REQUEST_CONNECT_TIMEOUT;
UBO_EXPORT extern const int32_t ZCS_RESULT_CODE_NG_ANALYSE_RESPONSE_MESSAGE;
UBO_EXPORT extern const int32_t ZCS_RESULT_CODE_NG_INVALID_DIRECTORY;
UBO_EXPORT extern const int32_t ZCS_RESULT_CODE_NG_FILE_WRITE;
UBO_EXPORT extern const int32_t ZCS_RESULT_CODE_NG_NO_WRITE_DATA;
UBO_EXPORT extern const char* const ZCS_APP_DOMAIN;
UBO_EXPORT extern const char* const ZCS_USERINFO_MESSAGE;
UBO_EXPORT extern const char* const ZCS_USERINFO_DESCRIPTION;
UBO_EXPORT extern const char* const ZCS_USERINFO_HTTP_STATUS;
}

namespace pelor::ubodatamanager::tkp {

inline constexpr int32_t ZCS_RESULT_CODE_OK = 0;
inline constexpr int32_t ZCS_RESULT_CODE_NG_HTTP = 1;
inline constexpr int32_t ZCS_RESULT_CODE_NG_HTTP_NONE_ERROR_CODE = 2;
inline constexpr int32_t ZCS_RESULT_CODE_NG_INPUT_PARAM = 100;
inline constexpr int32_t ZCS_RESULT_CODE_NG_DEVICE_CREDENTIAL = 101;
inline constexpr int32_t ZCS_RESULT_CODE_NG_INTERNAL_FATAL = 102;
inline constexpr int32_t ZCS_RESULT_CODE_NG_AUTHORIZATION = 103;
inline constexpr int32_t ZCS_RESULT_CODE_NG_CREATE_SERIALNUMBER = 105;
inline constexpr int32_t ZCS_RESULT_CODE_NG_PARSE_PROPERTY = 106;
inline constexpr int32_t ZCS_RESULT_CODE_NG_KEYSTORE_ERR = 200;
inline constexpr int32_t ZCS_RESULT_CODE_NG_TOLS_ACCESS = 699;
inline constexpr int32_t ZCS_RESULT_CODE_NG_ENCODE_JSON = 700;
inline constexpr int32_t ZCS_RESULT_CODE_NG_PARSE_JSON = 702;
inline constexpr int32_t ZCS_RESULT_CODE_NG_CREATE_REQUEST_MESSAGE = 800;
inline constexpr int32_t ZCS_RESULT_CODE_NG_CREATE_REQUEST_URLENCODE = 803;
inline constexpr int32_t ZCS_RESULT_CODE_NG_REQUEST_CONNECT_TIMEOUT = 805;
inline constexpr int32_t ZCS_RESULT_CODE_NG_ANALYSE_RESPONSE_MESSAGE = 902;
inline constexpr int32_t ZCS_RESULT_CODE_NG_INVALID_DIRECTORY = 1000;
inline constexpr int32_t ZCS_RESULT_CODE_NG_FILE_WRITE = 1004;
inline constexpr int32_t ZCS_RESULT_CODE_NG_NO_WRITE_DATA = 1005;

inline constexpr const char* ZCS_APP_DOMAIN = "com.pelor.ubodatamanager.mobiletkp";
inline constexpr const char* ZCS_USERINFO_MESSAGE = "MESSAGE";
inline constexpr const char* ZCS_USERINFO_DESCRIPTION = "DESCRIPTION";
inline constexpr const char* ZCS_USERINFO_HTTP_STATUS = "HTTP_STATUS";

inline constexpr int32_t ZCS_HTTP_REQUEST_CON_TIMEOUT = 5;
inline constexpr int32_t ZCS_HTTP_REQUEST_CON_TIMEOUT_ADJUST = 3;
inline constexpr int32_t ZCS_HTTP_REQUEST_RETRY_COUNT = 3;
inline constexpr int64_t ZCS_HTTP_REQUEST_RETRY_INTERVAL = 1;
inline constexpr double ZCS_EXECUTE_NSRUNLOOP_INTERVAL = 0.2;
inline constexpr double ZCS_EXECUTE_NSRUNLOOP_EXIT_TIMEOUT_INTERVAL_LOOP = 10.0;
inline constexpr long ZCS_RESPONSE_CODE_SUCCESS = 200;
inline constexpr long ZCS_HTTP_STATUS_CODE_BAD_GATEWAY = 502;
inline constexpr long ZCS_HTTP_STATUS_CODE_GATEWAY_TIMEOUT = 504;

inline constexpr const char* ZCS_HTTP_HEADER_CONTENT_TYPE_JSON = "application/json;charset=UTF-8";
inline constexpr const char* ZCS_HTTP_HEADER_CONTENT_TYPE_URL_ENCODE =
    "application/x-www-form-urlencoded;charset=UTF-8";
inline constexpr const char* ZCS_REQUEST_URI_DEVICE_REGISTRATION_ENDPOINT = "auth/oauth2/clients";
inline constexpr const char* ZCS_REQUEST_URI_TOKEN_ENDPOINT_CLIENT_CREDENTIALS =
    "auth/oauth2/access_token";
inline constexpr const char* ZCS_DIRECTORY_BASIC = "mobileTKP";
inline constexpr const char* ZCS_DIRECTORY_CREDENTIALS = "mobileTKP/credentials";
inline constexpr const char* ZCS_FILE_NAME_DEVICE_CREDENTIAL = "zcsDeviceCredential_2.plist";
inline constexpr const char* ZCS_FILE_NAME_MOBILE_TKP_INFO = "zcsTkpinfo_2.plist";
inline constexpr const char* ZCS_KEY_SERIAL_NUMBER = "serial_number";
inline constexpr const char* ZCS_KEYCHAIN_CLIENT_ID = "ZCSclientId_1";
inline constexpr const char* ZCS_KEYCHAIN_CLIENT_SECRET = "ZCSclientSecret_1";

}  // namespace pelor::ubodatamanager::tkp
