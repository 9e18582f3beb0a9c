/*
 * Exercises client certificates from the plain text rules up to the widgets over a real model. The
 * text tests call CertificateTexts directly with fixed times and hosts. The fixture tests go the
 * user's way: pick() hands a file to the section and waits for the add sheet, add() fills it in
 * and waits for the import, and then the model's list, its vault and the section's rows are
 * compared. The import stores from a worker thread, so tests poll for its outcome instead of
 * reading it at once.
 */
#include "SheetTestSupport.h"

#include "sheets/CertificateTexts.h"
#include "sheets/ClientCertificatesSection.h"

#include "support/AccessibleActions.h"
#include "support/TestCertificates.h"
#include "widgets/RevealableSecureField.h"

#include <QApplication>
#include <QCheckBox>
#include <QDialog>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QTest>

#include <fstream>
#include <mutex>
#include <set>

namespace vellumbry::app::testing {
namespace {

using Clock = ClientCertificate::Clock;

TEST(CertificateTextRules, detailLineNamesTheFileAndTheExpiry)
{
    // The expected texts hold an English month name in US order, so the locale is passed in and
    // the machine's own plays no part.
    const QLocale english(QLocale::English, QLocale::UnitedStates);
    ClientCertificate certificate;
    certificate.fileName = "client.p12";
    // This moment is 17 March 2030 UTC, after the expiry set below, while 1'800'000'000 further
    // down is 15 January 2027, before it. One certificate so gives both "Expired" and "Expires".
    const Clock::time_point now = Clock::from_time_t(1'900'000'000);
    EXPECT_EQ(CertificateTexts::detailLine(certificate, now, english), QStringLiteral("client.p12"));
    // 1'893'456'000 is midnight UTC on 1 January 2030; four days and 43200 seconds more make noon
    // on the 5th. Noon leaves about twelve hours on either side, so a shift to a local time zone
    // within that range keeps the same date.
    certificate.expires = Clock::from_time_t(1'893'456'000 + 4 * 86400 + 43200); // 5 Jan 2030, noon UTC
    EXPECT_EQ(CertificateTexts::detailLine(certificate, now, english),
        QStringLiteral("client.p12 \u00B7 Expired Jan 5, 2030"));
    EXPECT_TRUE(CertificateTexts::hasExpired(certificate, now));
    EXPECT_EQ(CertificateTexts::detailLine(certificate, Clock::from_time_t(1'800'000'000), english),
        QStringLiteral("client.p12 \u00B7 Expires Jan 5, 2030"));
    // With no file name the line is the expiry alone, without the separating dot in front.
    certificate.fileName.clear();
    EXPECT_EQ(CertificateTexts::detailLine(certificate, now, english), QStringLiteral("Expired Jan 5, 2030"));
}

TEST(CertificateTextRules, committingHostsNormalisesRefusesAndLeavesBlanksAlone)
{
    // The hosts the certificate has before each commit. A commit reports new hosts only if they
    // differ from these.
    const std::vector<std::string> current { "api.example.com" };
    struct Case {
        const char* typed;
        std::vector<std::string> refused;
        std::optional<std::vector<std::string>> hosts;
        std::optional<QString> field;
    };
    // One refused entry blocks the whole commit: "api.example.com, host!" yields neither hosts nor
    // field text, although its first part is valid. "API.EXAMPLE.COM" normalises to the host
    // already there, so nothing is to be saved and only the field is rewritten. An empty field
    // changes nothing.
    const Case cases[] = {
        { "api.example.com, host!", { "host!" }, std::nullopt, std::nullopt },
        { "  *.Example.COM:8443  ", {}, std::vector<std::string> { "*.example.com:8443" },
            QStringLiteral("*.example.com:8443") },
        { "API.EXAMPLE.COM", {}, std::nullopt, QStringLiteral("api.example.com") },
        { "", {}, std::nullopt, std::nullopt },
    };
    for (const Case& entry : cases) {
        const auto commit = CertificateTexts::commitHosts(QString::fromUtf8(entry.typed), current);
        EXPECT_EQ(commit.refused, entry.refused) << entry.typed;
        EXPECT_EQ(commit.hosts, entry.hosts) << entry.typed;
        EXPECT_EQ(commit.fieldText, entry.field) << entry.typed;
    }
    // canAdd only tells blank text from typed text. A lone "*" passes it and is refused later by
    // addHosts, which also answers for text made of nothing but commas.
    EXPECT_FALSE(CertificateTexts::canAdd(QStringLiteral(" \t ")));
    EXPECT_TRUE(CertificateTexts::canAdd(QStringLiteral("*")));
    EXPECT_EQ(CertificateTexts::addHosts(QStringLiteral("*")).error, QStringLiteral("Not a host: *"));
    EXPECT_EQ(CertificateTexts::addHosts(QStringLiteral(", ,")).error, QStringLiteral("Add at least one host."));
}

// Holds one section over the model of the base fixture. Tests call show() first, because pick()
// and add() work on the section it creates.
class CertificatesSection : public SheetTest {
protected:
    void TearDown() override
    {
        // The section was built on a reference to the model, so it goes before the base fixture is
        // torn down. In a test that never called show() the pointer is null and the delete does
        // nothing.
        delete section;
        SheetTest::TearDown();
    }
    ClientCertificatesSection* show()
    {
        section = new ClientCertificatesSection(*model);
        section->show();
        return section;
    }
    std::filesystem::path writeFile(const std::string& name, const std::string& bytes)
    {
        const std::filesystem::path path = harness.home / name;
        // The stream is a temporary, closed at the end of this statement, so the bytes are on disk
        // before the path is handed out. Writing to the same name again replaces the earlier file.
        std::ofstream(path, std::ios::binary) << bytes;
        return path;
    }
    AddCertificateSheet* pick(const std::filesystem::path& path)
    {
        // The file is read after pickFile returns, so the sheet turns up later and has to be
        // waited for. The result is null if it did not come in time.
        section->pickFile(QString::fromStdString(path.string()));
        EXPECT_TRUE(waitFor([&] { return section->addSheet() != nullptr; }));
        return section->addSheet();
    }
    // Fills the sheet in, presses "Add" with the keyboard and waits for the import to end.
    void add(AddCertificateSheet* sheet, const QString& password, const QString& hosts)
    {
        sheet->passwordField()->setText(password);
        sheet->hostsField()->setText(hosts);
        sheet->addButton()->setFocus(Qt::TabFocusReason);
        // The button must really hold the focus before the key press, since the failure test
        // checks that the focus is back on it after the import.
        ASSERT_TRUE(waitFor([&] { return sheet->addButton()->hasFocus(); }));
        QTest::keyClick(sheet->addButton(), Qt::Key_Space);
        // A successful import closes the sheet and a failed one leaves it open but no longer
        // working, so either state ends the wait. The section is asked each time, because the
        // sheet passed in may be gone by then.
        EXPECT_TRUE(waitFor([&] { return !section->addSheet() || !section->addSheet()->isWorking(); }));
        settle();
    }

    QPointer<ClientCertificatesSection> section;
    // Its common name is what the imported certificate is called in the list, which is why tests
    // expect "Client One".
    vellumbry::testing::TestIdentity identity { { .commonName = "Client One" } };
};

TEST_F(CertificatesSection, addsTheFileWithOneNormalisedPatternPerHostAndPort)
{
    show();
    EXPECT_TRUE(section->rows().empty());
    AddCertificateSheet* sheet = pick(writeFile("client.p12", identity.pkcs12("pw")));
    ASSERT_NE(sheet, nullptr);
    EXPECT_FALSE(sheet->addButton()->isEnabled());
    // Both entries mean the same host and port: the first loses its capitals and its path and then
    // equals the second, so a single pattern is left.
    add(sheet, QStringLiteral("pw"), QStringLiteral("API.Example.com:8443/path, api.example.com:8443"));

    EXPECT_EQ(section->addSheet(), nullptr);
    const auto& list = model->certificates().list();
    ASSERT_EQ(list.size(), 1U);
    EXPECT_EQ(list[0].hosts, std::vector<std::string> { "api.example.com:8443" });
    EXPECT_EQ(list[0].name, "Client One");
    EXPECT_EQ(list[0].fileName, "client.p12");
    EXPECT_TRUE(list[0].enabled);
    // The passphrase is looked up in the vault under the certificate's id; the list entry is what
    // leads to it.
    const auto stored = model->certificates().vault().read(list[0].id);
    ASSERT_TRUE(stored);
    EXPECT_EQ(stored->passphrase, "pw");
    ASSERT_EQ(section->rows().size(), 1U);
    EXPECT_EQ(section->rows()[0]->hostsField()->text(), QStringLiteral("api.example.com:8443"));
    EXPECT_TRUE(section->rows()[0]->toggle()->isChecked());

    // The same file again is a second certificate with its own keyring item.
    add(pick(writeFile("client.p12", identity.pkcs12("pw"))), QStringLiteral("pw"), QStringLiteral("b.test"));
    ASSERT_EQ(model->certificates().list().size(), 2U);
    EXPECT_NE(model->certificates().list()[1].id, list[0].id);
}

TEST_F(CertificatesSection, importFailuresKeepTheSheetOpenWithTheirSentence)
{
    show();
    struct Case {
        std::string bytes;
        const char* password;
        const char* hosts;
        QString error;
    };
    // The first three cases fail on the file itself: wrong password, unreadable bytes, a
    // certificate without its key. The last has a good file and password and fails on one bad
    // host, though "a.test" beside it is valid.
    const Case cases[] = {
        { identity.pkcs12("right"), "wrong", "a.test", QStringLiteral("The password isn\u2019t right for this file.") },
        { "not a certificate", "", "a.test",
            QStringLiteral("This isn\u2019t a .p12 or .pfx file Vellumbry can read.") },
        { identity.pkcs12WithoutKey("pw"), "pw", "a.test",
            QStringLiteral("This file has no certificate with a private key in it. Export the certificate together "
                           "with its key.") },
        { identity.pkcs12("pw"), "pw", "a.test, host!", QStringLiteral("Not a host: host!") },
    };
    for (const Case& entry : cases) {
        AddCertificateSheet* sheet = pick(writeFile("file.p12", entry.bytes));
        ASSERT_NE(sheet, nullptr);
        add(sheet, QString::fromUtf8(entry.password), QString::fromUtf8(entry.hosts));
        // It must be the very same sheet, not a new one, so that what was typed is still there to
        // be corrected.
        ASSERT_EQ(section->addSheet(), sheet) << entry.hosts;
        EXPECT_EQ(sheet->errorLine()->text(), entry.error);
        EXPECT_EQ(sheet->passwordField()->text(), QString::fromUtf8(entry.password));
        EXPECT_EQ(sheet->hostsField()->text(), QString::fromUtf8(entry.hosts));
        // Disabled while it worked, Add has the focus again, to be pressed once the error is mended.
        const QWidget* focused = QApplication::focusWidget();
        EXPECT_TRUE(sheet->addButton()->hasFocus())
            << entry.error.toStdString() << ": the focus is on "
            << (focused ? focused->metaObject()->className() + (" " + focused->accessibleName().toStdString())
                        : std::string("nothing"));
        EXPECT_TRUE(model->certificates().list().empty());
        // The sheet goes together with the widget around it. If it stayed, pick() would find a
        // sheet at once in the next round and return the old one.
        delete sheet->parentWidget();
        settle();
    }
}

TEST_F(CertificatesSection, anUnreadableFileShowsWhyAndOpensNoSheet)
{
    show();
    section->pickFile(QString::fromStdString((harness.home / "missing.p12").string()));
    EXPECT_TRUE(waitFor([&] { return !section->readErrorLine()->isHidden(); }));
    // Only the beginning is compared, because the reason after the colon is not fixed by this
    // test.
    EXPECT_TRUE(
        section->readErrorLine()->text().startsWith(QStringLiteral("Couldn\u2019t read \u201Cmissing.p12\u201D: ")));
    EXPECT_EQ(section->addSheet(), nullptr);
}

TEST_F(CertificatesSection, aRowCommitsItsHostsAndRemovesOnlyWhenConfirmed)
{
    ClientCertificate certificate;
    certificate.name = "Client One";
    certificate.fileName = "client.p12";
    certificate.hosts = { "api.example.com" };
    // The vault item and the list entry are put in place under the same id before show(), so the
    // section has a row from the start.
    model->certificates().vault().store("bytes", "pw", certificate.id);
    model->certificates().setList({ certificate });
    model->certificates().save();
    show();
    ASSERT_EQ(section->rows().size(), 1U);
    CertificateRow* row = section->rows()[0];

    // A valid host next to a bad one: the row shows the bad one, and the model keeps its old hosts
    // as a whole.
    row->hostsField()->setText(QStringLiteral("api.example.com, host!"));
    row->commitHosts();
    EXPECT_EQ(row->invalidLine()->text(), QStringLiteral("Not a host: host!"));
    EXPECT_FALSE(row->invalidLine()->isHidden());
    EXPECT_EQ(model->certificates().list()[0].hosts, certificate.hosts);

    row->hostsField()->setText(QStringLiteral("  *.Example.COM  "));
    row->commitHosts();
    EXPECT_TRUE(row->invalidLine()->isHidden());
    EXPECT_EQ(model->certificates().list()[0].hosts, std::vector<std::string> { "*.example.com" });
    EXPECT_EQ(row->hostsField()->text(), QStringLiteral("*.example.com"));

    row->toggle()->click();
    EXPECT_FALSE(model->certificates().list()[0].enabled);
    // A screen reader's Toggle changes the box without a click: the certificate follows it too.
    ASSERT_TRUE(toggleAsAssistiveTechnology(row->toggle()));
    EXPECT_TRUE(model->certificates().list()[0].enabled);
    EXPECT_TRUE(row->toggle()->isChecked());

    row->removeButton()->click();
    auto* question = row->findChild<QMessageBox*>(QStringLiteral("removeQuestion"));
    ASSERT_NE(question, nullptr);
    // Cancel is the default button, so pressing Enter by habit does not remove the certificate.
    EXPECT_EQ(question->defaultButton()->text(), QStringLiteral("Cancel"));
    question->defaultButton()->click();
    settle();
    EXPECT_EQ(model->certificates().list().size(), 1U);

    row->removeButton()->click();
    question = row->findChild<QMessageBox*>(QStringLiteral("removeQuestion"));
    ASSERT_NE(question, nullptr);
    buttonTitled(question, QStringLiteral("Remove"))->click();
    settle();
    EXPECT_TRUE(model->certificates().list().empty());
    // Removing the certificate takes its vault item along; otherwise the key would stay in the
    // keyring with no row left to delete it.
    EXPECT_FALSE(model->certificates().vault().read(certificate.id));
    EXPECT_TRUE(section->rows().empty());
}

} // namespace
} // namespace vellumbry::app::testing

namespace vellumbry::app::testing {
namespace {

// The memory vault, counting what it stored, whatever the id.
class WatchedVault final : public CertificateVault {
public:
    void store(std::string_view p12, std::string_view passphrase, const UUID& id) override
    {
        // The inner vault is changed before the counters, here and in remove(). Once stores()
        // reads 1 the item is really in, and once holdsAny() is false it is really out.
        inner_.store(p12, passphrase, id);
        const std::lock_guard lock(mutex_);
        held_.insert(id);
        ++stores_;
    }
    std::optional<Item> read(const UUID& id) const override { return inner_.read(id); }
    void remove(const UUID& id) override
    {
        inner_.remove(id);
        const std::lock_guard lock(mutex_);
        held_.erase(id);
    }
    int stores() const
    {
        // The test polls from its own thread while the import writes, so even this plain read
        // takes the lock.
        const std::lock_guard lock(mutex_);
        return stores_;
    }
    bool holdsAny() const
    {
        const std::lock_guard lock(mutex_);
        return !held_.empty();
    }

private:
    MemoryCertificateVault inner_;
    mutable std::mutex mutex_; // guards held_ and stores_, written on the import's worker
    std::set<UUID> held_;
    int stores_ = 0;
};

class CancelledImport : public CertificatesSection {
protected:
    void SetUp() override
    {
        // The vault has to be in the harness before the base SetUp runs, so that what is set up
        // there uses this one.
        harness.vault = vault;
        CertificatesSection::SetUp();
    }
    std::shared_ptr<WatchedVault> vault = std::make_shared<WatchedVault>();
};

} // namespace

// Cancel while the sheet adds: the import may still store the file, but nothing of it stays in
// the keyring and no row appears.
TEST_F(CancelledImport, cancellingTheSheetWhileItAddsLeavesNothingInTheKeyring)
{
    show();
    AddCertificateSheet* sheet = pick(writeFile("client.p12", identity.pkcs12("pw")));
    ASSERT_NE(sheet, nullptr);
    sheet->passwordField()->setText(QStringLiteral("pw"));
    sheet->hostsField()->setText(QStringLiteral("a.test"));
    // add() is not used here, because it waits until the import has ended and Cancel has to come
    // before that.
    sheet->addButton()->click();
    QPushButton* cancel = nullptr;
    for (QPushButton* button : sheet->findChildren<QPushButton*>()) {
        if (button->text() == QStringLiteral("Cancel"))
            cancel = button;
    }
    ASSERT_NE(cancel, nullptr);
    cancel->click();
    EXPECT_TRUE(waitFor([&] { return section->addSheet() == nullptr; }));
    // The store has to be seen first. holdsAny() is also false before anything was stored, so
    // without this wait the next check could pass before the import reached the vault.
    EXPECT_TRUE(waitFor([&] { return vault->stores() == 1; }, std::chrono::seconds(20)));
    EXPECT_TRUE(waitFor([&] { return !vault->holdsAny(); }, std::chrono::seconds(20)));
    settle();
    EXPECT_TRUE(model->certificates().list().empty());
    EXPECT_TRUE(section->rows().empty());
}

} // namespace vellumbry::app::testing
