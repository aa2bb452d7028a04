#include "SecurityTestSupport.h"

#include "security/IdentityFiles.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <QTest>
#include <openssl/evp.h>
#include <openssl/x509.h>

namespace
{
bool Touch(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::WriteOnly);
}
} // namespace

class TestIdentityFiles : public QObject
{
    Q_OBJECT

private:
    QString Path(const QString& name) const { return m_dir.filePath(name); }

    QTemporaryDir m_dir;

private Q_SLOTS:
    void initTestCase()
    {
        QVERIFY(m_dir.isValid());
        // The data folder does not exist yet: the Security folder is made with its parents.
        qputenv("ZENTRAVA_HOME", Path(QStringLiteral("home/data")).toUtf8());
    }

    void keyPairWithTheDefaults()
    {
        const IdentityFiles files = GenerateKeyPair({});
        QVERIFY2(files.Ok(), qPrintable(files.error));
        const QString security = Path(QStringLiteral("home/data/Security"));
        QCOMPARE(files.privateKeyPath, security + QStringLiteral("/identity.key"));
        QCOMPARE(files.publicKeyPath, security + QStringLiteral("/identity.pub"));
        QVERIFY(ReadAll(files.privateKeyPath).startsWith("-----BEGIN PRIVATE KEY-----\n"));

        CKeyCertificate key;
        QVERIFY(key.LoadPrivateKey(files.privateKeyPath).Ok());
        QVERIFY(EVP_PKEY_is_a(key.PrivateKey(), "DSA"));
        QCOMPARE(EVP_PKEY_get_bits(key.PrivateKey()), 1024);
        // One authorized_keys line: type, key, comment.
        const QByteArray line = ReadAll(files.publicKeyPath);
        QCOMPARE(line, files.publicKey);
        QVERIFY(line.endsWith('\n') && line.count('\n') == 1);
        const QList<QByteArray> fields = line.trimmed().split(' ');
        QCOMPARE(fields.size(), 3);
        QCOMPARE(fields[0] + ' ' + fields[1], key.PublicKeyText());
        QVERIFY(fields[2].contains('@'));
    }

    void keyPairFoldersAndPassphrase()
    {
        KeyPairAnswers answers;
        answers.type = KeyAlgorithm::Rsa;
        answers.bits = 2048;
        answers.passphrase = "pass phrase";
        answers.privateKeyPath = Path(QStringLiteral("a/b/c/my.key"));
        answers.publicKeyPath = Path(QStringLiteral("x/y/my.pub"));
        const IdentityFiles files = GenerateKeyPair(answers);
        QVERIFY2(files.Ok(), qPrintable(files.error));
        QVERIFY(ReadAll(answers.privateKeyPath).startsWith("-----BEGIN ENCRYPTED PRIVATE KEY-----\n"));
        QVERIFY(ReadAll(answers.publicKeyPath).startsWith("ssh-rsa AAAA"));
        CKeyCertificate key;
        QVERIFY(!key.LoadPrivateKey(answers.privateKeyPath).Ok());
        QVERIFY(key.LoadPrivateKey(answers.privateKeyPath, answers.passphrase).Ok());
        QCOMPARE(EVP_PKEY_get_bits(key.PrivateKey()), 2048);
        QVERIFY(ReadAll(answers.publicKeyPath).startsWith(key.PublicKeyText() + ' '));
    }

    void keyPairFailures()
    {
        // A file where a folder should be.
        QVERIFY(Touch(Path(QStringLiteral("blocker"))));
        KeyPairAnswers answers;
        answers.type = KeyAlgorithm::Rsa;
        answers.privateKeyPath = Path(QStringLiteral("ok/id.key"));
        answers.publicKeyPath = Path(QStringLiteral("blocker/sub/id.pub"));
        IdentityFiles files = GenerateKeyPair(answers);
        QVERIFY(!files.Ok());
        QVERIFY2(files.error.contains(Path(QStringLiteral("blocker/sub"))), qPrintable(files.error));
        QVERIFY(!QFile::exists(answers.privateKeyPath));

        // A public key path that cannot be written: the private key is already there, the message says why.
        answers.publicKeyPath = Path(QStringLiteral("ok"));
        files = GenerateKeyPair(answers);
        QVERIFY(!files.Ok());
        QVERIFY2(files.error.contains(QStringLiteral("無法寫入公開金鑰")) &&
                     files.error.contains(answers.publicKeyPath),
                 qPrintable(files.error));
        QVERIFY(QFile::exists(answers.privateKeyPath));

        // A size OpenSSL refuses writes nothing.
        answers.type = KeyAlgorithm::Dsa;
        answers.bits = 512;
        answers.privateKeyPath = Path(QStringLiteral("dsa512/id.key"));
        answers.publicKeyPath = Path(QStringLiteral("dsa512/id.pub"));
        files = GenerateKeyPair(answers);
        QVERIFY(!files.Ok());
        QVERIFY2(files.error.contains(QStringLiteral("512 位元的 DSA")), qPrintable(files.error));
        QVERIFY(!QFile::exists(answers.privateKeyPath));
        QVERIFY(!QFile::exists(answers.publicKeyPath));
    }

    void certificatePaths_data()
    {
        // The output folder is below the temporary folder; empty: the default.
        QTest::addColumn<QString>("output");
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("folder");
        Row("trailing separator", "certs/", "web", "certs");
        Row("several trailing separators", "certs2///", "web", "certs2");
        Row("no trailing separator", "deep/er/certs", "web", "deep/er/certs");
        Row("default folder", "", "新憑證", "home/data/Security");
        Row("dots in the name", "certs3", "my.site", "certs3");
    }

    void certificatePaths()
    {
        QFETCH(QString, output);
        QFETCH(QString, name);
        QFETCH(QString, folder);
        CertificateAnswers answers;
        answers.name = name;
        answers.outputFolder = output.isEmpty() ? QString() : m_dir.path() + u'/' + output;
        const IdentityFiles files = GenerateCertificate(answers);
        QVERIFY2(files.Ok(), qPrintable(files.error));
        QCOMPARE(files.privateKeyPath, Path(folder + u'/' + name + QStringLiteral(".key")));
        QCOMPARE(files.certificatePath, Path(folder + u'/' + name + QStringLiteral(".crt")));
        QVERIFY(ReadAll(files.privateKeyPath).startsWith("-----BEGIN PRIVATE KEY-----\n"));
        QVERIFY(ReadAll(files.certificatePath).startsWith("-----BEGIN CERTIFICATE-----\n"));
    }

    void certificateContents()
    {
        CertificateAnswers answers;
        answers.name = QStringLiteral("client");
        answers.outputFolder = Path(QStringLiteral("contents"));
        answers.bits = 2048;
        answers.passphrase = "secret";
        answers.subject = {{CertificateField::Country, QStringLiteral("TW")},
                           {CertificateField::City, QStringLiteral("臺北")},
                           {CertificateField::CommonName, QStringLiteral("client.example")},
                           {CertificateField::Email, QStringLiteral("me@example.com")}};
        const QDateTime before = QDateTime::currentDateTimeUtc().addSecs(-1);
        const IdentityFiles files = GenerateCertificate(answers);
        const QDateTime after = QDateTime::currentDateTimeUtc().addSecs(1);
        QVERIFY2(files.Ok(), qPrintable(files.error));

        CKeyCertificate loaded;
        QVERIFY(loaded.LoadCertificate(files.certificatePath).Ok());
        QVERIFY(!loaded.LoadPrivateKey(files.privateKeyPath).Ok());
        QVERIFY(loaded.LoadPrivateKey(files.privateKeyPath, answers.passphrase).Ok());
        QVERIFY(EVP_PKEY_is_a(loaded.PrivateKey(), "RSA"));
        QCOMPARE(EVP_PKEY_get_bits(loaded.PrivateKey()), 2048);
        QCOMPARE(X509_check_private_key(loaded.Certificate(), loaded.PrivateKey()), 1);
        QCOMPARE(loaded.SubjectText(),
                 QStringLiteral("C = TW, L = 臺北, CN = client.example, emailAddress = me@example.com"));
        QCOMPARE(loaded.IssuerText(), loaded.SubjectText());
        // Valid from now until a year from today at noon, local time.
        QVERIFY(loaded.NotBefore() >= before && loaded.NotBefore() <= after);
        const QDateTime expiry = loaded.NotAfter().toLocalTime();
        QCOMPARE(expiry.date(), QDate::currentDate().addYears(1));
        QCOMPARE(expiry.time(), QTime(12, 0));
    }

    void certificateFailuresWriteNothing_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("country");
        QTest::addColumn<int>("expiresInDays"); // 0: the default
        QTest::addColumn<QString>("error");
        Row("empty name", "", "", 0, "憑證名稱");
        Row("name with a separator", "../escape", "", 0, "../escape");
        Row("country refused", "bad-country", "Taiwan", 0, "國家「Taiwan」");
        Row("already expired", "expired", "", -2, "有效期限");
    }

    void certificateFailuresWriteNothing()
    {
        QFETCH(QString, name);
        QFETCH(QString, country);
        QFETCH(int, expiresInDays);
        QFETCH(QString, error);
        const QString folder = Path(QStringLiteral("failures/inner"));
        CertificateAnswers answers;
        answers.name = name;
        answers.outputFolder = folder;
        if (!country.isEmpty())
            answers.subject.insert(CertificateField::Country, country);
        if (expiresInDays != 0)
            answers.expires = QDateTime::currentDateTime().addDays(expiresInDays);
        const IdentityFiles files = GenerateCertificate(answers);
        QVERIFY(!files.Ok());
        QVERIFY2(files.error.contains(error), qPrintable(files.error));
        QCOMPARE(QDir(folder).entryList(QDir::Files), QStringList());
        QCOMPARE(QDir(Path(QStringLiteral("failures"))).entryList(QDir::Files), QStringList());
    }
};

QTEST_GUILESS_MAIN(TestIdentityFiles)
#include "tst_IdentityFiles.moc"
