/*
 * Stores, finds and clears passwords through libsecret's blocking calls, with the service and
 * account as the attributes that identify an item. Each call leaves its GError in a raw pointer
 * that an ErrorPointer takes over at once. store and lookup turn an error into a
 * SecretServiceError through fail, while remove and removeAll report it only in their return
 * value. removeAll first collects the account names and then clears them one by one.
 */
#include "Platform/SecretServiceStore.hpp"

#include <libsecret/secret.h>
#include <memory>
#include <vector>

namespace orvane::platform::SecretServiceStore {

namespace {

// Items carry the service and the account; the schema name keeps them apart from other
// programs' items that happen to use the same attribute names.
const SecretSchema& schema() {
    // Built once, on first use. The schema name is part of the match, so changing it would hide
    // the items already stored. The zeroed attributes after the second end the list.
    static const SecretSchema value = [] {
        SecretSchema made{};
        made.name = "ltd.vorn.Kestrin.GenericPassword";
        made.flags = SECRET_SCHEMA_NONE;
        made.attributes[0] = {"service", SECRET_SCHEMA_ATTRIBUTE_STRING};
        made.attributes[1] = {"account", SECRET_SCHEMA_ATTRIBUTE_STRING};
        return made;
    }();
    return value;
}

struct ErrorFree {
    void operator()(GError* error) const { g_error_free(error); }
};
using ErrorPointer = std::unique_ptr<GError, ErrorFree>;

bool isUnavailable(const GError& error) {
    // No session bus, or nothing owns the secrets name on it.
    return error.domain == G_IO_ERROR || error.domain == G_DBUS_ERROR ||
           (error.domain == G_SPAWN_ERROR);
}

// Takes ownership of the error, so it is freed as the exception leaves, after its text and code
// were copied. Without an error the code is -1 and the failure does not count as unavailable.
[[noreturn]] void fail(const char* action, ErrorPointer error) {
    const std::string message = std::string("Secret Service ") + action +
                                " failed: " + (error ? error->message : "unknown error");
    const int code = error ? error->code : -1;
    throw SecretServiceError(message, code, error ? isUnavailable(*error) : false);
}

struct PasswordFree {
    void operator()(gchar* password) const { secret_password_free(password); }
};

} // namespace

void store(const std::string& service, const std::string& account, const std::string& secret) {
    GError* raw = nullptr;
    // The label is only for display; lookups match on the attributes. The null after the last
    // attribute ends the argument list.
    const std::string label = service + " (" + account + ")";
    const gboolean stored = secret_password_store_sync(
        &schema(), SECRET_COLLECTION_DEFAULT, label.c_str(), secret.c_str(), nullptr, &raw,
        "service", service.c_str(), "account", account.c_str(), nullptr);
    ErrorPointer error(raw);
    if (!stored || error) {
        fail("store", std::move(error));
    }
}

std::optional<std::string> lookup(const std::string& service, const std::string& account) {
    GError* raw = nullptr;
    std::unique_ptr<gchar, PasswordFree> password(secret_password_lookup_nonpageable_sync(
        &schema(), nullptr, &raw, "service", service.c_str(), "account", account.c_str(), nullptr));
    ErrorPointer error(raw);
    // Checked before the password, since null alone only means that no item matched.
    if (error) {
        fail("lookup", std::move(error));
    }
    if (!password) {
        return std::nullopt;
    }
    return std::string(password.get());
}

bool remove(const std::string& service, const std::string& account) noexcept {
    GError* raw = nullptr;
    secret_password_clear_sync(&schema(), nullptr, &raw, "service", service.c_str(), "account",
                               account.c_str(), nullptr);
    ErrorPointer error(raw);
    // The call's own result is ignored because it is also false when nothing matched; only an
    // error means the item may still be there.
    return !error;
}

std::int64_t removeAll(const std::string& service) noexcept {
    GError* raw = nullptr;
    // SECRET_SEARCH_ALL is needed because the search otherwise stops at one match. Without the
    // flag to load secrets, it brings back only the items and their attributes.
    GList* found = secret_password_search_sync(&schema(), SECRET_SEARCH_ALL, nullptr, &raw,
                                               "service", service.c_str(), nullptr);
    ErrorPointer error(raw);
    if (error) {
        g_list_free_full(found, g_object_unref);
        return 0;
    }
    std::vector<std::string> accounts;
    for (GList* entry = found; entry != nullptr; entry = entry->next) {
        GHashTable* attributes = secret_retrievable_get_attributes(SECRET_RETRIEVABLE(entry->data));
        if (attributes != nullptr) {
            const auto* account =
                static_cast<const char*>(g_hash_table_lookup(attributes, "account"));
            if (account != nullptr) {
                // The string belongs to the attribute table, so it is copied before the table is
                // released.
                accounts.emplace_back(account);
            }
            g_hash_table_unref(attributes);
        }
    }
    g_list_free_full(found, g_object_unref);
    std::int64_t removed = 0;
    for (const auto& account : accounts) {
        GError* clearRaw = nullptr;
        const gboolean cleared =
            secret_password_clear_sync(&schema(), nullptr, &clearRaw, "service", service.c_str(),
                                       "account", account.c_str(), nullptr);
        ErrorPointer clearError(clearRaw);
        // With three accounts and a failure on the second, the result is 1 and the third is not
        // tried.
        if (!cleared || clearError) {
            break;
        }
        ++removed;
    }
    return removed;
}

} // namespace orvane::platform::SecretServiceStore
