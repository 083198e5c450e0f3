// The token provider's result codes and named constants.
#pragma once

// The token provider's result codes and named constants: data exported by the library for hosts
// and read by the library's own code, each defined once in ZCSTKPConstants.cpp.
#include <cstdint>

#include "UBODataManager.h"

extern "C" {
// Result codes: 0 is success, the others name the failure by family.
UBO_EXPORT extern const int32_t ZCS_RESULT_CODE_OK;
// These are objects with external linkage, not compile-time constants. A source file that includes
// this header sees only a declaration, so the values cannot serve as case labels or array bounds.
// Compare them with ==, as the exchange does with the gateway statuses.
UBO_EXPORT extern const int32_t ZCS_RESULT_CODE_NG_HTTP;
UBO_EXPORT extern const int32_t ZCS_RESULT_CODE_NG_HTTP_NONE_ERROR_CODE;
// The error list's code getters answer 0 when there is no such entry, the same number as success.
// A failure code must therefore stay non-zero, or a recorded failure would look like an empty list
// to anyone reading only the code.
UBO_EXPORT extern const int32_t ZCS_RESULT_CODE_NG_INPUT_PARAM;
UBO_EXPORT extern const int32_t ZCS_RESULT_CODE_NG_DEVICE_CREDENTIAL;
UBO_EXPORT extern const int32_t ZCS_RESULT_CODE_NG_INTERNAL_FATAL;
UBO_EXPORT extern const int32_t ZCS_RESULT_CODE_NG_AUTHORIZATION;
// Hosts link to the bare C name and read the value at run time. Renaming or removing an entry
// breaks hosts that are already built, while a changed value reaches them with a replaced dynamic
// library, without a rebuild.
UBO_EXPORT extern const int32_t ZCS_RESULT_CODE_NG_CLIENT_ID;
UBO_EXPORT extern const int32_t ZCS_RESULT_CODE_NG_CREATE_SERIALNUMBER;
UBO_EXPORT extern const int32_t ZCS_RESULT_CODE_NG_PARSE_PROPERTY;
// ZCSTKPError keeps its code as a long, which has at least 32 bits, so a code stored in the error
// list comes back unchanged. Converting that long back to int32_t narrows it wherever long has 64
// bits.
UBO_EXPORT extern const int32_t ZCS_RESULT_CODE_NG_KEYSTORE_ERR;
UBO_EXPORT extern const int32_t ZCS_RESULT_CODE_NG_KEYSTORE_NO_SUCH_PROVIDER;
UBO_EXPORT extern const int32_t ZCS_RESULT_CODE_NG_KEYSTORE_NO_SUCH_ALGORITHM;
UBO_EXPORT extern const int32_t ZCS_RESULT_CODE_NG_KEYSTORE_CERTIFICATE;
UBO_EXPORT extern const int32_t ZCS_RESULT_CODE_NG_KEYSTORE_IO_EXCEPTION;
UBO_EXPORT extern const int32_t ZCS_RESULT_CODE_NG_SSLSOCKET_KEYMNG;
UBO_EXPORT extern const int32_t ZCS_RESULT_CODE_NG_SSLSOCKET_UNRECOVERABLE_KEY;
UBO_EXPORT extern const int32_t ZCS_RESULT_CODE_NG_SSLSOCKET_NO_SUCH_ALGORITHM;
UBO_EXPORT extern const int32_t ZCS_RESULT_CODE_NG_SSLSOCKET_KEY_STORE;
// The inner extern is needed although the block is already extern "C": inside the braces, a const
// without extern would be a definition lacking an initializer, which C++ rejects.
UBO_EXPORT extern const int32_t ZCS_RESULT_CODE_NG_CRYPTO_ERR;
UBO_EXPORT extern const int32_t ZCS_RESULT_CODE_NG_CRYPTO_INVALID_ALGORITHM;
UBO_EXPORT extern const int32_t ZCS_RESULT_CODE_NG_CRYPTO_NO_SUCH_ALGORITHM;
UBO_EXPORT extern const int32_t ZCS_RESULT_CODE_NG_CRYPTO_INVALID_KEY_SPEC;
UBO_EXPORT extern const int32_t ZCS_RESULT_CODE_NG_CRYPTO_NO_SUCH_PADDING;
UBO_EXPORT extern const int32_t ZCS_RESULT_CODE_NG_CRYPTO_INVALID_KEY;
UBO_EXPORT extern const int32_t ZCS_RESULT_CODE_NG_CRYPTO_INVALID_ALGORITHM_PARAM;
UBO_EXPORT extern const int32_t ZCS_RESULT_CODE_NG_CRYPTO_BLOCK_SIZE;
UBO_EXPORT extern const int32_t ZCS_RESULT_CODE_NG_CRYPTO_BAD_PADDING;
// A new code needs a declaration here and a definition in ZCSTKPConstants.cpp. With the
// declaration alone everything still compiles, and the link fails only once something uses the
// name.
UBO_EXPORT extern const int32_t ZCS_RESULT_CODE_NG_DECRYPT_ERR;
UBO_EXPORT extern const int32_t ZCS_RESULT_CODE_NG_DECRYPT_NO_SUCH_ALGORITHM;
UBO_EXPORT extern const int32_t ZCS_RESULT_CODE_NG_DECRYPT_NO_SUCH_PADDING;
UBO_EXPORT extern const int32_t ZCS_RESULT_CODE_NG_DECRYPT_INVALID_KEY;
UBO_EXPORT extern const int32_t ZCS_RESULT_CODE_NG_DECRYPT_INVALID_ALGORITHM_PARAM;
UBO_EXPORT extern const int32_t ZCS_RESULT_CODE_NG_DECRYPT_BLOCK_SIZE;
UBO_EXPORT extern const int32_t ZCS_RESULT_CODE_NG_DECRYPT_BAD_PADDING;
UBO_EXPORT extern const int32_t ZCS_RESULT_CODE_NG_DECRYPT_CLIENT_CERT;
UBO_EXPORT extern const int32_t ZCS_RESULT_CODE_NG_DECRYPT_CLIENT_CERT_PASSWORD;
UBO_EXPORT extern const int32_t ZCS_RESULT_CODE_NG_DECRYPT_KEY;
UBO_EXPORT extern const int32_t ZCS_RESULT_CODE_NG_TOLS_ACCESS;
UBO_EXPORT extern const int32_t ZCS_RESULT_CODE_NG_ENCODE_JSON;
UBO_EXPORT extern const int32_t ZCS_RESULT_CODE_NG_ENCODE_JSON_UNSUPPORTED_ENCODE;
UBO_EXPORT extern const int32_t ZCS_RESULT_CODE_NG_PARSE_JSON;
UBO_EXPORT extern const int32_t ZCS_RESULT_CODE_NG_JSON;
UBO_EXPORT extern const int32_t ZCS_RESULT_CODE_NG_CREATE_REQUEST_MESSAGE;
// Position in this list carries no number. Unlike enumerators, entries do not count up from the
// one above, so they can be moved or inserted without changing another code.
UBO_EXPORT extern const int32_t ZCS_RESULT_CODE_NG_REQUEST_CLIENT_PROTOCOL;
UBO_EXPORT extern const int32_t ZCS_RESULT_CODE_NG_REQUEST_IO_EXCEPTION;
UBO_EXPORT extern const int32_t ZCS_RESULT_CODE_NG_CREATE_REQUEST_URLENCODE;
UBO_EXPORT extern const int32_t ZCS_RESULT_CODE_NG_REQUEST_UNSUPPORTED_ENCODE;
UBO_EXPORT extern const int32_t ZCS_RESULT_CODE_NG_REQUEST_CONNECT_TIMEOUT;
UBO_EXPORT extern const int32_t ZCS_RESULT_CODE_NG_RESPONSE_PARSE;
UBO_EXPORT extern const int32_t ZCS_RESULT_CODE_NG_RESPONSE_IO_EXCEPTION;
UBO_EXPORT extern const int32_t ZCS_RESULT_CODE_NG_ANALYSE_RESPONSE_MESSAGE;
UBO_EXPORT extern const int32_t ZCS_RESULT_CODE_NG_INVALID_DIRECTORY;
UBO_EXPORT extern const int32_t ZCS_RESULT_CODE_NG_INVALID_FILENAME;
UBO_EXPORT extern const int32_t ZCS_RESULT_CODE_NG_FILE_OPEN;
UBO_EXPORT extern const int32_t ZCS_RESULT_CODE_NG_FILE_READ;
UBO_EXPORT extern const int32_t ZCS_RESULT_CODE_NG_FILE_WRITE;
UBO_EXPORT extern const int32_t ZCS_RESULT_CODE_NG_NO_WRITE_DATA;
UBO_EXPORT extern const int32_t ZCS_RESULT_CODE_NG_FILE_VALIDATE;
UBO_EXPORT extern const int32_t ZCS_RESULT_CODE_NG_FILE;
UBO_EXPORT extern const int32_t ZCS_RESULT_CODE_NG_SUBSET_TOKEN_BYPASS;

// Error function types.
UBO_EXPORT extern const int32_t ZCS_ERR_FUNC_TYPE_NONE;
// Function types and result codes are both plain int32_t, so the compiler accepts one where the
// other is meant. Keep them apart by name at each call.
UBO_EXPORT extern const int32_t ZCS_ERR_FUNC_TYPE_DEVICE_REGISTRATION;
UBO_EXPORT extern const int32_t ZCS_ERR_FUNC_TYPE_ACCESS_TOKEN;
UBO_EXPORT extern const int32_t ZCS_ERR_FUNC_TYPE_SUBSET_TOKEN;

// Length limits of request fields (declared, not enforced) and id bounds.
UBO_EXPORT extern const int32_t ZCS_ACCESS_TOKEN_LEN_MAX;
// The limits are signed, while std::string::size() is unsigned. In a direct comparison the limit
// can be converted to the unsigned type, and a negative value would then act as a huge limit.
UBO_EXPORT extern const int32_t ZCS_APPLICATION_ID_LEN_MAX;
UBO_EXPORT extern const int32_t ZCS_CLIENT_DESCRIPTION_LEN_MAX;
UBO_EXPORT extern const int32_t ZCS_CLIENT_NAME_LEN_MAX;
UBO_EXPORT extern const int32_t ZCS_LANGUAGE_CODE_LEN_MAX;
UBO_EXPORT extern const int32_t ZCS_REDIRECT_URL_LIST_LEN_MAX;
UBO_EXPORT extern const int32_t ZCS_SCOPE_LEN_MAX;
UBO_EXPORT extern const int32_t ZCS_ID_DEFAULT;
UBO_EXPORT extern const int32_t ZCS_ID_NUM_MIN;
UBO_EXPORT extern const int32_t ZCS_ID_NUM_MAX;

// Request defaults: seconds and counts; the run-loop intervals in seconds; HTTP statuses.
UBO_EXPORT extern const int32_t ZCS_HTTP_REQUEST_CON_TIMEOUT;
// SSLClientRequests adds this to its own limit to get the URL layer's time-out. With a connection
// setting of 30000 ms the exchange waits 30 s, and the session is given 30 s plus this value. A
// positive value lets the exchange's own limit expire first.
UBO_EXPORT extern const int32_t ZCS_HTTP_REQUEST_CON_TIMEOUT_ADJUST;
// One call of SSLClientRequests sends the request once, so any repetition has to come from the
// code that calls it.
UBO_EXPORT extern const int32_t ZCS_HTTP_REQUEST_RETRY_COUNT;
UBO_EXPORT extern const int32_t ZCS_HTTP_REQUEST_RETRY_INTERVAL;
// A double, so that fractions of a second fit. SSLClientRequests takes its waiting step from the
// connection setting instead and falls back to 0.2 s.
UBO_EXPORT extern const double ZCS_EXECUTE_NSRUNLOOP_INTERVAL;
UBO_EXPORT extern const double ZCS_EXECUTE_NSRUNLOOP_EXIT_TIMEOUT_INTERVAL_LOOP;
UBO_EXPORT extern const int32_t ZCS_RESPONSE_CODE_SUCCESS;
// OnComplete compares the reply status with this value. A match turns a delivered reply into an
// "MTKPServerBusy" error, unless the transport reported an error of its own, which takes
// precedence.
UBO_EXPORT extern const int32_t ZCS_HTTP_STATUS_CODE_BAD_GATEWAY;
UBO_EXPORT extern const int32_t ZCS_HTTP_STATUS_CODE_GATEWAY_TIMEOUT;

// Console log levels.
UBO_EXPORT extern const int32_t ZCS_LOG_LEVEL_NONE;
UBO_EXPORT extern const int32_t ZCS_LOG_LEVEL_SYSTEM;
UBO_EXPORT extern const int32_t ZCS_LOG_LEVEL_ERROR;
UBO_EXPORT extern const int32_t ZCS_LOG_LEVEL_INFO;
UBO_EXPORT extern const int32_t ZCS_LOG_LEVEL_DEBUG;

// Characters, request body names and values, headers and methods.
UBO_EXPORT extern const char* const ZCS_AMPERSND;
// Both the characters and the pointer are const. Without the second const, any code linked to the
// library could point the name at another text for the whole process.
UBO_EXPORT extern const char* const ZCS_EQUAL;
UBO_EXPORT extern const char* const ZCS_NO_BRAKE_SPACE;
UBO_EXPORT extern const char* const ZCS_HTTP_BODY_GRANT_TYPE_CLIENT_CREDENTIALS;
// These are C strings, so == between two of them compares addresses, not text. Use strcmp, or make
// one side a std::string.
UBO_EXPORT extern const char* const ZCS_HTTP_BODY_NAME_ACCESS_TOKEN;
UBO_EXPORT extern const char* const ZCS_HTTP_BODY_NAME_APPLICATION_ID;
UBO_EXPORT extern const char* const ZCS_HTTP_BODY_NAME_CLIENT_ID;
UBO_EXPORT extern const char* const ZCS_HTTP_BODY_NAME_CODE;
UBO_EXPORT extern const char* const ZCS_HTTP_BODY_NAME_GRANT_TYPE;
UBO_EXPORT extern const char* const ZCS_HTTP_BODY_NAME_REDIRECT_URI;
UBO_EXPORT extern const char* const ZCS_HTTP_BODY_NAME_SCOPE;
UBO_EXPORT extern const char* const ZCS_HTTP_BODY_NAME_TOKEN;
// Reading the pointer transfers no ownership: copy the text, for example into a std::string, and
// do not free it.
UBO_EXPORT extern const char* const ZCS_HTTP_HEADER_AUTHORIZATION_BASIC;
UBO_EXPORT extern const char* const ZCS_HTTP_HEADER_AUTHORIZATION_BEARER;
UBO_EXPORT extern const char* const ZCS_HTTP_HEADER_CONTENT_TYPE_JSON;
UBO_EXPORT extern const char* const ZCS_HTTP_HEADER_CONTENT_TYPE_URL_ENCODE;
// The symbol is exported under exactly this spelling, and hosts resolve it letter by letter, so
// the name can change only together with them.
UBO_EXPORT extern const char* const ZCS_HTTP_HEADER_NAME_AUTHROZATION;
UBO_EXPORT extern const char* const ZCS_HTTP_HEADER_NAME_CONTENT_LENGTH;
// The exchange matches header names with strcasecmp, so "Content-Type" and "content-type" find the
// same reply header.
UBO_EXPORT extern const char* const ZCS_HTTP_HEADER_NAME_CONTENT_TYPE;
UBO_EXPORT extern const char* const ZCS_HTTP_HEADER_NAME_USER_AGENT;
UBO_EXPORT extern const char* const ZCS_HTTP_REQUEST_METHOD_GET;
UBO_EXPORT extern const char* const ZCS_HTTP_REQUEST_METHOD_POST;

// OAuth query names, reply charset and language codes.
UBO_EXPORT extern const char* const ZCS_HTTP_REQUEST_QUERY_CLIENT_ID;
UBO_EXPORT extern const char* const ZCS_HTTP_REQUEST_QUERY_ERROR;
UBO_EXPORT extern const char* const ZCS_HTTP_REQUEST_QUERY_REDIRECT_URI;
UBO_EXPORT extern const char* const ZCS_HTTP_REQUEST_QUERY_RESPONSE_TYPE;
UBO_EXPORT extern const char* const ZCS_HTTP_REQUEST_QUERY_RESPONSE_TYPE_CODE;
UBO_EXPORT extern const char* const ZCS_HTTP_REQUEST_QUERY_SCOPE;
UBO_EXPORT extern const char* const ZCS_HTTP_REQUEST_QUERY_STATE;
// ConvertToUtf8 does not fall back on this value: a reply without a charset keeps its bytes as
// they came, just like one marked UTF-8.
UBO_EXPORT extern const char* const ZCS_HTTP_RESPONSE_DEFAULT_CHARSET;
UBO_EXPORT extern const char* const ZCS_LANGUAGE_CODE_EN;
UBO_EXPORT extern const char* const ZCS_LANGUAGE_CODE_JA;

// Endpoints, error keys of the replies and reply keys.
UBO_EXPORT extern const char* const ZCS_REQUEST_URI_DEVICE_REGISTRATION_ENDPOINT;
UBO_EXPORT extern const char* const ZCS_REQUEST_URI_TOKEN_ENDPOINT_CLIENT_CREDENTIALS;
UBO_EXPORT extern const char* const ZCS_JSON_BODY_TOKEN_ERROR;
UBO_EXPORT extern const char* const ZCS_JSON_BODY_TOKEN_ERROR_DESCRIPTION;
UBO_EXPORT extern const char* const ZCS_JSON_BODY_REGISTRATION_ERROR;
UBO_EXPORT extern const char* const ZCS_JSON_BODY_REGISTRATION_ERROR_DESCRIPTION;
UBO_EXPORT extern const char* const ZCS_KEY_CLIENT_ID;
UBO_EXPORT extern const char* const ZCS_KEY_CLIENT_SECRET;
UBO_EXPORT extern const char* const ZCS_KEY_ACCESS_TOKEN;
UBO_EXPORT extern const char* const ZCS_KEY_EXPIRES;
UBO_EXPORT extern const char* const ZCS_KEY_SCOPE;
UBO_EXPORT extern const char* const ZCS_KEY_TOKEN_TYPE;

// Error domain and user-information keys of the error list.
UBO_EXPORT extern const char* const ZCS_APP_DOMAIN;
// setErrorWithMessage stores its text under this key. userInfoDataWithKey needs an exact,
// case-sensitive match, so readers should use the same constant.
UBO_EXPORT extern const char* const ZCS_USERINFO_MESSAGE;
UBO_EXPORT extern const char* const ZCS_USERINFO_DESCRIPTION;
// User information holds only strings, so a status is stored as decimal text, 502 as "502", and
// must be parsed by whoever needs the number.
UBO_EXPORT extern const char* const ZCS_USERINFO_HTTP_STATUS;

// Store folders and files, text encodings and small texts.
UBO_EXPORT extern const char* const ZCS_DIRECTORY_BASIC;
UBO_EXPORT extern const char* const ZCS_DIRECTORY_CREDENTIALS;
UBO_EXPORT extern const char* const ZCS_FILE_NAME_DEVICE_CREDENTIAL;
UBO_EXPORT extern const char* const ZCS_FILE_NAME_MOBILE_TKP_INFO;
UBO_EXPORT extern const char* const ZCS_APPLICATION_DOCUMENT_DIR;
UBO_EXPORT extern const char* const ZCS_APPLICATION_TEMP_DIR;
UBO_EXPORT extern const char* const ZCS_APPLICATION_CACHE_DIR;
UBO_EXPORT extern const char* const ZCS_APPLICATION_PREFERENCES_DIR;
UBO_EXPORT extern const char* const ZCS_KEY_SERIAL_NUMBER;
// ConvertToUtf8 spells its target encoding as a literal, so a change here does not alter how
// replies are converted.
UBO_EXPORT extern const char* const ZCS_ENCODE_UTF_8;
UBO_EXPORT extern const char* const ZCS_HYPHEN;
UBO_EXPORT extern const char* const ZCS_BRANK_STRING;
}

namespace pelor::ubodatamanager::tkp {

// Names of the keychain items (not exported).
inline constexpr const char* ZCS_KEYCHAIN_CLIENT_ID = "ZCSclientId_1";
// Being constexpr in a header, the text is compiled into each user, so a change needs a recompile,
// unlike the extern constants above. It also names a stored item: after a change, an item saved
// under the old name is no longer found.
inline constexpr const char* ZCS_KEYCHAIN_CLIENT_SECRET = "ZCSclientSecret_1";

}  // namespace pelor::ubodatamanager::tkp
