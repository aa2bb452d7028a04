#include "engine/keys/KeyCertificate.h"
#include "engine/keys/KeyGenerator.h"

#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>
#include <openssl/evp.h>

Q_DECLARE_METATYPE(KeyAlgorithm)
Q_DECLARE_METATYPE(CertificateField)

namespace
{
const QByteArray kSecret = "s3cret pass";

QByteArray ReadAll(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// "notAfter=Jan  2 03:04:05 2030 GMT" as openssl x509 prints it.
QDateTime OpenSslDate(const QByteArray& line)
{
    const QString text = QString::fromLatin1(line.mid(line.indexOf('=') + 1)).simplified();
    QDateTime date = QLocale::c().toDateTime(text, QStringLiteral("MMM d HH:mm:ss yyyy 'GMT'"));
    date.setTimeSpec(Qt::UTC);
    return date;
}

struct ToolRun
{
    int exitCode = -1;
    QByteArray output; // standard output and error
};

ToolRun Run(const QString& program, const QStringList& arguments)
{
    QProcess process;
    process.setProcessChannelMode(QProcess::MergedChannels);
    process.start(program, arguments);
    if (!process.waitForFinished(60000) || process.exitStatus() != QProcess::NormalExit)
        return {};
    return {process.exitCode(), process.readAll()};
}

QByteArray Line(const QByteArray& text, const QByteArray& start)
{
    for (const QByteArray& line : text.split('\n'))
    {
        if (line.trimmed().startsWith(start))
            return line.trimmed();
    }
    return {};
}

const QStringList kNameOptions = {QStringLiteral("-nameopt"), QStringLiteral("oneline,-esc_msb")};
} // namespace

class TestKeyCertificate : public QObject
{
    Q_OBJECT

private:
    QString Path(const QString& name) const { return m_dir.filePath(name); }
    bool Tool(const QString& program, const QStringList& arguments);
    QByteArray ExpectedPublicKey(const QString& file, const QByteArray& passphrase);

    QTemporaryDir m_dir;

private Q_SLOTS:
    void initTestCase();
    void privateKeys_data();
    void privateKeys();
    void aFailedLoadKeepsTheKeyBefore();
    void certificates_data();
    void certificates();
    void certificateFieldsAndDates();
    void certificateText();
    void pkcs12BringsItsKey();
    void generatedKeys_data();
    void generatedKeys();
    void refusedKeys_data();
    void refusedKeys();
    void privateKeyFiles_data();
    void privateKeyFiles();
    void selfSignedCertificate();
    void refusedCertificates_data();
    void refusedCertificates();
    void certificateDisplay();
};

bool TestKeyCertificate::Tool(const QString& program, const QStringList& arguments)
{
    QProcess process;
    process.setWorkingDirectory(m_dir.path());
    process.start(program, arguments);
    if (!process.waitForFinished(60000) || process.exitCode() != 0)
    {
        qWarning("%s %s: %s", qPrintable(program), qPrintable(arguments.join(' ')),
                 process.readAllStandardError().constData());
        return false;
    }
    return true;
}

void TestKeyCertificate::initTestCase()
{
    QVERIFY(m_dir.isValid());
    const QString pass = QStringLiteral("pass:") + QString::fromUtf8(kSecret);
    const QString openssl = QStringLiteral("openssl");
    const QString keygen = QStringLiteral("ssh-keygen");
    const QList<std::pair<QString, QStringList>> steps = {
        {openssl,
         {"genpkey", "-algorithm", "RSA", "-pkeyopt", "rsa_keygen_bits:2048", "-out", "rsa_pkcs8.pem"}},
        {openssl, {"pkey", "-in", "rsa_pkcs8.pem", "-traditional", "-out", "rsa_pkcs1.pem"}},
        {openssl, {"pkey", "-in", "rsa_pkcs8.pem", "-aes256", "-passout", pass, "-out", "rsa_pkcs8_enc.pem"}},
        {openssl,
         {"pkey", "-in", "rsa_pkcs8.pem", "-traditional", "-aes256", "-passout", pass, "-out",
          "rsa_pkcs1_enc.pem"}},
        {openssl, {"pkey", "-in", "rsa_pkcs8.pem", "-outform", "DER", "-out", "rsa.der"}},
        {openssl,
         {"pkcs8", "-topk8", "-in", "rsa_pkcs8.pem", "-outform", "DER", "-v2", "aes256", "-passout", pass,
          "-out", "rsa_enc.der"}},
        {openssl, {"pkey", "-in", "rsa_pkcs8.pem", "-pubout", "-out", "rsa_public.pem"}},
        {openssl,
         {"genpkey", "-algorithm", "EC", "-pkeyopt", "ec_paramgen_curve:P-256", "-out", "ec_pkcs8.pem"}},
        {openssl, {"pkey", "-in", "ec_pkcs8.pem", "-traditional", "-out", "ec_sec1.pem"}},
        {openssl, {"genpkey", "-algorithm", "ED25519", "-out", "ed25519.pem"}},
        {keygen, {"-q", "-t", "ed25519", "-N", "", "-f", "openssh_ed25519"}},
        {keygen, {"-q", "-t", "ed25519", "-N", QString::fromUtf8(kSecret), "-f", "openssh_ed25519_enc"}},
        {keygen, {"-q", "-t", "rsa", "-b", "2048", "-N", "", "-f", "openssh_rsa"}},
        // A certificate authority and a server certificate it signed, with Traditional Chinese names.
        {openssl,
         {"req", "-x509", "-newkey", "rsa:2048", "-nodes", "-days", "3650", "-keyout", "ca.key", "-out",
          "ca.pem", "-utf8", "-subj", "/C=US/O=Example CA Org/OU=Roots/CN=Example Root CA"}},
        {openssl,
         {"req", "-new", "-newkey", "rsa:2048", "-nodes", "-keyout", "leaf.key", "-out", "leaf.csr", "-utf8",
          "-subj",
          "/C=TW/ST=臺灣/L=臺北/O=測試公司/OU=開發部/CN=伺服器.example/emailAddress=admin@example.com"}},
        {openssl,
         {"x509", "-req", "-in", "leaf.csr", "-CA", "ca.pem", "-CAkey", "ca.key", "-set_serial", "7", "-days",
          "30", "-out", "leaf.pem"}},
        {openssl, {"x509", "-in", "leaf.pem", "-outform", "DER", "-out", "leaf.der"}},
        {openssl,
         {"pkcs12", "-export", "-in", "leaf.pem", "-inkey", "leaf.key", "-passout", pass, "-out",
          "leaf.p12"}},
    };
    for (const auto& [program, arguments] : steps)
        QVERIFY(Tool(program, arguments));
    QFile garbage(Path(QStringLiteral("garbage")));
    QVERIFY(garbage.open(QIODevice::WriteOnly));
    garbage.write("-----BEGIN PRIVATE KEY-----\nnot base64 at all\n-----END PRIVATE KEY-----\n\x01\x02");
}

void TestKeyCertificate::privateKeys_data()
{
    QTest::addColumn<QString>("file");
    QTest::addColumn<QByteArray>("passphrase");
    QTest::addColumn<QString>("error"); // empty: loads
    QTest::addColumn<QByteArray>("type");
    QTest::addColumn<bool>("openSsl"); // also usable by OpenSSL (TLS client keys)
    const QByteArray wrong = "wrong";
    QTest::newRow("RSA PKCS#1 PEM") << "rsa_pkcs1.pem" << QByteArray() << QString() << QByteArray("ssh-rsa")
                                    << true;
    QTest::newRow("RSA PKCS#8 PEM") << "rsa_pkcs8.pem" << QByteArray() << QString() << QByteArray("ssh-rsa")
                                    << true;
    QTest::newRow("RSA PKCS#8 PEM, pass phrase not needed")
        << "rsa_pkcs8.pem" << wrong << QString() << QByteArray("ssh-rsa") << true;
    QTest::newRow("encrypted PKCS#8")
        << "rsa_pkcs8_enc.pem" << kSecret << QString() << QByteArray("ssh-rsa") << true;
    QTest::newRow("encrypted PKCS#8, wrong pass phrase")
        << "rsa_pkcs8_enc.pem" << wrong << "密碼錯誤" << QByteArray() << false;
    QTest::newRow("encrypted PKCS#8, no pass phrase")
        << "rsa_pkcs8_enc.pem" << QByteArray() << "請提供密碼" << QByteArray() << false;
    QTest::newRow("encrypted PKCS#1")
        << "rsa_pkcs1_enc.pem" << kSecret << QString() << QByteArray("ssh-rsa") << true;
    QTest::newRow("encrypted PKCS#1, wrong pass phrase")
        << "rsa_pkcs1_enc.pem" << wrong << "密碼錯誤" << QByteArray() << false;
    QTest::newRow("DER") << "rsa.der" << QByteArray() << QString() << QByteArray("ssh-rsa") << true;
    QTest::newRow("encrypted DER") << "rsa_enc.der" << kSecret << QString() << QByteArray("ssh-rsa") << true;
    QTest::newRow("encrypted DER, wrong pass phrase")
        << "rsa_enc.der" << wrong << "密碼錯誤" << QByteArray() << false;
    QTest::newRow("encrypted DER, no pass phrase")
        << "rsa_enc.der" << QByteArray() << "請提供密碼" << QByteArray() << false;
    QTest::newRow("EC SEC1") << "ec_sec1.pem" << QByteArray() << QString()
                             << QByteArray("ecdsa-sha2-nistp256") << true;
    QTest::newRow("Ed25519 PKCS#8") << "ed25519.pem" << QByteArray() << QString() << QByteArray("ssh-ed25519")
                                    << true;
    QTest::newRow("OpenSSH Ed25519") << "openssh_ed25519" << QByteArray() << QString()
                                     << QByteArray("ssh-ed25519") << false;
    QTest::newRow("OpenSSH RSA") << "openssh_rsa" << QByteArray() << QString() << QByteArray("ssh-rsa")
                                 << false;
    QTest::newRow("OpenSSH encrypted")
        << "openssh_ed25519_enc" << kSecret << QString() << QByteArray("ssh-ed25519") << false;
    QTest::newRow("OpenSSH encrypted, wrong pass phrase")
        << "openssh_ed25519_enc" << wrong << "密碼錯誤" << QByteArray() << false;
    QTest::newRow("OpenSSH encrypted, no pass phrase")
        << "openssh_ed25519_enc" << QByteArray() << "請提供密碼" << QByteArray() << false;
    QTest::newRow("public key only") << "rsa_public.pem" << QByteArray() << "不是可辨識的私密金鑰"
                                     << QByteArray() << false;
    QTest::newRow("a certificate") << "leaf.pem" << QByteArray() << "不是可辨識的私密金鑰" << QByteArray()
                                   << false;
    QTest::newRow("garbage") << "garbage" << QByteArray() << "不是可辨識的私密金鑰" << QByteArray() << false;
    QTest::newRow("missing file") << "missing.key" << QByteArray() << "missing.key" << QByteArray() << false;
}

void TestKeyCertificate::privateKeys()
{
    QFETCH(QString, file);
    QFETCH(QByteArray, passphrase);
    QFETCH(QString, error);
    QFETCH(QByteArray, type);
    QFETCH(bool, openSsl);
    CKeyCertificate key;
    const FtpResult loaded = key.LoadPrivateKey(Path(file), passphrase);
    QCOMPARE(loaded.Ok(), error.isEmpty());
    QVERIFY2(loaded.message.contains(error), qPrintable(loaded.message));
    QCOMPARE(key.HasPrivateKey(), error.isEmpty());
    QCOMPARE(key.KeyType(), type);
    QCOMPARE(key.PrivateKey() != nullptr, openSsl);
    QCOMPARE(key.SshKey() != nullptr, !type.isEmpty());
    if (!error.isEmpty())
    {
        QVERIFY(loaded.message.contains(Path(file)));
        return;
    }
    QCOMPARE(key.PublicKeyText(), ExpectedPublicKey(file, passphrase));
}

// What OpenSSH derives from the same key; ssh-keygen reads neither DER nor Ed25519 in PKCS#8, so those
// come from a PEM copy of the same key or from the raw public key bytes.
QByteArray TestKeyCertificate::ExpectedPublicKey(const QString& file, const QByteArray& passphrase)
{
    QProcess derive;
    if (file == QLatin1String("ed25519.pem"))
    {
        derive.start(QStringLiteral("openssl"),
                     {QStringLiteral("pkey"), QStringLiteral("-in"), Path(file), QStringLiteral("-pubout"),
                      QStringLiteral("-outform"), QStringLiteral("DER")});
        derive.waitForFinished(30000);
        const QByteArray raw = derive.readAllStandardOutput().right(32);
        return "ssh-ed25519 " +
               (QByteArray::fromHex("0000000b") + "ssh-ed25519" + QByteArray::fromHex("00000020") + raw)
                   .toBase64();
    }
    QStringList arguments{QStringLiteral("-y"), QStringLiteral("-f"),
                          file.endsWith(QLatin1String(".der")) ? Path(QStringLiteral("rsa_pkcs1.pem"))
                                                               : Path(file)};
    if (!passphrase.isEmpty() && !file.endsWith(QLatin1String(".der")))
        arguments << QStringLiteral("-P") << QString::fromUtf8(passphrase);
    derive.start(QStringLiteral("ssh-keygen"), arguments);
    derive.waitForFinished(30000);
    const QList<QByteArray> fields = derive.readAllStandardOutput().trimmed().split(' ');
    return fields.value(0) + ' ' + fields.value(1);
}

void TestKeyCertificate::aFailedLoadKeepsTheKeyBefore()
{
    CKeyCertificate key;
    QVERIFY(key.LoadPrivateKey(Path(QStringLiteral("openssh_ed25519"))).Ok());
    const QByteArray before = key.PublicKeyText();
    QVERIFY(!key.LoadPrivateKey(Path(QStringLiteral("rsa_pkcs8_enc.pem")), "wrong").Ok());
    QVERIFY(!key.LoadPrivateKey(Path(QStringLiteral("garbage"))).Ok());
    QCOMPARE(key.PublicKeyText(), before);
    // A successful load replaces it, OpenSSL key and SSH key alike.
    QVERIFY(key.LoadPrivateKey(Path(QStringLiteral("rsa_pkcs1.pem"))).Ok());
    QCOMPARE(key.KeyType(), QByteArray("ssh-rsa"));
    QVERIFY(key.PrivateKey());
    QVERIFY(key.LoadPrivateKey(Path(QStringLiteral("openssh_rsa"))).Ok());
    QVERIFY(!key.PrivateKey());
}

void TestKeyCertificate::certificates_data()
{
    QTest::addColumn<QString>("file");
    QTest::addColumn<QByteArray>("password");
    QTest::addColumn<QString>("error");
    QTest::newRow("PEM") << "leaf.pem" << QByteArray() << QString();
    QTest::newRow("DER") << "leaf.der" << QByteArray() << QString();
    QTest::newRow("PKCS#12") << "leaf.p12" << kSecret << QString();
    QTest::newRow("PKCS#12, wrong password") << "leaf.p12" << QByteArray("wrong") << "密碼錯誤";
    QTest::newRow("PKCS#12, no password") << "leaf.p12" << QByteArray() << "請提供密碼";
    QTest::newRow("a key, not a certificate") << "rsa.der" << QByteArray() << "不是可辨識的憑證";
    QTest::newRow("PEM key, not a certificate") << "rsa_pkcs8.pem" << QByteArray() << "不是可辨識的憑證";
    QTest::newRow("missing file") << "missing.pem" << QByteArray() << "missing.pem";
}

void TestKeyCertificate::certificates()
{
    QFETCH(QString, file);
    QFETCH(QByteArray, password);
    QFETCH(QString, error);
    CKeyCertificate certificate;
    const FtpResult loaded = certificate.LoadCertificate(Path(file), password);
    QCOMPARE(loaded.Ok(), error.isEmpty());
    QVERIFY2(loaded.message.contains(error), qPrintable(loaded.message));
    QCOMPARE(certificate.HasCertificate(), error.isEmpty());
    if (error.isEmpty())
        QCOMPARE(certificate.Text(), ReadAll(Path(QStringLiteral("leaf.pem"))));
    else
        QVERIFY(certificate.Text().isEmpty());
}

void TestKeyCertificate::certificateFieldsAndDates()
{
    CKeyCertificate certificate;
    QVERIFY(certificate.LoadCertificate(Path(QStringLiteral("leaf.pem"))).Ok());
    QCOMPARE(certificate.SubjectField(CertificateField::Country), QStringLiteral("TW"));
    QCOMPARE(certificate.SubjectField(CertificateField::State), QStringLiteral("臺灣"));
    QCOMPARE(certificate.SubjectField(CertificateField::City), QStringLiteral("臺北"));
    QCOMPARE(certificate.SubjectField(CertificateField::Organisation), QStringLiteral("測試公司"));
    QCOMPARE(certificate.SubjectField(CertificateField::Unit), QStringLiteral("開發部"));
    QCOMPARE(certificate.SubjectField(CertificateField::CommonName), QStringLiteral("伺服器.example"));
    QCOMPARE(certificate.SubjectField(CertificateField::Email), QStringLiteral("admin@example.com"));
    QCOMPARE(certificate.IssuerField(CertificateField::CommonName), QStringLiteral("Example Root CA"));
    QCOMPARE(certificate.IssuerField(CertificateField::Organisation), QStringLiteral("Example CA Org"));
    QCOMPARE(certificate.IssuerField(CertificateField::Unit), QStringLiteral("Roots"));
    QCOMPARE(certificate.IssuerField(CertificateField::Country), QStringLiteral("US"));
    QCOMPARE(certificate.IssuerField(CertificateField::State), QString());

    QProcess dates;
    dates.start(QStringLiteral("openssl"),
                {QStringLiteral("x509"), QStringLiteral("-in"), Path(QStringLiteral("leaf.pem")),
                 QStringLiteral("-noout"), QStringLiteral("-startdate"), QStringLiteral("-enddate")});
    QVERIFY(dates.waitForFinished(30000));
    const QList<QByteArray> lines = dates.readAllStandardOutput().trimmed().split('\n');
    QCOMPARE(lines.size(), 2);
    QCOMPARE(certificate.NotBefore(), OpenSslDate(lines[0]));
    QCOMPARE(certificate.NotAfter(), OpenSslDate(lines[1]));
    QCOMPARE(certificate.NotBefore().daysTo(certificate.NotAfter()), 30);

    CKeyCertificate empty;
    QCOMPARE(empty.SubjectField(CertificateField::CommonName), QString());
    QVERIFY(!empty.NotAfter().isValid());
}

void TestKeyCertificate::certificateText()
{
    CKeyCertificate original;
    QVERIFY(original.LoadCertificate(Path(QStringLiteral("leaf.der"))).Ok());
    const QByteArray text = original.Text();
    QVERIFY(text.startsWith("-----BEGIN CERTIFICATE-----\n"));
    // The trusted-certificate list keeps the text, sometimes with CR LF line ends.
    CKeyCertificate again;
    QByteArray crlf = text;
    crlf.replace("\n", "\r\n");
    QVERIFY(again.LoadCertificateText(crlf).Ok());
    QCOMPARE(again.Text(), text);
    QCOMPARE(again.SubjectField(CertificateField::CommonName), QStringLiteral("伺服器.example"));
    const FtpResult refused =
        again.LoadCertificateText("-----BEGIN CERTIFICATE-----\nAAAA\n-----END CERTIFICATE-----\n");
    QVERIFY(!refused.Ok());
    QVERIFY2(refused.message.contains(QStringLiteral("憑證")), qPrintable(refused.message));
    QCOMPARE(again.Text(), text);
}

void TestKeyCertificate::pkcs12BringsItsKey()
{
    CKeyCertificate bundle;
    QVERIFY(bundle.LoadCertificate(Path(QStringLiteral("leaf.p12")), kSecret).Ok());
    QVERIFY(bundle.PrivateKey());
    QCOMPARE(bundle.KeyType(), QByteArray("ssh-rsa"));
    CKeyCertificate leafKey;
    QVERIFY(leafKey.LoadPrivateKey(Path(QStringLiteral("leaf.key"))).Ok());
    QCOMPARE(bundle.PublicKeyText(), leafKey.PublicKeyText());
    // A key loaded before stays: the bundle only fills a gap.
    CKeyCertificate keyFirst;
    QVERIFY(keyFirst.LoadPrivateKey(Path(QStringLiteral("openssh_ed25519"))).Ok());
    QVERIFY(keyFirst.LoadCertificate(Path(QStringLiteral("leaf.p12")), kSecret).Ok());
    QCOMPARE(keyFirst.KeyType(), QByteArray("ssh-ed25519"));
}

void TestKeyCertificate::generatedKeys_data()
{
    QTest::addColumn<KeyAlgorithm>("algorithm");
    QTest::addColumn<int>("bits");
    QTest::addColumn<QByteArray>("type");
    QTest::addColumn<bool>("sshKeygen"); // ssh-keygen takes it (it refuses RSA keys under 1024 bits)
    QTest::newRow("RSA 512") << KeyAlgorithm::Rsa << 512 << QByteArray("ssh-rsa") << false;
    QTest::newRow("RSA 1024") << KeyAlgorithm::Rsa << 1024 << QByteArray("ssh-rsa") << true;
    QTest::newRow("RSA 2048") << KeyAlgorithm::Rsa << 2048 << QByteArray("ssh-rsa") << true;
    QTest::newRow("RSA 4096") << KeyAlgorithm::Rsa << 4096 << QByteArray("ssh-rsa") << true;
    QTest::newRow("DSA 1024") << KeyAlgorithm::Dsa << 1024 << QByteArray("ssh-dss") << true;
    QTest::newRow("DSA 2048") << KeyAlgorithm::Dsa << 2048 << QByteArray("ssh-dss") << true;
}

void TestKeyCertificate::generatedKeys()
{
    QFETCH(KeyAlgorithm, algorithm);
    QFETCH(int, bits);
    QFETCH(QByteArray, type);
    QFETCH(bool, sshKeygen);
    CKeyCertificate key;
    const FtpResult made = key.GenerateKey(algorithm, bits);
    QVERIFY2(made.Ok(), qPrintable(made.message));
    QCOMPARE(EVP_PKEY_get_bits(key.PrivateKey()), bits);
    const QByteArray publicKey = key.PublicKeyText();
    QVERIFY2(publicKey.startsWith(type + " AAAA"), publicKey.constData());
    QVERIFY(!publicKey.contains('\n'));
    // Our own encoding, used where libssh gives none, agrees with libssh's.
    QCOMPARE(CKeyGenerator::OpenSshPublicKey(key.PrivateKey()), publicKey);

    const QString file = Path(QStringLiteral("generated-%1-%2").arg(QString::fromLatin1(type)).arg(bits));
    QVERIFY(key.WritePrivateKey(file).Ok());
    QVERIFY(ReadAll(file).startsWith("-----BEGIN PRIVATE KEY-----\n"));
    if (sshKeygen)
    {
        // OpenSSH derives the same public key from the private key file and reads ours as its own.
        const ToolRun derived =
            Run(QStringLiteral("ssh-keygen"), {QStringLiteral("-y"), QStringLiteral("-f"), file});
        QCOMPARE(derived.exitCode, 0);
        QCOMPARE(derived.output.trimmed(), publicKey);
        QFile pub(file + ".pub");
        QVERIFY(pub.open(QIODevice::WriteOnly));
        pub.write(publicKey + " test\n");
        pub.close();
        const ToolRun fingerprint =
            Run(QStringLiteral("ssh-keygen"), {QStringLiteral("-l"), QStringLiteral("-f"), file + ".pub"});
        QCOMPARE(fingerprint.exitCode, 0);
        QVERIFY2(fingerprint.output.startsWith(QByteArray::number(bits) + " SHA256:"), fingerprint.output);
    }
    // A generated key replaces the certificate, which belonged to the key before.
    QVERIFY(key.LoadCertificate(Path(QStringLiteral("leaf.pem"))).Ok());
    QVERIFY(key.GenerateKey(algorithm, bits).Ok());
    QVERIFY(!key.HasCertificate());
    QVERIFY(key.PublicKeyText() != publicKey);
}

void TestKeyCertificate::refusedKeys_data()
{
    QTest::addColumn<KeyAlgorithm>("algorithm");
    QTest::addColumn<int>("bits");
    QTest::addColumn<QString>("names");
    QTest::addColumn<QString>("why");
    QTest::newRow("DSA 512") << KeyAlgorithm::Dsa << 512 << "512 位元的 DSA"
                             << "OpenSSL 不接受";
    QTest::newRow("RSA 256") << KeyAlgorithm::Rsa << 256 << "256 位元的 RSA"
                             << "OpenSSL 不接受";
    QTest::newRow("DSA 256") << KeyAlgorithm::Dsa << 256 << "256 位元的 DSA"
                             << "OpenSSL 不接受";
    // OpenSSL would round this up to 1024 bits.
    QTest::newRow("DSA 1000") << KeyAlgorithm::Dsa << 1000 << "1000 位元的 DSA"
                              << "只能產生 1024 位元";
    QTest::newRow("zero") << KeyAlgorithm::Rsa << 0 << "0 位元的 RSA"
                          << "位元數";
    QTest::newRow("negative") << KeyAlgorithm::Dsa << -1024 << "-1024 位元的 DSA"
                              << "位元數";
    QTest::newRow("huge") << KeyAlgorithm::Rsa << (1 << 20) << "1048576 位元的 RSA"
                          << "位元數";
}

void TestKeyCertificate::refusedKeys()
{
    QFETCH(KeyAlgorithm, algorithm);
    QFETCH(int, bits);
    QFETCH(QString, names);
    QFETCH(QString, why);
    CKeyCertificate key;
    QVERIFY(key.LoadPrivateKey(Path(QStringLiteral("rsa_pkcs8.pem"))).Ok());
    const QByteArray before = key.PublicKeyText();
    const FtpResult made = key.GenerateKey(algorithm, bits);
    QVERIFY(!made.Ok());
    QVERIFY2(made.message.contains(names) && made.message.contains(why), qPrintable(made.message));
    QCOMPARE(key.PublicKeyText(), before);
}

void TestKeyCertificate::privateKeyFiles_data()
{
    QTest::addColumn<QByteArray>("passphrase");
    QTest::addColumn<QByteArray>("header");
    QTest::newRow("plain") << QByteArray() << QByteArray("-----BEGIN PRIVATE KEY-----");
    QTest::newRow("pass phrase") << kSecret << QByteArray("-----BEGIN ENCRYPTED PRIVATE KEY-----");
    QTest::newRow("non-ASCII pass phrase")
        << QStringLiteral("密碼 ünï").toUtf8() << QByteArray("-----BEGIN ENCRYPTED PRIVATE KEY-----");
}

void TestKeyCertificate::privateKeyFiles()
{
    QFETCH(QByteArray, passphrase);
    QFETCH(QByteArray, header);
    CKeyCertificate key;
    QVERIFY(key.GenerateKey(KeyAlgorithm::Rsa, 1024).Ok());
    const QString file = Path(QStringLiteral("written-%1.key").arg(QTest::currentDataTag()));
    // An existing file readable by everyone is replaced by one only its owner reads.
    QFile old(file);
    QVERIFY(old.open(QIODevice::WriteOnly));
    old.write("old");
    old.close();
    QFile::setPermissions(file, QFile::ReadOwner | QFile::WriteOwner | QFile::ReadGroup | QFile::ReadOther);
    QVERIFY(key.WritePrivateKey(file, passphrase).Ok());
    QCOMPARE(QFileInfo(file).permissions(),
             QFile::ReadOwner | QFile::WriteOwner | QFile::ReadUser | QFile::WriteUser);
    const QByteArray pem = ReadAll(file);
    QVERIFY2(pem.startsWith(header + '\n'), pem.left(40).constData());

    const QString pass = QStringLiteral("pass:") + QString::fromUtf8(passphrase);
    const QStringList read{QStringLiteral("pkey"), QStringLiteral("-in"), file, QStringLiteral("-noout"),
                           QStringLiteral("-passin")};
    QCOMPARE(Run(QStringLiteral("openssl"), read + QStringList{pass}).exitCode, 0);
    if (!passphrase.isEmpty())
    {
        QVERIFY(Run(QStringLiteral("openssl"), read + QStringList{QStringLiteral("pass:")}).exitCode != 0);
        QVERIFY(Run(QStringLiteral("openssl"), read + QStringList{QStringLiteral("pass:wrong")}).exitCode !=
                0);
        const ToolRun structure =
            Run(QStringLiteral("openssl"), {QStringLiteral("asn1parse"), QStringLiteral("-in"), file});
        QVERIFY2(structure.output.contains("aes-256-cbc"), structure.output.constData());
    }
    CKeyCertificate again;
    QVERIFY(again.LoadPrivateKey(file, passphrase).Ok());
    QCOMPARE(again.PublicKeyText(), key.PublicKeyText());
    // Nothing to write without an OpenSSL key, and a folder that is missing is a failure, not a crash.
    CKeyCertificate empty;
    QVERIFY(!empty.WritePrivateKey(Path(QStringLiteral("none.key"))).Ok());
    const FtpResult missing = key.WritePrivateKey(Path(QStringLiteral("no/such/folder.key")), passphrase);
    QVERIFY(!missing.Ok());
    QVERIFY2(missing.message.contains(QStringLiteral("folder.key")), qPrintable(missing.message));
}

void TestKeyCertificate::selfSignedCertificate()
{
    CKeyCertificate key;
    QVERIFY(key.GenerateKey(KeyAlgorithm::Rsa, 2048).Ok());
    CertificateRequest request;
    request.name = QStringLiteral("not used: a common name is given");
    request.subject = {{CertificateField::Country, QStringLiteral("TW")},
                       {CertificateField::State, QStringLiteral("臺灣")},
                       {CertificateField::City, QStringLiteral("臺北")},
                       {CertificateField::Organisation, QStringLiteral("測試公司")},
                       {CertificateField::Unit, QStringLiteral("開發部")},
                       {CertificateField::CommonName, QStringLiteral("使用者")},
                       {CertificateField::Email, QStringLiteral("user@example.com")}};
    request.notBefore = QDateTime(QDate(2026, 3, 4), QTime(5, 6, 7), Qt::UTC);
    request.notAfter = QDateTime(QDate(2031, 8, 9), QTime(12, 0), Qt::UTC);
    QVERIFY(key.CreateSelfSigned(request).Ok());
    const QString file = Path(QStringLiteral("self.crt"));
    QVERIFY(key.WriteCertificate(file).Ok());
    QCOMPARE(ReadAll(file), key.Text());

    const ToolRun text =
        Run(QStringLiteral("openssl"), QStringList{QStringLiteral("x509"), QStringLiteral("-in"), file,
                                                   QStringLiteral("-noout"), QStringLiteral("-text")} +
                                           kNameOptions);
    QCOMPARE(text.exitCode, 0);
    const QByteArray subject = "C = TW, ST = 臺灣, L = 臺北, O = 測試公司, OU = 開發部, CN = 使用者, "
                               "emailAddress = user@example.com";
    QCOMPARE(Line(text.output, "Subject:"), "Subject: " + subject);
    QCOMPARE(Line(text.output, "Issuer:"), "Issuer: " + subject);
    QCOMPARE(Line(text.output, "Not Before:"), QByteArray("Not Before: Mar  4 05:06:07 2026 GMT"));
    QCOMPARE(Line(text.output, "Not After :"), QByteArray("Not After : Aug  9 12:00:00 2031 GMT"));
    QCOMPARE(Line(text.output, "Signature Algorithm:"),
             QByteArray("Signature Algorithm: sha256WithRSAEncryption"));
    QCOMPARE(Line(text.output, "Version:"), QByteArray("Version: 3 (0x2)"));
    QCOMPARE(key.NotBefore(), request.notBefore);
    QCOMPARE(key.NotAfter(), request.notAfter);
    // It signs itself with the generated key: OpenSSL verifies it against itself.
    const ToolRun verified = Run(
        QStringLiteral("openssl"),
        {QStringLiteral("verify"), QStringLiteral("-x509_strict"), QStringLiteral("-attime"),
         QString::number(request.notBefore.toSecsSinceEpoch() + 60), QStringLiteral("-CAfile"), file, file});
    QVERIFY2(verified.exitCode == 0, verified.output.constData());

    // Without a common name the certificate's name stands in for it.
    request.subject = {{CertificateField::Organisation, QStringLiteral("Org")}};
    request.name = QStringLiteral("新憑證");
    QVERIFY(key.CreateSelfSigned(request).Ok());
    QCOMPARE(key.SubjectField(CertificateField::CommonName), QStringLiteral("新憑證"));
    QCOMPARE(key.SubjectText(), QStringLiteral("O = Org, CN = 新憑證"));
    QCOMPARE(key.SubjectField(CertificateField::Country), QString());

    // DSA keys sign their certificate too.
    CKeyCertificate dsa;
    QVERIFY(dsa.GenerateKey(KeyAlgorithm::Dsa, 2048).Ok());
    QVERIFY(dsa.CreateSelfSigned(request).Ok());
    QVERIFY(dsa.Dump().contains(QStringLiteral("dsa_with_SHA256")));
}

void TestKeyCertificate::refusedCertificates_data()
{
    QTest::addColumn<CertificateField>("field");
    QTest::addColumn<QString>("value");
    QTest::addColumn<int>("days");
    QTest::addColumn<bool>("withKey");
    QTest::addColumn<QString>("error");
    QTest::newRow("country of three letters")
        << CertificateField::Country << "TWN" << 365 << true << "國家「TWN」";
    QTest::newRow("non-ASCII e-mail")
        << CertificateField::Email << "使用者@example.com" << 365 << true << "電子郵件「使用者@example.com」";
    QTest::newRow("expires before it starts") << CertificateField::Unit << "Unit" << -1 << true << "有效期限";
    QTest::newRow("expires as it starts") << CertificateField::Unit << "Unit" << 0 << true << "有效期限";
    QTest::newRow("no key") << CertificateField::Unit << "Unit" << 365 << false << "沒有私密金鑰";
}

void TestKeyCertificate::refusedCertificates()
{
    QFETCH(CertificateField, field);
    QFETCH(QString, value);
    QFETCH(int, days);
    QFETCH(bool, withKey);
    QFETCH(QString, error);
    CKeyCertificate key;
    if (withKey)
        QVERIFY(key.GenerateKey(KeyAlgorithm::Rsa, 1024).Ok());
    QVERIFY(key.LoadCertificate(Path(QStringLiteral("leaf.pem"))).Ok());
    CertificateRequest request;
    request.subject.insert(field, value);
    request.notBefore = QDateTime::currentDateTimeUtc();
    request.notAfter = request.notBefore.addDays(days);
    const FtpResult made = key.CreateSelfSigned(request);
    QVERIFY(!made.Ok());
    QVERIFY2(made.message.contains(error), qPrintable(made.message));
    // The certificate before stays.
    QCOMPARE(key.SubjectField(CertificateField::CommonName), QStringLiteral("伺服器.example"));
}

void TestKeyCertificate::certificateDisplay()
{
    CKeyCertificate certificate;
    QCOMPARE(certificate.Dump(), QString());
    QCOMPARE(certificate.IssuerText(), QString());
    QCOMPARE(certificate.ExpiryText(), QString());
    QVERIFY(!certificate.WriteCertificate(Path(QStringLiteral("none.crt"))).Ok());
    QVERIFY(certificate.LoadCertificateText(ReadAll(Path(QStringLiteral("leaf.pem")))).Ok());
    QCOMPARE(certificate.IssuerText(),
             QStringLiteral("C = US, O = Example CA Org, OU = Roots, CN = Example Root CA"));
    QCOMPARE(certificate.SubjectText(),
             QStringLiteral("C = TW, ST = 臺灣, L = 臺北, O = 測試公司, OU = 開發部, "
                            "CN = 伺服器.example, emailAddress = admin@example.com"));
    QVERIFY2(certificate.ExpiryText().contains(
                 QString::number(certificate.NotAfter().toLocalTime().date().year() % 100)),
             qPrintable(certificate.ExpiryText()));
    // The dump is what openssl x509 -text shows with the same name options.
    const ToolRun text =
        Run(QStringLiteral("openssl"),
            QStringList{QStringLiteral("x509"), QStringLiteral("-in"), Path(QStringLiteral("leaf.pem")),
                        QStringLiteral("-noout"), QStringLiteral("-text")} +
                kNameOptions);
    QCOMPARE(text.exitCode, 0);
    QCOMPARE(certificate.Dump(), QString::fromUtf8(text.output));
    QVERIFY(certificate.Dump().contains(QStringLiteral("Serial Number: 7 (0x7)")));
}

QTEST_GUILESS_MAIN(TestKeyCertificate)
#include "tst_KeyCertificate.moc"
