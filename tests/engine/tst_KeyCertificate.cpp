#include "support/Rows.h"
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

    QString Path(const QString& name) const { return m_dir.filePath(name); }

    QTemporaryDir m_dir;
    // What OpenSSH derives from each key made for the tests, "type base64".
    QHash<QString, QByteArray> m_public;

private Q_SLOTS:
    void initTestCase()
    {
        // %1 is the pass phrase for openssl, %2 for ssh-keygen, %0 an empty one. A certificate authority and
        // a server certificate it signed, with Traditional Chinese names.
        const QStringList steps = {
            "openssl genpkey -algorithm RSA -pkeyopt rsa_keygen_bits:2048 -out rsa_pkcs8.pem",
            "openssl pkey -in rsa_pkcs8.pem -traditional -out rsa_pkcs1.pem",
            "openssl pkey -in rsa_pkcs8.pem -aes256 -passout %1 -out rsa_pkcs8_enc.pem",
            "openssl pkey -in rsa_pkcs8.pem -traditional -aes256 -passout %1 -out rsa_pkcs1_enc.pem",
            "openssl pkey -in rsa_pkcs8.pem -outform DER -out rsa.der",
            "openssl pkcs8 -topk8 -in rsa_pkcs8.pem -outform DER -v2 aes256 -passout %1 -out rsa_enc.der",
            "openssl pkey -in rsa_pkcs8.pem -pubout -out rsa_public.pem",
            "openssl genpkey -algorithm EC -pkeyopt ec_paramgen_curve:P-256 -out ec_pkcs8.pem",
            "openssl pkey -in ec_pkcs8.pem -traditional -out ec_sec1.pem",
            "openssl genpkey -algorithm ED25519 -out ed25519.pem",
            "ssh-keygen -q -t ed25519 -N %0 -f openssh_ed25519",
            "ssh-keygen -q -t ed25519 -N %2 -f openssh_ed25519_enc",
            "ssh-keygen -q -t rsa -b 2048 -N %0 -f openssh_rsa",
            "openssl req -x509 -newkey rsa:2048 -nodes -days 3650 -keyout ca.key -out ca.pem -utf8 -subj "
            "\"/C=US/O=Example CA Org/OU=Roots/CN=Example Root CA\"",
            "openssl req -new -newkey rsa:2048 -nodes -keyout leaf.key -out leaf.csr -utf8 -subj "
            "/C=TW/ST=臺灣/L=臺北/O=測試公司/OU=開發部/CN=伺服器.example/emailAddress=admin@example.com",
            "openssl x509 -req -in leaf.csr -CA ca.pem -CAkey ca.key -set_serial 7 -days 30 -out leaf.pem",
            "openssl x509 -in leaf.pem -outform DER -out leaf.der",
            "openssl pkcs12 -export -in leaf.pem -inkey leaf.key -passout %1 -out leaf.p12",
        };
        for (const QString& step : steps)
        {
            QStringList arguments;
            for (const QString& argument : QProcess::splitCommand(step))
                arguments << (argument == "%0"   ? QString()
                              : argument == "%1" ? "pass:" + QString::fromUtf8(kSecret)
                              : argument == "%2" ? QString::fromUtf8(kSecret)
                                                 : argument);
            const ToolRun run = Run(arguments.takeFirst(), arguments, m_dir.path());
            QVERIFY2(run.exitCode == 0, qPrintable(step + '\n' + run.output));
        }
        QVERIFY(
            WriteFile(Path("garbage"),
                      "-----BEGIN PRIVATE KEY-----\nnot base64 at all\n-----END PRIVATE KEY-----\n\x01\x02"));

        // The public keys as OpenSSH sees them. ssh-keygen reads no Ed25519 key in PKCS#8: that one comes
        // from its raw public key bytes.
        for (const QString name : {"rsa_pkcs1.pem", "ec_sec1.pem", "leaf.key"})
            m_public[name] = TypeAndKey(Run("ssh-keygen", {"-y", "-f", Path(name)}).output);
        for (const QString name : {"openssh_ed25519", "openssh_rsa", "openssh_ed25519_enc"})
            m_public[name] = TypeAndKey(ReadFile(Path(name + ".pub")));
        const QByteArray raw =
            Run("openssl", {"pkey", "-in", Path("ed25519.pem"), "-pubout", "-outform", "DER"})
                .output.right(32);
        m_public["ed25519.pem"] = "ssh-ed25519 " + (QByteArray::fromHex("0000000b") + "ssh-ed25519" +
                                                    QByteArray::fromHex("00000020") + raw)
                                                       .toBase64();
        for (const QByteArray& key : m_public)
            QVERIFY2(key.contains(" AAAA"), key.constData());
    }

    // same: the key whose public key this one has; openSsl: also usable by OpenSSL (TLS client keys); error
    // empty: loads.
    void privateKeys_data()
    {
        Columns<QString, QByteArray, QString, bool, QString>(
            {"file", "passphrase", "same", "openSsl", "error"});
        const auto loads = [](const char* file, const QByteArray& passphrase, const char* same, bool openSsl)
        { Row(file, QString(file), passphrase, QString(same), openSsl, QString()); };
        const auto fails =
            [](const char* tag, const char* file, const QByteArray& passphrase, const char* error)
        { Row(tag, QString(file), passphrase, QString(), false, QString::fromUtf8(error)); };
        const QByteArray wrong = "wrong";
        const char* rsa = "rsa_pkcs1.pem";
        loads("rsa_pkcs1.pem", {}, rsa, true);
        loads("rsa_pkcs8.pem", wrong, rsa, true); // a pass phrase that is not needed
        loads("rsa_pkcs8_enc.pem", kSecret, rsa, true);
        fails("encrypted PKCS#8, wrong pass phrase", "rsa_pkcs8_enc.pem", wrong, "密碼錯誤");
        fails("encrypted PKCS#8, no pass phrase", "rsa_pkcs8_enc.pem", {}, "請提供密碼");
        loads("rsa_pkcs1_enc.pem", kSecret, rsa, true);
        fails("encrypted PKCS#1, wrong pass phrase", "rsa_pkcs1_enc.pem", wrong, "密碼錯誤");
        loads("rsa.der", {}, rsa, true);
        loads("rsa_enc.der", kSecret, rsa, true);
        fails("encrypted DER, wrong pass phrase", "rsa_enc.der", wrong, "密碼錯誤");
        fails("encrypted DER, no pass phrase", "rsa_enc.der", {}, "請提供密碼");
        loads("ec_sec1.pem", {}, "ec_sec1.pem", true);
        loads("ed25519.pem", {}, "ed25519.pem", true);
        loads("openssh_ed25519", {}, "openssh_ed25519", false);
        loads("openssh_rsa", {}, "openssh_rsa", false);
        loads("openssh_ed25519_enc", kSecret, "openssh_ed25519_enc", false);
        fails("OpenSSH encrypted, wrong pass phrase", "openssh_ed25519_enc", wrong, "密碼錯誤");
        fails("OpenSSH encrypted, no pass phrase", "openssh_ed25519_enc", {}, "請提供密碼");
        fails("public key only", "rsa_public.pem", {}, "不是可辨識的私密金鑰");
        fails("a certificate", "leaf.pem", {}, "不是可辨識的私密金鑰");
        fails("garbage", "garbage", {}, "不是可辨識的私密金鑰");
        fails("missing file", "missing.key", {}, "missing.key");
    }
    // Over a key loaded before: a failed load keeps it, a successful one replaces it, OpenSSL key and SSH key
    // alike.
    void privateKeys()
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

    // keyFirst: a key loaded before; key: the key afterwards (a PKCS#12 bundle only fills a gap).
    void certificates_data()
    {
        Columns<QString, QByteArray, QString, QString, QString>(
            {"file", "password", "keyFirst", "key", "error"});
        const auto row = [](const char* tag, const char* file, const QByteArray& password,
                            const char* keyFirst, const char* key, const char* error)
        { Row(tag, QString(file), password, QString(keyFirst), QString(key), QString::fromUtf8(error)); };
        row("PEM", "leaf.pem", {}, "", "", "");
        row("DER", "leaf.der", {}, "", "", "");
        row("PKCS#12", "leaf.p12", kSecret, "", "leaf.key", "");
        row("PKCS#12 over a key", "leaf.p12", kSecret, "openssh_ed25519", "openssh_ed25519", "");
        row("PKCS#12, wrong password", "leaf.p12", "wrong", "", "", "密碼錯誤");
        row("PKCS#12, no password", "leaf.p12", {}, "", "", "請提供密碼");
        row("DER key", "rsa.der", {}, "", "", "不是可辨識的憑證");
        row("PEM key", "rsa_pkcs8.pem", {}, "", "", "不是可辨識的憑證");
        row("missing file", "missing.pem", {}, "", "", "missing.pem");
    }
    void certificates()
    {
        QFETCH(QString, file);
        QFETCH(QByteArray, password);
        QFETCH(QString, keyFirst);
        QFETCH(QString, key);
        QFETCH(QString, error);
        CKeyCertificate certificate;
        QVERIFY(keyFirst.isEmpty() || certificate.LoadPrivateKey(Path(keyFirst)).Ok());
        const FtpResult loaded = certificate.LoadCertificate(Path(file), password);
        QCOMPARE(loaded.Ok(), error.isEmpty());
        QVERIFY2(loaded.message.contains(error), qPrintable(loaded.message));
        QCOMPARE(certificate.HasCertificate(), error.isEmpty());
        QCOMPARE(certificate.Text(), error.isEmpty() ? ReadFile(Path("leaf.pem")) : QByteArray());
        QCOMPARE(certificate.PublicKeyText(), m_public.value(key));
        QCOMPARE(certificate.PrivateKey() != nullptr, key == "leaf.key");
    }

    void certificateFieldsDatesAndText()
    {
        CKeyCertificate empty;
        QCOMPARE(empty.SubjectField(CertificateField::CommonName) + empty.Dump() + empty.IssuerText() +
                     empty.ExpiryText(),
                 QString());
        QVERIFY(!empty.NotAfter().isValid() && !empty.WriteCertificate(Path("none.crt")).Ok());

        // The trusted-certificate list keeps the text, sometimes with CR LF line ends.
        CKeyCertificate der;
        QVERIFY(der.LoadCertificate(Path("leaf.der")).Ok());
        CKeyCertificate certificate;
        QVERIFY(certificate.LoadCertificateText(QByteArray(der.Text()).replace("\n", "\r\n")).Ok());
        QCOMPARE(certificate.Text(), ReadFile(Path("leaf.pem")));
        const FtpResult refused =
            certificate.LoadCertificateText("-----BEGIN CERTIFICATE-----\nAAAA\n-----END CERTIFICATE-----\n");
        QVERIFY2(!refused.Ok() && refused.message.contains("憑證"), qPrintable(refused.message));
        QCOMPARE(certificate.Text(), der.Text());

        // Each field, subject and issuer.
        const QList<std::tuple<CertificateField, QString, QString>> fields{
            {CertificateField::Country, "TW", "US"},
            {CertificateField::State, "臺灣", ""},
            {CertificateField::City, "臺北", ""},
            {CertificateField::Organisation, "測試公司", "Example CA Org"},
            {CertificateField::Unit, "開發部", "Roots"},
            {CertificateField::CommonName, "伺服器.example", "Example Root CA"},
            {CertificateField::Email, "admin@example.com", ""}};
        for (const auto& [field, subject, issuer] : fields)
            QCOMPARE(certificate.SubjectField(field) + '|' + certificate.IssuerField(field),
                     subject + '|' + issuer);
        QCOMPARE(certificate.IssuerText(), "C = US, O = Example CA Org, OU = Roots, CN = Example Root CA");
        QCOMPARE(certificate.SubjectText(), kLeafSubject);

        // Dates and the dump as openssl x509 shows them, with the same name options.
        const ToolRun text = X509Text(Path("leaf.pem"));
        QCOMPARE(certificate.Dump(), QString::fromUtf8(text.output));
        QVERIFY(certificate.Dump().contains("Serial Number: 7 (0x7)"));
        const auto date = [](const QByteArray& line)
        {
            QDateTime date =
                QLocale::c().toDateTime(QString::fromLatin1(line.mid(line.indexOf(": ") + 2)).simplified(),
                                        "MMM d HH:mm:ss yyyy 'GMT'");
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

    // Generated keys, written over a file everyone could read, with a pass phrase or without; why: empty when
    // the size is taken, else what the refusal says besides naming the request ("1000 位元的 DSA").
    void generatedKeys_data()
    {
        Columns<KeyAlgorithm, int, QByteArray, QString>({"algorithm", "bits", "passphrase", "why"});
        Row("RSA 512, below what ssh-keygen takes", KeyAlgorithm::Rsa, 512, QByteArray(), QString());
        Row("RSA 2048, pass phrase", KeyAlgorithm::Rsa, 2048, kSecret, QString());
        Row("DSA 1024, non-ASCII pass phrase", KeyAlgorithm::Dsa, 1024, QStringLiteral("密碼 ünï").toUtf8(),
            QString());
        Row("DSA 2048", KeyAlgorithm::Dsa, 2048, QByteArray(), QString());
        Row("DSA 512", KeyAlgorithm::Dsa, 512, QByteArray(), QString("OpenSSL 不接受"));
        Row("RSA 256", KeyAlgorithm::Rsa, 256, QByteArray(), QString("OpenSSL 不接受"));
        // OpenSSL would round this up to 1024 bits.
        Row("DSA 1000", KeyAlgorithm::Dsa, 1000, QByteArray(), QString("只能產生 1024 位元"));
        Row("zero", KeyAlgorithm::Rsa, 0, QByteArray(), QString("位元數"));
        Row("negative", KeyAlgorithm::Dsa, -1024, QByteArray(), QString("位元數"));
        Row("huge", KeyAlgorithm::Rsa, 1 << 20, QByteArray(), QString("位元數"));
    }
    void generatedKeys()
    {
        QFETCH(KeyAlgorithm, algorithm);
        QFETCH(int, bits);
        QFETCH(QByteArray, passphrase);
        QFETCH(QString, why);
        CKeyCertificate key;
        QVERIFY(key.LoadPrivateKey(Path("rsa_pkcs8.pem")).Ok() && key.LoadCertificate(Path("leaf.pem")).Ok());
        const FtpResult made = key.GenerateKey(algorithm, bits);
        if (!why.isEmpty())
        {
            const QString names =
                QStringLiteral("%1 位元的 %2").arg(bits).arg(algorithm == KeyAlgorithm::Rsa ? "RSA" : "DSA");
            QVERIFY2(!made.Ok() && made.message.contains(names) && made.message.contains(why),
                     qPrintable(made.message));
            QCOMPARE(key.PublicKeyText(), m_public.value("rsa_pkcs1.pem"));
            QVERIFY(key.HasCertificate());
            return;
        }
        // A generated key replaces the certificate, which belonged to the key before.
        QVERIFY2(made.Ok() && !key.HasCertificate(), qPrintable(made.message));
        QCOMPARE(EVP_PKEY_get_bits(key.PrivateKey()), bits);
        const QByteArray publicKey = key.PublicKeyText();
        const QByteArray type = algorithm == KeyAlgorithm::Rsa ? "ssh-rsa" : "ssh-dss";
        QVERIFY2(publicKey.startsWith(type + " AAAA") && !publicKey.contains('\n'), publicKey.constData());
        // Our own encoding, used where libssh gives none, agrees with libssh's.
        QCOMPARE(CKeyGenerator::OpenSshPublicKey(key.PrivateKey()), publicKey);

        // An existing file readable by everyone is replaced by one only its owner reads.
        const QString file = Path(QStringLiteral("generated-%1.key").arg(QTest::currentDataTag()));
        QVERIFY(WriteFile(file, "old"));
        QFile::setPermissions(file,
                              QFile::ReadOwner | QFile::WriteOwner | QFile::ReadGroup | QFile::ReadOther);
        QVERIFY(key.WritePrivateKey(file, passphrase).Ok());
        QCOMPARE(QFileInfo(file).permissions(),
                 QFile::ReadOwner | QFile::WriteOwner | QFile::ReadUser | QFile::WriteUser);
        const QByteArray header = passphrase.isEmpty() ? "PRIVATE KEY" : "ENCRYPTED PRIVATE KEY";
        QVERIFY(ReadFile(file).startsWith("-----BEGIN " + header + "-----\n"));
        QCOMPARE(Run("openssl",
                     {"pkey", "-in", file, "-noout", "-passin", "pass:" + QString::fromUtf8(passphrase)})
                     .exitCode,
                 0);
        QCOMPARE(Run("openssl", {"asn1parse", "-in", file}).output.contains("aes-256-cbc"),
                 !passphrase.isEmpty());
        // OpenSSH derives the same public key from the private key file (it refuses RSA under 1024 bits).
        if (bits >= 1024)
            QCOMPARE(
                Run("ssh-keygen", {"-y", "-P", QString::fromUtf8(passphrase), "-f", file}).output.trimmed(),
                publicKey);
        CKeyCertificate again;
        QVERIFY(again.LoadPrivateKey(file, passphrase).Ok());
        QCOMPARE(again.PublicKeyText(), publicKey);
        // Nothing to write without an OpenSSL key, and a folder that is missing is a failure, not a crash.
        QVERIFY(!CKeyCertificate().WritePrivateKey(Path("none.key")).Ok());
        const FtpResult missing = key.WritePrivateKey(Path("no/such/folder.key"), passphrase);
        QVERIFY2(!missing.Ok() && missing.message.contains("folder.key"), qPrintable(missing.message));
    }

    void selfSignedCertificate()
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

        const QByteArray text = X509Text(file).output;
        const QByteArray subject = "C = TW, ST = 臺灣, L = 臺北, O = 測試公司, OU = 開發部, CN = 使用者, "
                                   "emailAddress = user@example.com";
        QCOMPARE(Line(text, "Subject:"), "Subject: " + subject);
        QCOMPARE(Line(text, "Issuer:"), "Issuer: " + subject);
        QCOMPARE(Line(text, "Not Before:"), QByteArray("Not Before: Mar  4 05:06:07 2026 GMT"));
        QCOMPARE(Line(text, "Not After :"), QByteArray("Not After : Aug  9 12:00:00 2031 GMT"));
        QCOMPARE(Line(text, "Signature Algorithm:"),
                 QByteArray("Signature Algorithm: sha256WithRSAEncryption"));
        QCOMPARE(Line(text, "Version:"), QByteArray("Version: 3 (0x2)"));
        // It signs itself with the generated key: OpenSSL verifies it against itself.
        const ToolRun verified = Run("openssl", {"verify", "-x509_strict", "-attime",
                                                 QString::number(request.notBefore.toSecsSinceEpoch() + 60),
                                                 "-CAfile", file, file});
        QVERIFY2(verified.exitCode == 0, verified.output.constData());

        // Without a common name the certificate's name stands in for it; DSA keys sign their certificate too.
        request.subject = {{CertificateField::Organisation, "Org"}};
        request.name = "新憑證";
        CKeyCertificate dsa;
        QVERIFY(dsa.GenerateKey(KeyAlgorithm::Dsa, 2048).Ok() && dsa.CreateSelfSigned(request).Ok());
        QCOMPARE(dsa.SubjectText(), "O = Org, CN = 新憑證");
        QVERIFY(dsa.Dump().contains("dsa_with_SHA256"));
    }

    // A request refused (the last one for want of a key) keeps the certificate before.
    void refusedCertificates()
    {
        const QList<std::tuple<CertificateField, QString, int, QString>> refused{
            {CertificateField::Country, "TWN", 365, "國家「TWN」"},
            {CertificateField::Email, "使用者@example.com", 365, "電子郵件「使用者@example.com」"},
            {CertificateField::Unit, "Unit", -1, "有效期限"},
            {CertificateField::Unit, "Unit", 0, "有效期限"},
            {CertificateField::Unit, "Unit", 365, "沒有私密金鑰"}};
        for (const auto& [field, value, days, error] : refused)
        {
            CKeyCertificate key;
            QVERIFY(error == "沒有私密金鑰" || key.GenerateKey(KeyAlgorithm::Rsa, 1024).Ok());
            QVERIFY(key.LoadCertificate(Path("leaf.pem")).Ok());
            CertificateRequest request;
            request.subject.insert(field, value);
            request.notBefore = QDateTime::currentDateTimeUtc();
            request.notAfter = request.notBefore.addDays(days);
            const FtpResult made = key.CreateSelfSigned(request);
            QVERIFY2(!made.Ok() && made.message.contains(error), qPrintable(made.message));
            QCOMPARE(key.SubjectText(), kLeafSubject);
        }
    }
};

QTEST_GUILESS_MAIN(TestKeyCertificate)
#include "tst_KeyCertificate.moc"
