// The desktop's credential store through libsecret.
#include "platform/Keychain.h"

#include <libsecret/secret.h>

namespace pelor::ubodatamanager::platform {

namespace {

// Keeps secrets in the desktop's service through libsecret's blocking calls. Storing and looking
// up both identify an item by this schema and its "key" attribute, so changing either makes items
// stored earlier impossible to find. Failures arrive as a GError, which TakeMessage turns into
// text and frees.
const SecretSchema* ItemSchema() {
    static const SecretSchema schema = {
        "com.pelor.ubodatamanager.TokenProvider",
        SECRET_SCHEMA_NONE,
        {{"key", SECRET_SCHEMA_ATTRIBUTE_STRING}, {nullptr, SECRET_SCHEMA_ATTRIBUTE_STRING}},
        0,
        nullptr,
        nullptr,
        nullptr,
        nullptr,
        nullptr,
        nullptr,
        nullptr};
    return &schema;
}

// Takes ownership of error, which must not be used afterwards; a null error gives the fixed text.
std::string TakeMessage(GError* error) {
    std::string message = error && error->message ? error->message : "keychain failure";
    if (error) g_error_free(error);
    return message;
}

}  // namespace

KeychainResult KeychainStore(const std::string& key, const std::string& value) {
    GError* error = nullptr;
    const std::string label = "Pelor " + key;
    gboolean stored =
        secret_password_store_sync(ItemSchema(), SECRET_COLLECTION_DEFAULT, label.c_str(),
                                   value.c_str(), nullptr, &error, "key", key.c_str(), nullptr);
    if (stored && !error) return {true, {}};
    return {false, TakeMessage(error)};
}

std::optional<std::string> KeychainLookup(const std::string& key, std::string* message) {
    GError* error = nullptr;
    gchar* found =
        secret_password_lookup_sync(ItemSchema(), nullptr, &error, "key", key.c_str(), nullptr);
    if (error) {
        std::string text = TakeMessage(error);
        if (message) *message = text;
        if (found) secret_password_free(found);
        return std::nullopt;
    }
    // No match is not an error: message stays as the caller left it, which tells this case from a
    // failed lookup.
    if (!found) return std::nullopt;
    std::string value(found);
    secret_password_free(found);
    return value;
}

}  // namespace pelor::ubodatamanager::platform
