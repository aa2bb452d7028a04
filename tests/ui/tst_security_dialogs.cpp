#include "platform/PrivateBus.h"
#include "support/ServerTarget.h"

#include "engine/RemoteConnection.h"
#include "security/IdentityFiles.h"
#include "security/TrustedCertificates.h"
#include "sites/ConnectionTargets.h"
#include "ui/options/CertificateManagerDlg.h"
#include "ui/options/KnownHostsDlg.h"
#include "ui/options/OptionsDlg.h"
#include "ui/options/OptionsSecuritySSH2Page.h"
#include "ui/options/OptionsSecuritySSLPage.h"

#include "WindowTestSupport.h"

#include <QMessageAuthenticationCode>

using namespace TestFiles;
using namespace WindowTestSupport;

namespace
{
// Answers a text question (a password) with the text given.
CModalAnswerer::Answer Type(const QString& text)
{
    return [text](QDialog* dialog)
    {
        auto* input = qobject_cast<QInputDialog*>(dialog);
        input ? input->setTextValue(text), input->accept() : dialog->reject();
    };
}

// The text of the wizard's named box or list; "text" sets it first.
QString Field(QObject* wizard, const QString& name, const QString& text = {})
{
    if (auto* combo = wizard->findChild<QComboBox*>(name))
        return text.isEmpty() ? combo->currentText() : (combo->setCurrentText(text), text);
    auto* edit = wizard->findChild<QLineEdit*>(name);
    if (!text.isEmpty())
        edit->setText(text);
    return edit->text();
}
} // namespace

class TestSecurityDialogs : public QObject
{
    Q_OBJECT

    CPrivateBus m_systemBus;
    std::optional<CFixture> m_fixture;
    CModalAnswerer& Answerer() { return m_fixture->answerer; }
    QString Home(const QString& name) const { return m_fixture->home.filePath(name); }

    // The options dialog's page, after the wizard its button runs was answered as given.
    template <typename Page>
    Page* RunWizard(COptionsDlg& options, int index, std::function<void(QWizard*)> steps)
    {
        options.ShowPage(index);
        auto* page = static_cast<Page*>(options.Page(index));
        // The steps run from the wizard's own loop, so that the answerer sees the messages they bring up.
        Answerer().Queue(
            [steps](QDialog* dialog)
            { QTimer::singleShot(0, dialog, [steps, dialog] { steps(qobject_cast<QWizard*>(dialog)); }); });
        if constexpr (std::is_same_v<Page, COptionsSecuritySSH2Page>)
            page->GenerateKeyPair();
        else
            page->GenerateCertificate();
        return page;
    }

private Q_SLOTS:
    void initTestCase()
    {
        QString error;
        QVERIFY2(m_systemBus.Start(&error), qPrintable(error));
        qputenv("DBUS_SYSTEM_BUS_ADDRESS", m_systemBus.Address().toUtf8());
    }
    void init() { m_fixture.emplace(); }
    void cleanup() { m_fixture.reset(); }

    // Each import in turn: what it answers to the questions asked, the message shown last and the rows
    // after it. The same certificate again in another form is refused, whatever its line ends or file type.
    void certificateManager()
    {
        QStringList made;
        for (const QString name : {"one", "two", "three"})
        {
            CertificateAnswers answers;
            answers.name = name;
            answers.outputFolder = Home("made");
            answers.subject = {{CertificateField::CommonName, name}};
            QVERIFY(GenerateCertificate(answers).Ok());
            made << Home("made/" + name);
        }
        QVERIFY(WriteFile(Home("one-crlf.pem"), ReadFile(made[0] + ".crt").replace("\n", "\r\n")));
        QVERIFY(WriteFile(Home("bad.crt"), "-----BEGIN CERTIFICATE-----\nnot one\n"));
        for (const QStringList& command :
             {QStringList{"x509", "-in", made[1] + ".crt", "-outform", "DER", "-out", Home("two.der")},
              {"pkcs12", "-export", "-in", made[2] + ".crt", "-inkey", made[2] + ".key", "-passout",
               "pass:secret", "-out", Home("three.p12")}})
            QCOMPARE(QProcess::execute("openssl", command), 0);

        CCertificateManagerDlg dialog;
        dialog.show();
        QTreeWidget* list = dialog.List();
        const struct
        {
            QString file;
            QStringList answers;
            QString shown; // the last question or message, empty: none
            int rows;
        } imports[] = {{"made/one.crt", {}, {}, 1},
                       {"one-crlf.pem", {}, "憑證已經存在！", 1},
                       {"two.der", {}, {}, 2},
                       {"three.p12", {"wrong", "secret"}, "匯入憑證", 3},
                       {"three.p12", {"secret"}, "憑證已經存在！", 3},
                       {"three.p12", {}, "匯入憑證", 3},
                       {"bad.crt", {}, "無法載入憑證", 3}};
        for (const auto& step : imports)
        {
            const qsizetype seen = Answerer().Seen().size();
            for (const QString& answer : step.answers)
                Answerer().Queue(Type(answer));
            dialog.Import(Home(step.file));
            const QStringList shown = Answerer().Seen().mid(seen);
            QVERIFY2(step.shown.isEmpty() ? shown.isEmpty() : shown.last().contains(step.shown),
                     qPrintable(step.file + ": " + shown.join(u'|')));
            QCOMPARE(list->topLevelItemCount(), step.rows);
        }
        CKeyCertificate three;
        QVERIFY(three.LoadCertificate(made[2] + ".crt").Ok());
        QCOMPARE(list->topLevelItem(2)->text(1), u"CN = three"_s);
        QCOMPARE(list->topLevelItem(2)->text(2), three.ExpiryText());
        SaveShot(dialog, u"certificate_manager.png"_s, {u"已安裝憑證"_s, u"CN = two"_s, u"匯入(I)"_s});

        QString contents;
        Answerer().Queue(
            [&contents](QDialog* shown)
            {
                contents = shown->windowTitle() + shown->findChild<QPlainTextEdit*>()->toPlainText();
                shown->accept();
            });
        dialog.ShowContents(1);
        QVERIFY2(contents.startsWith("Certificate Contents") && contents.contains("Subject: CN = two"),
                 qPrintable(contents));
        dialog.Export(2, Home("exported.crt"));
        QCOMPARE(ReadFile(Home("exported.crt")), three.Text());

        dialog.Delete(1);
        QCOMPARE(list->topLevelItemCount(), 2);
        QCOMPARE(list->topLevelItem(1)->text(1), u"CN = three"_s);
        CTrustedCertificates stored;
        QVERIFY(stored.Load());
        QCOMPARE(stored.Certificates(),
                 QList<QByteArray>({ReadFile(made[0] + ".crt").trimmed(), three.Text().trimmed()}));
    }

    // The key pair wizard's defaults make an Ed25519 key that logs in to sshd through a connection window;
    // the host key accepted there is listed with keys taken from ~/.ssh/known_hosts, and once deleted is
    // asked about again.
    void keyPairLogsInAndHostKeys()
    {
        CTestServer* sshd = Harness::Require("sshd");
        QVERIFY(sshd);
        COptionsDlg options;
        auto* page = RunWizard<COptionsSecuritySSH2Page>(
            options, COptionsDlg::Ssh2Page,
            [&](QWizard* wizard)
            {
                QCOMPARE(Field(wizard, "keyType"), u"Ed25519"_s);
                SaveShot(*wizard, u"key_wizard_1.png"_s, {u"金鑰類型(K)："_s, u"DSA 金鑰"_s});
                wizard->next();
                Field(wizard, "password", "pass phrase");
                Field(wizard, "confirmation", "pass phrasE");
                wizard->next();
                QCOMPARE(wizard->currentId(), 1);
                Field(wizard, "confirmation", "pass phrase");
                SaveShot(*wizard, u"key_wizard_2.png"_s, {u"確認密碼(C)："_s});
                wizard->next();
                QCOMPARE(Field(wizard, "privateKeyPath"), Home("Security/identity.key"));
                QVERIFY(!wizard->findChild<QComboBox*>("keyBits")->isEnabled());
                wizard->findChild<QCheckBox*>("handOver")->setChecked(true);
                SaveShot(*wizard, u"key_wizard_3.png"_s, {Home("Security/identity.pub"), u"1024"_s});
                wizard->button(QWizard::FinishButton)->click();
            });
        QCOMPARE(Answerer().Seen(), QStringList({"公開/私密金鑰產生器", "密碼不正確！"}));
        QCOMPARE(Field(page, "PrivateKeyPath"), Home("Security/identity.key"));
        QCOMPARE(Field(page, "Password"), u"pass phrase"_s);
        // Only the key can log in: the address's password is not sent.
        page->findChild<QCheckBox*>("PassAuthentication")->setChecked(false);
        options.accept();
        const QByteArray publicKey = ReadFile(Home("Security/identity.pub"));
        QVERIFY(publicKey.startsWith("ssh-ed25519 "));
        QFile authorized(sshd->Value("AUTHORIZED_KEYS"));
        QVERIFY(authorized.open(QIODevice::Append) && authorized.write(publicKey) == publicKey.size());
        authorized.close();

        const QString address = u"sftp://%1:wrong@127.0.0.1:%2%3"_s.arg(sshd->User())
                                    .arg(sshd->Port())
                                    .arg(sshd->Value("WORKDIR"));
        CMainFrame frame;
        frame.ShowWithSavedPlacement();
        const auto connect = [&]
        {
            Answerer().Queue([](QDialog* hostKey) { hostKey->accept(); });
            CChildFrame* window = OpenAndWait(frame, address);
            QVERIFY2(window, qPrintable(Answerer().Seen().join(u'|')));
        };
        connect();

        const QByteArray salt = "0123456789abcdefghij";
        const QByteArray hashed =
            "|1|" + salt.toBase64() + '|' +
            QMessageAuthenticationCode::hash("example.test", salt, QCryptographicHash::Sha1).toBase64();
        QVERIFY(QDir().mkpath(Home(".ssh")) &&
                WriteFile(Home(".ssh/known_hosts"), "# mine\n" + hashed + ' ' + publicKey));
        CKnownHostsDlg hosts;
        hosts.show();
        hosts.Import(Home(".ssh/known_hosts"));
        hosts.Import(Home(".ssh/known_hosts"));
        QCOMPARE(Answerer().Seen().mid(Answerer().Seen().size() - 2),
                 QStringList({"已從 \"" + Home(".ssh/known_hosts") + "\" 匯入 1 把主機金鑰。",
                              "已從 \"" + Home(".ssh/known_hosts") + "\" 匯入 0 把主機金鑰。"}));
        QTreeWidget* list = hosts.List();
        QCOMPARE(list->topLevelItemCount(), 2);
        QCOMPARE(list->topLevelItem(0)->text(0), u"127.0.0.1:%1"_s.arg(sshd->Port()));
        QVERIFY(list->topLevelItem(0)->text(2).startsWith("SHA256:"));
        QCOMPARE(list->topLevelItem(1)->text(0), u"（已雜湊的主機名稱）"_s);
        QCOMPARE(list->topLevelItem(1)->text(1), u"ssh-ed25519"_s);
        SaveShot(hosts, u"known_hosts.png"_s, {u"SHA256:"_s, u"（已雜湊的主機名稱）"_s});
        hosts.Delete(2);
        QCOMPARE(Answerer().Seen().last(), u"沒有這把主機金鑰"_s);
        hosts.Delete(0);
        QCOMPARE(list->topLevelItemCount(), 1);
        QCOMPARE(ReadFile(Home("known_hosts")), hashed + ' ' + publicKey);

        connect();
        QCOMPARE(Answerer().Seen().count("是否接受主機金鑰？"), 2);
    }

    // The certificate wizard's files are what proftpd takes as a client certificate.
    void certificateWizardForProftpd()
    {
        COptionsDlg options;
        auto* page = RunWizard<COptionsSecuritySSLPage>(
            options, COptionsDlg::SslPage,
            [&](QWizard* wizard)
            {
                QCOMPARE(Field(wizard, "certificateName"), u"新憑證"_s);
                QCOMPARE(Field(wizard, "outputFolder"), Home("Security"));
                QCOMPARE(wizard->findChild<QDateTimeEdit*>("expires")->dateTime(),
                         QDateTime(QDate::currentDate().addYears(1), QTime(12, 0)));
                Field(wizard, "certificateName", "client");
                Field(wizard, "outputFolder", Home("certs") + "//");
                Field(wizard, "keyBits", "2048");
                Field(wizard, "password", "key words");
                Field(wizard, "confirmation", "key words");
                SaveShot(*wizard, u"certificate_wizard_1.png"_s, {u"憑證名稱(C)："_s, u"2048"_s});
                wizard->next();
                Field(wizard, "commonName", "client");
                Field(wizard, "country", "TW");
                SaveShot(*wizard, u"certificate_wizard_2.png"_s, {u"通俗名稱(N)："_s, u"TW"_s});
                wizard->next();
                wizard->findChild<QCheckBox*>("handOver")->setChecked(true);
                wizard->findChild<QCheckBox*>("showCertificate")->setChecked(true);
                SaveShot(*wizard, u"certificate_wizard_3.png"_s, {u"檢視產生之憑證。(V)"_s, u"自我簽署"_s});
                wizard->button(QWizard::FinishButton)->click();
            });
        QCOMPARE(Answerer().Seen(), QStringList({"SSL憑證產生器", "這是您的憑證"}));
        QCOMPARE(Field(page, "Certificate"), Home("certs/client.crt"));
        QCOMPARE(Field(page, "PrivateKey"), Home("certs/client.key"));
        options.accept();

        qputenv("ZENTRAVA_CLIENT_CA", Home("certs/client.crt").toUtf8());
        CTestServer* proftpd = Harness::Require("proftpd-clientcert");
        QVERIFY(proftpd);
        CConnectionTarget target = ServerTarget(*proftpd, FtpProtocol::ExplicitTls, kWaitMs);
        QCOMPARE(ApplyProtocolSettings(target, 2, false), QString());
        CRemoteConnection connection(target);
        connection.SetCertificateHook([](const ServerCertificate&) { return true; });
        FtpResult result = connection.Connect();
        if (result.Ok())
            result = connection.List().result;
        QVERIFY2(result.Ok(), qPrintable(result.message));
    }
};

QTEST_MAIN(TestSecurityDialogs)
#include "tst_security_dialogs.moc"
