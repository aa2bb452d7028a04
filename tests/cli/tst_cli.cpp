#include "CliRun.h"
#include "support/Rows.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>
#include <memory>

namespace
{
bool WriteFile(const QString& path, const QByteArray& bytes)
{
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile file(path);
    return file.open(QIODevice::WriteOnly) && file.write(bytes) == bytes.size();
}

QByteArray ReadAll(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("<missing>");
}

Run Execute(const QString& program, const QStringList& arguments, const QString& folder = {})
{
    QProcess process;
    process.setWorkingDirectory(folder);
    process.start(program, arguments);
    if (!process.waitForFinished(120000))
        return {};
    return {process.exitCode(), QString::fromUtf8(process.readAllStandardOutput()),
            QString::fromUtf8(process.readAllStandardError())};
}
} // namespace

class TestCli : public QObject
{
    Q_OBJECT

private:
    std::unique_ptr<QTemporaryDir> m_home;

    Run Cli(const QStringList& args)
    {
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.insert(QStringLiteral("TZ"), QStringLiteral("UTC"));
        return RunCli(m_home->path(), args, {}, {}, environment);
    }
    QString Path(const QString& name) const { return m_home->filePath(name); }

private Q_SLOTS:
    void init()
    {
        m_home = std::make_unique<QTemporaryDir>();
        QVERIFY(m_home->isValid());
    }

    void sitesAddListAndShow()
    {
        QVERIFY(WriteFile(Path(QStringLiteral("pw.txt")), "s3cr&t\r\nnot this line\n"));
        Run run = Cli({"sites", "add", "--name", "Nightly", "--address", "ftp.example.org", "--login", "bob",
                       "--password-file", Path(QStringLiteral("pw.txt")), "--protocol", "3"});
        QCOMPARE(run.exitCode, 0);
        QCOMPARE(run.out, QStringLiteral("stored Nightly\n"));
        // A missing folder is made, level by level.
        QCOMPARE(Cli({"sites", "add", "--name", "夜間", "--address", "h", "--folder", "No\\Such"}).out,
                 QStringLiteral("stored No\\Such\\夜間\n"));
        QCOMPARE(Cli({"sites", "list"}).out, QStringLiteral("Nightly\nNo\\Such\\夜間\n"));

        run = Cli({"sites", "show", "NIGHTLY"});
        QCOMPARE(run.exitCode, 0);
        const QStringList lines = run.out.split(u'\n', Qt::SkipEmptyParts);
        QCOMPARE(lines.size(), 15);
        QCOMPARE(lines.first(), QStringLiteral("Address=ftp.example.org"));
        for (const char* line : {"Password=******", "Port=22", "Retries=3", "ClearDataChannel=0"})
            QVERIFY2(lines.contains(QLatin1String(line)), line);
        QVERIFY(!run.out.contains(QStringLiteral("s3cr&t")));
        QVERIFY(Cli({"sites", "show", "Nightly", "--show-password"})
                    .out.contains(QStringLiteral("Password=s3cr&t\n")));
        run = Cli({"sites", "show", "Missing"});
        QCOMPARE(run.exitCode, 1);
        QVERIFY(run.err.contains(QStringLiteral("Missing")));
    }

    // Every command's refusals: bad usage exits with 2, a failure with 1; either names the cause, shows no
    // password and stores nothing. HOME stands for the home folder, where "pp" holds plain text.
    void refusesBadInput_data()
    {
        QTest::addColumn<QStringList>("args");
        QTest::addColumn<int>("exitCode");
        QTest::addColumn<QString>("message");
        const auto row = [](const char* tag, const QStringList& args, int exitCode, const QString& message)
        { QTest::newRow(tag) << args << exitCode << message; };
        const QStringList add{"sites", "add", "--name", "a", "--address", "h"};
        row("sites: no name", {"sites", "add", "--address", "h"}, 2, "");
        row("sites: port not a number", add + QStringList{"--port", "x"}, 2, "");
        row("sites: port out of range", add + QStringList{"--port", "70000"}, 2, "");
        row("sites: protocol out of range", add + QStringList{"--protocol", "4"}, 2, "");
        row("sites: unknown option", add + QStringList{"--bogus", "1"}, 2, "");
        row("sites: option without value", {"sites", "add", "--name"}, 2, "");
        row("sites: empty folder name", add + QStringList{"--folder", "A\\\\B"}, 2, "");
        row("sites: unknown verb", {"sites", "remove", "a"}, 2, "");
        row("unknown command", {"fly"}, 2, "");
        row("no command", {}, 2, "");
        row("second --home without value", {"--home"}, 2, "");
        row("settings: not a number", {"settings", "set", "Settings", "DataMode", "fast"}, 2, "");
        row("settings: unknown key", {"settings", "get", "Settings", "NoSuchKey"}, 2, "NoSuchKey");
        row("settings: unknown section", {"settings", "get", "Nowhere", "DataMode"}, 2, "Nowhere");
        row("settings: no key", {"settings", "get", "Settings"}, 2, "");

        const QString future = QStringLiteral("--expires needs a future date");
        row("keygen: unknown type", {"keygen", "--type", "ecdsa"}, 2, "unknown key type: ecdsa");
        row("keygen: odd size", {"keygen", "--bits", "1000"}, 2, "unsupported key size: 1000");
        row("keygen: size not a number", {"keygen", "--bits", "big"}, 2, "unsupported key size: big");
        row("keygen: unknown option", {"keygen", "--curve", "x"}, 2, "unknown option: --curve");
        row("keygen: stray argument", {"keygen", "extra"}, 2, "keygen takes no arguments: extra");
        row("keygen: two pass phrases", {"keygen", "--passphrase", "a", "--passphrase-file", "f"}, 2,
            "either --passphrase or --passphrase-file");
        row("certgen: no name", {"certgen", "--cn", "x"}, 2, "certgen needs --name");
        row("certgen: in the past", {"certgen", "--name", "n", "--expires", "2020-01-01"}, 2, future);
        row("certgen: date format", {"certgen", "--name", "n", "--expires", "31.12.2040"}, 2, future);
        row("certgen: size", {"certgen", "--name", "n", "--bits", "3072"}, 2, "unsupported key size: 3072");
        row("cert without show", {"cert", "list"}, 2, "cert takes: show FILE");
        row("cert show without a file", {"cert", "show"}, 2, "cert takes: show FILE");
        row("keygen: DSA 512",
            {"keygen", "--type", "dsa", "--bits", "512", "--private", "HOME/k", "--public", "HOME/k.pub"}, 1,
            "512 位元的 DSA");
        row("keygen: missing pass phrase file", {"keygen", "--passphrase-file", "/no/such/file"}, 1,
            "/no/such/file");
        row("cert: not a certificate", {"cert", "show", "HOME/pp"}, 1, "HOME/pp");
        row("cert: missing", {"cert", "show", "/no/such.crt"}, 1, "/no/such.crt");
        row("certgen: refused country", {"certgen", "--name", "c", "--country", "Taiwan"}, 1,
            "國家「Taiwan」");

        row("pack: no kind", {"pack"}, 2, "");
        row("pack: unknown kind", {"pack", "rar", "/tmp"}, 2, "");
        row("pack: no paths", {"pack", "zip"}, 2, "");
        row("pack: missing path", {"pack", "zip", "/no/such/path"}, 1, "/no/such/path");
        row("pack: missing output folder", {"pack", "zip", "/tmp", "-o", "/no/such/dir"}, 1, "/no/such/dir");
        row("unpack without archive", {"unpack"}, 2, "");
        row("unpack a non-zip", {"unpack", "/etc/hostname"}, 1, "");

        row("ls without URL", {"ls"}, 2, "usage:");
        row("ls with two URLs", {"ls", "ftp://h/", "ftp://h/"}, 2, "usage:");
        row("put without URL", {"put", "file"}, 2, "usage:");
        row("get of a folder", {"get", "ftp://h/dir/"}, 2, "usage:");
        row("get of the root", {"get", "ftp://h"}, 2, "usage:");
        row("unknown option", {"ls", "ftp://h/", "--fast"}, 2, "usage:");
        row("password file without value", {"ls", "ftp://h/", "--password-file"}, 2, "usage:");
        row("line end in path", {"get", "ftp://h/a%0D%0ADELE%20b"}, 2, "usage:");
        row("bad proxy", {"ls", "ftp://h/", "--proxy", "socks4://us%0Aer:secret@h"}, 2, "bad escape");

        const QString url = QStringLiteral("ftp://127.0.0.1:1/");
        const QStringList get{"get", url, "a", "-o", "x"};
        const QStringList put{"put", url, "a", "-r", "/"};
        row("queue: get without names", {"get", url, "-o", "x"}, 2, "get takes");
        row("queue: mirror short", {"mirror", url, "a"}, 2, "mirror takes");
        row("queue: bad parallel", get + QStringList{"--parallel", "0"}, 2, "--parallel");
        row("queue: bad overwrite", get + QStringList{"--overwrite", "maybe"}, 2, "--overwrite");
        row("queue: bad verify", get + QStringList{"--verify", "sha256"}, 2, "--verify");
        row("queue: pack on get", get + QStringList{"--pack", "zip"}, 2, "--pack");
        row("queue: bad pack", put + QStringList{"--pack", "rar"}, 2, "--pack");
        row("queue: reverse on put", put + QStringList{"--reverse"}, 2, "--reverse");
        row("queue: unknown site", {"get", "No\\Such", "a", "-o", "x"}, 1, "no such site");
        row("queue: unknown scheme", {"get", "http://h/", "a", "-o", "x"}, 1, "not an ftp://");
        row("queue: missing local", {"put", url, "/no/such/file", "-r", "/"}, 1, "no such local");
    }

    void refusesBadInput()
    {
        QFETCH(QStringList, args);
        QFETCH(int, exitCode);
        QFETCH(QString, message);
        QVERIFY(WriteFile(Path(QStringLiteral("pp")), "plain text\n"));
        args.replaceInStrings(QStringLiteral("HOME"), m_home->path());
        message.replace(QStringLiteral("HOME"), m_home->path());
        const Run run = Cli(args);
        QCOMPARE(run.exitCode, exitCode);
        QVERIFY2(!run.err.isEmpty() && run.err.contains(message) &&
                     !run.err.contains(QStringLiteral("secret")),
                 qPrintable(run.err));
        QCOMPARE(run.out, QString());
        QStringList stored;
        for (QDirIterator it(m_home->path(), QDir::Files | QDir::Hidden, QDirIterator::Subdirectories);
             it.hasNext();)
            stored << it.next();
        QCOMPARE(stored, QStringList{Path(QStringLiteral("pp"))});
    }

    void damagedFilesSurviveBesideTheNewOnes_data()
    {
        QTest::addColumn<QString>("file");
        QTest::addColumn<QByteArray>("bytes");
        QTest::addColumn<QStringList>("args");
        QTest::addColumn<int>("exitCode");
        QTest::newRow("sites add") << "sites.xml" << QByteArray("\x01 garbage <SITES><SITE name=\"Old\">")
                                   << QStringList{"sites", "add", "--name", "New", "--address", "h"} << 0;
        QTest::newRow("settings") << "Zentrava Pro 3.1.ini" << QByteArray("[Settings\nDataMode=2\n")
                                  << QStringList{"settings", "get", "Settings", "DataMode"} << 1;
    }

    void damagedFilesSurviveBesideTheNewOnes()
    {
        QFETCH(QString, file);
        QFETCH(QByteArray, bytes);
        QFETCH(QStringList, args);
        QFETCH(int, exitCode);
        QVERIFY(WriteFile(Path(file), bytes));
        const Run run = Cli(args);
        QCOMPARE(run.exitCode, exitCode);
        const QStringList aside = QDir(m_home->path()).entryList({file + QStringLiteral(".damaged-*")});
        QCOMPARE(aside.size(), 1);
        QVERIFY(run.err.contains(Path(file)) && run.err.contains(Path(aside[0])));
        QCOMPARE(ReadAll(Path(aside[0])), bytes);
    }

    void settingsAreTypedByTheTable()
    {
        QCOMPARE(Cli({"settings", "get", "Settings", "DataMode"}).out, QStringLiteral("1\n"));
        QCOMPARE(Cli({"settings", "set", "settings", "datamode", "2"}).exitCode, 0);
        QCOMPARE(Cli({"settings", "get", "Settings", "DataMode"}).out, QStringLiteral("2\n"));
        QCOMPARE(Cli({"settings", "set", "Settings", "LastSite", "Work\\夜間"}).exitCode, 0);
        QCOMPARE(Cli({"settings", "get", "Settings", "LastSite"}).out, QStringLiteral("Work\\夜間\n"));
        QCOMPARE(Cli({"settings", "set", "Filter", "Mask", "*.txt", "*.doc"}).exitCode, 0);
        QCOMPARE(Cli({"settings", "get", "Filter", "Mask"}).out, QStringLiteral("*.txt\n*.doc\n"));
        // Nothing is written outside the home folder given.
        QVERIFY(QFile::exists(m_home->filePath(QStringLiteral("Zentrava Pro 3.1.ini"))));
    }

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
        QVERIFY(WriteFile(Path(QStringLiteral("pp")), "never shown\n"));
        const QString key = Path(QStringLiteral("mine/id_rsa"));
        Run run = Cli({"keygen", "--type", "RSA", "--bits", "2048", "--passphrase-file",
                       Path(QStringLiteral("pp")), "--private", key, "--public", key + ".pub"});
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

    // Each kind is written where -o says and named after the first path; a zip unpacks byte for byte.
    void packsEachKind_data()
    {
        QTest::addColumn<QString>("kind");
        QTest::addColumn<QString>("suffix");
        Row("zip", "zip", ".zip");
        Row("tar.gz", "targz", ".tar.gz");
        Row("cab", "cab", ".cab");
    }

    void packsEachKind()
    {
        QFETCH(QString, kind);
        QFETCH(QString, suffix);
        const QString source = Path(QStringLiteral("報告"));
        QVERIFY(WriteFile(source + QStringLiteral("/a.txt"), "alpha\n"));
        QVERIFY(WriteFile(source + QStringLiteral("/sub/b.bin"), QByteArray(70000, '\x7f')));
        QVERIFY(WriteFile(Path(QStringLiteral("two/b.bin")), "22"));
        const QString out = Path(QStringLiteral("out-") + kind);
        QVERIFY(QDir().mkpath(out));
        const Run pack = Cli({"pack", kind, source, Path(QStringLiteral("two")), "-o", out});
        QCOMPARE(pack.exitCode, 0);
        QCOMPARE(pack.out, out + QStringLiteral("/報告") + suffix + u'\n');
        QVERIFY(QFile::exists(pack.out.trimmed()));
        if (kind != QLatin1String("zip"))
            return;
        QCOMPARE(Cli({"unpack", pack.out.trimmed()}).exitCode, 0);
        for (const QString& file : {source + QStringLiteral("/sub/b.bin"), source + QStringLiteral("/a.txt")})
            QCOMPARE(ReadAll(out + QStringLiteral("/報告") + file), ReadAll(file));
    }

    void encryptedZipNeedsItsPassword()
    {
        QVERIFY(WriteFile(Path(QStringLiteral("secret.txt")), "hidden words\n"));
        QCOMPARE(
            Execute(QStringLiteral("zip"), {"-q", "-P", "right", "locked.zip", "secret.txt"}, m_home->path())
                .exitCode,
            0);
        const QString archive = Path(QStringLiteral("locked.zip"));
        Run run = Cli({"unpack", archive});
        QVERIFY(run.exitCode == 1 && run.err.contains(QStringLiteral("--password")));
        run = Cli({"unpack", archive, "--password", "wrong"});
        QVERIFY(run.exitCode == 1 && !run.err.contains(QStringLiteral("wrong")));
        QVERIFY(!QFile::exists(Path(QStringLiteral("locked/secret.txt"))));
        QCOMPARE(Cli({"unpack", archive, "--password", "right"}).exitCode, 0);
        QCOMPARE(ReadAll(Path(QStringLiteral("locked/secret.txt"))),
                 ReadAll(Path(QStringLiteral("secret.txt"))));
    }
};

QTEST_GUILESS_MAIN(TestCli)
#include "tst_cli.moc"
