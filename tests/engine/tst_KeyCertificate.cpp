#include "support/TestFiles.h"

#include "engine/keys/KeyCertificate.h"
#include "engine/keys/KeyGenerator.h"

#include <QFileInfo>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>
#include <openssl/evp.h>

Q_DECLARE_METATYPE(KeyAlgorithm)
Q_DECLARE_METATYPE(CertificateField)

using namespace TestFiles;

namespace
{
const QByteArray kSecret = "s3cret pass";
const QStringList kNameOptions = {"-nameopt", "oneline,-esc_msb"};
const QString kLeafSubject = QStringLiteral("C = TW, ST = 臺灣, L = 臺北, O = 測試公司, OU = 開發部, "
                                            "CN = 伺服器.example, emailAddress = admin@example.com");

struct ToolRun
{
    int exitCode = -1;
    QByteArray output; // standard output and error
};

ToolRun Run(const QString& program, const QStringList& arguments, const QString& folder = {})
{
    QProcess process;
    process.setProcessChannelMode(QProcess::MergedChannels);
    process.setWorkingDirectory(folder);
    process.start(program, arguments);
    if (!process.waitForFinished(60000) || process.exitStatus() != QProcess::NormalExit)
        return {};
    return {process.exitCode(), process.readAll()};
}

// The line of openssl's text output that starts with start, trimmed.
QByteArray Line(const QByteArray& text, const QByteArray& start)
{
    for (const QByteArray& line : text.split('\n'))
    {
        if (line.trimmed().startsWith(start))
            return line.trimmed();
    }
    return {};
}

// "type base64" of an OpenSSH public key line.
QByteArray TypeAndKey(const QByteArray& line)
{
    const QList<QByteArray> fields = line.trimmed().split(' ');
    return fields.value(0) + ' ' + fields.value(1);
}

ToolRun X509Text(const QString& file)
{
    return Run("openssl", QStringList{"x509", "-in", file, "-noout", "-text"} + kNameOptions);
}
} // namespace

class TestKeyCertificate : public QObject
{
    Q_OBJECT

private:
    QString Path(const QString& name) const { return m_dir.filePath(name); }

    QTemporaryDir m_dir;
    // What OpenSSH derives from each key made for the tests, "type base64".
    QHash<QString, QByteArray> m_public;

private Q_SLOTS:
    void initTestCase();
    void privateKeys_data();
    void privateKeys();
    void certificates_data();
    void certificates();
    void certificateFieldsDatesAndText();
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
};

void TestKeyCertificate::initTestCase()
{
    QVERIFY(m_dir.isValid());
    const QString pass = "pass:" + QString::fromUtf8(kSecret);
    const QString openssl = "openssl";
    const QString keygen = "ssh-keygen";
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
    {
        const ToolRun run = Run(program, arguments, m_dir.path());
        QVERIFY2(run.exitCode == 0, run.output.constData());
    }
    QVERIFY(WriteFile(Path("garbage"),
                      "-----BEGIN PRIVATE KEY-----\nnot base64 at all\n-----END PRIVATE KEY-----\n\x01\x02"));

    // The public keys as OpenSSH sees them. ssh-keygen reads no Ed25519 key in PKCS#8: that one comes from
    // its raw public key bytes.
    for (const QString name : {"rsa_pkcs1.pem", "ec_sec1.pem"})
        m_public[name] = TypeAndKey(Run(keygen, {"-y", "-f", Path(name)}).output);
    for (const QString name : {"openssh_ed25519", "openssh_rsa", "openssh_ed25519_enc"})
        m_public[name] = TypeAndKey(ReadFile(Path(name + ".pub")));
    const QByteArray raw =
        Run(openssl, {"pkey", "-in", Path("ed25519.pem"), "-pubout", "-outform", "DER"}).output.right(32);
    m_public["ed25519.pem"] =
        "ssh-ed25519 " +
        (QByteArray::fromHex("0000000b") + "ssh-ed25519" + QByteArray::fromHex("00000020") + raw).toBase64();
    for (const QByteArray& key : m_public)
        QVERIFY2(key.contains(" AAAA"), key.constData());
}

void TestKeyCertificate::privateKeys_data()
{
    QTest::addColumn<QString>("file");
    QTest::addColumn<QByteArray>("passphrase");
    QTest::addColumn<QString>("same");  // the key whose public key this one has
    QTest::addColumn<bool>("openSsl");  // also usable by OpenSSL (TLS client keys)
    QTest::addColumn<QString>("error"); // empty: loads
    const auto loads =
        [](const char* tag, const char* file, const QByteArray& passphrase, const char* same, bool openSsl)
    { QTest::newRow(tag) << file << passphrase << QString::fromLatin1(same) << openSsl << QString(); };
    const auto fails = [](const char* tag, const char* file, const QByteArray& passphrase, const char* error)
    { QTest::newRow(tag) << file << passphrase << QString() << false << QString::fromUtf8(error); };
    const QByteArray wrong = "wrong";
    const char* rsa = "rsa_pkcs1.pem";
    loads("RSA PKCS#1 PEM", "rsa_pkcs1.pem", {}, rsa, true);
    loads("RSA PKCS#8 PEM", "rsa_pkcs8.pem", {}, rsa, true);
    loads("RSA PKCS#8 PEM, pass phrase not needed", "rsa_pkcs8.pem", wrong, rsa, true);
    loads("encrypted PKCS#8", "rsa_pkcs8_enc.pem", kSecret, rsa, true);
    fails("encrypted PKCS#8, wrong pass phrase", "rsa_pkcs8_enc.pem", wrong, "密碼錯誤");
    fails("encrypted PKCS#8, no pass phrase", "rsa_pkcs8_enc.pem", {}, "請提供密碼");
    loads("encrypted PKCS#1", "rsa_pkcs1_enc.pem", kSecret, rsa, true);
    fails("encrypted PKCS#1, wrong pass phrase", "rsa_pkcs1_enc.pem", wrong, "密碼錯誤");
    loads("DER", "rsa.der", {}, rsa, true);
    loads("encrypted DER", "rsa_enc.der", kSecret, rsa, true);
    fails("encrypted DER, wrong pass phrase", "rsa_enc.der", wrong, "密碼錯誤");
    fails("encrypted DER, no pass phrase", "rsa_enc.der", {}, "請提供密碼");
    loads("EC SEC1", "ec_sec1.pem", {}, "ec_sec1.pem", true);
    loads("Ed25519 PKCS#8", "ed25519.pem", {}, "ed25519.pem", true);
    loads("OpenSSH Ed25519", "openssh_ed25519", {}, "openssh_ed25519", false);
    loads("OpenSSH RSA", "openssh_rsa", {}, "openssh_rsa", false);
    loads("OpenSSH encrypted", "openssh_ed25519_enc", kSecret, "openssh_ed25519_enc", false);
    fails("OpenSSH encrypted, wrong pass phrase", "openssh_ed25519_enc", wrong, "密碼錯誤");
    fails("OpenSSH encrypted, no pass phrase", "openssh_ed25519_enc", {}, "請提供密碼");
    fails("public key only", "rsa_public.pem", {}, "不是可辨識的私密金鑰");
    fails("a certificate", "leaf.pem", {}, "不是可辨識的私密金鑰");
    fails("garbage", "garbage", {}, "不是可辨識的私密金鑰");
    fails("missing file", "missing.key", {}, "missing.key");
}

// Over a key loaded before: a failed load keeps it, a successful one replaces it, OpenSSL key and SSH key
// alike.
void TestKeyCertificate::privateKeys()
{
    QFETCH(QString, file);
    QFETCH(QByteArray, passphrase);
    QFETCH(QString, same);
    QFETCH(bool, openSsl);
    QFETCH(QString, error);
    CKeyCertificate key;
    QVERIFY(key.LoadPrivateKey(Path("rsa_pkcs1.pem")).Ok());
    const FtpResult loaded = key.LoadPrivateKey(Path(file), passphrase);
    QCOMPARE(loaded.Ok(), error.isEmpty());
    QVERIFY2(loaded.message.contains(error) && (loaded.Ok() || loaded.message.contains(Path(file))),
             qPrintable(loaded.message));
    const QByteArray expected = m_public.value(error.isEmpty() ? same : "rsa_pkcs1.pem");
    QVERIFY(key.HasPrivateKey() && key.SshKey());
    QCOMPARE(key.PrivateKey() != nullptr, openSsl || !error.isEmpty());
    QCOMPARE(key.PublicKeyText(), expected);
    QCOMPARE(key.KeyType(), expected.split(' ').value(0));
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
    QCOMPARE(certificate.Text(), error.isEmpty() ? ReadFile(Path("leaf.pem")) : QByteArray());
}

void TestKeyCertificate::certificateFieldsDatesAndText()
{
    CKeyCertificate empty;
    QCOMPARE(empty.SubjectField(CertificateField::CommonName), QString());
    QVERIFY(!empty.NotAfter().isValid());
    QCOMPARE(empty.Dump(), QString());
    QCOMPARE(empty.IssuerText(), QString());
    QCOMPARE(empty.ExpiryText(), QString());
    QVERIFY(!empty.WriteCertificate(Path("none.crt")).Ok());

    // The trusted-certificate list keeps the text, sometimes with CR LF line ends.
    CKeyCertificate der;
    QVERIFY(der.LoadCertificate(Path("leaf.der")).Ok());
    QVERIFY(der.Text().startsWith("-----BEGIN CERTIFICATE-----\n"));
    CKeyCertificate certificate;
    QVERIFY(certificate.LoadCertificateText(QByteArray(der.Text()).replace("\n", "\r\n")).Ok());
    QCOMPARE(certificate.Text(), der.Text());
    const FtpResult refused =
        certificate.LoadCertificateText("-----BEGIN CERTIFICATE-----\nAAAA\n-----END CERTIFICATE-----\n");
    QVERIFY2(!refused.Ok() && refused.message.contains("憑證"), qPrintable(refused.message));
    QCOMPARE(certificate.Text(), der.Text());

    const QMap<CertificateField, QString> subject{{CertificateField::Country, "TW"},
                                                  {CertificateField::State, "臺灣"},
                                                  {CertificateField::City, "臺北"},
                                                  {CertificateField::Organisation, "測試公司"},
                                                  {CertificateField::Unit, "開發部"},
                                                  {CertificateField::CommonName, "伺服器.example"},
                                                  {CertificateField::Email, "admin@example.com"}};
    for (auto field = subject.begin(); field != subject.end(); ++field)
        QCOMPARE(certificate.SubjectField(field.key()), field.value());
    const QMap<CertificateField, QString> issuer{{CertificateField::CommonName, "Example Root CA"},
                                                 {CertificateField::Organisation, "Example CA Org"},
                                                 {CertificateField::Unit, "Roots"},
                                                 {CertificateField::Country, "US"},
                                                 {CertificateField::State, QString()}};
    for (auto field = issuer.begin(); field != issuer.end(); ++field)
        QCOMPARE(certificate.IssuerField(field.key()), field.value());
    QCOMPARE(certificate.IssuerText(), "C = US, O = Example CA Org, OU = Roots, CN = Example Root CA");
    QCOMPARE(certificate.SubjectText(), kLeafSubject);

    // Dates and the dump as openssl x509 shows them, with the same name options.
    const ToolRun text = X509Text(Path("leaf.pem"));
    QCOMPARE(text.exitCode, 0);
    QCOMPARE(certificate.Dump(), QString::fromUtf8(text.output));
    QVERIFY(certificate.Dump().contains("Serial Number: 7 (0x7)"));
    const auto date = [](const QByteArray& line)
    {
        QDateTime date = QLocale::c().toDateTime(
            QString::fromLatin1(line.mid(line.indexOf(": ") + 2)).simplified(), "MMM d HH:mm:ss yyyy 'GMT'");
        date.setTimeSpec(Qt::UTC);
        return date;
    };
    QCOMPARE(certificate.NotBefore(), date(Line(text.output, "Not Before:")));
    QCOMPARE(certificate.NotAfter(), date(Line(text.output, "Not After :")));
    QCOMPARE(certificate.NotBefore().daysTo(certificate.NotAfter()), 30);
    QVERIFY2(certificate.ExpiryText().contains(
                 QString::number(certificate.NotAfter().toLocalTime().date().year() % 100)),
             qPrintable(certificate.ExpiryText()));
}

void TestKeyCertificate::pkcs12BringsItsKey()
{
    CKeyCertificate bundle;
    QVERIFY(bundle.LoadCertificate(Path("leaf.p12"), kSecret).Ok());
    QVERIFY(bundle.PrivateKey());
    QCOMPARE(bundle.KeyType(), QByteArray("ssh-rsa"));
    CKeyCertificate leafKey;
    QVERIFY(leafKey.LoadPrivateKey(Path("leaf.key")).Ok());
    QCOMPARE(bundle.PublicKeyText(), leafKey.PublicKeyText());
    // A key loaded before stays: the bundle only fills a gap.
    CKeyCertificate keyFirst;
    QVERIFY(keyFirst.LoadPrivateKey(Path("openssh_ed25519")).Ok());
    QVERIFY(keyFirst.LoadCertificate(Path("leaf.p12"), kSecret).Ok());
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
    QVERIFY2(publicKey.startsWith(type + " AAAA") && !publicKey.contains('\n'), publicKey.constData());
    // Our own encoding, used where libssh gives none, agrees with libssh's.
    QCOMPARE(CKeyGenerator::OpenSshPublicKey(key.PrivateKey()), publicKey);

    const QString file = Path(QStringLiteral("generated-%1-%2").arg(QString::fromLatin1(type)).arg(bits));
    QVERIFY(key.WritePrivateKey(file).Ok());
    QVERIFY(ReadFile(file).startsWith("-----BEGIN PRIVATE KEY-----\n"));
    if (sshKeygen)
    {
        // OpenSSH derives the same public key from the private key file and reads ours as its own.
        const ToolRun derived = Run("ssh-keygen", {"-y", "-f", file});
        QCOMPARE(derived.exitCode, 0);
        QCOMPARE(derived.output.trimmed(), publicKey);
        QVERIFY(WriteFile(file + ".pub", publicKey + " test\n"));
        const ToolRun fingerprint = Run("ssh-keygen", {"-l", "-f", file + ".pub"});
        QCOMPARE(fingerprint.exitCode, 0);
        QVERIFY2(fingerprint.output.startsWith(QByteArray::number(bits) + " SHA256:"), fingerprint.output);
    }
    // A generated key replaces the certificate, which belonged to the key before.
    QVERIFY(key.LoadCertificate(Path("leaf.pem")).Ok());
    QVERIFY(key.GenerateKey(algorithm, bits).Ok());
    QVERIFY(!key.HasCertificate());
    QVERIFY(key.PublicKeyText() != publicKey);
}

void TestKeyCertificate::refusedKeys_data()
{
    QTest::addColumn<KeyAlgorithm>("algorithm");
    QTest::addColumn<int>("bits");
    QTest::addColumn<QString>("why");
    QTest::newRow("DSA 512") << KeyAlgorithm::Dsa << 512 << "OpenSSL 不接受";
    QTest::newRow("RSA 256") << KeyAlgorithm::Rsa << 256 << "OpenSSL 不接受";
    QTest::newRow("DSA 256") << KeyAlgorithm::Dsa << 256 << "OpenSSL 不接受";
    // OpenSSL would round this up to 1024 bits.
    QTest::newRow("DSA 1000") << KeyAlgorithm::Dsa << 1000 << "只能產生 1024 位元";
    QTest::newRow("zero") << KeyAlgorithm::Rsa << 0 << "位元數";
    QTest::newRow("negative") << KeyAlgorithm::Dsa << -1024 << "位元數";
    QTest::newRow("huge") << KeyAlgorithm::Rsa << (1 << 20) << "位元數";
}

void TestKeyCertificate::refusedKeys()
{
    QFETCH(KeyAlgorithm, algorithm);
    QFETCH(int, bits);
    QFETCH(QString, why);
    CKeyCertificate key;
    QVERIFY(key.LoadPrivateKey(Path("rsa_pkcs8.pem")).Ok());
    const FtpResult made = key.GenerateKey(algorithm, bits);
    // The message names what was asked for: "1000 位元的 DSA".
    const QString names =
        QStringLiteral("%1 位元的 %2")
            .arg(bits)
            .arg(algorithm == KeyAlgorithm::Rsa ? QLatin1String("RSA") : QLatin1String("DSA"));
    QVERIFY2(!made.Ok() && made.message.contains(names) && made.message.contains(why),
             qPrintable(made.message));
    QCOMPARE(key.PublicKeyText(), m_public.value("rsa_pkcs1.pem"));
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
    QVERIFY(WriteFile(file, "old"));
    QFile::setPermissions(file, QFile::ReadOwner | QFile::WriteOwner | QFile::ReadGroup | QFile::ReadOther);
    QVERIFY(key.WritePrivateKey(file, passphrase).Ok());
    QCOMPARE(QFileInfo(file).permissions(),
             QFile::ReadOwner | QFile::WriteOwner | QFile::ReadUser | QFile::WriteUser);
    const QByteArray pem = ReadFile(file);
    QVERIFY2(pem.startsWith(header + '\n'), pem.left(40).constData());

    const QStringList read{"pkey", "-in", file, "-noout", "-passin"};
    QCOMPARE(Run("openssl", read + QStringList{"pass:" + QString::fromUtf8(passphrase)}).exitCode, 0);
    if (!passphrase.isEmpty())
    {
        QVERIFY(Run("openssl", read + QStringList{"pass:"}).exitCode != 0);
        QVERIFY(Run("openssl", read + QStringList{"pass:wrong"}).exitCode != 0);
        const ToolRun structure = Run("openssl", {"asn1parse", "-in", file});
        QVERIFY2(structure.output.contains("aes-256-cbc"), structure.output.constData());
    }
    CKeyCertificate again;
    QVERIFY(again.LoadPrivateKey(file, passphrase).Ok());
    QCOMPARE(again.PublicKeyText(), key.PublicKeyText());
    // Nothing to write without an OpenSSL key, and a folder that is missing is a failure, not a crash.
    QVERIFY(!CKeyCertificate().WritePrivateKey(Path("none.key")).Ok());
    const FtpResult missing = key.WritePrivateKey(Path("no/such/folder.key"), passphrase);
    QVERIFY2(!missing.Ok() && missing.message.contains("folder.key"), qPrintable(missing.message));
}

void TestKeyCertificate::selfSignedCertificate()
{
    CKeyCertificate key;
    QVERIFY(key.GenerateKey(KeyAlgorithm::Rsa, 2048).Ok());
    CertificateRequest request;
    request.name = "not used: a common name is given";
    request.subject = {{CertificateField::Country, "TW"},
                       {CertificateField::State, "臺灣"},
                       {CertificateField::City, "臺北"},
                       {CertificateField::Organisation, "測試公司"},
                       {CertificateField::Unit, "開發部"},
                       {CertificateField::CommonName, "使用者"},
                       {CertificateField::Email, "user@example.com"}};
    request.notBefore = QDateTime(QDate(2026, 3, 4), QTime(5, 6, 7), Qt::UTC);
    request.notAfter = QDateTime(QDate(2031, 8, 9), QTime(12, 0), Qt::UTC);
    QVERIFY(key.CreateSelfSigned(request).Ok());
    const QString file = Path("self.crt");
    QVERIFY(key.WriteCertificate(file).Ok());
    QCOMPARE(ReadFile(file), key.Text());

    const ToolRun text = X509Text(file);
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
    const ToolRun verified =
        Run("openssl", {"verify", "-x509_strict", "-attime",
                        QString::number(request.notBefore.toSecsSinceEpoch() + 60), "-CAfile", file, file});
    QVERIFY2(verified.exitCode == 0, verified.output.constData());

    // Without a common name the certificate's name stands in for it.
    request.subject = {{CertificateField::Organisation, "Org"}};
    request.name = "新憑證";
    QVERIFY(key.CreateSelfSigned(request).Ok());
    QCOMPARE(key.SubjectField(CertificateField::CommonName), "新憑證");
    QCOMPARE(key.SubjectText(), "O = Org, CN = 新憑證");
    QCOMPARE(key.SubjectField(CertificateField::Country), QString());

    // DSA keys sign their certificate too.
    CKeyCertificate dsa;
    QVERIFY(dsa.GenerateKey(KeyAlgorithm::Dsa, 2048).Ok());
    QVERIFY(dsa.CreateSelfSigned(request).Ok());
    QVERIFY(dsa.Dump().contains("dsa_with_SHA256"));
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
    QVERIFY(key.LoadCertificate(Path("leaf.pem")).Ok());
    CertificateRequest request;
    request.subject.insert(field, value);
    request.notBefore = QDateTime::currentDateTimeUtc();
    request.notAfter = request.notBefore.addDays(days);
    const FtpResult made = key.CreateSelfSigned(request);
    QVERIFY2(!made.Ok() && made.message.contains(error), qPrintable(made.message));
    // The certificate before stays.
    QCOMPARE(key.SubjectText(), kLeafSubject);
}

QTEST_GUILESS_MAIN(TestKeyCertificate)
#include "tst_KeyCertificate.moc"
