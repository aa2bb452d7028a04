#include "servers/Harness.h"
#include "support/ServerTarget.h"
#include "support/TestFiles.h"

#include "app/DataFolder.h"
#include "app/Profile.h"
#include "engine/RemoteConnection.h"
#include "engine/keys/KeyCertificate.h"
#include "sites/ConnectionTargets.h"

#include <QFile>
#include <QTemporaryDir>
#include <QTest>

namespace
{
const QString kPassphrase = "pass phrase 1";

void WriteSettings(const QString& section, const QList<QPair<QString, QVariant>>& values)
{
    for (const auto& [key, value] : values)
    {
        if (value.typeId() == QMetaType::Int)
            QVERIFY(WriteProfileInt(section, key, value.toInt()));
        else
            QVERIFY(WriteProfileString(section, key, value.toString()));
    }
}
} // namespace

class TestSessionSettings : public QObject
{
    Q_OBJECT

private:
    QString Path(const QString& name) const { return m_home.filePath(name); }

    QTemporaryDir m_home;

private Q_SLOTS:
    void initTestCase()
    {
        QVERIFY(m_home.isValid());
        qputenv("ZENTRAVA_HOME", m_home.path().toUtf8());
        // An RSA key with a pass phrase and a self-signed certificate for it, a key without one, and a file
        // that is no key at all.
        CKeyCertificate key;
        QVERIFY(key.GenerateKey(KeyAlgorithm::Rsa, 2048).Ok());
        QVERIFY(key.WritePrivateKey(Path("client.key"), kPassphrase.toUtf8()).Ok());
        QVERIFY(key.WritePrivateKey(Path("plain.key")).Ok());
        CertificateRequest request;
        request.name = QStringLiteral("client");
        request.notBefore = QDateTime::currentDateTimeUtc().addDays(-1);
        request.notAfter = request.notBefore.addDays(30);
        QVERIFY(key.CreateSelfSigned(request).Ok());
        QVERIFY(key.WriteCertificate(Path("client.crt")).Ok());
        QVERIFY(TestFiles::WriteFile(Path("garbage.key"), "-----BEGIN PRIVATE KEY-----\nnot a key\n"));
    }

    void init() { QFile::remove(CDataFolder::SettingsFile()); }

    void protocolFollowsTheSiteType_data()
    {
        QTest::addColumn<int>("siteType");
        QTest::addColumn<bool>("clearData");
        QTest::addColumn<int>("protocol");
        QTest::newRow("0 FTP") << 0 << false << 0;
        QTest::newRow("1 implicit TLS") << 1 << false << 4;
        QTest::newRow("1 ignores clear data") << 1 << true << 4;
        QTest::newRow("2 explicit TLS") << 2 << false << 3;
        QTest::newRow("2 with clear data") << 2 << true << 2;
        QTest::newRow("3 SFTP") << 3 << false << 1;
        QTest::newRow("4 unknown") << 4 << false << 0;
        QTest::newRow("-1 unknown") << -1 << true << 0;
    }

    void protocolFollowsTheSiteType()
    {
        QFETCH(int, siteType);
        QFETCH(bool, clearData);
        QFETCH(int, protocol);
        // Both security sections switched on but pointing at nothing loadable: only the protocol's own
        // section may report a failure.
        WriteSettings("SSL", {{"UseCertificate", 1}, {"PrivateKey", Path("missing.key")}});
        WriteSettings("SSH2", {{"PublicKeyAuthentication", 1}, {"PrivateKeyPath", Path("missing.key")}});
        CConnectionTarget component;
        component.protocol = FtpProtocol::ExplicitTls;
        const QString reason = ApplyProtocolSettings(component, siteType, clearData);
        QCOMPARE(int(component.protocol), protocol);
        QCOMPARE(reason.isEmpty(), protocol == 0);
    }

    void sslSettings_data()
    {
        QTest::addColumn<int>("use");
        QTest::addColumn<QString>("keyFile");
        QTest::addColumn<QString>("certificateFile");
        QTest::addColumn<QString>("password");
        QTest::addColumn<bool>("applied");
        QTest::addColumn<QString>("reason"); // part of the returned text; empty: none returned
        const auto row = [](const char* test, int use, const char* key, const char* certificate,
                            const QString& password, bool applied, const char* reason)
        {
            QTest::newRow(test) << use << QString(key) << QString(certificate) << password << applied
                                << QString(reason);
        };
        row("off", 0, "client.key", "client.crt", kPassphrase, false, "");
        row("key with pass phrase", 1, "client.key", "client.crt", kPassphrase, true, "");
        row("key without pass phrase", 1, "plain.key", "client.crt", "", true, "");
        row("wrong pass phrase", 1, "client.key", "client.crt", "wrong", false, "client.key");
        row("no such key", 1, "missing.key", "client.crt", "", false, "missing.key");
        row("not a key", 1, "garbage.key", "client.crt", "", false, "garbage.key");
        row("no such certificate", 1, "plain.key", "missing.crt", "", false, "missing.crt");
    }

    // Each time on a component that carries the key of an earlier connection.
    void sslSettings()
    {
        QFETCH(int, use);
        QFETCH(QString, keyFile);
        QFETCH(QString, certificateFile);
        QFETCH(QString, password);
        QFETCH(bool, applied);
        QFETCH(QString, reason);
        for (const int siteType : {1, 2})
        {
            WriteSettings("SSL", {{"UseCertificate", 1},
                                  {"PrivateKey", Path("plain.key")},
                                  {"Certificate", Path("client.crt")},
                                  {"Password", ""}});
            CConnectionTarget component;
            QVERIFY(ApplyProtocolSettings(component, siteType, false).isEmpty());
            QCOMPARE(component.authentication, FtpAuthentication::Key);
            WriteSettings("SSL", {{"UseCertificate", use},
                                  {"PrivateKey", Path(keyFile)},
                                  {"Certificate", Path(certificateFile)},
                                  {"Password", password}});
            const QString returned = ApplyProtocolSettings(component, siteType, false);
            QVERIFY2(reason.isEmpty() ? returned.isEmpty() : returned.contains(reason), qPrintable(returned));
            QVERIFY(!returned.contains(kPassphrase));
            QCOMPARE(component.authentication,
                     applied ? FtpAuthentication::Key : FtpAuthentication::Password);
            QCOMPARE(component.keyFile, applied ? Path(keyFile) : QString());
            QCOMPARE(component.certificateFile, applied ? Path(certificateFile) : QString());
        }
    }

    void ssh2Settings_data()
    {
        QTest::addColumn<int>("use");
        QTest::addColumn<int>("passwordToo");
        QTest::addColumn<QString>("keyFile");
        QTest::addColumn<QString>("password");
        QTest::addColumn<bool>("applied");
        QTest::addColumn<int>("authentication");
        const auto row = [](const char* test, int use, int passwordToo, const char* key,
                            const QString& password, bool applied, int authentication) {
            QTest::newRow(test) << use << passwordToo << QString(key) << password << applied
                                << authentication;
        };
        row("off", 0, 0, "client.key", kPassphrase, false, 0);
        row("key and password", 1, 1, "client.key", kPassphrase, true, 0);
        row("key only", 1, 0, "client.key", kPassphrase, true, 2);
        row("key without pass phrase", 1, 0, "plain.key", "", true, 2);
        row("wrong pass phrase, password allowed", 1, 1, "client.key", "wrong", false, 0);
        // No password log-in in place of the key that failed.
        row("wrong pass phrase, key only", 1, 0, "client.key", "wrong", false, 2);
        row("not a key", 1, 0, "garbage.key", "", false, 2);
        row("no such key", 1, 1, "missing.key", "", false, 0);
    }

    void ssh2Settings()
    {
        QFETCH(int, use);
        QFETCH(int, passwordToo);
        QFETCH(QString, keyFile);
        QFETCH(QString, password);
        QFETCH(bool, applied);
        WriteSettings("SSH2", {{"PublicKeyAuthentication", use},
                               {"PassAuthentication", passwordToo},
                               {"PrivateKeyPath", Path(keyFile)},
                               {"Password", password}});
        CConnectionTarget component;
        const QString returned = ApplyProtocolSettings(component, 3, false);
        QCOMPARE(returned.isEmpty(), use == 0 || applied);
        if (!returned.isEmpty())
            QVERIFY2(returned.contains(keyFile), qPrintable(returned));
        QVERIFY(!returned.contains(kPassphrase));
        QTEST(int(component.authentication), "authentication");
        QCOMPARE(component.keyFile, applied ? Path(keyFile) : QString());
    }

    // Stored types past the known ones leave the connection without a proxy.
    void proxyTypes()
    {
        WriteSettings("Proxy", {{"ProxyHostName", "proxy.example"},
                                {"ProxyPort", 3128},
                                {"ProxyLogin", "pl"},
                                {"ProxyPassword", "pp"}});
        const QList<QPair<int, int>> types{{0, 0},   {1, 1},   {2, 2},   {3, 3}, {4, 4},  {5, 5},
                                           {6, 100}, {7, 101}, {8, 102}, {9, 0}, {-1, 0}, {100, 0}};
        for (const auto& [stored, component] : types)
        {
            QVERIFY(WriteProfileInt("Proxy", "ProxyType", stored));
            CConnectionTarget target;
            target.proxy.type = ProxyType::Socks5;
            ApplyProxySettings(target);
            const bool set = component != 0;
            QCOMPARE(QList<QVariant>({int(target.proxy.type), target.proxy.host, target.proxy.port,
                                      target.proxy.user, target.proxy.password}),
                     QList<QVariant>({component, set ? QByteArray("proxy.example") : QByteArray(),
                                      set ? 3128 : 0, set ? QByteArray("pl") : QByteArray(),
                                      set ? QByteArray("pp") : QByteArray()}));
        }
    }

    void passiveDataMode_data()
    {
        QTest::addColumn<int>("programMode"); // -1: not stored, the default
        QTest::addColumn<int>("siteMode");
        QTest::addColumn<bool>("passive");
        QTest::newRow("site 0, default") << -1 << 0 << true;
        QTest::newRow("site 0, program passive") << 1 << 0 << true;
        QTest::newRow("site 0, program active") << 0 << 0 << false;
        QTest::newRow("site 0, program 2") << 2 << 0 << false;
        QTest::newRow("site 1") << 1 << 1 << false;
        QTest::newRow("site 2") << 0 << 2 << true;
        QTest::newRow("site 3") << 0 << 3 << true;
    }

    void passiveDataMode()
    {
        QFETCH(int, programMode);
        QFETCH(int, siteMode);
        if (programMode >= 0)
            QVERIFY(WriteProfileInt("Settings", "DataMode", programMode));
        QTEST(IsPassiveDataMode(siteMode), "passive");
    }

    void keyOnlyLogInThroughTheSettings_data()
    {
        QTest::addColumn<bool>("loadable");
        QTest::newRow("harness key") << true;
        QTest::newRow("unloadable key") << false;
    }

    // The settings drive a real log-in: key only, with a wrong password that must never reach the server.
    void keyOnlyLogInThroughTheSettings()
    {
        QFETCH(bool, loadable);
        CTestServer* sshd = Harness::Require("sshd");
        QVERIFY(sshd);
        WriteSettings("SSH2", {{"PublicKeyAuthentication", 1},
                               {"PassAuthentication", 0},
                               {"PrivateKeyPath",
                                loadable ? sshd->Value("KEY_ED25519_PASSPHRASE") : Path("garbage.key")},
                               {"Password", sshd->Value("KEY_PASSPHRASE")}});
        const QString logFile = sshd->Value("WORKDIR") + "/../server.log";
        const qsizetype logBefore = TestFiles::ReadFile(logFile).size();
        CConnectionTarget target = ServerTarget(*sshd, FtpProtocol::Sftp, 10000);
        QCOMPARE(ApplyProtocolSettings(target, 3, false).isEmpty(), loadable);
        target.password = "wrong password";
        CRemoteConnection connection(target);
        connection.SetHostKeyHook([](const SshHostKey&) { return true; });
        QCOMPARE(connection.Connect().Ok(), loadable);
        connection.Close();
        // This connection's part of the log.
        const QByteArray log = TestFiles::ReadFile(logFile).mid(logBefore);
        QVERIFY2(log.contains("Connection from 127.0.0.1"), log.constData());
        QCOMPARE(log.contains("Accepted publickey"), loadable);
        QVERIFY2(!log.contains("Failed password"), log.constData());
    }
};

QTEST_GUILESS_MAIN(TestSessionSettings)
#include "tst_session_settings.moc"
