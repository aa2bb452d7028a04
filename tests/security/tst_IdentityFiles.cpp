#include "support/Rows.h"
#include "support/TestFiles.h"

#include "security/IdentityFiles.h"
#include "security/TrustedCertificates.h"

#include <QDir>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>
#include <openssl/evp.h>
#include <openssl/x509.h>

Q_DECLARE_METATYPE(KeyPairAnswers)

using namespace TestFiles;

namespace
{
const QByteArray kPem = "-----BEGIN CERTIFICATE-----\n"
                        "MIIBszCCAVmgAwIBAgIUQ2Vyd+/Ab2==\n"
                        "-----END CERTIFICATE-----\n";

QByteArray WithCrLf(QByteArray text)
{
    return text.replace("\n", "\r\n");
}
} // namespace

class TestIdentityFiles : public QObject
{
    Q_OBJECT

    QString Path(const QString& name) const { return m_dir.filePath(name); }

    QString StoreFile() const { return Path("home/data/certifates.xml"); }

    QTemporaryDir m_dir;
    QByteArray m_named; // a certificate made out for ftp.example.test alone

private Q_SLOTS:
    void initTestCase()
    {
        // The data folder does not exist yet: the Security folder is made with its parents.
        qputenv("ZENTRAVA_HOME", Path("home/data").toUtf8());
        QProcess openssl;
        openssl.start("openssl",
                      {"req", "-x509", "-newkey", "ec", "-pkeyopt", "ec_paramgen_curve:P-256", "-nodes",
                       "-subj", "/CN=ftp.example.test", "-days", "1", "-keyout", "/dev/null", "-out", "-"});
        QVERIFY(openssl.waitForFinished(60000) && openssl.exitCode() == 0);
        m_named = openssl.readAllStandardOutput();
    }
    void init() { QFile::remove(StoreFile()); }

    // Paths below the temporary folder; the files are written with their folders.
    void keyPairs_data()
    {
        Columns<KeyPairAnswers, QByteArray, QString, QString>(
            {"answers", "algorithm", "privateKey", "publicKey"});
        Row("defaults", KeyPairAnswers{}, QByteArray("DSA"), QString("home/data/Security/identity.key"),
            QString("home/data/Security/identity.pub"));
        Row("RSA, folders and pass phrase",
            KeyPairAnswers{KeyAlgorithm::Rsa, 2048, "pass phrase", "a/b/c/my.key", "x/y/my.pub"},
            QByteArray("RSA"), QString("a/b/c/my.key"), QString("x/y/my.pub"));
    }
    void keyPairs()
    {
        QFETCH(KeyPairAnswers, answers);
        QFETCH(QByteArray, algorithm);
        if (!answers.privateKeyPath.isEmpty())
        {
            answers.privateKeyPath = Path(answers.privateKeyPath);
            answers.publicKeyPath = Path(answers.publicKeyPath);
        }
        const IdentityFiles files = GenerateKeyPair(answers);
        QVERIFY2(files.Ok(), qPrintable(files.error));
        QTEST(files.privateKeyPath.mid(m_dir.path().size() + 1), "privateKey");
        QTEST(files.publicKeyPath.mid(m_dir.path().size() + 1), "publicKey");
        const bool plain = answers.passphrase.isEmpty();
        QVERIFY(ReadFile(files.privateKeyPath)
                    .startsWith(plain ? "-----BEGIN PRIVATE KEY-----\n"
                                      : "-----BEGIN ENCRYPTED PRIVATE KEY-----\n"));
        CKeyCertificate key;
        QCOMPARE(key.LoadPrivateKey(files.privateKeyPath).Ok(), plain);
        QVERIFY(key.LoadPrivateKey(files.privateKeyPath, answers.passphrase).Ok());
        QVERIFY(EVP_PKEY_is_a(key.PrivateKey(), algorithm.constData()));
        QCOMPARE(EVP_PKEY_get_bits(key.PrivateKey()), answers.bits);
        // One authorized_keys line: type, key, comment.
        const QByteArray line = ReadFile(files.publicKeyPath);
        QCOMPARE(line, files.publicKey);
        QVERIFY(line.endsWith('\n') && line.count('\n') == 1);
        const QList<QByteArray> fields = line.trimmed().split(' ');
        QCOMPARE(fields.size(), 3);
        QCOMPARE(fields[0] + ' ' + fields[1], key.PublicKeyText());
        QVERIFY(fields[2].contains('@'));
    }

    void keyPairFailures()
    {
        // A file where a folder should be.
        QVERIFY(WriteFile(Path("blocker"), {}));
        KeyPairAnswers answers{KeyAlgorithm::Rsa, 1024, {}, Path("ok/id.key"), Path("blocker/sub/id.pub")};
        IdentityFiles files = GenerateKeyPair(answers);
        QVERIFY2(!files.Ok() && files.error.contains(Path("blocker/sub")), qPrintable(files.error));
        QVERIFY(!QFile::exists(answers.privateKeyPath));

        // A public key path that cannot be written: the private key is already there, the message says why.
        answers.publicKeyPath = Path("ok");
        files = GenerateKeyPair(answers);
        QVERIFY2(!files.Ok() && files.error.contains("無法寫入公開金鑰") &&
                     files.error.contains(answers.publicKeyPath),
                 qPrintable(files.error));
        QVERIFY(QFile::exists(answers.privateKeyPath));

        // A size OpenSSL refuses writes nothing.
        answers = {KeyAlgorithm::Dsa, 512, {}, Path("dsa512/id.key"), Path("dsa512/id.pub")};
        files = GenerateKeyPair(answers);
        QVERIFY2(!files.Ok() && files.error.contains("512 位元的 DSA"), qPrintable(files.error));
        QVERIFY(!QFile::exists(answers.privateKeyPath) && !QFile::exists(answers.publicKeyPath));
    }

    // The output folder is below the temporary folder, empty: the default; folder: where the files go, or
    // "!" and what the refusal says, when nothing may be written.
    void certificateFiles_data()
    {
        Columns<QString, QString, QString, int, QString>(
            {"output", "name", "country", "expiresInDays", "folder"});
        Row("trailing separators", QString("certs///"), QString("web"), QString(), 0, QString("certs"));
        Row("no trailing separator", QString("deep/er/certs"), QString("web"), QString(), 0,
            QString("deep/er/certs"));
        Row("default folder", QString(), QString("新憑證"), QString(), 0, QString("home/data/Security"));
        Row("dots in the name", QString("certs3"), QString("my.site"), QString(), 0, QString("certs3"));
        Row("empty name", QString("failures/inner"), QString(), QString(), 0, QString("!憑證名稱"));
        Row("name with a separator", QString("failures/inner"), QString("../escape"), QString(), 0,
            QString("!../escape"));
        Row("country refused", QString("failures/inner"), QString("bad"), QString("Taiwan"), 0,
            QString("!國家「Taiwan」"));
        Row("already expired", QString("failures/inner"), QString("expired"), QString(), -2,
            QString("!有效期限"));
    }
    void certificateFiles()
    {
        QFETCH(QString, output);
        QFETCH(QString, name);
        QFETCH(QString, country);
        QFETCH(int, expiresInDays);
        QFETCH(QString, folder);
        CertificateAnswers answers;
        answers.name = name;
        answers.outputFolder = output.isEmpty() ? QString() : m_dir.path() + u'/' + output;
        if (!country.isEmpty())
            answers.subject.insert(CertificateField::Country, country);
        if (expiresInDays != 0)
            answers.expires = QDateTime::currentDateTime().addDays(expiresInDays);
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

    // What is asked for goes into the files; valid from now until a year from today at noon, local time.
    void certificateContents()
    {
        CertificateAnswers answers;
        answers.name = "client";
        answers.outputFolder = Path("contents");
        answers.bits = 2048;
        answers.passphrase = "secret";
        answers.subject = {{CertificateField::City, "臺北"},
                           {CertificateField::CommonName, "client.example"}};
        const QDateTime before = QDateTime::currentDateTimeUtc().addSecs(-1);
        const IdentityFiles files = GenerateCertificate(answers);
        const QDateTime after = QDateTime::currentDateTimeUtc().addSecs(1);
        QVERIFY2(files.Ok(), qPrintable(files.error));
        CKeyCertificate loaded;
        QVERIFY(loaded.LoadCertificate(files.certificatePath).Ok());
        QVERIFY(!loaded.LoadPrivateKey(files.privateKeyPath).Ok());
        QVERIFY(loaded.LoadPrivateKey(files.privateKeyPath, answers.passphrase).Ok());
        QCOMPARE(EVP_PKEY_get_bits(loaded.PrivateKey()), 2048);
        QCOMPARE(X509_check_private_key(loaded.Certificate(), loaded.PrivateKey()), 1);
        QCOMPARE(loaded.SubjectText(), "L = 臺北, CN = client.example");
        QVERIFY(loaded.NotBefore() >= before && loaded.NotBefore() <= after);
        const QDateTime expiry = loaded.NotAfter().toLocalTime();
        QCOMPARE(expiry.date(), QDate::currentDate().addYears(1));
        QCOMPARE(expiry.time(), QTime(12, 0));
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
        QVERIFY(store.Contains(WithCrLf(kPem)) && store.Contains(kPem.toLower()));
        QVERIFY(!store.Contains(QByteArray(kPem).replace("Ab2", "Ab3")));
        QVERIFY(store.RemoveAt(1) && !store.RemoveAt(2) && !store.RemoveAt(-1));
        const QByteArray bytes = ReadFile(StoreFile());
        QVERIFY(bytes.startsWith("<?xml version=\"1.0\"?>\r\n<TRUSTED Description=\"Zentrava Pro Trusted "
                                 "Certificates\" >\r\n\t<CERTIFICATE>-----BEGIN CERTIFICATE-----\n"));
        QVERIFY(bytes.contains("line &lt;one&gt; &amp; \"two\"\nthird &#230;&#134;&#145;&#232;&#173;&#137;"));
        CTrustedCertificates reloaded;
        QVERIFY(reloaded.Load());
        QVERIFY(reloaded.Contains(WithCrLf(kPem)));
        // The reader trims each text's ends, so the PEM's final line break is not kept.
        QCOMPARE(reloaded.Certificates(), QList<QByteArray>({kPem.trimmed(), odd}));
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
        QTEST(reloaded.Accepts(WithCrLf(m_named), host, quint16(port)), "accepted");
        QCOMPARE(reloaded.Contains(m_named), reloaded.Certificates().size() == 1);
        QVERIFY(!reloaded.Accepts(kPem, host, quint16(port)));
    }

    void anyRootNameLoadsItsCertificates()
    {
        QVERIFY(WriteFile(StoreFile(),
                          "<?xml version=\"1.0\"?>\r\n<OTHER>\r\n\t<certificate>one</certificate>\r\n"
                          "\t<NOTE>skip</NOTE>\r\n\t<CERTIFICATE>two</CERTIFICATE>\r\n</OTHER>\r\n"));
        CTrustedCertificates store;
        QVERIFY(store.Load());
        QCOMPARE(store.Certificates(), QList<QByteArray>({"one", "two"}));
    }
};

QTEST_GUILESS_MAIN(TestIdentityFiles)
#include "tst_IdentityFiles.moc"
