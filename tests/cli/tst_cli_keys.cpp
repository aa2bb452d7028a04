#include "CliRun.h"

#include <QFile>
#include <QTemporaryDir>
#include <QTest>

namespace
{
Run Execute(const QString& program, const QStringList& arguments)
{
    QProcess process;
    process.start(program, arguments);
    if (!process.waitForFinished(120000))
        return {};
    return {process.exitCode(), QString::fromUtf8(process.readAllStandardOutput()),
            QString::fromUtf8(process.readAllStandardError())};
}

QByteArray ReadAll(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}
} // namespace

class TestCliKeys : public QObject
{
    Q_OBJECT

private:
    Run Cli(const QStringList& arguments)
    {
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.insert(QStringLiteral("TZ"), QStringLiteral("UTC"));
        return RunCli(m_home.path(), arguments, {}, {}, environment);
    }
    QString Path(const QString& name) const { return m_home.filePath(name); }

    QTemporaryDir m_home;

private Q_SLOTS:
    void keygenWithTheDefaults()
    {
        const Run run = Cli({"keygen"});
        QVERIFY2(run.exitCode == 0, qPrintable(run.err));
        const QString pub = Path(QStringLiteral("Security/identity.pub"));
        QVERIFY(run.out.startsWith("private key: " + Path(QStringLiteral("Security/identity.key")) +
                                   "\npublic key: " + pub + "\nssh-dss "));
        QVERIFY(run.out.endsWith(QString::fromUtf8(ReadAll(pub))));
        const Run fingerprint = Execute(QStringLiteral("ssh-keygen"), {"-l", "-f", pub});
        QVERIFY2(fingerprint.out.startsWith("1024 SHA256:") && fingerprint.out.contains("(DSA)"),
                 qPrintable(fingerprint.out + fingerprint.err));
    }

    // A pass phrase, from a file or the command line, protects the key and is never shown.
    void keygenWithAPassphrase()
    {
        QFile phrase(Path(QStringLiteral("pp")));
        QVERIFY(phrase.open(QIODevice::WriteOnly) && phrase.write("never shown\n") && phrase.flush());
        const QString key = Path(QStringLiteral("mine/id_rsa"));
        Run run = Cli({"keygen", "--type", "RSA", "--bits", "2048", "--passphrase-file", phrase.fileName(),
                       "--private", key, "--public", key + ".pub"});
        QVERIFY2(run.exitCode == 0, qPrintable(run.err));
        QVERIFY(!run.out.contains("never shown") && !run.err.contains("never shown"));
        const QStringList read{"pkey", "-in", key, "-noout", "-passin"};
        QCOMPARE(Execute(QStringLiteral("openssl"), read + QStringList{"pass:never shown"}).exitCode, 0);
        QVERIFY(Execute(QStringLiteral("openssl"), read + QStringList{"pass:"}).exitCode != 0);
        const Run fingerprint = Execute(QStringLiteral("ssh-keygen"), {"-l", "-f", key + ".pub"});
        QVERIFY2(fingerprint.out.startsWith("2048 SHA256:") && fingerprint.out.contains("(RSA)"),
                 qPrintable(fingerprint.out));

        run = Cli({"keygen", "--type", "rsa", "--passphrase", "visible-word", "--private",
                   Path(QStringLiteral("two/k")), "--public", Path(QStringLiteral("two/k.pub"))});
        QVERIFY2(run.exitCode == 0, qPrintable(run.err));
        QVERIFY(!run.out.contains("visible-word") && !run.err.contains("visible-word"));
        QVERIFY(ReadAll(Path(QStringLiteral("two/k"))).startsWith("-----BEGIN ENCRYPTED PRIVATE KEY-----"));
    }

    void certgenAndCertShow()
    {
        const Run run =
            Cli({"certgen",   "--name",  "web",        "--out",      Path(QStringLiteral("certs/")),
                 "--bits",    "2048",    "--expires",  "2035-06-30", "--cn",
                 "伺服器",    "--org",   "Org",        "--unit",     "Unit",
                 "--country", "TW",      "--state",    "State",      "--city",
                 "City",      "--email", "a@b.example"});
        QVERIFY2(run.exitCode == 0, qPrintable(run.err));
        const QString crt = Path(QStringLiteral("certs/web.crt"));
        QCOMPARE(run.out,
                 "private key: " + Path(QStringLiteral("certs/web.key")) + "\ncertificate: " + crt + "\n");
        const Run text = Execute(QStringLiteral("openssl"),
                                 {"x509", "-in", crt, "-noout", "-text", "-nameopt", "oneline,-esc_msb"});
        QCOMPARE(text.exitCode, 0);
        const QString subject = QStringLiteral(
            "C = TW, ST = State, L = City, O = Org, OU = Unit, CN = 伺服器, emailAddress = a@b.example");
        QVERIFY2(text.out.contains("Subject: " + subject), qPrintable(text.out));
        QVERIFY2(text.out.contains("Not After : Jun 30 12:00:00 2035 GMT"), qPrintable(text.out));
        QVERIFY(text.out.contains("Public-Key: (2048 bit)"));

        const Run shown = Cli({"cert", "show", crt});
        QVERIFY2(shown.exitCode == 0, qPrintable(shown.err));
        QVERIFY(shown.out.startsWith("Issuer: " + subject + "\nSubject: " + subject + "\nExpires: "));
        QVERIFY(shown.out.endsWith(text.out));
    }

    void refusals_data()
    {
        QTest::addColumn<QStringList>("arguments");
        QTest::addColumn<int>("exitCode");
        QTest::addColumn<QString>("message");
        const auto row =
            [](const char* tag, const QStringList& arguments, int exitCode, const QString& message)
        { QTest::newRow(tag) << arguments << exitCode << message; };
        const QString future = QStringLiteral("--expires needs a future date");
        row("unknown type", {"keygen", "--type", "ecdsa"}, 2, "unknown key type: ecdsa");
        row("odd size", {"keygen", "--bits", "1000"}, 2, "unsupported key size: 1000");
        row("size not a number", {"keygen", "--bits", "big"}, 2, "unsupported key size: big");
        row("unknown option", {"keygen", "--curve", "x"}, 2, "unknown option: --curve");
        row("stray argument", {"keygen", "extra"}, 2, "keygen takes no arguments: extra");
        row("two pass phrases", {"keygen", "--passphrase", "a", "--passphrase-file", "f"}, 2,
            "either --passphrase or --passphrase-file");
        row("certgen without a name", {"certgen", "--cn", "x"}, 2, "certgen needs --name");
        row("certgen in the past", {"certgen", "--name", "n", "--expires", "2020-01-01"}, 2, future);
        row("certgen date format", {"certgen", "--name", "n", "--expires", "31.12.2040"}, 2, future);
        row("certgen size", {"certgen", "--name", "n", "--bits", "3072"}, 2, "unsupported key size: 3072");
        row("cert without show", {"cert", "list"}, 2, "cert takes: show FILE");
        row("cert show without a file", {"cert", "show"}, 2, "cert takes: show FILE");
        row("DSA 512",
            {"keygen", "--type", "dsa", "--bits", "512", "--private", Path("f/k"), "--public",
             Path("f/k.pub")},
            1, "512 位元的 DSA");
        row("missing pass phrase file", {"keygen", "--passphrase-file", "/no/such/file"}, 1, "/no/such/file");
        row("certificate that is not one", {"cert", "show", Path("pp")}, 1, Path("pp"));
        row("missing certificate", {"cert", "show", "/no/such.crt"}, 1, "/no/such.crt");
        row("refused country", {"certgen", "--name", "c", "--country", "Taiwan"}, 1, "國家「Taiwan」");
    }

    // Bad usage (2) shows the usage, a failure (1) only its reason; neither writes a key.
    void refusals()
    {
        QFETCH(QStringList, arguments);
        QFETCH(int, exitCode);
        QFETCH(QString, message);
        QFile notACertificate(Path(QStringLiteral("pp")));
        QVERIFY(notACertificate.open(QIODevice::WriteOnly) && notACertificate.write("plain text\n"));
        notACertificate.close();
        const Run run = Cli(arguments);
        QCOMPARE(run.exitCode, exitCode);
        QVERIFY2(run.err.contains(message), qPrintable(run.err));
        QCOMPARE(run.err.contains("usage: zentrava-cli"), exitCode == 2);
        QCOMPARE(run.out, QString());
        QVERIFY(!QFile::exists(Path(QStringLiteral("Security/n.key"))) &&
                !QFile::exists(Path(QStringLiteral("f/k"))));
    }
};

QTEST_GUILESS_MAIN(TestCliKeys)
#include "tst_cli_keys.moc"
