#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>

namespace
{
struct Run
{
    int exitCode = -1;
    QByteArray out;
    QByteArray err;
};

Run Execute(const QString& program, const QStringList& arguments)
{
    QProcess process;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("TZ"), QStringLiteral("UTC"));
    process.setProcessEnvironment(environment);
    process.start(program, arguments);
    if (!process.waitForFinished(120000))
        return {};
    return {process.exitCode(), process.readAllStandardOutput(), process.readAllStandardError()};
}

QByteArray ReadAll(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

bool Write(const QString& path, const QByteArray& content)
{
    QFile file(path);
    return file.open(QIODevice::WriteOnly) && file.write(content) == content.size();
}
} // namespace

class TestCliKeys : public QObject
{
    Q_OBJECT

private:
    Run Cli(const QStringList& arguments)
    {
        return Execute(QStringLiteral(ZENTRAVA_CLI),
                       QStringList{QStringLiteral("--home"), m_home.path()} + arguments);
    }
    QString Path(const QString& name) const { return m_home.filePath(name); }

    QTemporaryDir m_home;

private Q_SLOTS:
    void initTestCase() { QVERIFY(m_home.isValid()); }
    void keygenWithTheDefaults();
    void keygenWithAPassphraseFile();
    void certgenAndCertShow();
    void badInput_data();
    void badInput();
    void failures_data();
    void failures();
};

void TestCliKeys::keygenWithTheDefaults()
{
    const Run run = Cli({QStringLiteral("keygen")});
    QVERIFY2(run.exitCode == 0, run.err.constData());
    const QString key = Path(QStringLiteral("Security/identity.key"));
    const QString pub = Path(QStringLiteral("Security/identity.pub"));
    QVERIFY(
        run.out.startsWith("private key: " + key.toUtf8() + "\npublic key: " + pub.toUtf8() + "\nssh-dss "));
    QVERIFY(run.out.endsWith(ReadAll(pub)));
    const Run fingerprint =
        Execute(QStringLiteral("ssh-keygen"), {QStringLiteral("-l"), QStringLiteral("-f"), pub});
    QVERIFY2(fingerprint.exitCode == 0, fingerprint.err.constData());
    QVERIFY2(fingerprint.out.startsWith("1024 SHA256:") && fingerprint.out.contains("(DSA)"),
             fingerprint.out.constData());
}

void TestCliKeys::keygenWithAPassphraseFile()
{
    const QByteArray secret = "never shown";
    QVERIFY(Write(Path(QStringLiteral("pp")), secret + "\n"));
    const QString key = Path(QStringLiteral("mine/id_rsa"));
    const QString pub = Path(QStringLiteral("mine/id_rsa.pub"));
    Run run =
        Cli({QStringLiteral("keygen"), QStringLiteral("--type"), QStringLiteral("RSA"),
             QStringLiteral("--bits"), QStringLiteral("2048"), QStringLiteral("--passphrase-file"),
             Path(QStringLiteral("pp")), QStringLiteral("--private"), key, QStringLiteral("--public"), pub});
    QVERIFY2(run.exitCode == 0, run.err.constData());
    QVERIFY(!run.out.contains(secret) && !run.err.contains(secret));
    const QStringList read{QStringLiteral("pkey"), QStringLiteral("-in"), key, QStringLiteral("-noout"),
                           QStringLiteral("-passin")};
    QCOMPARE(
        Execute(QStringLiteral("openssl"), read + QStringList{QStringLiteral("pass:") + secret}).exitCode, 0);
    QVERIFY(Execute(QStringLiteral("openssl"), read + QStringList{QStringLiteral("pass:")}).exitCode != 0);
    const Run fingerprint =
        Execute(QStringLiteral("ssh-keygen"), {QStringLiteral("-l"), QStringLiteral("-f"), pub});
    QVERIFY2(fingerprint.out.startsWith("2048 SHA256:") && fingerprint.out.contains("(RSA)"),
             fingerprint.out.constData());

    // A pass phrase given on the command line is not echoed either.
    run = Cli({QStringLiteral("keygen"), QStringLiteral("--type"), QStringLiteral("rsa"),
               QStringLiteral("--passphrase"), QStringLiteral("visible-word"), QStringLiteral("--private"),
               Path(QStringLiteral("two/k")), QStringLiteral("--public"), Path(QStringLiteral("two/k.pub"))});
    QVERIFY2(run.exitCode == 0, run.err.constData());
    QVERIFY(!run.out.contains("visible-word") && !run.err.contains("visible-word"));
    QVERIFY(ReadAll(Path(QStringLiteral("two/k"))).startsWith("-----BEGIN ENCRYPTED PRIVATE KEY-----"));
}

void TestCliKeys::certgenAndCertShow()
{
    const Run run =
        Cli({QStringLiteral("certgen"),   QStringLiteral("--name"),       QStringLiteral("web"),
             QStringLiteral("--out"),     Path(QStringLiteral("certs/")), QStringLiteral("--bits"),
             QStringLiteral("2048"),      QStringLiteral("--expires"),    QStringLiteral("2035-06-30"),
             QStringLiteral("--cn"),      QStringLiteral("伺服器"),       QStringLiteral("--org"),
             QStringLiteral("Org"),       QStringLiteral("--unit"),       QStringLiteral("Unit"),
             QStringLiteral("--country"), QStringLiteral("TW"),           QStringLiteral("--state"),
             QStringLiteral("State"),     QStringLiteral("--city"),       QStringLiteral("City"),
             QStringLiteral("--email"),   QStringLiteral("a@b.example")});
    QVERIFY2(run.exitCode == 0, run.err.constData());
    const QString crt = Path(QStringLiteral("certs/web.crt"));
    QCOMPARE(run.out, "private key: " + Path(QStringLiteral("certs/web.key")).toUtf8() +
                          "\ncertificate: " + crt.toUtf8() + "\n");
    const Run text =
        Execute(QStringLiteral("openssl"),
                {QStringLiteral("x509"), QStringLiteral("-in"), crt, QStringLiteral("-noout"),
                 QStringLiteral("-text"), QStringLiteral("-nameopt"), QStringLiteral("oneline,-esc_msb")});
    QCOMPARE(text.exitCode, 0);
    const QByteArray subject =
        "C = TW, ST = State, L = City, O = Org, OU = Unit, CN = 伺服器, emailAddress = a@b.example";
    QVERIFY2(text.out.contains("Subject: " + subject), text.out.constData());
    QVERIFY2(text.out.contains("Not After : Jun 30 12:00:00 2035 GMT"), text.out.constData());
    QVERIFY(text.out.contains("RSA Public-Key: (2048 bit)") || text.out.contains("Public-Key: (2048 bit)"));

    const Run shown = Cli({QStringLiteral("cert"), QStringLiteral("show"), crt});
    QVERIFY2(shown.exitCode == 0, shown.err.constData());
    QVERIFY(shown.out.startsWith("Issuer: " + subject + "\nSubject: " + subject + "\nExpires: "));
    QVERIFY(shown.out.endsWith(text.out));
}

void TestCliKeys::badInput_data()
{
    QTest::addColumn<QStringList>("arguments");
    QTest::addColumn<QString>("message");
    QTest::newRow("unknown type") << QStringList{"keygen", "--type", "ecdsa"} << "unknown key type: ecdsa";
    QTest::newRow("odd size") << QStringList{"keygen", "--bits", "1000"} << "unsupported key size: 1000";
    QTest::newRow("size not a number")
        << QStringList{"keygen", "--bits", "big"} << "unsupported key size: big";
    QTest::newRow("unknown option") << QStringList{"keygen", "--curve", "x"} << "unknown option: --curve";
    QTest::newRow("stray argument") << QStringList{"keygen", "extra"} << "keygen takes no arguments: extra";
    QTest::newRow("two pass phrases") << QStringList{"keygen", "--passphrase", "a", "--passphrase-file", "f"}
                                      << "either --passphrase or --passphrase-file";
    QTest::newRow("certgen without a name") << QStringList{"certgen", "--cn", "x"} << "certgen needs --name";
    QTest::newRow("certgen in the past") << QStringList{"certgen", "--name", "n", "--expires", "2020-01-01"}
                                         << "--expires needs a future date";
    QTest::newRow("certgen date format") << QStringList{"certgen", "--name", "n", "--expires", "31.12.2040"}
                                         << "--expires needs a future date";
    QTest::newRow("certgen size") << QStringList{"certgen", "--name", "n", "--bits", "3072"}
                                  << "unsupported key size: 3072";
    QTest::newRow("cert without show") << QStringList{"cert", "list"} << "cert takes: show FILE";
    QTest::newRow("cert show without a file") << QStringList{"cert", "show"} << "cert takes: show FILE";
}

void TestCliKeys::badInput()
{
    QFETCH(QStringList, arguments);
    QFETCH(QString, message);
    const Run run = Cli(arguments);
    QCOMPARE(run.exitCode, 2);
    QVERIFY2(QString::fromUtf8(run.err).contains(message), run.err.constData());
    QVERIFY(run.err.contains("usage: zentrava-cli"));
    QVERIFY(!QFile::exists(Path(QStringLiteral("Security/n.key"))));
}

void TestCliKeys::failures_data()
{
    QTest::addColumn<QStringList>("arguments");
    QTest::addColumn<QString>("message");
    const QStringList dsa512{
        QStringLiteral("keygen"),    QStringLiteral("--type"),   QStringLiteral("dsa"),
        QStringLiteral("--bits"),    QStringLiteral("512"),      QStringLiteral("--private"),
        Path(QStringLiteral("f/k")), QStringLiteral("--public"), Path(QStringLiteral("f/k.pub"))};
    QTest::newRow("DSA 512") << dsa512 << "512 位元的 DSA";
    QTest::newRow("missing pass phrase file")
        << QStringList{"keygen", "--passphrase-file", "/no/such/file"} << "/no/such/file";
    QTest::newRow("certificate that is not one")
        << QStringList{"cert", "show", Path(QStringLiteral("not-a-cert"))} << "not-a-cert";
    QTest::newRow("missing certificate") << QStringList{"cert", "show", "/no/such.crt"} << "/no/such.crt";
    QTest::newRow("refused country") << QStringList{"certgen", "--name", "c", "--country", "Taiwan"}
                                     << "國家「Taiwan」";
}

void TestCliKeys::failures()
{
    QVERIFY(Write(Path(QStringLiteral("not-a-cert")), "plain text\n"));
    QFETCH(QStringList, arguments);
    QFETCH(QString, message);
    const Run run = Cli(arguments);
    QCOMPARE(run.exitCode, 1);
    QVERIFY2(QString::fromUtf8(run.err).contains(message), run.err.constData());
    QVERIFY(run.out.isEmpty());
}

QTEST_GUILESS_MAIN(TestCliKeys)
#include "tst_cli_keys.moc"
