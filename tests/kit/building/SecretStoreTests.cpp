/*
 * Checks how secrets are kept by scope and name. Contract tests drive the memory and keyring
 * stores through one SecretStore interface, where setting std::nullopt deletes, and read back with
 * get, names and values. Further tests pin the scope of an environment, the layout of keyring
 * items, and the outcome of a failed move or an unreachable service. Tests that need a live
 * keyring skip when the first call throws SecretStoreError.
 */
#include "building/EnvironmentSecrets.h"
#include "building/KeyringSecretStore.h"
#include "building/MemorySecretStore.h"

#include <gtest/gtest.h>
#include <libsecret/secret.h>

#include <cstdlib>
#include <functional>
#include <memory>
#include <random>

namespace vellumbry {
namespace {

    using Names = std::vector<std::string>;

    // The random suffix keeps runs that share a keyring from seeing each other's items, which
    // would upset the exact lists and counts below.
    std::string testService()
    {
        std::random_device random;
        return "com.tarnquil.Vellumbry.tests." + std::to_string(random()) + std::to_string(random());
    }

    // Every store must behave alike; each test runs on the memory store and, where a Secret
    // Service answers, on the keyring under a service name of its own.
    class SecretStoreContract : public ::testing::TestWithParam<std::string> {
    protected:
        void SetUp() override
        {
            if (GetParam() == "memory") {
                store_ = std::make_unique<MemorySecretStore>();
                return;
            }
            auto keyring = std::make_unique<KeyringSecretStore>(testService());
            try {
                // This read shows whether the service answers and stores nothing. If it throws,
                // store_ stays null, which TearDown checks for because GoogleTest calls it after a
                // skip too.
                keyring->names("probe");
            } catch (const SecretStoreError& error) {
                GTEST_SKIP() << "No Secret Service is reachable (" << error.what()
                             << "); run the tests inside scripts/with-keyring.sh to cover the keyring.";
            }
            store_ = std::move(keyring);
        }

        void TearDown() override
        {
            if (!store_)
                return;
            // "S" does not cover "S/dev.yml", so each scope the contract tests write needs its own
            // entry, or its items stay in the keyring.
            for (const std::string scope : { "S", "S/dev.yml", "T" }) {
                for (const std::string& name : store_->names(scope))
                    store_->set(std::nullopt, name, scope);
            }
        }

        SecretStore& store() { return *store_; }

    private:
        std::unique_ptr<SecretStore> store_;
    };

    // "S" is a prefix of "S/dev.yml", so a store matching scopes by prefix would list "b" under
    // "S" and fail.
    TEST_P(SecretStoreContract, KeepsScopesApart)
    {
        store().set("x", "a", "S");
        store().set("y", "b", "S/dev.yml");
        EXPECT_EQ(store().names("S"), Names { "a" });
        EXPECT_EQ(store().names("S/dev.yml"), Names { "b" });
        EXPECT_EQ(store().values("S"), (SecretStore::Values { { "a", "x" } }));
        EXPECT_EQ(store().get("a", "S"), "x");
        EXPECT_EQ(store().get("a", "S/dev.yml"), std::nullopt);
        EXPECT_TRUE(store().names("T").empty());
    }

    // Written as zeta, alpha, mid and expected as alpha, mid, zeta, so insertion order cannot pass
    // for sorting. Deleting a name never stored must not throw.
    TEST_P(SecretStoreContract, ReplacesDeletesAndSorts)
    {
        store().set("first", "zeta", "S");
        store().set("second", "zeta", "S");
        store().set("v", "alpha", "S");
        store().set("ünïcode ✓", "mid", "S");
        EXPECT_EQ(store().get("zeta", "S"), "second");
        EXPECT_EQ(store().get("mid", "S"), "ünïcode ✓");
        EXPECT_EQ(store().names("S"), (Names { "alpha", "mid", "zeta" }));
        store().set(std::nullopt, "zeta", "S");
        store().set(std::nullopt, "never-stored", "S");
        EXPECT_EQ(store().get("zeta", "S"), std::nullopt);
        EXPECT_EQ(store().names("S"), (Names { "alpha", "mid" }));
    }

    TEST_P(SecretStoreContract, MovesAndCopiesBetweenScopes)
    {
        store().set("1", "a", "S");
        store().set("2", "b", "S");
        store().set("old", "b", "T");
        // A move onto the same scope must change nothing; writing each value and then deleting its
        // source would empty the scope.
        store().move("S", "S");
        EXPECT_EQ(store().names("S"), (Names { "a", "b" }));
        store().copy("S", "T");
        EXPECT_EQ(store().values("S"), store().values("T"));
        store().move("S", "S/dev.yml");
        EXPECT_TRUE(store().names("S").empty());
        EXPECT_EQ(store().values("S/dev.yml"), (SecretStore::Values { { "a", "1" }, { "b", "2" } }));
    }

    INSTANTIATE_TEST_SUITE_P(Stores, SecretStoreContract, ::testing::Values("memory", "keyring"),
        [](const auto& info) { return info.param; });

    // An environment's secrets are kept under its name, whatever its file is called; of two that
    // another program named alike, the one whose file is named after it keeps the name's scope.
    TEST(EnvironmentSecrets, AnEnvironmentsScopeIsItsNameWhateverItsFile)
    {
        // The order matters. Of the two environments named Prod, a.yml comes first, yet prod.yml
        // gets the name's scope because its file name matches apart from case. Neither x.yml nor
        // y.yml matches Same, so the first listed wins and y.yml falls back to its file scope, as
        // does an id not in the list.
        const std::vector<APIEnvironment> environments { APIEnvironment("New Environment.yml", "Local"),
            APIEnvironment("dev.yml", "Dev"), APIEnvironment("a.yml", "Prod"), APIEnvironment("prod.yml", "Prod"),
            APIEnvironment("x.yml", "Same"), APIEnvironment("y.yml", "Same") };
        const struct {
            std::string id;
            std::string scope;
        } cases[] {
            { "New Environment.yml", "S/environments/Local" },
            { "dev.yml", "S/environments/Dev" },
            { "a.yml", "S/a.yml" },
            { "prod.yml", "S/environments/Prod" },
            { "x.yml", "S/environments/Same" },
            { "y.yml", "S/y.yml" },
            { "gone.yml", "S/gone.yml" },
        };
        for (const auto& row : cases)
            EXPECT_EQ(EnvironmentSecrets::scope(environments, row.id, "S"), row.scope) << row.id;
        EXPECT_EQ(EnvironmentSecrets::fileScope("dev.yml", "S"), "S/dev.yml");
    }

    TEST(KeyringSecretStore, NameWithSeparatorIsReadableButNotListed)
    {
        KeyringSecretStore store(testService());
        try {
            // The literal is split because a hex escape takes every hex digit after it: \x1Fb
            // would be one escape, 1FB, not the separator followed by b.
            store.set("v", "a\x1F"
                           "b",
                "S");
        } catch (const SecretStoreError& error) {
            GTEST_SKIP() << "No Secret Service is reachable (" << error.what() << ").";
        }
        EXPECT_EQ(store.get("a\x1F"
                            "b",
                      "S"),
            "v");
        EXPECT_TRUE(store.names("S").empty());
        // names() leaves this entry out, so cleanup has to delete it by its exact name.
        store.set(std::nullopt,
            "a\x1F"
            "b",
            "S");
    }

    // Other keyring tools show and find the items by this layout.
    TEST(KeyringSecretStore, ItemsCarryServiceAccountAndLabel)
    {
        const std::string service = testService();
        KeyringSecretStore store(service);
        try {
            store.set("v1", "token", "S");
            store.set("v2", "token", "S");
        } catch (const SecretStoreError& error) {
            GTEST_SKIP() << "No Secret Service is reachable (" << error.what() << ").";
        }
        GError* error = nullptr;
        // The table frees its keys and values with g_free, so both must be heap copies from
        // g_strdup.
        GHashTable* query = g_hash_table_new_full(g_str_hash, g_str_equal, g_free, g_free);
        g_hash_table_insert(query, g_strdup("service"), g_strdup(service.c_str()));
        SecretService* secretService = secret_service_get_sync(SECRET_SERVICE_NONE, nullptr, &error);
        ASSERT_TRUE(secretService);
        // SECRET_SEARCH_ALL returns every match, not just the first, so the count of one proves
        // that the second set replaced the item.
        GList* items = secret_service_search_sync(secretService, nullptr, query, SECRET_SEARCH_ALL, nullptr, &error);
        ASSERT_EQ(error, nullptr);
        // Stops the test before items->data is read, since an empty GList is a null pointer.
        ASSERT_EQ(g_list_length(items), 1u);
        auto* item = SECRET_ITEM(items->data);
        gchar* label = secret_item_get_label(item);
        GHashTable* attributes = secret_item_get_attributes(item);
        EXPECT_STREQ(label, "Vellumbry: token");
        EXPECT_STREQ(static_cast<const char*>(g_hash_table_lookup(attributes, "account")), "S\x1Ftoken");
        g_free(label);
        g_hash_table_unref(attributes);
        g_list_free_full(items, g_object_unref);
        g_hash_table_unref(query);
        g_object_unref(secretService);
        store.set(std::nullopt, "token", "S");
    }

    // A store whose storage refuses one name: moving must not lose that value.
    class RefusingStore final : public SecretStore {
    public:
        explicit RefusingStore(std::string refused) : refused_(std::move(refused)) { }
        std::optional<std::string> get(const std::string& name, const std::string& scope) const override
        {
            return inner_.get(name, scope);
        }
        void set(const std::optional<std::string>& value, const std::string& name, const std::string& scope) override
        {
            // The inherited move runs on this override. Deletion still goes through, so a move
            // that removed the source despite the refused write would really lose the value.
            if (value && name == refused_)
                throw SecretStoreError(SecretStoreError::Kind::failed, "refused");
            inner_.set(value, name, scope);
        }
        Names names(const std::string& scope) const override { return inner_.names(scope); }
        MemorySecretStore& inner() { return inner_; }

    private:
        std::string refused_;
        MemorySecretStore inner_;
    };

    TEST(SecretStore, FailedMoveKeepsTheValueInTheOldScope)
    {
        RefusingStore store("b");
        store.set("1", "a", "S");
        store.inner().set("2", "b", "S");
        EXPECT_THROW(store.move("S", "T"), SecretStoreError);
        EXPECT_EQ(store.get("b", "S"), "2");
    }

    // Exits with 0 when every operation of a keyring store without a session bus fails with
    // the "unavailable" error that names the keyring.
    [[noreturn]] void exerciseUnreachableKeyring()
    {
        // This must come before the store first connects; the final 1 replaces an address
        // inherited from the environment.
        setenv("DBUS_SESSION_BUS_ADDRESS", "unix:path=/nonexistent/vellumbry-bus", 1);
        KeyringSecretStore store("com.tarnquil.Vellumbry.tests.unreachable");
        int errors = 0;
        const std::function<void()> operations[] = {
            [&] { store.set("v", "a", "S"); },
            [&] { store.set(std::nullopt, "a", "S"); },
            [&] { (void)store.get("a", "S"); },
            [&] { (void)store.names("S"); },
        };
        for (const auto& operation : operations) {
            // An operation that returns normally is not counted: if names gave an empty list,
            // errors would end at 3 and the exit code would be 1.
            try {
                operation();
            } catch (const SecretStoreError& error) {
                const std::string message = error.what();
                if (error.kind() == SecretStoreError::Kind::unavailable && message.find("keyring") != std::string::npos)
                    ++errors;
            }
        }
        // The 4 has to follow the number of entries in operations.
        std::exit(errors == 4 ? 0 : 1);
    }

    // Without a session bus the keyring store says so; it never reports a missing value or a
    // stored one. Runs in a fresh child process so no earlier connection is reused.
    TEST(KeyringSecretStoreDeathTest, UnreachableServiceIsAnError)
    {
        // The threadsafe style starts the test binary anew for the child; the fast style would
        // fork and inherit the parent's state.
        GTEST_FLAG_SET(death_test_style, "threadsafe");
        EXPECT_EXIT(exerciseUnreachableKeyring(), ::testing::ExitedWithCode(0), "");
    }

}  // namespace
}  // namespace vellumbry
