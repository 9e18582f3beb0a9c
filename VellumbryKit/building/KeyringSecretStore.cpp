/*
 * Reads, writes, deletes and lists secrets through libsecret's blocking calls. Each public method
 * connects, builds a query from attributes, makes its call and passes a failure to raise, which
 * turns the GError into a SecretStoreError. The composed account string ties the methods together:
 * get and set match it whole, while names takes it apart again to find a scope's secrets. GLib
 * objects are held by the smart pointers below, apart from the result list in names, which is
 * freed by hand.
 */
#include "building/KeyringSecretStore.h"

#include "base/UTF8.h"

#include <libsecret/secret.h>
#include <unicode/coll.h>

#include <algorithm>
#include <memory>

namespace vellumbry {

namespace {

    // Changing this character would cut the store off from the items already saved, since it is
    // part of their account attribute.
    constexpr char accountSeparator = '\x1F';

    const SecretSchema* schema()
    {
        // Static, so the pointer handed to libsecret stays valid after the call; the entry with a
        // null name ends the attribute list.
        static const SecretSchema value = {
            "com.tarnquil.Vellumbry.Secret",
            SECRET_SCHEMA_NONE,
            {
                { "service", SECRET_SCHEMA_ATTRIBUTE_STRING },
                { "account", SECRET_SCHEMA_ATTRIBUTE_STRING },
                { nullptr, SECRET_SCHEMA_ATTRIBUTE_STRING },
            },
        };
        return &value;
    }

    struct ErrorDeleter {
        void operator()(GError* error) const { g_error_free(error); }
    };
    struct ObjectDeleter {
        void operator()(gpointer object) const { g_object_unref(object); }
    };
    struct HashTableDeleter {
        void operator()(GHashTable* table) const { g_hash_table_unref(table); }
    };
    struct ValueDeleter {
        void operator()(SecretValue* value) const { secret_value_unref(value); }
    };
    using ErrorPointer = std::unique_ptr<GError, ErrorDeleter>;
    using ServicePointer = std::unique_ptr<SecretService, ObjectDeleter>;
    using AttributesPointer = std::unique_ptr<GHashTable, HashTableDeleter>;
    using ValuePointer = std::unique_ptr<SecretValue, ValueDeleter>;

    // Tells a keyring that can't be reached or doesn't answer from one that refused. In the D-Bus
    // domain just the listed codes count: an access denied, for example, is reported as a plain
    // failure with its detail.
    bool meansUnavailable(const GError& error)
    {
        if (error.domain == G_IO_ERROR || error.domain == G_SPAWN_ERROR)
            return true;
        if (error.domain != G_DBUS_ERROR)
            return false;
        switch (error.code) {
        case G_DBUS_ERROR_SERVICE_UNKNOWN:
        case G_DBUS_ERROR_NAME_HAS_NO_OWNER:
        case G_DBUS_ERROR_NO_SERVER:
        case G_DBUS_ERROR_DISCONNECTED:
        case G_DBUS_ERROR_FILE_NOT_FOUND:
        case G_DBUS_ERROR_SPAWN_EXEC_FAILED:
        case G_DBUS_ERROR_SPAWN_SERVICE_NOT_FOUND:
        case G_DBUS_ERROR_TIMEOUT:
        case G_DBUS_ERROR_TIMED_OUT:
        case G_DBUS_ERROR_NO_REPLY:
            return true;
        default:
            return false;
        }
    }

    // `failure` is the sentence for an operation the service refused, without a full stop.
    [[noreturn]] void raise(ErrorPointer error, const std::string& failure)
    {
        // The error may be null, as when set is told that nothing was stored but gets no reason.
        // The detail is then empty and the sentence ends with a full stop; otherwise it reads
        // "failure: detail".
        const std::string detail = error ? error->message : "";
        if (error && meansUnavailable(*error)) {
            throw SecretStoreError(SecretStoreError::Kind::unavailable,
                "The keyring isn’t available, so Vellumbry can’t read or save secrets. "
                "Start a Secret Service such as GNOME Keyring, then try again.",
                detail);
        }
        // Codes are numbered separately in each domain, so the code means something just after the
        // domain has matched.
        if (error && error->domain == SECRET_ERROR && error->code == SECRET_ERROR_IS_LOCKED) {
            throw SecretStoreError(
                SecretStoreError::Kind::locked, "The keyring is locked. Unlock it, then try again.", detail);
        }
        throw SecretStoreError(
            SecretStoreError::Kind::failed, detail.empty() ? failure + "." : failure + ": " + detail, detail);
    }

    ServicePointer connect()
    {
        GError* error = nullptr;
        SecretService* service = secret_service_get_sync(SECRET_SERVICE_OPEN_SESSION, nullptr, &error);
        if (!service)
            raise(ErrorPointer(error), "Vellumbry couldn’t open the keyring");
        return ServicePointer(service);
    }

    // Without an account the query matches every item of this service, which names needs. The
    // closing nullptr ends the variadic list and must stay last.
    AttributesPointer attributes(const std::string& service, const std::string* account)
    {
        if (account)
            return AttributesPointer(
                secret_attributes_build(schema(), "service", service.c_str(), "account", account->c_str(), nullptr));
        return AttributesPointer(secret_attributes_build(schema(), "service", service.c_str(), nullptr));
    }

    std::string account(const std::string& scope, const std::string& name)
    {
        return scope + accountSeparator + name;
    }

    void sortInStandardOrder(std::vector<std::string>& names)
    {
        UErrorCode status = U_ZERO_ERROR;
        // The root locale gives the same order whatever the user's language. Should ICU fail to
        // supply a collator, the names are sorted by bytes instead of the listing failing.
        std::unique_ptr<icu::Collator> collator(icu::Collator::createInstance(icu::Locale::getRoot(), status));
        if (U_FAILURE(status) || !collator) {
            std::sort(names.begin(), names.end());
            return;
        }
        // Compares runs of digits as numbers, so "key2" comes before "key10".
        collator->setAttribute(UCOL_NUMERIC_COLLATION, UCOL_ON, status);
        std::sort(names.begin(), names.end(), [&](const std::string& a, const std::string& b) {
            UErrorCode compareStatus = U_ZERO_ERROR;
            const UCollationResult order = collator->compareUTF8(a, b, compareStatus);
            if (order != UCOL_EQUAL)
                return order == UCOL_LESS;
            // Different names can rank equal in the collator; bytes then decide, because std::sort
            // promises no order among equals.
            return a < b;
        });
    }

}  // namespace

KeyringSecretStore::KeyringSecretStore(std::string service)
    : service_(std::move(service))
{
}

std::optional<std::string> KeyringSecretStore::get(const std::string& name, const std::string& scope) const
{
    const ServicePointer service = connect();
    const std::string itemAccount = account(scope, name);
    const AttributesPointer query = attributes(service_, &itemAccount);
    GError* error = nullptr;
    const ValuePointer value(secret_service_lookup_sync(service.get(), schema(), query.get(), nullptr, &error));
    if (error)
        raise(ErrorPointer(error), "Vellumbry couldn’t read “" + name + "” from the keyring");
    // No value and no error means that there is no such item, which isn't a failure.
    if (!value)
        return std::nullopt;
    gsize length = 0;
    const gchar* bytes = secret_value_get(value.get(), &length);
    // Copied by length, as set stores it, so a NUL byte inside the secret doesn't cut it short.
    std::string text(bytes, length);
    // Another program may have stored bytes that aren't UTF-8; such an item counts as having no
    // value.
    if (!isValidUTF8(text))
        return std::nullopt;
    return text;
}

void KeyringSecretStore::set(const std::optional<std::string>& value, const std::string& name, const std::string& scope)
{
    const ServicePointer service = connect();
    const std::string itemAccount = account(scope, name);
    const AttributesPointer query = attributes(service_, &itemAccount);
    GError* error = nullptr;
    // No value means delete, whereas an empty string is stored as an empty secret. Just the error
    // is checked, so deleting a secret that isn't there succeeds.
    if (!value) {
        secret_service_clear_sync(service.get(), schema(), query.get(), nullptr, &error);
        if (error)
            raise(ErrorPointer(error), "Vellumbry couldn’t delete “" + name + "” from the keyring");
        return;
    }
    const ValuePointer secret(secret_value_new(value->data(), static_cast<gssize>(value->size()), "text/plain"));
    const std::string label = "Vellumbry: " + name;
    // An item with the same attributes is replaced, so saving again doesn't pile up duplicates.
    const gboolean stored = secret_service_store_sync(service.get(), schema(), query.get(), SECRET_COLLECTION_DEFAULT,
        label.c_str(), secret.get(), nullptr, &error);
    if (!stored || error)
        raise(ErrorPointer(error), "Vellumbry couldn’t save “" + name + "” in the keyring");
}

std::vector<std::string> KeyringSecretStore::names(const std::string& scope) const
{
    const ServicePointer service = connect();
    // Attributes are matched whole and can't be searched by prefix, so all of the service's items
    // are fetched and filtered by scope below.
    const AttributesPointer query = attributes(service_, nullptr);
    GError* error = nullptr;
    // No flag asks to unlock or to load secrets: listing needs the attributes, not the values.
    GList* items = secret_service_search_sync(service.get(), schema(), query.get(), SECRET_SEARCH_ALL, nullptr, &error);
    if (error)
        raise(ErrorPointer(error), "Vellumbry couldn’t list the secrets in the keyring");
    // With the separator included, scope "a" doesn't pick up the items of scope "ab".
    const std::string prefix = scope + accountSeparator;
    std::vector<std::string> names;
    for (GList* item = items; item; item = item->next) {
        const AttributesPointer itemAttributes(secret_item_get_attributes(SECRET_ITEM(item->data)));
        const auto* itemAccount = static_cast<const char*>(g_hash_table_lookup(itemAttributes.get(), "account"));
        if (!itemAccount)
            continue;
        const std::string_view text(itemAccount);
        if (!text.starts_with(prefix))
            continue;
        const std::string_view name = text.substr(prefix.size());
        // A separator in the rest means a longer scope: with "/" standing for it, "a/b/c" is the
        // name c in scope "a/b", not "b/c" in scope "a".
        if (name.find(accountSeparator) == std::string_view::npos)
            names.emplace_back(name);
    }
    // Frees the list and its reference to each item; the names collected are copies and outlive
    // both.
    g_list_free_full(items, g_object_unref);
    sortInStandardOrder(names);
    return names;
}

}  // namespace vellumbry
