#include "support/TestFiles.h"

#include "engine/FakeFtpServer.h"

#include "security/TrustedCertificates.h"

#include <QCryptographicHash>
#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QRandomGenerator>
#include <QTemporaryDir>
#include <QTest>
#include <QUrl>
#include <memory>

using namespace TestFiles;

namespace
{
struct Run
{
    int exitCode = -1;
    QString out;
    QString err;
};

QByteArray RandomBytes(qint64 size)
{
    QByteArray bytes(size, Qt::Uninitialized);
    QRandomGenerator random(quint32(size) + 7);
    for (char& byte : bytes)
        byte = char(random.generate());
    return bytes;
}

QString Escaped(const QString& name)
{
    return QString::fromLatin1(QUrl::toPercentEncoding(name));
}

// As OpenSSH prints it: "SHA256:" and the unpadded base64 of the key blob's hash.
QString Fingerprint(const QByteArray& base64Blob)
{
    const QByteArray hash =
        QCryptographicHash::hash(QByteArray::fromBase64(base64Blob), QCryptographicHash::Sha256);
    return QStringLiteral("SHA256:") + QString::fromLatin1(hash.toBase64(QByteArray::OmitTrailingEquals));
}
} // namespace

class TestCliTransfer : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase();
    void init();
    void cleanupTestCase();

    void transfersByteForByte_data();
    void transfersByteForByte();
    void failsWithTheServersReply_data();
    void failsWithTheServersReply();
    void refusesBadUsage_data();
    void refusesBadUsage();
    void showsServerTextWithoutControlCharacters_data();
    void showsServerTextWithoutControlCharacters();
    void keepsCertificatesOnlyWhenTold_data();
    void keepsCertificatesOnlyWhenTold();
    void verboseShowsTheCommands_data();
    void verboseShowsTheCommands();
    void asksAboutTheCertificateOnATerminal_data();
    void asksAboutTheCertificateOnATerminal();
    void sftpTransfersAndChecksTheHostKey();
    void transfersThroughAProxy_data();
    void transfersThroughAProxy();
    void showsTheProxysRefusal();
    void takesTheProxyFromTheSettings();
    void refusesBadProxyUrls_data();
    void refusesBadProxyUrls();
    void sftpLogsInWithAKey_data();
    void sftpLogsInWithAKey();
    void refusesAHostKeyChangedByARestart();

private:
    CTestServer* Server(const QString& kind) { return m_servers.Get(kind); }
    // scheme://user:password@127.0.0.1:port/ for the server; the TLS port for ftps.
    QString Base(const QString& kind, const QString& scheme, bool withPassword = true);
    Run Cli(QStringList args, const QByteArray& input = {});
    // The command run under script(1), so standard input and error are a terminal.
    Run CliOnTerminal(const QStringList& args, const QByteArray& input);
    // scheme://user:password@127.0.0.1:port for the proxy of the kind (no log-in for the plain kinds).
    QString ProxyUrl(const QString& kind, const QString& password = {});
    // The folder URL where the user may write, and that folder on disk.
    QString WritableUrl(const QString& kind, QString* disk, bool withPassword = true);
    QString Local(const QString& name) const { return m_local->filePath(name); }

    CServerPool m_servers;
    std::unique_ptr<QTemporaryDir> m_local;
    std::unique_ptr<QTemporaryDir> m_home;
};

void TestCliTransfer::initTestCase()
{
    m_local = std::make_unique<QTemporaryDir>();
    QVERIFY(m_local->isValid());
}

void TestCliTransfer::init()
{
    m_home = std::make_unique<QTemporaryDir>();
    QVERIFY(m_home->isValid());
}

void TestCliTransfer::cleanupTestCase()
{
    m_servers.Clear();
}

QString TestCliTransfer::Base(const QString& kind, const QString& scheme, bool withPassword)
{
    CTestServer* server = Server(kind);
    if (!server)
        return {};
    const int port = scheme == QLatin1String("ftps") ? server->TlsPort() : server->Port();
    const QString password = withPassword ? u':' + Escaped(server->Password()) : QString();
    return QStringLiteral("%1://%2%3@127.0.0.1:%4/").arg(scheme, Escaped(server->User()), password).arg(port);
}

Run TestCliTransfer::Cli(QStringList args, const QByteArray& input)
{
    args.prepend(m_home->path());
    args.prepend(QStringLiteral("--home"));
    QProcess process;
    process.setWorkingDirectory(m_local->path());
    process.start(QStringLiteral(ZENTRAVA_CLI), args);
    if (!process.waitForStarted(30000))
        return {};
    process.write(input);
    process.closeWriteChannel();
    if (!process.waitForFinished(120000))
    {
        process.kill();
        process.waitForFinished(5000);
        return {-2, {}, QStringLiteral("did not finish")};
    }
    return {process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -3,
            QString::fromUtf8(process.readAllStandardOutput()),
            QString::fromUtf8(process.readAllStandardError())};
}

Run TestCliTransfer::CliOnTerminal(const QStringList& args, const QByteArray& input)
{
    QStringList words{QStringLiteral(ZENTRAVA_CLI), QStringLiteral("--home"), m_home->path()};
    words += args;
    for (QString& word : words)
        word = u'\'' + word.replace(u'\'', QStringLiteral("'\\''")) + u'\'';
    QProcess process;
    process.setWorkingDirectory(m_local->path());
    process.start(QStringLiteral("script"),
                  {QStringLiteral("-qec"), words.join(u' '), QStringLiteral("/dev/null")});
    if (!process.waitForStarted(30000))
        return {};
    // Standard input stays open until the program ends: script passes its end on as the terminal's.
    process.write(input);
    if (!process.waitForFinished(120000))
    {
        process.kill();
        process.waitForFinished(5000);
        return {-2, {}, QStringLiteral("did not finish")};
    }
    return {process.exitCode(), QString::fromUtf8(process.readAllStandardOutput()), {}};
}

QString TestCliTransfer::ProxyUrl(const QString& kind, const QString& password)
{
    CTestServer* proxy = Server(kind);
    if (!proxy)
        return {};
    const QString scheme =
        kind.startsWith(QLatin1String("socks5")) ? QStringLiteral("socks5") : QStringLiteral("http");
    const QString logIn = proxy->User().isEmpty()
                              ? QString()
                              : Escaped(proxy->User()) + u':' +
                                    Escaped(password.isEmpty() ? proxy->Password() : password) + u'@';
    return scheme + QStringLiteral("://") + logIn + QStringLiteral("127.0.0.1:%1").arg(proxy->Port());
}

QString TestCliTransfer::WritableUrl(const QString& kind, QString* disk, bool withPassword)
{
    const QString base = Base(
        kind, kind == QLatin1String("sshd") ? QStringLiteral("sftp") : QStringLiteral("ftp"), withPassword);
    if (base.isEmpty())
        return {};
    if (kind != QLatin1String("sshd"))
    {
        *disk = Server(kind)->Root();
        return base;
    }
    // sshd's user is not chrooted: an absolute path, "//" after the port.
    *disk = Server(kind)->Value(QStringLiteral("WORKDIR"));
    return base + *disk + u'/';
}

void TestCliTransfer::transfersByteForByte_data()
{
    QTest::addColumn<QString>("kind");
    QTest::addColumn<QString>("scheme");
    QTest::addColumn<bool>("active");
    QTest::newRow("proftpd ftp passive") << "proftpd"
                                         << "ftp" << false;
    QTest::newRow("proftpd ftp active") << "proftpd"
                                        << "ftp" << true;
    QTest::newRow("proftpd ftpes") << "proftpd"
                                   << "ftpes" << false;
    QTest::newRow("proftpd ftps") << "proftpd"
                                  << "ftps" << false;
    QTest::newRow("vsftpd ftpes passive") << "vsftpd"
                                          << "ftpes" << false;
    QTest::newRow("vsftpd ftpes active") << "vsftpd"
                                         << "ftpes" << true;
}

void TestCliTransfer::transfersByteForByte()
{
    QFETCH(QString, kind);
    QFETCH(QString, scheme);
    QFETCH(bool, active);
    const QString base = Base(kind, scheme);
    QVERIFY2(!base.isEmpty(), qPrintable(m_servers.Error(kind)));
    QStringList options{QStringLiteral("--accept-certificate")};
    if (active)
        options.append(QStringLiteral("--active"));
    const QString tag = QString::fromLatin1(QTest::currentDataTag()).replace(u' ', u'-');

    const QList<QPair<QString, qint64>> files{{QStringLiteral("empty %1.bin"), 0},
                                              {QStringLiteral("one-%1.bin"), 1},
                                              {QStringLiteral("十 MiB 檔案 %1.bin"), 10 * 1024 * 1024}};
    for (const auto& [pattern, size] : files)
    {
        const QString name = pattern.arg(tag);
        QVERIFY(WriteFile(Local(name), RandomBytes(size)));
        Run run = Cli(QStringList{QStringLiteral("put"), Local(name), base} + options);
        QVERIFY2(run.exitCode == 0, qPrintable(run.err));
        QCOMPARE(Sha256(Server(kind)->Root() + u'/' + name), Sha256(Local(name)));

        run = Cli(QStringList{QStringLiteral("ls"), base} + options);
        QVERIFY2(run.exitCode == 0, qPrintable(run.err));
        const QStringList lines = run.out.split(u'\n');
        const auto listed = std::find_if(lines.begin(), lines.end(),
                                         [&](const QString& line) {
                                             return line.endsWith(u' ' + name) &&
                                                    line.contains(QStringLiteral(" %1 ").arg(size));
                                         });
        QVERIFY2(listed != lines.end(), qPrintable(run.out));

        run = Cli(QStringList{QStringLiteral("get"), base + Escaped(name), Local(name + ".back")} + options);
        QVERIFY2(run.exitCode == 0, qPrintable(run.err));
        QCOMPARE(Sha256(Local(name + ".back")), Sha256(Local(name)));
    }
}

void TestCliTransfer::failsWithTheServersReply_data()
{
    QTest::addColumn<QStringList>("args");
    QTest::addColumn<QString>("expected");
    CTestServer* server = Server(QStringLiteral("proftpd"));
    QVERIFY2(server, qPrintable(m_servers.Error(QStringLiteral("proftpd"))));
    const QString good = Base(QStringLiteral("proftpd"), QStringLiteral("ftp"));
    const QString wrong =
        QStringLiteral("ftp://%1:wrong@127.0.0.1:%2/").arg(server->User()).arg(server->Port());
    QTest::newRow("wrong password") << QStringList{"ls", wrong} << "530";
    QTest::newRow("closed port") << QStringList{"ls", "ftp://u:p@127.0.0.1:1/"} << "Connection refused";
    QTest::newRow("missing remote file")
        << QStringList{"get", good + "no-such-file", Local("never")} << "550";
    QTest::newRow("missing remote folder") << QStringList{"ls", good + "no-such-folder/"} << "550";
    QTest::newRow("missing local file") << QStringList{"put", Local("no-such-file"), good} << "no-such-file";
    QTest::newRow("certificate refused")
        << QStringList{"ls", Base(QStringLiteral("proftpd"), QStringLiteral("ftpes"))} << "憑證";
    QTest::newRow("missing password file")
        << QStringList{"ls", good, "--password-file", Local("no-such-file")} << "password file";
}

void TestCliTransfer::failsWithTheServersReply()
{
    QFETCH(QStringList, args);
    QFETCH(QString, expected);
    const Run run = Cli(args);
    QCOMPARE(run.exitCode, 1);
    QVERIFY2(run.err.contains(expected), qPrintable(run.err));
    QVERIFY(!QFile::exists(Local(QStringLiteral("never"))));
}

void TestCliTransfer::refusesBadUsage_data()
{
    QTest::addColumn<QStringList>("args");
    QTest::newRow("ls without URL") << QStringList{"ls"};
    QTest::newRow("ls with two URLs") << QStringList{"ls", "ftp://h/", "ftp://h/"};
    QTest::newRow("put without URL") << QStringList{"put", "file"};
    QTest::newRow("get of a folder") << QStringList{"get", "ftp://h/dir/"};
    QTest::newRow("get of the root") << QStringList{"get", "ftp://h"};
    QTest::newRow("unknown option") << QStringList{"ls", "ftp://h/", "--fast"};
    QTest::newRow("password file without value") << QStringList{"ls", "ftp://h/", "--password-file"};
    QTest::newRow("line end in path") << QStringList{"get", "ftp://h/a%0D%0ADELE%20b"};
}

void TestCliTransfer::refusesBadUsage()
{
    QFETCH(QStringList, args);
    const Run run = Cli(args);
    QCOMPARE(run.exitCode, 2);
    QVERIFY(run.err.contains(QStringLiteral("usage:")));
}

// Against a scripted server: its text reaches the terminal with control characters as escapes, and a
// garbled reply fails at once instead of being waited out.
void TestCliTransfer::showsServerTextWithoutControlCharacters_data()
{
    QTest::addColumn<QByteArray>("greeting");
    QTest::addColumn<QByteArray>("passReply");
    QTest::addColumn<QStringList>("args");
    QTest::addColumn<QString>("shown");
    const QByteArray ready = "220 Ready\r\n";
    QTest::newRow("530") << ready << QByteArray("530 \x1b]0;owned\x07No\r\n") << QStringList{"get", "f"}
                         << "530 \\x1b]0;owned\\x07No";
    QTest::newRow("listing") << ready << QByteArray("230 In\r\n") << QStringList{"ls", ""}
                             << " 報告\\x1b[2J.txt\n";
    QTest::newRow("garbled greeting")
        << QByteArray("\x1b[2JHi\r\n") << QByteArray() << QStringList{"get", "f"} << "\\x1b[2JHi";
    QTest::newRow("name") << ready << QByteArray("230 In\r\n") << QStringList{"get", "f%C2%9Bx"} << "f\\x9bx";
    QTest::newRow("password masked") << ready << QByteArray("230 In\r\n") << QStringList{"ls", ""}
                                     << "> PASS ****\n";
    QTest::newRow("file name not masked") << ready << QByteArray("230 In\r\n")
                                          << QStringList{"get", "PASSWORDS.txt"} << "> RETR PASSWORDS.txt\n";
}

void TestCliTransfer::showsServerTextWithoutControlCharacters()
{
    QFETCH(QByteArray, greeting);
    QFETCH(QByteArray, passReply);
    QFETCH(QStringList, args);
    QFETCH(QString, shown);
    CFakeFtpServer fake;
    fake.SetGreeting(greeting);
    fake.On("PASS", passReply);
    fake.On("LIST", {{"150 Here\r\n", FakeResponse::Data::Send,
                      "-rw-r--r-- 1 u g 5 Jan 01 2024 報告\x1b[2J.txt\r\n", "226 Done\r\n"}});
    QString error;
    QVERIFY2(fake.Start(&error), qPrintable(error));
    const QDeadlineTimer bound(10000);
    const Run run =
        Cli({args[0], QStringLiteral("ftp://u:p@127.0.0.1:%1/").arg(fake.Port()) + args[1], "--verbose"});
    QVERIFY2(!bound.hasExpired(), qPrintable(run.err));
    const QString terminal = run.out + run.err;
    QVERIFY2(terminal.contains(shown) && !terminal.contains(QChar(0x1b)), qPrintable(terminal));
    QVERIFY(QDir(m_local->path()).entryList({QStringLiteral("f*")}).isEmpty());
}

void TestCliTransfer::keepsCertificatesOnlyWhenTold_data()
{
    QTest::addColumn<QStringList>("args");
    QTest::addColumn<int>("exitCode");
    QTest::addColumn<bool>("kept");
    const QString url = Base(QStringLiteral("vsftpd"), QStringLiteral("ftpes"), false);
    const QStringList queueGet{"get", url, "kept.txt", "-o", Local("queued"), "--retries", "0"};
    const QStringList accept{"--accept-certificate"};
    const QStringList keep{"--accept-certificate", "--trust"};
    QTest::newRow("ls refused") << QStringList{"ls", url} << 1 << false;
    QTest::newRow("ls this run") << QStringList{"ls", url} + accept << 0 << false;
    QTest::newRow("ls kept") << QStringList{"ls", url} + keep << 0 << true;
    QTest::newRow("get kept") << QStringList{"get", url + "kept.txt", Local("kept.txt")} + keep << 0 << true;
    QTest::newRow("queue refused") << queueGet << 1 << false;
    QTest::newRow("queue this run") << queueGet + accept << 0 << false;
    QTest::newRow("queue kept") << queueGet + keep << 0 << true;
}

// A certificate nothing vouches for is taken for one run, or kept for its host and port with --trust.
void TestCliTransfer::keepsCertificatesOnlyWhenTold()
{
    QFETCH(QStringList, args);
    QFETCH(int, exitCode);
    QFETCH(bool, kept);
    CTestServer* server = Server(QStringLiteral("vsftpd"));
    QVERIFY2(server, qPrintable(m_servers.Error(QStringLiteral("vsftpd"))));
    QVERIFY(WriteFile(server->Root() + QStringLiteral("/kept.txt"), "kept"));
    QVERIFY(WriteFile(Local(QStringLiteral("password")), server->Password().toUtf8() + "\n"));
    const QStringList password{QStringLiteral("--password-file"), Local(QStringLiteral("password"))};
    Run run = Cli(args + password);
    QVERIFY2(run.exitCode == exitCode, qPrintable(run.err + run.out));
    const QString store = m_home->filePath(QStringLiteral("certifates.xml"));
    QCOMPARE(ReadFile(store).contains(
                 QStringLiteral("Host=\"127.0.0.1\" Port=\"%1\"").arg(server->Port()).toUtf8()),
             kept);
    QCOMPARE(QFile::exists(store), kept);
    run = Cli(
        QStringList{QStringLiteral("ls"), Base(QStringLiteral("vsftpd"), QStringLiteral("ftpes"), false)} +
        password);
    QCOMPARE(run.exitCode, kept ? 0 : 1);
}

void TestCliTransfer::verboseShowsTheCommands_data()
{
    QTest::addColumn<QString>("maskSetting");
    QTest::newRow("mask on") << "1";
    QTest::newRow("mask off") << "0";
}

// A sub-folder without the parent row, and the password hidden whatever the mask setting says.
void TestCliTransfer::verboseShowsTheCommands()
{
    QFETCH(QString, maskSetting);
    CTestServer* server = Server(QStringLiteral("proftpd"));
    QVERIFY2(server, qPrintable(m_servers.Error(QStringLiteral("proftpd"))));
    QCOMPARE(Cli({"settings", "set", "Security", "MaskPassword", maskSetting}).exitCode, 0);
    const QString folder = QStringLiteral("session sub");
    QVERIFY(QDir(server->Root()).mkpath(folder));
    QVERIFY(WriteFile(server->Root() + u'/' + folder + QStringLiteral("/inner.txt"), "12345"));
    QVERIFY(WriteFile(server->Root() + QStringLiteral("/outer.txt"), "1"));

    const Run run = Cli({QStringLiteral("ls"),
                         Base(QStringLiteral("proftpd"), QStringLiteral("ftp")) + Escaped(folder) + u'/',
                         QStringLiteral("--verbose")});
    QVERIFY2(run.exitCode == 0, qPrintable(run.err));
    const QStringList lines = run.out.split(u'\n', Qt::SkipEmptyParts);
    QCOMPARE(lines.size(), 1);
    QVERIFY2(lines[0].endsWith(QStringLiteral(" inner.txt")) && lines[0].contains(QStringLiteral(" 5 ")),
             qPrintable(run.out));
    QVERIFY2(lines[0].startsWith(QStringLiteral("-rw")), qPrintable(run.out));

    const QStringList log = run.err.split(u'\n', Qt::SkipEmptyParts);
    QVERIFY2(log.contains(QStringLiteral("> USER ") + server->User()), qPrintable(run.err));
    QVERIFY2(log.contains(QStringLiteral("> PASS ****")), qPrintable(run.err));
    QVERIFY2(log.contains(QStringLiteral("> CWD ") + folder + u'/'), qPrintable(run.err));
    QVERIFY(!run.err.contains(server->Password()));
}

void TestCliTransfer::asksAboutTheCertificateOnATerminal_data()
{
    QTest::addColumn<QByteArray>("answer");
    QTest::addColumn<int>("exitCode");
    QTest::newRow("this run") << QByteArray("y\n") << 0;
    QTest::newRow("always") << QByteArray("a\n") << 0;
    QTest::newRow("refused") << QByteArray("n\n") << 1;
}

void TestCliTransfer::asksAboutTheCertificateOnATerminal()
{
    QFETCH(QByteArray, answer);
    QFETCH(int, exitCode);
    const QString base = Base(QStringLiteral("proftpd"), QStringLiteral("ftpes"));
    QVERIFY2(!base.isEmpty(), qPrintable(m_servers.Error(QStringLiteral("proftpd"))));
    const QString name = QStringLiteral("terminal.bin");
    QVERIFY(WriteFile(Server(QStringLiteral("proftpd"))->Root() + u'/' + name, RandomBytes(4 * 1024 * 1024)));

    const Run run = CliOnTerminal({QStringLiteral("get"), base + name, Local(name)}, answer);
    QCOMPARE(run.exitCode, exitCode);
    QVERIFY2(run.out.contains(QStringLiteral("[y/a/N]")), qPrintable(run.out));
    CTrustedCertificates store(m_home->filePath(QStringLiteral("certifates.xml")));
    store.Load();
    const bool always = answer.startsWith('a');
    QCOMPARE(store.Certificates().size(), always ? 1 : 0);
    if (exitCode != 0)
        return;
    // A terminal shows the progress bar; the certificate is trusted from now on when kept.
    QVERIFY2(run.out.contains(QStringLiteral("100% [")), qPrintable(run.out));
    QCOMPARE(Sha256(Local(name)), Sha256(Server(QStringLiteral("proftpd"))->Root() + u'/' + name));
    QCOMPARE(Cli({QStringLiteral("ls"), base}).exitCode, always ? 0 : 1);
}

void TestCliTransfer::transfersThroughAProxy_data()
{
    QTest::addColumn<QString>("kind");
    QTest::addColumn<QString>("proxy");
    QTest::newRow("ftp via socks5") << "proftpd"
                                    << "socks5";
    QTest::newRow("ftp via socks5 with log-in") << "proftpd"
                                                << "socks5-auth";
    QTest::newRow("ftp via http with log-in") << "proftpd"
                                              << "httpproxy-auth";
    QTest::newRow("sftp via socks5") << "sshd"
                                     << "socks5";
    QTest::newRow("sftp via socks5 with log-in") << "sshd"
                                                 << "socks5-auth";
    QTest::newRow("sftp via http with log-in") << "sshd"
                                               << "httpproxy-auth";
}

void TestCliTransfer::transfersThroughAProxy()
{
    QFETCH(QString, kind);
    QFETCH(QString, proxy);
    QString disk;
    const QString url = WritableUrl(kind, &disk);
    const QString proxyUrl = ProxyUrl(proxy);
    QVERIFY2(!url.isEmpty() && !proxyUrl.isEmpty(),
             qPrintable(m_servers.Error(kind) + m_servers.Error(proxy)));
    const QStringList options{QStringLiteral("--proxy"), proxyUrl, QStringLiteral("--accept-host-key")};
    const QString name = QStringLiteral("proxied %1.bin")
                             .arg(QString::fromLatin1(QTest::currentDataTag()).replace(u' ', u'-'));
    QVERIFY(WriteFile(Local(name), RandomBytes(3 * 1024 * 1024 + 5)));

    Run run = Cli(QStringList{QStringLiteral("put"), Local(name), url} + options);
    QVERIFY2(run.exitCode == 0, qPrintable(run.err));
    QCOMPARE(Sha256(disk + u'/' + name), Sha256(Local(name)));
    run = Cli(QStringList{QStringLiteral("get"), url + Escaped(name), Local(name + ".back")} + options);
    QVERIFY2(run.exitCode == 0, qPrintable(run.err));
    QCOMPARE(Sha256(Local(name + ".back")), Sha256(Local(name)));
}

void TestCliTransfer::showsTheProxysRefusal()
{
    const QString url = Base(QStringLiteral("sshd"), QStringLiteral("sftp"));
    const QString proxyUrl = ProxyUrl(QStringLiteral("socks5-auth"), QStringLiteral("wrong-secret"));
    QVERIFY2(!url.isEmpty() && !proxyUrl.isEmpty(),
             qPrintable(m_servers.Error("sshd") + m_servers.Error("socks5-auth")));
    const Run run = Cli({QStringLiteral("ls"), url, QStringLiteral("--proxy"), proxyUrl,
                         QStringLiteral("--accept-host-key")});
    QCOMPARE(run.exitCode, 1);
    QVERIFY2(run.err.contains(QStringLiteral("SOCKS5 proxy 拒絕連線：帳號或密碼錯誤")), qPrintable(run.err));
    QVERIFY(!run.err.contains(QStringLiteral("wrong-secret")));
    QVERIFY(!QFile::exists(m_home->filePath(QStringLiteral("known_hosts"))));
}

// Without --proxy the settings' Proxy section applies; --proxy overrides it.
void TestCliTransfer::takesTheProxyFromTheSettings()
{
    CTestServer* proxy = Server(QStringLiteral("socks5-auth"));
    const QString url = Base(QStringLiteral("proftpd"), QStringLiteral("ftp"));
    QVERIFY2(proxy && !url.isEmpty(),
             qPrintable(m_servers.Error("socks5-auth") + m_servers.Error("proftpd")));
    const QList<QStringList> settings{{"ProxyType", "2"},
                                      {"ProxyHostName", "127.0.0.1"},
                                      {"ProxyPort", QString::number(proxy->Port())},
                                      {"ProxyLogin", proxy->User()},
                                      {"ProxyPassword", "wrong-secret"}};
    for (const QStringList& pair : settings)
        QCOMPARE(Cli(QStringList{"settings", "set", "Proxy"} + pair).exitCode, 0);

    Run run = Cli({QStringLiteral("ls"), url});
    QCOMPARE(run.exitCode, 1);
    QVERIFY2(run.err.contains(QStringLiteral("SOCKS5 proxy 拒絕連線：帳號或密碼錯誤")), qPrintable(run.err));
    QVERIFY(!run.err.contains(QStringLiteral("wrong-secret")));

    run =
        Cli({QStringLiteral("ls"), url, QStringLiteral("--proxy"), ProxyUrl(QStringLiteral("socks5-auth"))});
    QVERIFY2(run.exitCode == 0, qPrintable(run.err));

    QCOMPARE(Cli({"settings", "set", "Proxy", "ProxyPassword", proxy->Password()}).exitCode, 0);
    run = Cli({QStringLiteral("ls"), url});
    QVERIFY2(run.exitCode == 0, qPrintable(run.err));
}

void TestCliTransfer::refusesBadProxyUrls_data()
{
    QTest::addColumn<QString>("proxy");
    QTest::addColumn<QString>("problem");
    QTest::newRow("unknown scheme") << "socks6://user:secret@h:1080"
                                    << "must start with";
    QTest::newRow("no scheme") << "user:secret@h:1080"
                               << "must start with";
    QTest::newRow("port 0") << "socks5://user:secret@h:0"
                            << "bad port";
    QTest::newRow("port too large") << "http://user:secret@h:65536"
                                    << "bad port";
    QTest::newRow("port not a number") << "http://user:secret@h:80a"
                                       << "bad port";
    QTest::newRow("empty port") << "relay://user:secret@h:"
                                << "port is empty";
    QTest::newRow("no host") << "socks5://user:secret@:1080"
                             << "host name";
    QTest::newRow("a path") << "ftp-site://user:secret@h/dir"
                            << "no path";
    QTest::newRow("line end in the user") << "socks4://us%0Aer:secret@h"
                                          << "bad escape";
    QTest::newRow("broken escape") << "socks4a://user:secret%2@h"
                                   << "bad escape";
}

void TestCliTransfer::refusesBadProxyUrls()
{
    QFETCH(QString, proxy);
    QFETCH(QString, problem);
    const Run run =
        Cli({QStringLiteral("ls"), QStringLiteral("ftp://127.0.0.1:1/"), QStringLiteral("--proxy"), proxy});
    QCOMPARE(run.exitCode, 2);
    QVERIFY2(run.err.contains(problem), qPrintable(run.err));
    QVERIFY(run.err.contains(QStringLiteral("usage:")));
    QVERIFY2(!run.err.contains(QStringLiteral("secret")), qPrintable(run.err));
}

void TestCliTransfer::sftpLogsInWithAKey_data()
{
    QTest::addColumn<QString>("key");        // the harness's value naming the key file
    QTest::addColumn<QString>("passphrase"); // "-": no pass phrase file; "=": the harness's pass phrase
    QTest::addColumn<QString>("problem");    // empty: the log-in works
    QTest::newRow("ed25519 with pass phrase") << "KEY_ED25519_PASSPHRASE"
                                              << "="
                                              << "";
    QTest::newRow("RSA PEM with pass phrase") << "KEY_RSA_PEM_PASSPHRASE"
                                              << "="
                                              << "";
    QTest::newRow("RSA without pass phrase") << "KEY_RSA"
                                             << "-"
                                             << "";
    QTest::newRow("ed25519, wrong pass phrase") << "KEY_ED25519_PASSPHRASE"
                                                << "wrong-phrase"
                                                << "私密金鑰的密碼錯誤";
    QTest::newRow("RSA PEM, wrong pass phrase") << "KEY_RSA_PEM_PASSPHRASE"
                                                << "wrong-phrase"
                                                << "私密金鑰的密碼錯誤";
    QTest::newRow("pass phrase missing") << "KEY_ED25519_PASSPHRASE"
                                         << "-"
                                         << "請提供密碼";
    QTest::newRow("no such key file") << "NO_SUCH_KEY"
                                      << "-"
                                      << "無法載入私密金鑰";
}

void TestCliTransfer::sftpLogsInWithAKey()
{
    QFETCH(QString, key);
    QFETCH(QString, passphrase);
    QFETCH(QString, problem);
    QString disk;
    // No password: only the key can log in.
    const QString url = WritableUrl(QStringLiteral("sshd"), &disk, false);
    QVERIFY2(!url.isEmpty(), qPrintable(m_servers.Error("sshd")));
    CTestServer* sshd = Server(QStringLiteral("sshd"));
    const QString keyFile =
        key == QLatin1String("NO_SUCH_KEY") ? Local(QStringLiteral("no-such-key")) : sshd->Value(key);
    QStringList args{QStringLiteral("ls"), url, QStringLiteral("--key"), keyFile,
                     QStringLiteral("--accept-host-key")};
    if (passphrase != QLatin1String("-"))
    {
        const QString secret =
            passphrase == QLatin1String("=") ? sshd->Value(QStringLiteral("KEY_PASSPHRASE")) : passphrase;
        QVERIFY(WriteFile(Local(QStringLiteral("phrase")), secret.toUtf8() + "\n"));
        args << QStringLiteral("--passphrase-file") << Local(QStringLiteral("phrase"));
    }
    const QString logFile = disk + QStringLiteral("/../server.log");
    const qsizetype logBefore = ReadFile(logFile).size();
    const Run run = Cli(args);
    const QByteArray log = ReadFile(logFile).mid(logBefore);
    QVERIFY(!run.err.contains(sshd->Value(QStringLiteral("KEY_PASSPHRASE"))));
    QVERIFY(!run.err.contains(QStringLiteral("wrong-phrase")));
    if (problem.isEmpty())
    {
        QVERIFY2(run.exitCode == 0, qPrintable(run.err));
        QVERIFY2(log.contains("Accepted publickey"), log.constData());
        return;
    }
    QCOMPARE(run.exitCode, 1);
    QVERIFY2(run.err.contains(problem), qPrintable(run.err));
    QVERIFY2(run.err.contains(keyFile), qPrintable(run.err));
    QVERIFY2(!log.contains("Accepted"), log.constData());
}

// sshd restarted on the same port with a new host key: the key on record no longer matches, so the
// connection ends before the password goes out.
void TestCliTransfer::refusesAHostKeyChangedByARestart()
{
    CTestServer first(QStringLiteral("sshd"));
    QString error;
    QVERIFY2(first.Start(&error), qPrintable(error));
    const quint16 port = first.Port();
    const QString url = QStringLiteral("sftp://%1:%2@127.0.0.1:%3/")
                            .arg(Escaped(first.User()), Escaped(first.Password()))
                            .arg(port);
    Run run =
        Cli({QStringLiteral("ls"), url, QStringLiteral("--accept-host-key"), QStringLiteral("--trust")});
    QVERIFY2(run.exitCode == 0, qPrintable(run.err));
    const QByteArray known = ReadFile(m_home->filePath(QStringLiteral("known_hosts")));
    const QByteArray oldKey = ReadFile(first.Value(QStringLiteral("HOST_KEY"))).split(' ').value(1);
    QVERIFY(known.contains(oldKey));
    first.Stop();

    qputenv("ZT_SSHD_PORT", QByteArray::number(port));
    CTestServer second(QStringLiteral("sshd"));
    const bool started = second.Start(&error);
    qunsetenv("ZT_SSHD_PORT");
    QVERIFY2(started, qPrintable(error));
    QCOMPARE(second.Port(), port);
    const QByteArray newKey = ReadFile(second.Value(QStringLiteral("HOST_KEY"))).split(' ').value(1);
    QVERIFY(newKey != oldKey);

    run = Cli({QStringLiteral("ls"), url, QStringLiteral("--accept-host-key")});
    QCOMPARE(run.exitCode, 1);
    QVERIFY2(run.err.contains(QStringLiteral("已變更")), qPrintable(run.err));
    QVERIFY2(run.err.contains(m_home->filePath(QStringLiteral("known_hosts"))), qPrintable(run.err));
    QVERIFY2(run.err.contains(QStringLiteral("[127.0.0.1]:%1").arg(port)), qPrintable(run.err));
    QVERIFY2(run.err.contains(Fingerprint(oldKey)), qPrintable(run.err));
    QVERIFY2(run.err.contains(Fingerprint(newKey)), qPrintable(run.err));
    QVERIFY(!run.err.contains(first.Password()));
    QCOMPARE(ReadFile(m_home->filePath(QStringLiteral("known_hosts"))), known);
    // The server saw the connection but no log-in attempt of any kind.
    const QByteArray log =
        ReadFile(second.Value(QStringLiteral("WORKDIR")) + QStringLiteral("/../server.log"));
    QVERIFY2(log.contains("Connection from 127.0.0.1"), log.constData());
    QVERIFY2(!log.contains("password") && !log.contains("Accepted") && !log.contains("Failed"),
             log.constData());
}

void TestCliTransfer::sftpTransfersAndChecksTheHostKey()
{
    const QString base = Base(QStringLiteral("sshd"), QStringLiteral("sftp"));
    QVERIFY2(!base.isEmpty(), qPrintable(m_servers.Error(QStringLiteral("sshd"))));
    CTestServer* server = Server(QStringLiteral("sshd"));
    const QString work = server->Value(QStringLiteral("WORKDIR")); // absolute: "//" after the port
    const QString folderUrl = base + work + u'/';
    const QString knownHosts = m_home->filePath(QStringLiteral("known_hosts"));
    const QString hostName = QStringLiteral("[127.0.0.1]:%1").arg(server->Port());
    const QString name = QStringLiteral("cli sftp 檔案.bin");
    QVERIFY(WriteFile(Local(name), RandomBytes(5 * 1024 * 1024 + 3)));

    // A new key without a terminal and without --accept-host-key: refused, nothing recorded.
    Run run = Cli({QStringLiteral("ls"), folderUrl});
    QCOMPARE(run.exitCode, 1);
    QVERIFY2(run.err.contains(QStringLiteral("--accept-host-key")), qPrintable(run.err));
    QVERIFY(!QFile::exists(knownHosts));

    // Taken for this run only; --trust records it, and from then on it is taken silently.
    run = Cli({QStringLiteral("put"), Local(name), folderUrl, QStringLiteral("--accept-host-key")});
    QVERIFY2(run.exitCode == 0, qPrintable(run.err));
    QCOMPARE(Sha256(work + u'/' + name), Sha256(Local(name)));
    QVERIFY(!QFile::exists(knownHosts));
    QCOMPARE(
        Cli({QStringLiteral("ls"), folderUrl, QStringLiteral("--accept-host-key"), QStringLiteral("--trust")})
            .exitCode,
        0);
    QVERIFY(ReadFile(knownHosts).contains(hostName.toUtf8() + ' '));
    run = Cli({QStringLiteral("get"), folderUrl + Escaped(name), Local(QStringLiteral("back.bin"))});
    QVERIFY2(run.exitCode == 0, qPrintable(run.err));
    QCOMPARE(run.err, QString());
    QCOMPARE(Sha256(Local(QStringLiteral("back.bin"))), Sha256(Local(name)));
}

QTEST_MAIN(TestCliTransfer)
#include "tst_CliTransfer.moc"
