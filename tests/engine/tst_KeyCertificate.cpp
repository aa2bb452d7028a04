#include "engine/KeyCertificate.h"

#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>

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

QTEST_GUILESS_MAIN(TestKeyCertificate)
#include "tst_KeyCertificate.moc"
