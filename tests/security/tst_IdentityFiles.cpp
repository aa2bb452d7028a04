#include "servers/Harness.h"
#include "support/Rows.h"
#include "support/ServerTarget.h"
#include "support/TestFiles.h"

#include "engine/RemoteConnection.h"
#include "security/IdentityFiles.h"
#include "security/TrustedCertificates.h"

#include <QDir>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTest>
#include <openssl/evp.h>
#include <openssl/x509.h>

Q_DECLARE_METATYPE(KeyPairAnswers)
Q_DECLARE_METATYPE(FtpStatus)

using namespace TestFiles;

namespace
{
const QByteArray kPem = "-----BEGIN CERTIFICATE-----\n"
                        "MIIBszCCAVmgAwIBAgIUQ2Vyd+/Ab2==\n"
                        "-----END CERTIFICATE-----\n";
} // namespace

class TestIdentityFiles : public QObject
{
    Q_OBJECT

    QString Path(const QString& name) const { return m_dir.filePath(name); }

    QString StoreFile() const { return Path("home/data/certifates.xml"); }

    QTemporaryDir m_dir;
    QByteArray m_named;          // the one made out for a host, ftp.example.test
    QDateTime m_before, m_after; // around the making of the client certificates

private Q_SLOTS:
    void initTestCase()
    {
        // The data folder does not exist yet: the Security folder is made with its parents.
        qputenv("ZENTRAVA_HOME", Path("home/data").toUtf8());
        // Client certificates: proftpd trusts the first two (one key with a pass phrase), never the third,
        // which is made out for a host.
        QByteArray trusted;
        m_before = QDateTime::currentDateTimeUtc().addSecs(-1);
        for (const QString name : {"plain", "protected", "ftp.example.test"})
        {
            CertificateAnswers answers;
            answers.name = name;
            answers.outputFolder = Path("clients");
            answers.bits = 2048;
            answers.passphrase = name == "protected" ? "client pass phrase" : "";
            answers.subject = {{CertificateField::City, "臺北"}, {CertificateField::CommonName, name}};
            const IdentityFiles files = GenerateCertificate(answers);
            QVERIFY2(files.Ok(), qPrintable(files.error));
            m_named = ReadFile(files.certificatePath);
            trusted += name == "ftp.example.test" ? QByteArray() : m_named;
        }
        m_after = QDateTime::currentDateTimeUtc().addSecs(1);
        QVERIFY(WriteFile(Path("trusted-clients.pem"), trusted));
        qputenv("ZENTRAVA_CLIENT_CA", Path("trusted-clients.pem").toUtf8());
    }
    void init() { QFile::remove(StoreFile()); }

    // Paths below the temporary folder (%1 in the refusals), where the files are written with their folders;
    // refused: what the refusal says, and nothing is written but a private key whose public key was refused.
    void keyPairs_data()
    {
        Columns<KeyPairAnswers, QString>({"answers", "refused"});
        Row("defaults", KeyPairAnswers{}, QString());
        Row("RSA, folders and pass phrase",
            KeyPairAnswers{KeyAlgorithm::Rsa, 2048, "pass phrase", "a/b/c/my.key", "x/y/my.pub"}, QString());
        Row("a file where a folder should be",
            KeyPairAnswers{KeyAlgorithm::Rsa, 1024, {}, "ok/id.key", "blocker/sub/id.pub"},
            QString("無法建立資料夾 \"%1/blocker/sub\""));
        Row("public key path is a folder", KeyPairAnswers{KeyAlgorithm::Rsa, 1024, {}, "ok/id.key", "ok"},
            QString("無法寫入公開金鑰 \"%1/ok\""));
        Row("size OpenSSL refuses",
            KeyPairAnswers{KeyAlgorithm::Dsa, 512, {}, "dsa512/id.key", "dsa512/id.pub"},
            QString("512 位元的 DSA"));
    }
    void keyPairs()
    {
        QFETCH(KeyPairAnswers, answers);
        QFETCH(QString, refused);
        QVERIFY(WriteFile(Path("blocker"), {}));
        const bool defaults = answers.privateKeyPath.isEmpty();
        if (!defaults)
        {
            answers.privateKeyPath = Path(answers.privateKeyPath);
            answers.publicKeyPath = Path(answers.publicKeyPath);
        }
        const IdentityFiles files = GenerateKeyPair(answers);
        QCOMPARE(files.privateKeyPath,
                 defaults ? Path("home/data/Security/identity.key") : answers.privateKeyPath);
        QCOMPARE(files.publicKeyPath,
                 defaults ? Path("home/data/Security/identity.pub") : answers.publicKeyPath);
        if (!refused.isEmpty())
        {
            QVERIFY2(!files.Ok() && files.error.contains(refused.replace("%1", m_dir.path())),
                     qPrintable(files.error));
            QCOMPARE(QFile::exists(answers.privateKeyPath), refused.contains("公開金鑰"));
            QVERIFY(!QFileInfo(answers.publicKeyPath).isFile());
            return;
        }
        QVERIFY2(files.Ok(), qPrintable(files.error));
        const bool plain = answers.passphrase.isEmpty();
        const bool openSsh = answers.type == KeyAlgorithm::Ed25519; // the default
        QVERIFY(ReadFile(files.privateKeyPath)
                    .startsWith(openSsh ? "-----BEGIN OPENSSH PRIVATE KEY-----\n"
                                : plain ? "-----BEGIN PRIVATE KEY-----\n"
                                        : "-----BEGIN ENCRYPTED PRIVATE KEY-----\n"));
        CKeyCertificate key;
        QCOMPARE(key.LoadPrivateKey(files.privateKeyPath).Ok(), plain);
        QVERIFY(key.LoadPrivateKey(files.privateKeyPath, answers.passphrase).Ok());
        if (openSsh)
            QCOMPARE(key.KeyType(), QByteArray("ssh-ed25519"));
        else
            QVERIFY(EVP_PKEY_is_a(key.PrivateKey(), answers.type == KeyAlgorithm::Rsa ? "RSA" : "DSA") &&
                    EVP_PKEY_get_bits(key.PrivateKey()) == answers.bits);
        // One authorized_keys line: type, key, user@host.
        const QByteArray line = ReadFile(files.publicKeyPath);
        QCOMPARE(line, files.publicKey);
        const QString pattern =
            "^" + QRegularExpression::escape(key.PublicKeyText()) + " [^ @\n]+@[^ \n]+\n$";
        QVERIFY2(QRegularExpression(pattern).match(QString::fromUtf8(line)).hasMatch(), line.constData());
    }

    // The output folder is below the temporary folder, empty: the default; folder: where the files go, or
    // "!" and what the refusal says, when nothing may be written.
    void certificateFiles_data()
    {
        Columns<QString, QString, QString, QString>({"output", "name", "country", "folder"});
        Row("trailing separators", QString("certs///"), QString("web"), QString(), QString("certs"));
        Row("no trailing separator", QString("deep/er/certs"), QString("web"), QString(),
            QString("deep/er/certs"));
        Row("default folder", QString(), QString("新憑證"), QString(), QString("home/data/Security"));
        Row("dots in the name", QString("certs3"), QString("my.site"), QString(), QString("certs3"));
        Row("empty name", QString("failures/inner"), QString(), QString(), QString("!憑證名稱"));
        Row("name with a separator", QString("failures/inner"), QString("../escape"), QString(),
            QString("!../escape"));
        Row("country refused", QString("failures/inner"), QString("bad"), QString("Taiwan"),
            QString("!國家「Taiwan」"));
    }
    void certificateFiles()
    {
        QFETCH(QString, output);
        QFETCH(QString, name);
        QFETCH(QString, country);
        QFETCH(QString, folder);
        CertificateAnswers answers;
        answers.name = name;
        answers.outputFolder = output.isEmpty() ? QString() : m_dir.path() + u'/' + output;
        if (!country.isEmpty())
            answers.subject.insert(CertificateField::Country, country);
        const IdentityFiles files = GenerateCertificate(answers);
        if (folder.startsWith('!'))
        {
            QVERIFY2(!files.Ok() && files.error.contains(folder.mid(1)), qPrintable(files.error));
            QCOMPARE(QDir(answers.outputFolder).entryList(QDir::Files), QStringList());
            QCOMPARE(QDir(Path("failures")).entryList(QDir::Files), QStringList());
            return;
        }
        QVERIFY2(files.Ok(), qPrintable(files.error));
        QCOMPARE(files.privateKeyPath, Path(folder + u'/' + name + ".key"));
        QCOMPARE(files.certificatePath, Path(folder + u'/' + name + ".crt"));
        QVERIFY(ReadFile(files.privateKeyPath).startsWith("-----BEGIN PRIVATE KEY-----\n"));
        QVERIFY(ReadFile(files.certificatePath).startsWith("-----BEGIN CERTIFICATE-----\n"));
    }

    // What is asked for goes into the files, valid from now until a year from today at noon, local time; and
    // proftpd's client certificate check takes them. Its refusals end the TLS handshake, before any password.
    void clientCertificates_data()
    {
        Columns<QString, QByteArray, FtpStatus>({"name", "passphrase", "status"}); // no name: no certificate
        Row("trusted, plain key", QString("plain"), QByteArray(), FtpStatus::Ok);
        Row("trusted, key with a pass phrase", QString("protected"), QByteArray("client pass phrase"),
            FtpStatus::Ok);
        Row("not trusted", QString("ftp.example.test"), QByteArray(), FtpStatus::Network);
        Row("no certificate", QString(), QByteArray(), FtpStatus::Network);
    }
    void clientCertificates()
    {
        QFETCH(QString, name);
        QFETCH(QByteArray, passphrase);
        const QString stem = Path("clients/" + name);
        CTestServer* proftpd = Harness::Require("proftpd-clientcert");
        QVERIFY(proftpd);
        CConnectionTarget target = ServerTarget(*proftpd, FtpProtocol::ExplicitTls, 20000);
        if (!name.isEmpty())
        {
            CKeyCertificate loaded;
            QVERIFY(loaded.LoadCertificate(stem + ".crt").Ok());
            QCOMPARE(loaded.LoadPrivateKey(stem + ".key").Ok(), passphrase.isEmpty());
            QVERIFY(loaded.LoadPrivateKey(stem + ".key", passphrase).Ok());
            QCOMPARE(EVP_PKEY_get_bits(loaded.PrivateKey()), 2048);
            QCOMPARE(X509_check_private_key(loaded.Certificate(), loaded.PrivateKey()), 1);
            QCOMPARE(loaded.SubjectText(), "L = 臺北, CN = " + name);
            QVERIFY(loaded.NotBefore() >= m_before && loaded.NotBefore() <= m_after);
            QCOMPARE(loaded.NotAfter().toLocalTime(),
                     QDateTime(QDate::currentDate().addYears(1), QTime(12, 0)));
            target.authentication = FtpAuthentication::Key;
            target.certificateFile = stem + ".crt";
            target.keyFile = stem + ".key";
            target.keyPassphrase = passphrase;
        }
        CRemoteConnection connection(target);
        connection.SetCertificateHook([](const ServerCertificate&) { return true; });
        FtpResult result = connection.Connect();
        if (result.Ok())
            result = connection.List().result;
        QFETCH(FtpStatus, status);
        QVERIFY2(result.status == status, qPrintable(result.message));
    }

    // Kept texts read back as they were written, escaped in the file; the same certificate whatever its line
    // ends or case.
    void addContainsRemove()
    {
        const QByteArray odd = "line <one> & \"two\"\nthird 憑證";
        CTrustedCertificates store;
        QCOMPARE(store.FilePath(), StoreFile());
        QVERIFY(!store.Load() && store.Certificates().isEmpty() && !store.Contains(kPem));
        QVERIFY(store.Add(kPem) && store.Add("second") && store.Add(odd));
        QVERIFY(store.Contains(QByteArray(kPem).replace("\n", "\r\n")) && store.Contains(kPem.toLower()));
        QVERIFY(!store.Contains(QByteArray(kPem).replace("Ab2", "Ab3")));
        QVERIFY(store.RemoveAt(1) && !store.RemoveAt(2) && !store.RemoveAt(-1));
        const QByteArray bytes = ReadFile(StoreFile());
        QVERIFY(bytes.startsWith("<?xml version=\"1.0\"?>\r\n<TRUSTED Description=\"Zentrava Pro Trusted "
                                 "Certificates\" >\r\n\t<CERTIFICATE>-----BEGIN CERTIFICATE-----\n"));
        QVERIFY(bytes.contains("line &lt;one&gt; &amp; \"two\"\nthird &#230;&#134;&#145;&#232;&#173;&#137;"));
        CTrustedCertificates reloaded;
        QVERIFY(reloaded.Load());
        QVERIFY(reloaded.Contains(QByteArray(kPem).replace("\n", "\r\n")));
        // The reader trims each text's ends, so the PEM's final line break is not kept.
        QCOMPARE(reloaded.Certificates(), QList<QByteArray>({kPem.trimmed(), odd}));
        // Any root name loads its certificates, whatever the case of their element names.
        QVERIFY(WriteFile(StoreFile(),
                          "<?xml version=\"1.0\"?>\r\n<OTHER>\r\n\t<certificate>one</certificate>\r\n"
                          "\t<NOTE>skip</NOTE>\r\n\t<CERTIFICATE>two</CERTIFICATE>\r\n</OTHER>\r\n"));
        QVERIFY(reloaded.Load());
        QCOMPARE(reloaded.Certificates(), QList<QByteArray>({"one", "two"}));
    }

    // An entry counts for the host and port it was accepted for, and for the hosts its certificate names;
    // one without a host (the older program's, an import) for those hosts only.
    void acceptsOnlyWhereItWasAcceptedOrNamed_data()
    {
        Columns<QByteArray, QByteArray, int, bool>({"storedHost", "host", "port", "accepted"});
        Row("same host and port", QByteArray("Files.LAN"), QByteArray("files.lan"), 21, true);
        Row("other port", QByteArray("files.lan"), QByteArray("files.lan"), 2121, false);
        Row("other host", QByteArray("files.lan"), QByteArray("127.0.0.1"), 21, false);
        Row("named host", QByteArray("files.lan"), QByteArray("FTP.example.test"), 990, true);
        Row("no host, unnamed", QByteArray(), QByteArray("files.lan"), 21, false);
        Row("no host, named", QByteArray(), QByteArray("ftp.example.test"), 21, true);
        Row("quote in host", QByteArray("a\" b=\"c"), QByteArray("a\" b=\"c"), 21, false);
    }
    void acceptsOnlyWhereItWasAcceptedOrNamed()
    {
        QFETCH(QByteArray, storedHost);
        QFETCH(QByteArray, host);
        QFETCH(int, port);
        CTrustedCertificates store;
        QCOMPARE(storedHost.isEmpty() ? store.Add(m_named) : store.Add(m_named, storedHost, 21),
                 !storedHost.contains('"'));
        QCOMPARE(ReadFile(StoreFile())
                     .contains("\t<CERTIFICATE Host=\"files.lan\" Port=\"21\" >-----BEGIN "
                               "CERTIFICATE-----"),
                 !storedHost.isEmpty() && !storedHost.contains('"'));
        CTrustedCertificates reloaded;
        reloaded.Load();
        QTEST(reloaded.Accepts(QByteArray(m_named).replace("\n", "\r\n"), host, quint16(port)), "accepted");
        QCOMPARE(reloaded.Contains(m_named), reloaded.Certificates().size() == 1);
        QVERIFY(!reloaded.Accepts(kPem, host, quint16(port)));
    }
};

QTEST_GUILESS_MAIN(TestIdentityFiles)
#include "tst_IdentityFiles.moc"
