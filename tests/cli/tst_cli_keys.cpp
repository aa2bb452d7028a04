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
};

QTEST_GUILESS_MAIN(TestCliKeys)
#include "tst_cli_keys.moc"
