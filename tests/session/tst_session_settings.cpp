#include "servers/Harness.h"
#include "support/Rows.h"
#include "support/ServerTarget.h"
#include "support/TestFiles.h"

#include "app/DataFolder.h"
#include "app/Profile.h"
#include "engine/RemoteConnection.h"
#include "engine/keys/KeyCertificate.h"
#include "sites/ConnectionTargets.h"

#include <QFile>
#include <QTemporaryDir>

namespace
{
const QString kPassphrase = "pass phrase 1";

void WriteSettings(const QString& section, const QList<QPair<QString, QVariant>>& values)
{
    for (const auto& [key, value] : values)
        QVERIFY(value.typeId() == QMetaType::Int ? WriteProfileInt(section, key, value.toInt())
                                                 : WriteProfileString(section, key, value.toString()));
}
} // namespace

class TestSessionSettings : public QObject
{
    Q_OBJECT

private:
    QString Path(const QString& name) const { return m_home.filePath(name); }

    QTemporaryDir m_home;

private Q_SLOTS:
    // An RSA key with a pass phrase and a self-signed certificate for it, a key without one, and a file
    // that is no key at all.
    void initTestCase()
    {
        qputenv("ZENTRAVA_HOME", m_home.path().toUtf8());
        CKeyCertificate key;
        QVERIFY(key.GenerateKey(KeyAlgorithm::Rsa, 2048).Ok());
        QVERIFY(key.WritePrivateKey(Path("client.key"), kPassphrase.toUtf8()).Ok());
        QVERIFY(key.WritePrivateKey(Path("plain.key")).Ok());
        CertificateRequest request;
        request.name = QStringLiteral("client");
        request.notBefore = QDateTime::currentDateTimeUtc().addDays(-1);
        request.notAfter = request.notBefore.addDays(30);
        QVERIFY(key.CreateSelfSigned(request).Ok() && key.WriteCertificate(Path("client.crt")).Ok());
        QVERIFY(TestFiles::WriteFile(Path("garbage.key"), "-----BEGIN PRIVATE KEY-----\nnot a key\n"));
    }

    void init() { QFile::remove(CDataFolder::SettingsFile()); }

    // Both security sections switched on but pointing at nothing loadable: only the protocol's own
    // section may report a failure.
    void protocolFollowsTheSiteType_data()
    {
        Columns<int, bool, int>({"siteType", "clearData", "protocol"});
        Row("1 implicit TLS ignores clear data", 1, true, 4);
        Row("2 explicit TLS", 2, false, 3);
        Row("2 with clear data", 2, true, 2);
        Row("3 SFTP", 3, false, 1);
        Row("-1 unknown", -1, true, 0);
    }

    void protocolFollowsTheSiteType()
    {
        QFETCH(int, siteType);
        QFETCH(bool, clearData);
        QFETCH(int, protocol);
        WriteSettings("SSL", {{"UseCertificate", 1}, {"PrivateKey", Path("missing.key")}});
        WriteSettings("SSH2", {{"PublicKeyAuthentication", 1}, {"PrivateKeyPath", Path("missing.key")}});
        CConnectionTarget component;
        component.protocol = FtpProtocol::ExplicitTls;
        const QString reason = ApplyProtocolSettings(component, siteType, clearData);
        QCOMPARE(int(component.protocol), protocol);
        QCOMPARE(reason.isEmpty(), protocol == 0);
    }

    // FTPS (site types 1 and 2) and SFTP (3): a key that loads is used, one that does not is named in the
    // returned reason (never with its pass phrase) and leaves no key on a component that had one before.
    // named: the file named in the reason, empty when none is returned; authentication: 0 password, 2 key.
    void keySettings_data()
    {
        Columns<int, int, int, QString, QString, QString, QString, int>(
            {"siteType", "use", "passwordToo", "keyFile", "certificateFile", "password", "named",
             "authentication"});
        Row("ftps off", 1, 0, 0, "client.key", "client.crt", kPassphrase, "", 0);
        Row("ftps key with pass phrase", 2, 1, 0, "client.key", "client.crt", kPassphrase, "", 2);
        Row("ftps key without pass phrase", 1, 1, 0, "plain.key", "client.crt", "", "", 2);
        Row("ftps wrong pass phrase", 2, 1, 0, "client.key", "client.crt", "wrong", "client.key", 0);
        Row("ftps no such key", 1, 1, 0, "missing.key", "client.crt", "", "missing.key", 0);
        Row("ftps not a key", 2, 1, 0, "garbage.key", "client.crt", "", "garbage.key", 0);
        Row("ftps no such certificate", 1, 1, 0, "plain.key", "missing.crt", "", "missing.crt", 0);
        Row("sftp off", 3, 0, 0, "client.key", "", kPassphrase, "", 0);
        Row("sftp key and password", 3, 1, 1, "client.key", "", kPassphrase, "", 0);
        Row("sftp key only", 3, 1, 0, "client.key", "", kPassphrase, "", 2);
        Row("sftp wrong pass phrase, password allowed", 3, 1, 1, "client.key", "", "wrong", "client.key", 0);
        // No password log-in in place of the key that failed.
        Row("sftp wrong pass phrase, key only", 3, 1, 0, "client.key", "", "wrong", "client.key", 2);
        Row("sftp not a key", 3, 1, 0, "garbage.key", "", "", "garbage.key", 2);
        Row("sftp no such key", 3, 1, 1, "missing.key", "", "", "missing.key", 0);
    }

    void keySettings()
    {
        QFETCH(int, siteType);
        QFETCH(int, use);
        QFETCH(int, passwordToo);
        QFETCH(QString, keyFile);
        QFETCH(QString, certificateFile);
        QFETCH(QString, password);
        QFETCH(QString, named);
        const bool applied = use == 1 && named.isEmpty();
        CConnectionTarget component;
        if (siteType != 3) // a component that carries the key of an earlier connection
        {
            WriteSettings("SSL", {{"UseCertificate", 1},
                                  {"PrivateKey", Path("plain.key")},
                                  {"Certificate", Path("client.crt")},
                                  {"Password", ""}});
            QVERIFY(ApplyProtocolSettings(component, siteType, false).isEmpty());
            QCOMPARE(component.authentication, FtpAuthentication::Key);
        }
        WriteSettings("SSL", {{"UseCertificate", use},
                              {"PrivateKey", Path(keyFile)},
                              {"Certificate", Path(certificateFile)},
                              {"Password", password}});
        WriteSettings("SSH2", {{"PublicKeyAuthentication", use},
                               {"PassAuthentication", passwordToo},
                               {"PrivateKeyPath", Path(keyFile)},
                               {"Password", password}});
        const QString returned = ApplyProtocolSettings(component, siteType, false);
        QVERIFY2(named.isEmpty() ? returned.isEmpty() : returned.contains(named), qPrintable(returned));
        QVERIFY(!returned.contains(kPassphrase));
        QTEST(int(component.authentication), "authentication");
        QCOMPARE(component.keyFile, applied ? Path(keyFile) : QString());
        QCOMPARE(component.certificateFile, applied && siteType != 3 ? Path(certificateFile) : QString());
    }

    // Stored types past the known ones leave the connection without a proxy.
    void proxyTypes_data()
    {
        Columns<int, int>({"stored", "type"});
        for (const auto& [stored, type] :
             {std::pair{0, 0}, {1, 1}, {5, 5}, {6, 100}, {8, 102}, {9, 0}, {-1, 0}})
            Row(qPrintable(QString::number(stored)), stored, type);
    }

    void proxyTypes()
    {
        QFETCH(int, stored);
        QFETCH(int, type);
        WriteSettings("Proxy", {{"ProxyType", stored},
                                {"ProxyHostName", "proxy.example"},
                                {"ProxyPort", 3128},
                                {"ProxyLogin", "pl"},
                                {"ProxyPassword", "pp"}});
        CConnectionTarget target;
        target.proxy.type = ProxyType::Socks5;
        ApplyProxySettings(target);
        const bool set = type != 0;
        QCOMPARE(
            QList<QVariant>({int(target.proxy.type), target.proxy.host, target.proxy.port, target.proxy.user,
                             target.proxy.password}),
            QList<QVariant>({type, set ? QByteArray("proxy.example") : QByteArray(), set ? 3128 : 0,
                             set ? QByteArray("pl") : QByteArray(), set ? QByteArray("pp") : QByteArray()}));
    }

    void passiveDataMode_data()
    {
        Columns<int, int, bool>({"programMode", "siteMode", "passive"});
        Row("site 0, program passive", 1, 0, true);
        Row("site 0, program active", 0, 0, false);
        Row("site 1", 1, 1, false);
        Row("site 2", 0, 2, true);
        Row("site 3", 0, 3, true);
    }

    void passiveDataMode()
    {
        QFETCH(int, programMode);
        QFETCH(int, siteMode);
        QVERIFY(WriteProfileInt("Settings", "DataMode", programMode));
        QTEST(IsPassiveDataMode(siteMode), "passive");
    }

    void keyOnlyLogInThroughTheSettings_data()
    {
        Columns<bool>({"loadable"});
        Row("harness key", true);
        Row("unloadable key", false);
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
        const QByteArray log = TestFiles::ReadFile(logFile).mid(logBefore); // this connection's part
        QVERIFY2(log.contains("Connection from 127.0.0.1"), log.constData());
        QCOMPARE(log.contains("Accepted publickey"), loadable);
        QVERIFY2(!log.contains("Failed password"), log.constData());
    }
};

QTEST_GUILESS_MAIN(TestSessionSettings)
#include "tst_session_settings.moc"
