#include "../engine/FakeFtpServer.h"
#include "servers/Harness.h"
#include "support/Rows.h"
#include "support/TestFiles.h"

#include "app/DataFolder.h"
#include "app/Profile.h"
#include "app/StringList.h"
#include "security/TrustedCertificates.h"

#include <QDeadlineTimer>
#include <QDir>
#include <QDirIterator>
#include <QFileInfo>
#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTest>
#include <QUrl>
#include <csignal>
#include <memory>

using namespace TestFiles;

namespace
{
// A program run to its end: exit code -2 when it did not finish in time, -3 when it crashed.
struct Run
{
    int exitCode = -1;
    QString out;
    QString err;
};

// Runs program in folder, its standard input closed.
Run Execute(const QString& program, const QStringList& args, const QString& folder = {},
            const QProcessEnvironment& environment = QProcessEnvironment::systemEnvironment())
{
    QProcess process;
    process.setWorkingDirectory(folder);
    process.setProcessEnvironment(environment);
    process.start(program, args);
    process.closeWriteChannel();
    if (!process.waitForFinished(180000))
    {
        process.kill();
        process.waitForFinished(5000);
        return {-2, {}, QStringLiteral("did not finish")};
    }
    return {process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -3,
            QString::fromUtf8(process.readAllStandardOutput()),
            QString::fromUtf8(process.readAllStandardError())};
}

// Writes bytes to path, making its folder when missing.
bool Store(const QString& path, const QByteArray& bytes)
{
    return QDir().mkpath(QFileInfo(path).absolutePath()) && WriteFile(path, bytes);
}

QString Escaped(const QString& name)
{
    return QString::fromLatin1(QUrl::toPercentEncoding(name));
}

// scheme://user[:password]@127.0.0.1:port/ for the harness server of the kind (empty when it did not
// start); the TLS port for ftps.
QString Base(const QString& kind, const QString& scheme, bool withPassword = true)
{
    CTestServer* server = Harness::Server(kind);
    if (!server)
        return {};
    const int port = scheme == "ftps" ? server->TlsPort() : server->Port();
    const QString password = withPassword ? u':' + Escaped(server->Password()) : QString();
    return QString("%1://%2%3@127.0.0.1:%4/").arg(scheme, Escaped(server->User()), password).arg(port);
}

// Every file and folder below root, relative, folders with a trailing "/", files with their SHA-256.
QStringList TreeOf(const QString& root)
{
    QStringList tree;
    for (const QFileInfo& info :
         QDir(root).entryInfoList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot, QDir::Name))
    {
        tree << (info.isDir() ? info.fileName() + u'/' : info.fileName() + u' ' + Sha256(info.filePath()));
        for (const QString& below : info.isDir() ? TreeOf(info.filePath()) : QStringList())
            tree << info.fileName() + u'/' + below;
    }
    return tree;
}

// Two levels, an empty folder, names with spaces and CJK.
bool MakeTree(const QString& root)
{
    const QDir dir(root);
    return dir.mkpath("sub/深 層") && dir.mkpath("empty") && MakeFile(root + "/top.bin", 300000) &&
           MakeFile(root + "/sub/mid file.dat", 70001) && MakeFile(root + "/sub/深 層/底.txt", 513) &&
           MakeFile(root + "/sub/zero", 0);
}

} // namespace

// The run ends with exit code 0; its output is shown when it does not.
#define QVERIFY_SUCCEEDS(run)                                                                                \
    do                                                                                                       \
    {                                                                                                        \
        const Run finished = (run);                                                                          \
        QVERIFY2(finished.exitCode == 0, qPrintable(finished.err + finished.out));                           \
    } while (false)

// The command line: its own commands, and its transfers, single and queued, against the harness servers
// and scripted ones.
class TestCliTransfer : public QObject
{
    Q_OBJECT

private:
    std::unique_ptr<QTemporaryDir> m_local;
    std::unique_ptr<QTemporaryDir> m_home;

    // Archives packed for upload go to the test's own folder; times are UTC.
    Run Cli(const QStringList& args, const QStringList& locale = {})
    {
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        // The messages these tests read are the Chinese ones.
        environment.insert("LANGUAGE", "zh_TW");
        for (const QString& variable : locale)
            variable.endsWith(u'=')
                ? environment.remove(variable.chopped(1))
                : environment.insert(variable.section(u'=', 0, 0), variable.section(u'=', 1));
        environment.insert("TMPDIR", m_local->path());
        environment.insert("TZ", "UTC");
        return Execute(ZENTRAVA_CLI, QStringList{"--home", m_home->path()} + args, m_local->path(),
                       environment);
    }

    // The arguments with "%1" standing for the fake server's address; the server is started first.
    Run Cli(const QStringList& args, CFakeFtpServer& server)
    {
        QString error;
        if (!server.IsStarted() && !server.Start(&error))
            return {-4, {}, error};
        return Cli(
            args.join(u'\n').arg(QString("ftp://tester:pw@127.0.0.1:%1").arg(server.Port())).split(u'\n'));
    }

    // The command run under script(1), so standard input and error are a terminal; its end of input is
    // passed on as the terminal's once the program ends.
    Run CliOnTerminal(const QStringList& args, const QByteArray& input)
    {
        QStringList words;
        for (QString word : QStringList{ZENTRAVA_CLI, "--home", m_home->path()} + args)
            words.append(u'\'' + word.replace(u'\'', "'\\''") + u'\'');
        QProcess process;
        process.setWorkingDirectory(m_local->path());
        process.start("script", {"-qec", words.join(u' '), "/dev/null"});
        process.write(input);
        const bool finished = process.waitForFinished(120000);
        if (!finished)
            process.kill();
        process.waitForFinished(5000);
        return {finished && process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -2,
                QString::fromUtf8(process.readAllStandardOutput()),
                {}};
    }

    // The address of the folder the user may write to, and that folder on disk and on the server; empty
    // on failure. sshd's user is not chrooted, and its host key goes on record once.
    QString Target(const QString& kind, QString* disk, QString* remote = nullptr)
    {
        CTestServer* server = Harness::Require(kind);
        if (!server)
            return {};
        const bool sftp = kind == "sshd";
        *disk = sftp ? server->Value("WORKDIR") : server->Root();
        if (remote)
            *remote = sftp ? *disk : "/";
        if (!sftp)
            return Base(kind, "ftp");
        const QString target = Base(kind, "sftp") + *disk + u'/';
        const Run accept = Cli({"ls", target, "--accept-host-key", "--trust"});
        if (accept.exitCode != 0)
            QTest::qFail(qPrintable(accept.err), __FILE__, __LINE__);
        return accept.exitCode == 0 ? target : QString();
    }
    QString Local(const QString& name) const { return m_local->filePath(name); }
    QString Home(const QString& name) const { return m_home->filePath(name); }

private Q_SLOTS:
    // The test writes the stored settings the commands read.
    void init()
    {
        m_local = std::make_unique<QTemporaryDir>();
        m_home = std::make_unique<QTemporaryDir>();
        QVERIFY(m_local->isValid() && m_home->isValid());
        qputenv("ZENTRAVA_HOME", m_home->path().toUtf8());
    }

    void sitesAddListAndShow()
    {
        QVERIFY(Store(Home("pw.txt"), "s3cr&t\r\nnot this line\n"));
        QCOMPARE(Cli({"sites", "add", "--name", "Nightly", "--address", "ftp.example.org", "--login", "bob",
                      "--password-file", Home("pw.txt"), "--protocol", "3"})
                     .out,
                 "stored Nightly\n");
        // A missing folder is made, level by level.
        QCOMPARE(Cli({"sites", "add", "--name", "夜間", "--address", "h", "--folder", "No\\Such"}).out,
                 "stored No\\Such\\夜間\n");
        QCOMPARE(Cli({"sites", "list"}).out, "Nightly\nNo\\Such\\夜間\n");
        Run run = Cli({"sites", "show", "NIGHTLY"});
        const QStringList lines = run.out.split(u'\n', Qt::SkipEmptyParts);
        QVERIFY(run.exitCode == 0 && lines.size() == 15);
        QCOMPARE(lines.first(), "Address=ftp.example.org");
        for (const char* line : {"Password=******", "Port=22", "Retries=3", "ClearDataChannel=0"})
            QVERIFY2(lines.contains(QLatin1String(line)), line);
        QVERIFY(Cli({"sites", "show", "Nightly", "--show-password"}).out.contains("Password=s3cr&t\n"));
        run = Cli({"sites", "show", "Missing"});
        QVERIFY(run.exitCode == 1 && run.err.contains("Missing"));
        // An address given as a URL brings its protocol, port and folder; the site keeps the host.
        QCOMPARE(Cli({"sites", "add", "--name", "url", "--address", "sftp://h:2222/in"}).out, "stored url\n");
        const QStringList url = Cli({"sites", "show", "url"}).out.split(u'\n');
        for (const char* line : {"Address=h", "Port=2222", "ProtocolType=3", "RemotePath=/in"})
            QVERIFY2(url.contains(QLatin1String(line)), line);
    }

    // Every command's refusals: bad usage exits with 2, a failure with 1; either names the cause, shows no
    // password and stores nothing. HOME stands for the home folder, where "pp" holds plain text.
    void refusesBadInput_data()
    {
        Columns<QStringList, int, QString>({"args", "exitCode", "message"});
        const auto row = [](const char* tag, const QString& words, int exitCode, const QString& message)
        { QTest::newRow(tag) << words.split(u' ', Qt::SkipEmptyParts) << exitCode << message; };
        const QString add = "sites add --name a --address h ";
        row("sites: no name", "sites add --address h", 2, "");
        row("sites: port not a number", add + "--port x", 2, "");
        row("sites: port out of range", add + "--port 70000", 2, "");
        row("sites: protocol out of range", add + "--protocol 4", 2, "");
        row("sites: web address", "sites add --name a --address http://h", 2, "http://h");
        row("sites: unknown option", add + "--bogus 1", 2, "");
        row("sites: option without value", "sites add --name", 2, "");
        row("sites: empty folder name", add + "--folder A\\\\B", 2, "");
        row("sites: unknown verb", "sites remove a", 2, "");
        row("unknown command", "fly", 2, "");
        row("no command", "", 2, "");
        row("second --home without value", "--home", 2, "");
        row("settings: not a number", "settings set Settings DataMode fast", 2, "");
        row("settings: unknown key", "settings get Settings NoSuchKey", 2, "NoSuchKey");
        row("settings: unknown section", "settings get Nowhere DataMode", 2, "Nowhere");
        row("settings: no key", "settings get Settings", 2, "");
        row("keygen: unknown type", "keygen --type ecdsa", 2, "unknown key type: ecdsa");
        row("keygen: odd size", "keygen --bits 1000", 2, "unsupported key size: 1000");
        row("keygen: stray argument", "keygen extra", 2, "keygen takes no arguments: extra");
        row("keygen: two pass phrases", "keygen --passphrase a --passphrase-file f", 2,
            "either --passphrase or");
        row("certgen: no name", "certgen --cn x", 2, "certgen needs --name");
        row("certgen: in the past", "certgen --name n --expires 2020-01-01", 2,
            "--expires needs a future date");
        row("certgen: date format", "certgen --name n --expires 31.12.2040", 2,
            "--expires needs a future date");
        row("certgen: size", "certgen --name n --bits 3072", 2, "unsupported key size: 3072");
        row("cert without show", "cert list", 2, "cert takes: show FILE");
        row("keygen: DSA 512", "keygen --type dsa --bits 512 --private HOME/k --public HOME/k.pub", 1,
            "512 位元的 DSA");
        row("keygen: missing pass phrase file", "keygen --passphrase-file /no/such/file", 1, "/no/such/file");
        row("cert: not a certificate", "cert show HOME/pp", 1, "HOME/pp");
        row("pack: unknown kind", "pack rar /tmp", 2, "");
        row("pack: no paths", "pack zip", 2, "");
        row("pack: missing path", "pack zip /no/such/path", 1, "/no/such/path");
        row("pack: missing output folder", "pack zip /tmp -o /no/such/dir", 1, "/no/such/dir");
        row("unpack without archive", "unpack", 2, "");
        row("unpack a non-zip", "unpack /etc/hostname", 1, "");
        row("ls without URL", "ls", 2, "usage:");
        row("ls with two URLs", "ls ftp://h/ ftp://h/", 2, "usage:");
        row("put without URL", "put file", 2, "usage:");
        row("get of a folder", "get ftp://h/dir/", 2, "usage:");
        row("get of the root", "get ftp://h", 2, "usage:");
        row("line end in path", "get ftp://h/a%0D%0ADELE%20b", 2, "usage:");
        row("bad proxy", "ls ftp://h/ --proxy socks4://us%0Aer:secret@h", 2, "bad escape");
        const QString get = "get ftp://127.0.0.1:1/ a -o x ";
        const QString put = "put ftp://127.0.0.1:1/ a -r / ";
        row("queue: get without names", "get ftp://127.0.0.1:1/ -o x", 2, "get takes");
        row("queue: mirror short", "mirror ftp://127.0.0.1:1/ a", 2, "mirror takes");
        row("queue: bad parallel", get + "--parallel 0", 2, "--parallel");
        row("queue: bad overwrite", get + "--overwrite maybe", 2, "--overwrite");
        row("queue: pack on get", get + "--pack zip", 2, "--pack");
        row("queue: reverse on put", put + "--reverse", 2, "--reverse");
        row("queue: unknown site", "get No\\Such a -o x", 1, "no such site");
        row("queue: unknown scheme", "get http://h/ a -o x", 1, "not an ftp://");
        row("queue: missing local", "put ftp://127.0.0.1:1/ /no/such/file -r /", 1, "no such local");
    }

    void refusesBadInput()
    {
        QFETCH(QStringList, args);
        QFETCH(int, exitCode);
        QFETCH(QString, message);
        QVERIFY(Store(Home("pp"), "plain text\n"));
        const Run run = Cli(args.replaceInStrings("HOME", m_home->path()));
        QCOMPARE(run.exitCode, exitCode);
        QVERIFY2(!run.err.isEmpty() && run.err.contains(message.replace("HOME", m_home->path())) &&
                     !run.err.contains("secret"),
                 qPrintable(run.err));
        QCOMPARE(run.out, QString());
        QStringList stored;
        for (QDirIterator it(m_home->path(), QDir::Files | QDir::Hidden, QDirIterator::Subdirectories);
             it.hasNext();)
            stored << it.next();
        QCOMPARE(stored, QStringList{Home("pp")});
    }

    // Each command's own help, on standard output even among other words, but not as an option's value.
    void helpsPerCommand_data()
    {
        Columns<QString, int, QString, QString>({"words", "exitCode", "start", "option"});
        const auto row = [](const char* words, int exitCode, const QString& start, const QString& option)
        { QTest::newRow(words) << QString(words) << exitCode << start << option; };
        row("--version", 0, "zentrava-cli 3.1.0\nQt ", qVersion());
        row("put -h", 0, "usage: zentrava-cli put", "--pack");
        row("help shell", 0, "usage: zentrava-cli shell", "-b FILE");
        row("--help mirror", 0, "usage: zentrava-cli mirror", "--dry-run");
        row("get ftp://127.0.0.1/ -o d --help", 0, "usage: zentrava-cli get", "-o DIR");
        row("unpack /no/such.zip --password -h", 1, "", "");
        row("help nosuch", 2, "", "");
    }

    // The messages are English unless the locale's messages are Chinese; LANGUAGE comes first.
    void messagesFollowTheLocale_data()
    {
        Columns<QStringList, bool>({"locale", "chinese"});
        Row("English", QStringList{"LANGUAGE=", "LC_MESSAGES=", "LANG=en_US.UTF-8"}, false);
        Row("no locale", QStringList{"LC_MESSAGES=", "LANG=", "LC_ALL=", "LANGUAGE="}, false);
        Row("Chinese messages", QStringList{"LANGUAGE=", "LANG=en_US.UTF-8", "LC_MESSAGES=zh_TW.UTF-8"},
            true);
        Row("LANGUAGE first", QStringList{"LANGUAGE=en", "LC_MESSAGES=zh_TW.UTF-8"}, false);
    }
    void messagesFollowTheLocale()
    {
        QFETCH(QStringList, locale);
        const Run run = Cli({"ls", "ftp://127.0.0.1:1/"}, locale);
        QVERIFY2(run.exitCode != 0 && run.err.contains("127.0.0.1:1"), qPrintable(run.err));
        QTEST(run.err.contains(QRegularExpression(QStringLiteral("[\u4e00-\u9fff]"))), "chinese");
    }

    void helpsPerCommand()
    {
        QFETCH(QString, words);
        QFETCH(int, exitCode);
        QFETCH(QString, start);
        QFETCH(QString, option);
        const Run run = Cli(words.split(u' '));
        QCOMPARE(run.exitCode, exitCode);
        QVERIFY2(start.isEmpty() ? run.out.isEmpty() : run.out.startsWith(start) && run.out.contains(option),
                 qPrintable(run.out));
        QCOMPARE(run.err.isEmpty(), exitCode == 0);
        QVERIFY(QDir(m_home->path()).isEmpty());
    }

    void damagedFilesSurviveBesideTheNewOnes_data()
    {
        Columns<QString, QByteArray, QStringList, int>({"file", "bytes", "args", "exitCode"});
        Row("sites add", "sites.xml", QByteArray("\x01 garbage <SITES><SITE name=\"Old\">"),
            QStringList{"sites", "add", "--name", "New", "--address", "h"}, 0);
        Row("settings", "Zentrava Pro 3.1.ini", QByteArray("[Settings\nDataMode=2\n"),
            QStringList{"settings", "get", "Settings", "DataMode"}, 1);
    }

    void damagedFilesSurviveBesideTheNewOnes()
    {
        QFETCH(QString, file);
        QFETCH(QByteArray, bytes);
        QFETCH(QStringList, args);
        QFETCH(int, exitCode);
        QVERIFY(Store(Home(file), bytes));
        const Run run = Cli(args);
        QCOMPARE(run.exitCode, exitCode);
        const QStringList aside = QDir(m_home->path()).entryList({file + ".damaged-*"});
        QVERIFY2(aside.size() == 1 && run.err.contains(Home(file)) && run.err.contains(Home(aside[0])),
                 qPrintable(run.err));
        QCOMPARE(ReadFile(Home(aside[0])), bytes);
    }

    void settingsAreTypedByTheTable()
    {
        QCOMPARE(Cli({"settings", "get", "Settings", "DataMode"}).out, "1\n");
        QCOMPARE(Cli({"settings", "set", "settings", "datamode", "2"}).exitCode, 0);
        QCOMPARE(Cli({"settings", "set", "Filter", "Mask", "*.txt", "*.doc"}).exitCode, 0);
        QCOMPARE(Cli({"settings", "get", "Settings", "DataMode"}).out +
                     Cli({"settings", "get", "Filter", "Mask"}).out,
                 "2\n*.txt\n*.doc\n");
        // Nothing is written outside the home folder given.
        QVERIFY(QFile::exists(Home("Zentrava Pro 3.1.ini")));
    }

    // The type, size and paths asked for; a pass phrase from a file protects the key and is never shown.
    void keygenWithAPassphraseFile()
    {
        QVERIFY(Store(Home("pp"), "never shown\n"));
        const QString key = Home("mine/id_rsa");
        const Run run = Cli({"keygen", "--type", "RSA", "--bits", "2048", "--passphrase-file", Home("pp"),
                             "--private", key, "--public", key + ".pub"});
        QVERIFY2(run.exitCode == 0, qPrintable(run.err));
        QVERIFY(run.out.startsWith("private key: " + key + "\npublic key: " + key + ".pub\nssh-rsa "));
        QVERIFY(run.out.endsWith(ReadFile(key + ".pub")) && !(run.out + run.err).contains("never shown"));
        const QStringList read{"pkey", "-in", key, "-noout", "-text", "-passin"};
        QVERIFY(Execute("openssl", read + QStringList{"pass:never shown"})
                    .out.startsWith("Private-Key: (2048 bit"));
        QVERIFY(Execute("openssl", read + QStringList{"pass:"}).exitCode != 0);
    }

    // The default key, Ed25519 in OpenSSH's format with a pass phrase, is read by ssh-keygen and logs in.
    void defaultKeyLogsIn()
    {
        CTestServer* server = Harness::Require("sshd");
        QVERIFY(server && Store(Home("pp"), "phrase\n"));
        const Run made = Cli({"keygen", "--passphrase-file", Home("pp")});
        QVERIFY2(made.exitCode == 0 && made.out.contains("\nssh-ed25519 "), qPrintable(made.err));
        const QString key = Home("Security/identity.key");
        const QByteArray line = ReadFile(Home("Security/identity.pub"));
        QVERIFY(ReadFile(key).startsWith("-----BEGIN OPENSSH PRIVATE KEY-----\n"));
        QCOMPARE(Execute("ssh-keygen", {"-y", "-P", "phrase", "-f", key}).out.trimmed().section(u' ', 0, 1),
                 QString::fromUtf8(line).section(u' ', 0, 1));
        QFile authorized(server->Value("AUTHORIZED_KEYS"));
        QVERIFY(authorized.open(QIODevice::Append) && authorized.write(line) == line.size());
        authorized.close();
        const QString url = Base("sshd", "sftp", false) + server->Value("WORKDIR") + u'/';
        QVERIFY_SUCCEEDS(
            Cli({"ls", url, "--key", key, "--passphrase-file", Home("pp"), "--accept-host-key"}));
    }

    // The subject and expiry asked for; a pass phrase on the command line protects the key, unshown.
    void certgenAndCertShow()
    {
        const Run run = Cli({"certgen",   "--name",  "web",         "--out",        Home("certs/"),
                             "--bits",    "2048",    "--expires",   "2035-06-30",   "--cn",
                             "伺服器",    "--org",   "Org",         "--unit",       "Unit",
                             "--country", "TW",      "--state",     "State",        "--city",
                             "City",      "--email", "a@b.example", "--passphrase", "visible-word"});
        QVERIFY2(run.exitCode == 0, qPrintable(run.err));
        const QString crt = Home("certs/web.crt");
        QCOMPARE(run.out, "private key: " + Home("certs/web.key") + "\ncertificate: " + crt + "\n");
        QVERIFY(ReadFile(Home("certs/web.key")).startsWith("-----BEGIN ENCRYPTED PRIVATE KEY-----"));
        const Run text =
            Execute("openssl", {"x509", "-in", crt, "-noout", "-text", "-nameopt", "oneline,-esc_msb"});
        const QString subject =
            "C = TW, ST = State, L = City, O = Org, OU = Unit, CN = 伺服器, emailAddress = a@b.example";
        QVERIFY2(text.out.contains("Subject: " + subject) &&
                     text.out.contains("Not After : Jun 30 12:00:00 2035 GMT") &&
                     text.out.contains("Public-Key: (2048 bit)"),
                 qPrintable(text.out));
        const Run shown = Cli({"cert", "show", crt});
        QVERIFY2(shown.exitCode == 0, qPrintable(shown.err));
        QVERIFY(shown.out.startsWith("Issuer: " + subject + "\nSubject: " + subject + "\nExpires: "));
        QVERIFY(shown.out.endsWith(text.out) && !(run.out + run.err + shown.out).contains("visible-word"));
    }

    void packsEachKind_data()
    {
        Columns<QString, QString>({"kind", "suffix"});
        Row("zip", "zip", ".zip");
        Row("tar.gz", "targz", ".tar.gz");
        Row("cab", "cab", ".cab");
    }

    // Each kind is written where -o says and named after the first path.
    void packsEachKind()
    {
        QFETCH(QString, kind);
        QFETCH(QString, suffix);
        const QString source = Home("報告");
        QVERIFY(Store(source + "/a.txt", "alpha\n") &&
                Store(source + "/sub/b.bin", QByteArray(70000, '\x7f')) && Store(Home("two/b.bin"), "22"));
        const QString out = Home("out-" + kind);
        QVERIFY(QDir().mkpath(out));
        const Run pack = Cli({"pack", kind, source, Home("two"), "-o", out});
        QCOMPARE(pack.exitCode, 0);
        QCOMPARE(pack.out, out + "/報告" + suffix + u'\n');
        QVERIFY(QFile::exists(pack.out.trimmed()));
    }

    void encryptedZipNeedsItsPassword()
    {
        QVERIFY(Store(Home("secret.txt"), "hidden words\n"));
        QCOMPARE(Execute("zip", {"-q", "-P", "right", "locked.zip", "secret.txt"}, m_home->path()).exitCode,
                 0);
        const QString archive = Home("locked.zip");
        Run run = Cli({"unpack", archive});
        QVERIFY(run.exitCode == 1 && run.err.contains("--password"));
        run = Cli({"unpack", archive, "--password", "wrong"});
        QVERIFY(run.exitCode == 1 && !run.err.contains("wrong") && !QFile::exists(Home("locked/secret.txt")));
        QCOMPARE(Cli({"unpack", archive, "--password", "right"}).exitCode, 0);
        QCOMPARE(ReadFile(Home("locked/secret.txt")), ReadFile(Home("secret.txt")));
    }

    // Up over implicit TLS, listed with its size, and down again, byte for byte, under a name that needs
    // escaping; a certificate taken for the run is not kept.
    void transfersByteForByte()
    {
        const QString base = Base("proftpd", "ftps");
        QVERIFY2(!base.isEmpty(), qPrintable(Harness::Error("proftpd")));
        const QString name = "十 MiB 檔案.bin";
        const QStringList accept{"--accept-certificate"};
        QVERIFY(MakeFile(Local(name), 3 * kMiB + 1));
        QVERIFY_SUCCEEDS(Cli(QStringList{"put", Local(name), base} + accept));
        QCOMPARE(Sha256(Harness::Server("proftpd")->Root() + u'/' + name), Sha256(Local(name)));
        const Run listing = Cli(QStringList{"ls", base} + accept);
        QVERIFY2(listing.out.contains(QString(" %1 ").arg(3 * kMiB + 1)) &&
                     listing.out.contains(u' ' + name + u'\n'),
                 qPrintable(listing.out + listing.err));
        QVERIFY_SUCCEEDS(Cli(QStringList{"get", base + Escaped(name), Local(name + ".back")} + accept));
        QCOMPARE(Sha256(Local(name + ".back")), Sha256(Local(name)));
        QVERIFY(!QFile::exists(Home("certifates.xml")));
    }

    void failsWithTheServersReply_data()
    {
        Columns<QStringList, QString>({"args", "expected"});
        QVERIFY(Harness::Require("proftpd"));
        const QString good = Base("proftpd", "ftp");
        Row("missing remote file", QStringList{"get", good + "no-such-file", Local("never")}, "550");
        Row("missing local file", QStringList{"put", Local("no-such-file"), good}, "no-such-file");
        Row("missing password file", QStringList{"ls", good, "--password-file", Local("no-such-file")},
            "password file");
    }

    void failsWithTheServersReply()
    {
        QFETCH(QStringList, args);
        QFETCH(QString, expected);
        const Run run = Cli(args);
        QVERIFY2(run.exitCode == 1 && run.err.contains(expected), qPrintable(run.err));
        QVERIFY(!QFile::exists(Local("never")));
    }

    void keepsCertificatesOnlyWhenTold_data()
    {
        Columns<QStringList, int, bool>({"args", "exitCode", "kept"});
        const QString url = Base("vsftpd", "ftpes", false);
        const QStringList queueGet{"get", url, "kept.txt", "-o", Local("queued"), "--retries", "0"};
        const QStringList accept{"--accept-certificate"};
        const QStringList keep{"--accept-certificate", "--trust"};
        Row("ls kept", QStringList{"ls", url} + keep, 0, true);
        Row("queue refused", queueGet, 1, false);
        Row("queue this run", queueGet + accept, 0, false);
        Row("queue kept", queueGet + keep, 0, true);
    }

    // A certificate nothing vouches for is taken for one run, or kept for its host and port with --trust.
    void keepsCertificatesOnlyWhenTold()
    {
        QFETCH(QStringList, args);
        QFETCH(int, exitCode);
        QFETCH(bool, kept);
        CTestServer* server = Harness::Require("vsftpd");
        QVERIFY(server);
        QVERIFY(WriteFile(server->Root() + "/kept.txt", "kept") &&
                WriteFile(Local("password"), server->Password().toUtf8() + "\n"));
        const QStringList password{"--password-file", Local("password")};
        const Run run = Cli(args + password);
        QVERIFY2(run.exitCode == exitCode, qPrintable(run.err + run.out));
        QCOMPARE(ReadFile(Home("certifates.xml"))
                     .contains(QString("Host=\"127.0.0.1\" Port=\"%1\"").arg(server->Port()).toUtf8()),
                 kept);
        QCOMPARE(Cli(QStringList{"ls", Base("vsftpd", "ftpes", false)} + password).exitCode, kept ? 0 : 1);
    }

    void asksAboutTheCertificateOnATerminal_data()
    {
        Columns<QByteArray, int>({"answer", "exitCode"});
        Row("this run", QByteArray("y\n"), 0);
        Row("always", QByteArray("a\n"), 0);
        Row("refused", QByteArray("n\n"), 1);
    }

    // Asked on a terminal, which also shows the progress bar; the certificate is trusted from then on when
    // kept.
    void asksAboutTheCertificateOnATerminal()
    {
        QFETCH(QByteArray, answer);
        QFETCH(int, exitCode);
        const QString base = Base("proftpd", "ftpes");
        QVERIFY2(!base.isEmpty(), qPrintable(Harness::Error("proftpd")));
        const QString remote = Harness::Server("proftpd")->Root() + "/terminal.bin";
        QVERIFY(MakeFile(remote, 4 * kMiB));
        const Run run = CliOnTerminal({"get", base + "terminal.bin", Local("terminal.bin")}, answer);
        QCOMPARE(run.exitCode, exitCode);
        QVERIFY2(run.out.contains("[y/a/N]"), qPrintable(run.out));
        CTrustedCertificates store(Home("certifates.xml"));
        store.Load();
        const bool always = answer.startsWith('a');
        QCOMPARE(store.Certificates().size(), always ? 1 : 0);
        if (exitCode != 0)
            return;
        QVERIFY2(run.out.contains("100% ["), qPrintable(run.out));
        QCOMPARE(Sha256(Local("terminal.bin")), Sha256(remote));
        QCOMPARE(Cli({"ls", base}).exitCode, always ? 0 : 1);
    }

    // Without --proxy the settings' Proxy section applies, a refusal shown without the password; --proxy
    // overrides it.
    void takesTheProxyFromTheSettings()
    {
        const QString url = Base("proftpd", "ftp");
        CTestServer* proxy = Harness::Server("socks5-auth");
        QVERIFY2(proxy && !url.isEmpty(),
                 qPrintable(Harness::Error("socks5-auth") + Harness::Error("proftpd")));
        for (const QStringList& pair : QList<QStringList>{{"ProxyType", "2"},
                                                          {"ProxyHostName", "127.0.0.1"},
                                                          {"ProxyPort", QString::number(proxy->Port())},
                                                          {"ProxyLogin", proxy->User()},
                                                          {"ProxyPassword", "wrong-secret"}})
            QCOMPARE(Cli(QStringList{"settings", "set", "Proxy"} + pair).exitCode, 0);
        const Run run = Cli({"ls", url});
        QVERIFY2(run.exitCode == 1 && run.err.contains("SOCKS5 proxy 拒絕連線：帳號或密碼錯誤") &&
                     !run.err.contains("wrong-secret"),
                 qPrintable(run.err));
        const QString proxyUrl = QString("socks5://%1:%2@127.0.0.1:%3")
                                     .arg(Escaped(proxy->User()), Escaped(proxy->Password()))
                                     .arg(proxy->Port());
        QVERIFY_SUCCEEDS(Cli({"ls", url, "--proxy", proxyUrl}));
    }

    // A new host key is refused without a terminal or --accept-host-key; taken for one run with it, kept
    // with --trust, and from then on taken silently. A key and its pass phrase file log in without a
    // password; a wrong pass phrase is refused unshown.
    void sftpChecksTheHostKeyAndLogsInWithAKey()
    {
        const QString base = Base("sshd", "sftp");
        QVERIFY2(!base.isEmpty(), qPrintable(Harness::Error("sshd")));
        CTestServer* server = Harness::Server("sshd");
        const QString work = server->Value("WORKDIR");
        const QString folderUrl = base + work + u'/';
        const QString knownHosts = Home("known_hosts");
        const QString name = "cli sftp 檔案.bin";
        QVERIFY(MakeFile(Local(name), 5 * kMiB + 3));
        Run run = Cli({"ls", folderUrl});
        QVERIFY2(run.exitCode == 1 && run.err.contains("--accept-host-key"), qPrintable(run.err));
        QVERIFY(!QFile::exists(knownHosts));
        QVERIFY_SUCCEEDS(Cli({"put", Local(name), folderUrl, "--accept-host-key"}));
        QCOMPARE(Sha256(work + u'/' + name), Sha256(Local(name)));
        QVERIFY(!QFile::exists(knownHosts));
        QCOMPARE(Cli({"ls", folderUrl, "--accept-host-key", "--trust"}).exitCode, 0);
        QVERIFY(ReadFile(knownHosts).contains(QString("[127.0.0.1]:%1 ").arg(server->Port()).toUtf8()));

        const QString keyUrl = Base("sshd", "sftp", false) + work + u'/' + Escaped(name);
        const QString key = server->Value("KEY_ED25519_PASSPHRASE");
        const QString phrase = server->Value("KEY_PASSPHRASE");
        QVERIFY(WriteFile(Local("phrase"), phrase.toUtf8() + "\n") &&
                WriteFile(Local("wrong"), "wrong-phrase\n"));
        run = Cli({"get", keyUrl, Local("back.bin"), "--key", key, "--passphrase-file", Local("phrase")});
        QVERIFY2(run.exitCode == 0 && run.err.isEmpty(), qPrintable(run.err));
        QCOMPARE(Sha256(Local("back.bin")), Sha256(Local(name)));
        run = Cli({"ls", keyUrl, "--key", key, "--passphrase-file", Local("wrong")});
        QVERIFY2(run.exitCode == 1 && run.err.contains("私密金鑰的密碼錯誤") && run.err.contains(key) &&
                     !run.err.contains("wrong-phrase") && !run.err.contains(phrase),
                 qPrintable(run.err));
    }

    void getsAndPuts_data()
    {
        Columns<QString>({"kind"});
        Row("FTP proftpd", "proftpd");
        Row("SFTP sshd", "sshd");
    }

    // Names below the target's folder come down into an output folder made when missing, one job each,
    // never more than two at once, each progress block ending with the total speed; a file that is not
    // there fails alone. Files and a folder go up into a folder named by its absolute path.
    void getsAndPuts()
    {
        QFETCH(QString, kind);
        QString disk, folder;
        const QString target = Target(kind, &disk, &folder);
        QVERIFY(!target.isEmpty());
        QVERIFY(QDir().mkpath(disk + "/in") && MakeFile(disk + "/in/one.bin", 1234567) &&
                MakeFile(disk + "/in/兩 two.txt", 10) && MakeTree(disk + "/in/tree"));
        // A folder among the names comes down whole.
        const Run run = Cli({"get", target, "in/one.bin", "in/兩 two.txt", "in/missing.bin", "in/tree", "-o",
                             Local("down/here"), "--parallel", "2", "--retries", "0"});
        QCOMPARE(run.exitCode, 1);
        QVERIFY2(run.out.startsWith("copied: 6, skipped: 0, deleted: 0, failed: 1\n") &&
                     run.out.contains(QRegularExpression("\nfailed \\S*/in/missing.bin：")),
                 qPrintable(run.out));
        QCOMPARE(TreeOf(Local("down/here/tree")), TreeOf(disk + "/in/tree"));
        QVERIFY2(run.err.contains("total: 4 of 4 jobs ended") &&
                     run.err.contains(QRegularExpression("running, [0-9]+\\.[0-9] [kMG]?B/s\n")) &&
                     !run.err.contains(QRegularExpression(", [3-9] running")),
                 qPrintable(run.err));
        for (const QString name : {"/one.bin", "/兩 two.txt"})
            QCOMPARE(Sha256(Local("down/here") + name), Sha256(disk + "/in" + name));

        QVERIFY(MakeFile(Local("up a.bin"), 40000) && MakeFile(Local("up b.bin"), 1) &&
                MakeTree(Local("folder")));
        QVERIFY_SUCCEEDS(
            Cli({"put", target, Local("up a.bin"), Local("up b.bin"), Local("folder"), "-r", folder}));
        QCOMPARE(Sha256(disk + "/up a.bin"), Sha256(Local("up a.bin")));
        QCOMPARE(Sha256(disk + "/up b.bin"), Sha256(Local("up b.bin")));
        // Files the overwrite choice leaves where they are count as skipped.
        const Run again = Cli({"put", target, Local("up a.bin"), "-r", folder, "--overwrite", "skip"});
        QVERIFY2(again.out.startsWith("copied: 0, skipped: 1, deleted: 0, failed: 0\n"),
                 qPrintable(again.out));
        QCOMPARE(TreeOf(disk + "/folder"), TreeOf(Local("folder")));
    }

    void mirrorsOnlyWhatChanged_data()
    {
        Columns<QString, QString, QStringList>({"kind", "scheme", "options"});
        Row("FTP proftpd", "proftpd", "ftp", QStringList{"--parallel", "3"});
        Row("FTPS proftpd", "proftpd", "ftpes", QStringList{"--accept-certificate"});
        Row("SFTP sshd", "sshd", "sftp", QStringList{"--parallel", "2"});
    }

    // Up into a missing nested folder, down into a copy, down again copying nothing; then two files
    // changed and one deleted on the server: a dry run lists exactly those, --delete does them.
    void mirrorsOnlyWhatChanged()
    {
        QFETCH(QString, kind);
        QFETCH(QString, scheme);
        QFETCH(QStringList, options);
        QString disk, folder;
        QString target = Target(kind, &disk, &folder);
        QVERIFY(!target.isEmpty());
        if (scheme == "ftpes")
            target = Base(kind, scheme);
        const QString remote = QStringLiteral("m%1/new/a").arg(QRandomGenerator::global()->bounded(1000000));
        QVERIFY(MakeTree(Local("src")));
        const auto mirror = [&](const QString& local, const QStringList& more)
        {
            return Cli(QStringList{"mirror", target, QDir::cleanPath(folder + u'/' + remote), local} +
                       options + more);
        };
        QVERIFY_SUCCEEDS(mirror(Local("src"), {"--reverse"}));
        QCOMPARE(TreeOf(disk + u'/' + remote), TreeOf(Local("src")));
        const Run first = mirror(Local("copy"), {});
        QVERIFY2(first.out.startsWith("copied: 4, skipped: 0, deleted: 0, failed: 0\n"),
                 qPrintable(first.out + first.err));
        QCOMPARE(TreeOf(Local("copy")), TreeOf(Local("src")));
        const QDateTime changed = QFileInfo(Local("copy/top.bin")).metadataChangeTime();
        const Run second = mirror(Local("copy"), {});
        QVERIFY2(second.out.startsWith("copied: 0, skipped: 4, deleted: 0, failed: 0\n0 bytes"),
                 qPrintable(second.out));
        QCOMPARE(QFileInfo(Local("copy/top.bin")).metadataChangeTime(), changed);

        QVERIFY(WriteFile(disk + u'/' + remote + "/top.bin", "changed on top") &&
                WriteFile(disk + u'/' + remote + "/sub/深 層/底.txt", QByteArray(513, 'x')) &&
                QFile::remove(disk + u'/' + remote + "/sub/zero"));
        // The same size, so only its time tells: a second later at least, as the listings give seconds.
        QFile same(disk + u'/' + remote + "/sub/深 層/底.txt");
        QVERIFY(same.open(QIODevice::ReadWrite) && same.setFileTime(QDateTime::currentDateTime().addSecs(60),
                                                                    QFileDevice::FileModificationTime));
        same.close();
        const QStringList before = TreeOf(Local("copy"));
        const Run dry = mirror(Local("copy"), {"--delete", "--dry-run"});
        QStringList lines = dry.out.split(u'\n').filter("would ");
        lines.sort();
        QCOMPARE(lines, QStringList({"would copy sub/深 層/底.txt (513 bytes)",
                                     "would copy top.bin (14 bytes)", "would delete sub/zero"}));
        QCOMPARE(TreeOf(Local("copy")), before);
        const Run third = mirror(Local("copy"), {"--delete"});
        QVERIFY2(third.out.startsWith("copied: 2, skipped: 1, deleted: 1, failed: 0\n"),
                 qPrintable(third.out + third.err));
        QCOMPARE(TreeOf(Local("copy")), TreeOf(disk + u'/' + remote));
    }

    // --verify reaches the job, and the options given win over the store (one job, skip), which stays the
    // same file: over a local copy, a server without checksums fails the file.
    void verifiesChecksums()
    {
        QString disk;
        const QString target = Target("pyftpdlib", &disk);
        QVERIFY(!target.isEmpty());
        QVERIFY(WriteProfileInt("Settings", "TransferMax", 1) &&
                WriteProfileInt("SmartOverwrite", "MatchingFiles", 2));
        const QByteArray stored = ReadFile(CDataFolder::SettingsFile());
        QVERIFY(MakeFile(disk + "/checked.bin", 3 * kMiB + 17) && Store(Local("v/checked.bin"), "local"));
        const Run run = Cli({"get", target, "checked.bin", "-o", Local("v"), "--verify", "md5", "--retries",
                             "0", "--overwrite", "overwrite", "--parallel", "3"});
        QCOMPARE(ReadFile(CDataFolder::SettingsFile()), stored);
        QVERIFY2(run.exitCode == 1 && run.out.startsWith("copied: 0, skipped: 0, deleted: 0, failed: 1\n") &&
                     run.out.contains("檔案完整性檢查失敗！ 伺服器不支援 CRC 功能！"),
                 qPrintable(run.out));
    }

    void leavesOutFilteredNames()
    {
        QString disk;
        const QString target = Target("proftpd", &disk);
        QVERIFY(!target.isEmpty());
        // The exclude list counts only behind an include list.
        QVERIFY(SaveProfileObject("Filter", "Mask", CStringList({"*"})));
        QVERIFY(SaveProfileObject("Filter", "NotMask", CStringList({"*.log"})));
        QVERIFY(QDir().mkpath(disk + "/flt/deep"));
        for (const char* name :
             {"/flt/keep.txt", "/flt/drop.log", "/flt/deep/also.log", "/flt/deep/kept.bin"})
            QVERIFY(MakeFile(disk + name, 100));
        // Without --filter (and the stored switches off) the masks do nothing.
        QCOMPARE(Cli({"mirror", target, "flt", Local("all")}).exitCode, 0);
        QCOMPARE(TreeOf(Local("all")), TreeOf(disk + "/flt"));
        // Shared out over jobs or not, the tree is filtered the same way.
        const QStringList filtered = TreeOf(disk + "/flt").filter(QRegularExpression("^(?!.*\\.log )"));
        QCOMPARE(filtered.size(), 3);
        for (const QString jobs : {"1", "2"})
        {
            QCOMPARE(Cli({"mirror", target, "flt", Local(jobs), "--filter", "--parallel", jobs}).exitCode, 0);
            QCOMPARE(TreeOf(Local(jobs)), filtered);
        }
        QCOMPARE(
            Cli({"get", target, "flt/keep.txt", "flt/drop.log", "-o", Local("named"), "--filter"}).exitCode,
            0);
        QVERIFY(QFile::exists(Local("named/keep.txt")) && !QFile::exists(Local("named/drop.log")));
        // Uploads are filtered by the names given; a put that keeps nothing says so.
        QVERIFY(MakeFile(Local("up.txt"), 10) && MakeFile(Local("up.log"), 10));
        QCOMPARE(Cli({"put", target, Local("up.txt"), Local("up.log"), "-r", "/", "--filter"}).exitCode, 0);
        QVERIFY(QFile::exists(disk + "/up.txt") && !QFile::exists(disk + "/up.log"));
        const Run run = Cli({"put", target, Local("up.log"), "-r", "/", "--filter"});
        QCOMPARE(run.exitCode, 1);
        QVERIFY2(run.err.contains("the filter leaves out up.log"), qPrintable(run.err));
    }

    // Only the archive travels, named after the first selected entry, holding every file below it; its own
    // name passes the filter, so a filter that keeps only text files keeps no archive.
    void uploadsAPackedSelection()
    {
        QString disk;
        const QString target = Target("proftpd", &disk);
        QVERIFY(!target.isEmpty());
        QVERIFY(MakeTree(Local("photos")) && MakeFile(Local("a.txt"), 5));
        QVERIFY_SUCCEEDS(Cli({"put", target, Local("photos"), Local("a.txt"), "-r", "/", "--pack", "zip"}));
        QVERIFY(!QFile::exists(disk + "/a.txt") && !QFile::exists(disk + "/photos"));
        QStringList expected;
        for (const char* file : {"photos/top.bin", "photos/sub/mid file.dat", "photos/sub/深 層/底.txt",
                                 "photos/sub/zero", "a.txt"})
            expected << Local(QString::fromUtf8(file)).mid(1);
        expected.sort();
        QCOMPARE(Execute("unzip", {"-tq", disk + "/photos.zip"}).exitCode, 0);
        QStringList names =
            Execute("unzip", {"-Z1", disk + "/photos.zip"}).out.split(u'\n', Qt::SkipEmptyParts);
        names.sort();
        QCOMPARE(names, expected);

        QVERIFY(SaveProfileObject("Filter", "Mask", CStringList({"*.txt"})));
        const Run run = Cli({"put", target, Local("photos"), "-r", "/", "--pack", "targz", "--filter"});
        QCOMPARE(run.exitCode, 1);
        QVERIFY2(run.err.contains("photos.tar.gz"), qPrintable(run.err));
        QVERIFY(!QFile::exists(disk + "/photos.tar.gz"));
    }

    // Interrupted once the file has begun to arrive: the run ends interrupted with part of the file, and a
    // resumed run completes it.
    void interruptsAndResumes()
    {
        QString disk;
        const QString target = Target("proftpd", &disk);
        QVERIFY(!target.isEmpty());
        constexpr qint64 kSize = 256 * kMiB;
        QVERIFY(MakeFile(disk + "/large.bin", kSize));
        const QString local = Local("int/large.bin");
        QProcess process;
        // A child of a background job would inherit SIGINT ignored; the command must not depend on that.
        process.setChildProcessModifier([] { ::signal(SIGINT, SIG_DFL); });
        process.start(ZENTRAVA_CLI,
                      {"--home", m_home->path(), "get", target, "large.bin", "-o", Local("int")});
        QVERIFY(process.waitForStarted(30000));
        for (int i = 0; i < 30000 && QFileInfo(local).size() == 0 && process.state() == QProcess::Running;
             ++i)
            QTest::qSleep(1);
        QVERIFY(QFileInfo(local).size() > 0);
        QVERIFY(::kill(pid_t(process.processId()), SIGINT) == 0);
        QVERIFY(process.waitForFinished(60000));
        const QString out = QString::fromUtf8(process.readAllStandardOutput());
        QVERIFY(process.exitStatus() == QProcess::NormalExit && process.exitCode() == 1);
        QVERIFY2(out.contains("(interrupted)"), qPrintable(out));
        const qint64 partial = QFileInfo(local).size();
        QVERIFY2(
            partial > 0 && partial < kSize,
            qPrintable(QString::number(partial) + out + QString::fromUtf8(process.readAllStandardError())));
        QVERIFY_SUCCEEDS(Cli({"get", target, "large.bin", "-o", Local("int"), "--overwrite", "resume"}));
        QCOMPARE(Sha256(local), Sha256(disk + "/large.bin"));
        QVERIFY(QFile::remove(disk + "/large.bin"));
    }

    // Against a scripted server. Its text reaches the terminal with control characters as escapes, a
    // garbled greeting fails at once, the password is hidden even with the mask setting off, a listing has
    // no "." or ".." rows. A transfer that ends short of its size fails and is resumed later, one whose
    // connection drops is resumed by the job's next attempt; a refused log-in is not tried again, other
    // refusals are.
    void meetsScriptedServers_data()
    {
        // "%1" stands for the server's address; resume empty: the first run has the last word; local: the
        // file that ends complete, if any
        Columns<QByteArray, QByteArray, QStringList, QStringList, int, QString, int, QString>(
            {"greeting", "pass", "first", "resume", "exitCode", "shown", "passes", "local"});
        const QStringList get{"get", "%1/pub/", "f.bin", "-o", "q", "--retries", "2", "--retry-delay", "0"};
        const QStringList put{"put", "%1/", "p.bin", "-r", "/pub", "--retries", "1", "--retry-delay", "0"};
        const QByteArray ready = "220 Ready\r\n";
        const QByteArray in = "230 In";
        const auto literal = [](const char* text)
        { return QRegularExpression::escape(QString::fromUtf8(text)); };
        Row("530", ready, QByteArray("530 \x1b]0;owned\x07No"), QStringList{"get", "%1/f", "--verbose"},
            QStringList(), 1, literal("530 \\x1b]0;owned\\x07No"), 1, "");
        Row("listing", ready, in, QStringList{"ls", "%1/", "--verbose"}, QStringList(), 0,
            literal(" 報告\\x1b[2J.txt\n"), 1, "");
        Row("garbled greeting", QByteArray("\x1b[2JHi\r\n"), in, QStringList{"get", "%1/f", "--verbose"},
            QStringList(), 1, literal("\\x1b[2JHi"), 0, "");
        Row("control character in a name", ready, in, QStringList{"get", "%1/f%C2%9Bx", "--verbose"},
            QStringList(), 1, "f\\\\x9bx", 0, "");
        Row("sub-folder", ready, in, QStringList{"ls", "%1/sub%20dir/", "--verbose"}, QStringList(), 0,
            "> CWD sub dir/\n", 1, "");
        Row("file name not masked", ready, in, QStringList{"get", "%1/PASSWORDS.txt", "--verbose"},
            QStringList(), 1, "> RETR PASSWORDS.txt\n", 1, "");
        Row("get, short", ready, in, QStringList{"get", "%1/pub/f.bin", "g.bin"}, QStringList{"--resume"}, 1,
            "32768.*65536", 1, "g.bin");
        Row("get, short, ASCII", ready, in, QStringList{"get", "%1/pub/f.bin", "a.txt", "--ascii"},
            QStringList(), 0, "", 1, "");
        Row("dropped", ready, in, get, QStringList(), 0, "copied: 1,", 3, "q/f.bin");
        Row("put, dropped", ready, in, put, QStringList(), 0, "copied: 1,", 3, "p.bin");
        Row("queue get, 530 with escapes", ready, QByteArray("530 \x1b[2JNo"), get, QStringList(), 1,
            literal("530 \\x1b[2JNo"), 2, "");
        Row("queue get, 421", ready, QByteArray("421 Busy"), get, QStringList(), 1, "421 Busy", 4, "");
    }

    void meetsScriptedServers()
    {
        QFETCH(QByteArray, greeting);
        QFETCH(QByteArray, pass);
        QFETCH(QStringList, first);
        QFETCH(QStringList, resume);
        QFETCH(int, exitCode);
        QFETCH(QString, shown);
        QFETCH(int, passes);
        QFETCH(QString, local);
        const QByteArray payload = QByteArray(32768, 'a') + QByteArray(32768, 'b');
        const QByteArray opening = "150 Opening BINARY mode data connection (65536 bytes)\r\n";
        // A file the first run completes by itself had its connection dropped.
        const FakeResponse::Data broken =
            resume.isEmpty() && !local.isEmpty() ? FakeResponse::Data::SendAndDrop : FakeResponse::Data::Send;
        // An upload is cut at half, so only what the server had is sent again.
        const bool put = first.first() == "put";
        QVERIFY(!put || WriteFile(Local(local), payload));
        QCOMPARE(Cli({"settings", "set", "Security", "MaskPassword", "0"}).exitCode, 0);
        CFakeFtpServer server;
        server.SetGreeting(greeting);
        server.On("PASS", pass + "\r\n");
        server.On("LIST", {{"150 Here\r\n", FakeResponse::Data::Send,
                            "drwxr-xr-x 2 u g 0 Jan 01 2024 .\r\ndrwxr-xr-x 2 u g 0 Jan 01 2024 ..\r\n"
                            "-rw-r--r-- 1 u g 65536 Jan 1 2024 f.bin\r\n"
                            "-rw-r--r-- 1 u g 5 Jan 01 2024 報告\x1b[2J.txt\r\n",
                            "226 Done\r\n"}});
        server.On("SIZE", put ? "213 32768\r\n" : "213 65536\r\n");
        server.On("STOR", {{"150 Opening\r\n", FakeResponse::Data::Receive, {}, {}, true, false, 32768},
                           {"150 Opening\r\n", FakeResponse::Data::Receive, {}, "226 Done\r\n"}});
        server.On("RETR", {{opening, broken, payload.left(32768), "226 Done\r\n"},
                           {opening, FakeResponse::Data::Send, payload, "226 Done\r\n", false, true}});
        const QDeadlineTimer bound(10000);
        const Run run = Cli(first, server);
        const QString terminal = run.out + run.err;
        QVERIFY2(run.exitCode == exitCode && (greeting.startsWith("220") || !bound.hasExpired()),
                 qPrintable(terminal));
        QVERIFY2(terminal.contains(QRegularExpression(shown)) && !terminal.contains(QChar(0x1b)) &&
                     !run.out.contains(QRegularExpression(" \\.\\.?\n")) && !terminal.contains("PASS pw") &&
                     (passes == 0 || !first.contains("--verbose") || terminal.contains("> PASS ****\n")),
                 qPrintable(terminal));
        QCOMPARE(server.Commands().count("PASS pw"), passes);
        if (local.isEmpty())
            return;
        QVERIFY(resume.isEmpty() || Cli(first + resume, server).exitCode == 0);
        QCOMPARE(put ? server.Received() : ReadFile(Local(local)), payload);
        QVERIFY(server.Commands().contains("REST 32768"));
    }
};

QTEST_MAIN(TestCliTransfer)
#include "tst_CliTransfer.moc"
