// The token provider's exported result codes and named constants.
#include "cloud/ZCSTKPConstants.h"

extern "C" {
// Result codes: 0 is success, the others name the failure by family.
const int32_t ZCS_RESULT_CODE_OK = 0;
// A const at namespace scope has internal linkage in C++, even inside this block, unless an
// earlier declaration says extern. A constant added here needs such a declaration to be visible to
// other units.
const int32_t ZCS_RESULT_CODE_NG_HTTP = 1;
const int32_t ZCS_RESULT_CODE_NG_HTTP_NONE_ERROR_CODE = 2;
// The hundreds digit separates the families from here on, so a new code belongs in its family's
// range and must not reuse a number.
const int32_t ZCS_RESULT_CODE_NG_INPUT_PARAM = 100;
const int32_t ZCS_RESULT_CODE_NG_DEVICE_CREDENTIAL = 101;
const int32_t ZCS_RESULT_CODE_NG_INTERNAL_FATAL = 102;
const int32_t ZCS_RESULT_CODE_NG_AUTHORIZATION = 103;
const int32_t ZCS_RESULT_CODE_NG_CLIENT_ID = 104;
const int32_t ZCS_RESULT_CODE_NG_CREATE_SERIALNUMBER = 105;
const int32_t ZCS_RESULT_CODE_NG_PARSE_PROPERTY = 106;
// The value 200 is a failure here but also equals ZCS_RESPONSE_CODE_SUCCESS. Result codes and HTTP
// statuses must stay in separate variables, since the number alone can't tell them apart.
const int32_t ZCS_RESULT_CODE_NG_KEYSTORE_ERR = 200;
const int32_t ZCS_RESULT_CODE_NG_KEYSTORE_NO_SUCH_PROVIDER = 201;
// The same cause has its own code in each family: no such algorithm is 202 here, 302 for the SSL
// socket, 402 for crypto and 501 for decryption. The code thus also tells which operation failed.
const int32_t ZCS_RESULT_CODE_NG_KEYSTORE_NO_SUCH_ALGORITHM = 202;
const int32_t ZCS_RESULT_CODE_NG_KEYSTORE_CERTIFICATE = 203;
const int32_t ZCS_RESULT_CODE_NG_KEYSTORE_IO_EXCEPTION = 204;
const int32_t ZCS_RESULT_CODE_NG_SSLSOCKET_KEYMNG = 300;
const int32_t ZCS_RESULT_CODE_NG_SSLSOCKET_UNRECOVERABLE_KEY = 301;
const int32_t ZCS_RESULT_CODE_NG_SSLSOCKET_NO_SUCH_ALGORITHM = 302;
const int32_t ZCS_RESULT_CODE_NG_SSLSOCKET_KEY_STORE = 303;
// Codes ending in 00 are not always general errors: 400 and 500 are, but 300, 800 and 900 name a
// particular failure.
const int32_t ZCS_RESULT_CODE_NG_CRYPTO_ERR = 400;
const int32_t ZCS_RESULT_CODE_NG_CRYPTO_INVALID_ALGORITHM = 401;
const int32_t ZCS_RESULT_CODE_NG_CRYPTO_NO_SUCH_ALGORITHM = 402;
const int32_t ZCS_RESULT_CODE_NG_CRYPTO_INVALID_KEY_SPEC = 403;
const int32_t ZCS_RESULT_CODE_NG_CRYPTO_NO_SUCH_PADDING = 404;
const int32_t ZCS_RESULT_CODE_NG_CRYPTO_INVALID_KEY = 405;
const int32_t ZCS_RESULT_CODE_NG_CRYPTO_INVALID_ALGORITHM_PARAM = 406;
const int32_t ZCS_RESULT_CODE_NG_CRYPTO_BLOCK_SIZE = 407;
const int32_t ZCS_RESULT_CODE_NG_CRYPTO_BAD_PADDING = 408;
const int32_t ZCS_RESULT_CODE_NG_DECRYPT_ERR = 500;
const int32_t ZCS_RESULT_CODE_NG_DECRYPT_NO_SUCH_ALGORITHM = 501;
// Decryption codes 502 and 504 have the same numbers as the two gateway statuses below, so they
// must not be compared with an HTTP status.
const int32_t ZCS_RESULT_CODE_NG_DECRYPT_NO_SUCH_PADDING = 502;
const int32_t ZCS_RESULT_CODE_NG_DECRYPT_INVALID_KEY = 503;
const int32_t ZCS_RESULT_CODE_NG_DECRYPT_INVALID_ALGORITHM_PARAM = 504;
const int32_t ZCS_RESULT_CODE_NG_DECRYPT_BLOCK_SIZE = 505;
const int32_t ZCS_RESULT_CODE_NG_DECRYPT_BAD_PADDING = 506;
const int32_t ZCS_RESULT_CODE_NG_DECRYPT_CLIENT_CERT = 507;
const int32_t ZCS_RESULT_CODE_NG_DECRYPT_CLIENT_CERT_PASSWORD = 508;
const int32_t ZCS_RESULT_CODE_NG_DECRYPT_KEY = 509;
// This code stands at the end of the 600 range, next to the JSON codes but outside their range of
// 700 to 799.
const int32_t ZCS_RESULT_CODE_NG_TOLS_ACCESS = 699;
const int32_t ZCS_RESULT_CODE_NG_ENCODE_JSON = 700;
const int32_t ZCS_RESULT_CODE_NG_ENCODE_JSON_UNSUPPORTED_ENCODE = 701;
const int32_t ZCS_RESULT_CODE_NG_PARSE_JSON = 702;
// The JSON family has its general code at the end of its range, as the file family does with 1099,
// unlike the crypto family, which starts with it.
const int32_t ZCS_RESULT_CODE_NG_JSON = 799;
const int32_t ZCS_RESULT_CODE_NG_CREATE_REQUEST_MESSAGE = 800;
const int32_t ZCS_RESULT_CODE_NG_REQUEST_CLIENT_PROTOCOL = 801;
const int32_t ZCS_RESULT_CODE_NG_REQUEST_IO_EXCEPTION = 802;
const int32_t ZCS_RESULT_CODE_NG_CREATE_REQUEST_URLENCODE = 803;
const int32_t ZCS_RESULT_CODE_NG_REQUEST_UNSUPPORTED_ENCODE = 804;
const int32_t ZCS_RESULT_CODE_NG_REQUEST_CONNECT_TIMEOUT = 805;
const int32_t ZCS_RESULT_CODE_NG_RESPONSE_PARSE = 900;
const int32_t ZCS_RESULT_CODE_NG_RESPONSE_IO_EXCEPTION = 901;
const int32_t ZCS_RESULT_CODE_NG_ANALYSE_RESPONSE_MESSAGE = 902;
const int32_t ZCS_RESULT_CODE_NG_INVALID_DIRECTORY = 1000;
const int32_t ZCS_RESULT_CODE_NG_INVALID_FILENAME = 1001;
const int32_t ZCS_RESULT_CODE_NG_FILE_OPEN = 1002;
const int32_t ZCS_RESULT_CODE_NG_FILE_READ = 1003;
const int32_t ZCS_RESULT_CODE_NG_FILE_WRITE = 1004;
const int32_t ZCS_RESULT_CODE_NG_NO_WRITE_DATA = 1005;
const int32_t ZCS_RESULT_CODE_NG_FILE_VALIDATE = 1006;
const int32_t ZCS_RESULT_CODE_NG_FILE = 1099;
// This follows the file family's last code, 1099, so a range check for file errors must stop
// before 1100.
const int32_t ZCS_RESULT_CODE_NG_SUBSET_TOKEN_BYPASS = 1100;

// Error function types.
const int32_t ZCS_ERR_FUNC_TYPE_NONE = 0;
// These numbers name the operation, not the cause: 1 here is device registration, while result
// code 1 is an HTTP failure.
const int32_t ZCS_ERR_FUNC_TYPE_DEVICE_REGISTRATION = 1;
const int32_t ZCS_ERR_FUNC_TYPE_ACCESS_TOKEN = 2;
const int32_t ZCS_ERR_FUNC_TYPE_SUBSET_TOKEN = 3;

// Length limits of request fields (declared, not enforced) and id bounds.
const int32_t ZCS_ACCESS_TOKEN_LEN_MAX = 300;
const int32_t ZCS_APPLICATION_ID_LEN_MAX = 36;
const int32_t ZCS_CLIENT_DESCRIPTION_LEN_MAX = 512;
const int32_t ZCS_CLIENT_NAME_LEN_MAX = 128;
// The limit leaves room for more than the two-letter codes defined below, "en" and "ja".
const int32_t ZCS_LANGUAGE_CODE_LEN_MAX = 7;
const int32_t ZCS_REDIRECT_URL_LIST_LEN_MAX = 255;
const int32_t ZCS_SCOPE_LEN_MAX = 650;
const int32_t ZCS_ID_DEFAULT = 0;
// The default id equals the lower bound, so 0 is a valid id and can't serve as a mark for "no id".
const int32_t ZCS_ID_NUM_MIN = 0;
const int32_t ZCS_ID_NUM_MAX = 8;

// Request defaults: seconds and counts; the run-loop intervals in seconds; HTTP statuses.
const int32_t ZCS_HTTP_REQUEST_CON_TIMEOUT = 5;
const int32_t ZCS_HTTP_REQUEST_CON_TIMEOUT_ADJUST = 3;
const int32_t ZCS_HTTP_REQUEST_RETRY_COUNT = 3;
const int32_t ZCS_HTTP_REQUEST_RETRY_INTERVAL = 1;
// The intervals are double because an int32_t would cut 0.2 to 0. The 10.0 below equals fifty of
// these intervals.
const double ZCS_EXECUTE_NSRUNLOOP_INTERVAL = 0.2;
const double ZCS_EXECUTE_NSRUNLOOP_EXIT_TIMEOUT_INTERVAL_LOOP = 10.0;
// Success is 200 for an HTTP answer but 0 for a result code, so the two checks can't be swapped.
const int32_t ZCS_RESPONSE_CODE_SUCCESS = 200;
// Both gateway statuses report trouble with a server behind the one that answered, not a fault in
// the request itself.
const int32_t ZCS_HTTP_STATUS_CODE_BAD_GATEWAY = 502;
const int32_t ZCS_HTTP_STATUS_CODE_GATEWAY_TIMEOUT = 504;

// Console log levels.
const int32_t ZCS_LOG_LEVEL_NONE = -1;
// Level 0 is SYSTEM, not off: a zero-initialized level therefore differs from NONE, which is -1.
const int32_t ZCS_LOG_LEVEL_SYSTEM = 0;
const int32_t ZCS_LOG_LEVEL_ERROR = 1;
const int32_t ZCS_LOG_LEVEL_INFO = 2;
const int32_t ZCS_LOG_LEVEL_DEBUG = 3;

// Characters, request body names and values, headers and methods.
const char* const ZCS_AMPERSND = "&";
// The second const fixes the pointer as well as the text; without it the variable could be pointed
// at another string.
const char* const ZCS_EQUAL = "=";
const char* const ZCS_NO_BRAKE_SPACE = " ";
// Joined with ZCS_EQUAL this makes "grant_type=client_credentials", and ZCS_AMPERSND separates it
// from the next pair. Values holding "&" or "=" must be percent-encoded before joining, or they
// would split the pair.
const char* const ZCS_HTTP_BODY_GRANT_TYPE_CLIENT_CREDENTIALS = "client_credentials";
const char* const ZCS_HTTP_BODY_NAME_ACCESS_TOKEN = "access_token";
const char* const ZCS_HTTP_BODY_NAME_APPLICATION_ID = "application_id";
const char* const ZCS_HTTP_BODY_NAME_CLIENT_ID = "client_id";
const char* const ZCS_HTTP_BODY_NAME_CODE = "code";
const char* const ZCS_HTTP_BODY_NAME_GRANT_TYPE = "grant_type";
const char* const ZCS_HTTP_BODY_NAME_REDIRECT_URI = "redirect_uri";
const char* const ZCS_HTTP_BODY_NAME_SCOPE = "scope";
const char* const ZCS_HTTP_BODY_NAME_TOKEN = "token";
// The scheme word has no trailing space, so the caller must add one before the credentials, as in
// "Bearer abc".
const char* const ZCS_HTTP_HEADER_AUTHORIZATION_BASIC = "Basic";
const char* const ZCS_HTTP_HEADER_AUTHORIZATION_BEARER = "Bearer";
const char* const ZCS_HTTP_HEADER_CONTENT_TYPE_JSON = "application/json;charset=UTF-8";
// The content type must match the body: this one goes with name=value pairs, the one above with
// JSON text.
const char* const ZCS_HTTP_HEADER_CONTENT_TYPE_URL_ENCODE =
    "application/x-www-form-urlencoded;charset=UTF-8";
const char* const ZCS_HTTP_HEADER_NAME_AUTHROZATION = "Authorization";
// The header counts bytes, not characters: "é" in UTF-8 counts as 2.
const char* const ZCS_HTTP_HEADER_NAME_CONTENT_LENGTH = "Content-Length";
const char* const ZCS_HTTP_HEADER_NAME_CONTENT_TYPE = "Content-Type";
const char* const ZCS_HTTP_HEADER_NAME_USER_AGENT = "User-Agent";
const char* const ZCS_HTTP_REQUEST_METHOD_GET = "GET";
const char* const ZCS_HTTP_REQUEST_METHOD_POST = "POST";

// OAuth query names, reply charset and language codes.
const char* const ZCS_HTTP_REQUEST_QUERY_CLIENT_ID = "client_id";
// In an OAuth redirect this name arrives in place of the code when authorization fails, so it has
// to be looked for as well.
const char* const ZCS_HTTP_REQUEST_QUERY_ERROR = "error";
const char* const ZCS_HTTP_REQUEST_QUERY_REDIRECT_URI = "redirect_uri";
const char* const ZCS_HTTP_REQUEST_QUERY_RESPONSE_TYPE = "response_type";
// This is a value, not a name: the query reads "response_type=code".
const char* const ZCS_HTTP_REQUEST_QUERY_RESPONSE_TYPE_CODE = "code";
const char* const ZCS_HTTP_REQUEST_QUERY_SCOPE = "scope";
// The server returns this value unchanged, which lets the receiver match a redirect to the request
// that started it.
const char* const ZCS_HTTP_REQUEST_QUERY_STATE = "state";
const char* const ZCS_HTTP_RESPONSE_DEFAULT_CHARSET = "UTF-8";
const char* const ZCS_LANGUAGE_CODE_EN = "en";
const char* const ZCS_LANGUAGE_CODE_JA = "ja";

// Endpoints, error keys of the replies and reply keys.
const char* const ZCS_REQUEST_URI_DEVICE_REGISTRATION_ENDPOINT = "auth/oauth2/clients";
const char* const ZCS_REQUEST_URI_TOKEN_ENDPOINT_CLIENT_CREDENTIALS = "auth/oauth2/access_token";
const char* const ZCS_JSON_BODY_TOKEN_ERROR = "error";
const char* const ZCS_JSON_BODY_TOKEN_ERROR_DESCRIPTION = "error_description";
// Registration replies name their failure "reason" and "message", token replies "error" and
// "error_description", so the keys must be chosen by the endpoint that answered.
const char* const ZCS_JSON_BODY_REGISTRATION_ERROR = "reason";
const char* const ZCS_JSON_BODY_REGISTRATION_ERROR_DESCRIPTION = "message";
// The same text occurs under several names here. Compare contents, for example with strcmp,
// because == on these pointers compares addresses.
const char* const ZCS_KEY_CLIENT_ID = "client_id";
const char* const ZCS_KEY_CLIENT_SECRET = "client_secret";
const char* const ZCS_KEY_ACCESS_TOKEN = "access_token";
// OAuth gives a lifetime in seconds, not a point in time: 3600 received at second 1000 means
// expiry at 4600.
const char* const ZCS_KEY_EXPIRES = "expires_in";
const char* const ZCS_KEY_SCOPE = "scope";
const char* const ZCS_KEY_TOKEN_TYPE = "token_type";

// Error domain and user-information keys of the error list.
const char* const ZCS_APP_DOMAIN = "com.pelor.ubodatamanager.mobiletkp";
// These keys are upper case, and key lookup is normally case-sensitive, so "MESSAGE" here is not
// the reply key "message".
const char* const ZCS_USERINFO_MESSAGE = "MESSAGE";
const char* const ZCS_USERINFO_DESCRIPTION = "DESCRIPTION";
const char* const ZCS_USERINFO_HTTP_STATUS = "HTTP_STATUS";

// Store folders and files, text encodings and small texts.
const char* const ZCS_DIRECTORY_BASIC = "mobileTKP";
// The path already includes ZCS_DIRECTORY_BASIC; joining both would repeat "mobileTKP". The parent
// folder must exist before this one can be created.
const char* const ZCS_DIRECTORY_CREDENTIALS = "mobileTKP/credentials";
// File names carry no folder, so a path needs one put in front. Changing a name makes files stored
// under the old name unreachable.
const char* const ZCS_FILE_NAME_DEVICE_CREDENTIAL = "zcsDeviceCredential_2.plist";
const char* const ZCS_FILE_NAME_MOBILE_TKP_INFO = "zcsTkpinfo_2.plist";
const char* const ZCS_APPLICATION_DOCUMENT_DIR = "Library/Application Support/Pelor";
// The folder paths have no leading "/", so they depend on the base they are joined to; used alone
// they resolve against the working directory.
const char* const ZCS_APPLICATION_TEMP_DIR = "tmp";
const char* const ZCS_APPLICATION_CACHE_DIR = "Library/Caches";
const char* const ZCS_APPLICATION_PREFERENCES_DIR = "Library/Preferences";
const char* const ZCS_KEY_SERIAL_NUMBER = "serial_number";
const char* const ZCS_ENCODE_UTF_8 = "UTF-8";
const char* const ZCS_HYPHEN = "-";
const char* const ZCS_BRANK_STRING = "";
}
