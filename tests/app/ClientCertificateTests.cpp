#include "AppFakes.h"
#include "ClientCertificates.h"

#include <QJsonArray>
#include <QJsonObject>

#include <gtest/gtest.h>

namespace vellumbry::app::testing {
namespace {

    class NoVault final : public CertificateVault {
    public:
        void store(std::string_view, std::string_view, const UUID&) override { }
        std::optional<Item> read(const UUID&) const override { return std::nullopt; }
        void remove(const UUID& id) override { removed.push_back(id); }
        std::vector<UUID> removed;
    };

    QJsonObject stored(const UUID& id, const char* name)
    {
        return { { "id", QString::fromStdString(id.text()) }, { "hosts", QJsonArray { "api.test" } }, { "name", name },
            { "fileName", "a.p12" }, { "enabled", true } };
    }

}  // namespace

TEST(CertificateSettings, OneBadElementCostsNoOtherAndIsKept)
{
    vellumbry::testing::TempDir folder;
    Settings settings(folder / "settings.json");
    const UUID first = UUID::random();
    const UUID second = UUID::random();
    QJsonObject broken = stored(UUID::random(), "Broken");
    broken.remove("fileName");
    settings.set("clientCertificates", QJsonArray { stored(first, "One"), broken, stored(second, "Two") });

    auto vault = std::make_shared<NoVault>();
    CertificateSettings certificates(settings, vault);
    ASSERT_EQ(certificates.list().size(), 2u);
    EXPECT_EQ(certificates.list()[0].name, "One");
    EXPECT_EQ(certificates.list()[1].name, "Two");

    certificates.setEnabled(false, second);
    certificates.remove(first);
    EXPECT_EQ(vault->removed, std::vector<UUID> { first });
    const QJsonArray written = Settings(folder / "settings.json").value("clientCertificates").toArray();
    ASSERT_EQ(written.size(), 2);
    EXPECT_EQ(written[0].toObject().value("name").toString(), "Two");
    EXPECT_EQ(written[0].toObject().value("enabled").toBool(), false);
    EXPECT_EQ(written[1].toObject(), broken);
}

TEST(CertificateSettings, AnUnknownIdWritesNothing)
{
    vellumbry::testing::TempDir folder;
    Settings settings(folder / "settings.json");
    CertificateSettings certificates(settings, std::make_shared<NoVault>());
    certificates.setHosts({ "x.test" }, UUID::random());
    EXPECT_FALSE(std::filesystem::exists(folder / "settings.json"));
}

}  // namespace vellumbry::app::testing
