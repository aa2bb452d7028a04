#include "CliRun.h"
#include "support/Rows.h"
#include "engine/FakeFtpServer.h"
#include "servers/Harness.h"
#include "support/TestFiles.h"

#include "security/TrustedCertificates.h"

#include <QCryptographicHash>
#include <QDeadlineTimer>
#include <QDir>
#include <QTemporaryDir>
#include <QTest>
#include <QUrl>
#include <memory>

using namespace TestFiles;

namespace
{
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

// scheme://user[:password]@127.0.0.1:port/ for the harness server of the kind (empty when it did not
// start); the TLS port for ftps.
QString Base(const QString& kind, const QString& scheme, bool withPassword = true)
{
    CTestServer* server = Harness::Server(kind);
    if (!server)
        return {};
    const int port = scheme == QLatin1String("ftps") ? server->TlsPort() : server->Port();
    const QString password = withPassword ? u':' + Escaped(server->Password()) : QString();
    return QStringLiteral("%1://%2%3@127.0.0.1:%4/").arg(scheme, Escaped(server->User()), password).arg(port);
}

QString Tag()
{
    return QString::fromLatin1(QTest::currentDataTag()).replace(u' ', u'-');
}
} // namespace

class TestCliTransfer : public QObject
{
    Q_OBJECT

private:
    std::unique_ptr<QTemporaryDir> m_local;
    std::unique_ptr<QTemporaryDir> m_home;

    Run Cli(const QStringList& args) { return RunCli(m_home->path(), args, m_local->path()); }
    QString Local(const QString& name) const { return m_local->filePath(name); }

    // The command run under script(1), so standard input and error are a terminal.
    Run CliOnTerminal(const QStringList& args, const QByteArray& input)
    {
        QStringList words;
        for (QString word :
             QStringList{QStringLiteral(ZENTRAVA_CLI), QStringLiteral("--home"), m_home->path()} + args)
            words.append(u'\'' + word.replace(u'\'', QStringLiteral("'\\''")) + u'\'');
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

private Q_SLOTS:
    void initTestCase()
    {
        m_local = std::make_unique<QTemporaryDir>();
        QVERIFY(m_local->isValid());
    }

    void init()
    {
        m_home = std::make_unique<QTemporaryDir>();
        QVERIFY(m_home->isValid());
    }

    void transfersByteForByte_data()
    {
        QTest::addColumn<QString>("scheme");
        QTest::addColumn<QStringList>("options");
        Row("ftp active", QStringLiteral("ftp"), QStringList{"--active"});
        Row("ftps", QStringLiteral("ftps"), QStringList{"--accept-certificate"});
    }

    // Up, listed with its size, and down again, byte for byte, under a name that needs escaping.
    void transfersByteForByte()
    {
        QFETCH(QString, scheme);
        QFETCH(QStringList, options);
        const QString base = Base(QStringLiteral("proftpd"), scheme);
        QVERIFY2(!base.isEmpty(), qPrintable(Harness::Error(QStringLiteral("proftpd"))));
        const QString name = "十 MiB 檔案 " + Tag() + ".bin";
        QVERIFY(MakeFile(Local(name), 3 * kMiB + 1));
        QVERIFY_SUCCEEDS(Cli(QStringList{"put", Local(name), base} + options));
        QCOMPARE(Sha256(Harness::Server(QStringLiteral("proftpd"))->Root() + u'/' + name),
                 Sha256(Local(name)));
        const Run listing = Cli(QStringList{"ls", base} + options);
        QVERIFY2(listing.out.contains(QStringLiteral(" %1 ").arg(3 * kMiB + 1)) &&
                     listing.out.contains(u' ' + name + u'\n'),
                 qPrintable(listing.out + listing.err));
        QVERIFY_SUCCEEDS(Cli(QStringList{"get", base + Escaped(name), Local(name + ".back")} + options));
        QCOMPARE(Sha256(Local(name + ".back")), Sha256(Local(name)));
    }

    void failsWithTheServersReply_data()
    {
        QTest::addColumn<QStringList>("args");
        QTest::addColumn<QString>("expected");
        CTestServer* server = Harness::Require(QStringLiteral("proftpd"));
        QVERIFY(server);
        const QString good = Base(QStringLiteral("proftpd"), QStringLiteral("ftp"));
        const QString wrong =
            QStringLiteral("ftp://%1:wrong@127.0.0.1:%2/").arg(server->User()).arg(server->Port());
        Row("wrong password", QStringList{"ls", wrong}, "530");
        Row("closed port", QStringList{"ls", "ftp://u:p@127.0.0.1:1/"}, "Connection refused");
        Row("missing remote file", QStringList{"get", good + "no-such-file", Local("never")}, "550");
        Row("missing remote folder", QStringList{"ls", good + "no-such-folder/"}, "550");
        Row("missing local file", QStringList{"put", Local("no-such-file"), good}, "no-such-file");
        Row("certificate refused",
            QStringList{"ls", Base(QStringLiteral("proftpd"), QStringLiteral("ftpes"))}, "憑證");
        Row("missing password file", QStringList{"ls", good, "--password-file", Local("no-such-file")},
            "password file");
    }

    void failsWithTheServersReply()
    {
        QFETCH(QStringList, args);
        QFETCH(QString, expected);
        const Run run = Cli(args);
        QCOMPARE(run.exitCode, 1);
        QVERIFY2(run.err.contains(expected), qPrintable(run.err));
        QVERIFY(!QFile::exists(Local(QStringLiteral("never"))));
    }

    void showsServerTextWithoutControlCharacters_data()
    {
        QTest::addColumn<QByteArray>("greeting");
        QTest::addColumn<QByteArray>("passReply");
        QTest::addColumn<QStringList>("args");
        QTest::addColumn<QString>("shown");
        const QByteArray ready = "220 Ready\r\n";
        const QByteArray in = "230 In\r\n";
        Row("530", ready, QByteArray("530 \x1b]0;owned\x07No\r\n"), QStringList{"get", "f"},
            "530 \\x1b]0;owned\\x07No");
        Row("listing", ready, in, QStringList{"ls", ""}, " 報告\\x1b[2J.txt\n");
        Row("garbled greeting", QByteArray("\x1b[2JHi\r\n"), QByteArray(), QStringList{"get", "f"},
            "\\x1b[2JHi");
        Row("name", ready, in, QStringList{"get", "f%C2%9Bx"}, "f\\x9bx");
        Row("password masked with the mask off", ready, in, QStringList{"ls", ""}, "> PASS ****\n");
        Row("sub-folder", ready, in, QStringList{"ls", "sub%20dir/"}, "> CWD sub dir/\n");
        Row("file name not masked", ready, in, QStringList{"get", "PASSWORDS.txt"}, "> RETR PASSWORDS.txt\n");
    }

    // Against a scripted server: its text reaches the terminal with control characters as escapes, a
    // garbled reply fails at once instead of being waited out, the password is hidden even with the mask
    // setting off, and a listing has no "." or ".." rows.
    void showsServerTextWithoutControlCharacters()
    {
        QFETCH(QByteArray, greeting);
        QFETCH(QByteArray, passReply);
        QFETCH(QStringList, args);
        QFETCH(QString, shown);
        CFakeFtpServer fake;
        fake.SetGreeting(greeting);
        fake.On("PASS", passReply);
        fake.On("LIST", {{"150 Here\r\n", FakeResponse::Data::Send,
                          "drwxr-xr-x 2 u g 0 Jan 01 2024 .\r\ndrwxr-xr-x 2 u g 0 Jan 01 2024 ..\r\n"
                          "-rw-r--r-- 1 u g 5 Jan 01 2024 報告\x1b[2J.txt\r\n",
                          "226 Done\r\n"}});
        QCOMPARE(Cli({"settings", "set", "Security", "MaskPassword", "0"}).exitCode, 0);
        QString error;
        QVERIFY2(fake.Start(&error), qPrintable(error));
        const QDeadlineTimer bound(10000);
        const Run run =
            Cli({args[0], QStringLiteral("ftp://u:p@127.0.0.1:%1/").arg(fake.Port()) + args[1], "--verbose"});
        QVERIFY2(!bound.hasExpired(), qPrintable(run.err));
        const QString terminal = run.out + run.err;
        QVERIFY2(terminal.contains(shown) && !terminal.contains(QChar(0x1b)) &&
                     !run.out.contains(QStringLiteral(" .\n")) &&
                     !run.out.contains(QStringLiteral(" ..\n")) &&
                     !terminal.contains(QStringLiteral("PASS p")),
                 qPrintable(terminal));
        QVERIFY(QDir(m_local->path()).entryList({QStringLiteral("f*")}).isEmpty());
    }

    void keepsCertificatesOnlyWhenTold_data()
    {
        QTest::addColumn<QStringList>("args");
        QTest::addColumn<int>("exitCode");
        QTest::addColumn<bool>("kept");
        const QString url = Base(QStringLiteral("vsftpd"), QStringLiteral("ftpes"), false);
        const QStringList queueGet{"get", url, "kept.txt", "-o", Local("queued"), "--retries", "0"};
        const QStringList accept{"--accept-certificate"};
        const QStringList keep{"--accept-certificate", "--trust"};
        Row("ls this run", QStringList{"ls", url} + accept, 0, false);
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
        CTestServer* server = Harness::Require(QStringLiteral("vsftpd"));
        QVERIFY(server);
        QVERIFY(WriteFile(server->Root() + QStringLiteral("/kept.txt"), "kept"));
        QVERIFY(WriteFile(Local(QStringLiteral("password")), server->Password().toUtf8() + "\n"));
        const QStringList password{"--password-file", Local(QStringLiteral("password"))};
        const Run run = Cli(args + password);
        QVERIFY2(run.exitCode == exitCode, qPrintable(run.err + run.out));
        const QString store = m_home->filePath(QStringLiteral("certifates.xml"));
        QCOMPARE(QFile::exists(store), kept);
        QCOMPARE(ReadFile(store).contains(
                     QStringLiteral("Host=\"127.0.0.1\" Port=\"%1\"").arg(server->Port()).toUtf8()),
                 kept);
        QCOMPARE(
            Cli(QStringList{"ls", Base(QStringLiteral("vsftpd"), QStringLiteral("ftpes"), false)} + password)
                .exitCode,
            kept ? 0 : 1);
    }

    void asksAboutTheCertificateOnATerminal_data()
    {
        QTest::addColumn<QByteArray>("answer");
        QTest::addColumn<int>("exitCode");
        Row("this run", QByteArray("y\n"), 0);
        Row("always", QByteArray("a\n"), 0);
        Row("refused", QByteArray("n\n"), 1);
    }

    void asksAboutTheCertificateOnATerminal()
    {
        QFETCH(QByteArray, answer);
        QFETCH(int, exitCode);
        const QString base = Base(QStringLiteral("proftpd"), QStringLiteral("ftpes"));
        QVERIFY2(!base.isEmpty(), qPrintable(Harness::Error(QStringLiteral("proftpd"))));
        const QString remote =
            Harness::Server(QStringLiteral("proftpd"))->Root() + QStringLiteral("/terminal.bin");
        QVERIFY(MakeFile(remote, 4 * kMiB));
        const Run run = CliOnTerminal({"get", base + "terminal.bin", Local("terminal.bin")}, answer);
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
        QCOMPARE(Sha256(Local("terminal.bin")), Sha256(remote));
        QCOMPARE(Cli({"ls", base}).exitCode, always ? 0 : 1);
    }

    // Without --proxy the settings' Proxy section applies, a refusal shown without the password; --proxy
    // overrides it.
    void takesTheProxyFromTheSettings()
    {
        const QString url = Base(QStringLiteral("proftpd"), QStringLiteral("ftp"));
        CTestServer* proxy = Harness::Server(QStringLiteral("socks5-auth"));
        QVERIFY2(proxy && !url.isEmpty(),
                 qPrintable(Harness::Error("socks5-auth") + Harness::Error("proftpd")));
        const QList<QStringList> settings{{"ProxyType", "2"},
                                          {"ProxyHostName", "127.0.0.1"},
                                          {"ProxyPort", QString::number(proxy->Port())},
                                          {"ProxyLogin", proxy->User()},
                                          {"ProxyPassword", "wrong-secret"}};
        for (const QStringList& pair : settings)
            QCOMPARE(Cli(QStringList{"settings", "set", "Proxy"} + pair).exitCode, 0);
        Run run = Cli({"ls", url});
        QCOMPARE(run.exitCode, 1);
        QVERIFY2(run.err.contains(QStringLiteral("SOCKS5 proxy 拒絕連線：帳號或密碼錯誤")),
                 qPrintable(run.err));
        QVERIFY(!run.err.contains(QStringLiteral("wrong-secret")));
        const QString proxyUrl = QStringLiteral("socks5://%1:%2@127.0.0.1:%3")
                                     .arg(Escaped(proxy->User()), Escaped(proxy->Password()))
                                     .arg(proxy->Port());
        QVERIFY_SUCCEEDS(Cli({"ls", url, "--proxy", proxyUrl}));
        QCOMPARE(Cli({"settings", "set", "Proxy", "ProxyPassword", proxy->Password()}).exitCode, 0);
        const QString name = QStringLiteral("proxied.bin");
        QVERIFY(MakeFile(Harness::Server(QStringLiteral("proftpd"))->Root() + u'/' + name, 3 * kMiB + 5));
        QVERIFY_SUCCEEDS(Cli({"get", url + name, Local(name)}));
        QCOMPARE(Sha256(Local(name)),
                 Sha256(Harness::Server(QStringLiteral("proftpd"))->Root() + u'/' + name));
    }

    void sftpLogsInWithAKey_data()
    {
        QTest::addColumn<QString>("key");        // the harness's value naming the key file
        QTest::addColumn<QString>("passphrase"); // "-": no pass phrase file; "=": the harness's pass phrase
        QTest::addColumn<QString>("problem");    // empty: the log-in works
        Row("ed25519 with pass phrase", "KEY_ED25519_PASSPHRASE", QStringLiteral("="), "");
        Row("ed25519, wrong pass phrase", "KEY_ED25519_PASSPHRASE", QStringLiteral("wrong-phrase"),
            "私密金鑰的密碼錯誤");
        Row("pass phrase missing", "KEY_ED25519_PASSPHRASE", QStringLiteral("-"), "請提供密碼");
        Row("no such key file", "NO_SUCH_KEY", QStringLiteral("-"), "無法載入私密金鑰");
    }

    void sftpLogsInWithAKey()
    {
        QFETCH(QString, key);
        QFETCH(QString, passphrase);
        QFETCH(QString, problem);
        // No password: only the key can log in.
        const QString url = Base(QStringLiteral("sshd"), QStringLiteral("sftp"), false);
        QVERIFY2(!url.isEmpty(), qPrintable(Harness::Error("sshd")));
        CTestServer* sshd = Harness::Server(QStringLiteral("sshd"));
        const QString disk = sshd->Value(QStringLiteral("WORKDIR"));
        const QString keyFile =
            key == QLatin1String("NO_SUCH_KEY") ? Local(QStringLiteral("no-such-key")) : sshd->Value(key);
        QStringList args{"ls", url, "--key", keyFile, "--accept-host-key"};
        const QString rightPhrase = sshd->Value(QStringLiteral("KEY_PASSPHRASE"));
        if (passphrase != QLatin1String("-"))
        {
            QVERIFY(WriteFile(Local(QStringLiteral("phrase")),
                              (passphrase == QLatin1String("=") ? rightPhrase : passphrase).toUtf8() + "\n"));
            args << "--passphrase-file" << Local(QStringLiteral("phrase"));
        }
        const QString logFile = disk + QStringLiteral("/../server.log");
        const qsizetype logBefore = ReadFile(logFile).size();
        const Run run = Cli(args);
        const QByteArray log = ReadFile(logFile).mid(logBefore);
        QVERIFY(!run.err.contains(rightPhrase) && !run.err.contains(QStringLiteral("wrong-phrase")));
        if (problem.isEmpty())
        {
            QVERIFY2(run.exitCode == 0, qPrintable(run.err));
            QVERIFY2(log.contains("Accepted publickey"), log.constData());
            return;
        }
        QCOMPARE(run.exitCode, 1);
        QVERIFY2(run.err.contains(problem) && run.err.contains(keyFile), qPrintable(run.err));
        QVERIFY2(!log.contains("Accepted"), log.constData());
    }

    // A new host key is refused without a terminal or --accept-host-key; taken for one run with it, kept
    // with --trust, and from then on taken silently.
    void sftpTransfersAndChecksTheHostKey()
    {
        const QString base = Base(QStringLiteral("sshd"), QStringLiteral("sftp"));
        QVERIFY2(!base.isEmpty(), qPrintable(Harness::Error(QStringLiteral("sshd"))));
        CTestServer* server = Harness::Server(QStringLiteral("sshd"));
        const QString work = server->Value(QStringLiteral("WORKDIR"));
        const QString folderUrl = base + work + u'/';
        const QString knownHosts = m_home->filePath(QStringLiteral("known_hosts"));
        const QString name = QStringLiteral("cli sftp 檔案.bin");
        QVERIFY(MakeFile(Local(name), 5 * kMiB + 3));

        Run run = Cli({"ls", folderUrl});
        QCOMPARE(run.exitCode, 1);
        QVERIFY2(run.err.contains(QStringLiteral("--accept-host-key")), qPrintable(run.err));
        QVERIFY(!QFile::exists(knownHosts));
        QVERIFY_SUCCEEDS(Cli({"put", Local(name), folderUrl, "--accept-host-key"}));
        QCOMPARE(Sha256(work + u'/' + name), Sha256(Local(name)));
        QVERIFY(!QFile::exists(knownHosts));
        QCOMPARE(Cli({"ls", folderUrl, "--accept-host-key", "--trust"}).exitCode, 0);
        QVERIFY(
            ReadFile(knownHosts).contains(QStringLiteral("[127.0.0.1]:%1 ").arg(server->Port()).toUtf8()));
        run = Cli({"get", folderUrl + Escaped(name), Local(QStringLiteral("back.bin"))});
        QVERIFY2(run.exitCode == 0, qPrintable(run.err));
        QCOMPARE(run.err, QString());
        QCOMPARE(Sha256(Local(QStringLiteral("back.bin"))), Sha256(Local(name)));
    }

    // Another key on record for sshd's host and port: refused even with --accept-host-key, both keys and
    // the file to mend named, the record left as it was.
    void refusesAHostKeyThatChanged()
    {
        const QString base = Base(QStringLiteral("sshd"), QStringLiteral("sftp"));
        QVERIFY2(!base.isEmpty(), qPrintable(Harness::Error(QStringLiteral("sshd"))));
        CTestServer* server = Harness::Server(QStringLiteral("sshd"));
        const QString host = QStringLiteral("[127.0.0.1]:%1").arg(server->Port());
        const QByteArray oldKey = (QByteArray::fromHex("0000000b") + "ssh-ed25519" +
                                   QByteArray::fromHex("00000020") + QByteArray(32, '\x07'))
                                      .toBase64();
        const QByteArray known = host.toUtf8() + " ssh-ed25519 " + oldKey + "\n";
        const QString knownHosts = m_home->filePath(QStringLiteral("known_hosts"));
        QVERIFY(WriteFile(knownHosts, known));
        const QByteArray newKey = ReadFile(server->Value(QStringLiteral("HOST_KEY"))).split(' ').value(1);
        const Run run = Cli({"ls", base, "--accept-host-key"});
        QCOMPARE(run.exitCode, 1);
        for (const QString& shown :
             {QStringLiteral("已變更"), knownHosts, host, Fingerprint(oldKey), Fingerprint(newKey)})
            QVERIFY2(run.err.contains(shown), qPrintable(shown + u'\n' + run.err));
        QVERIFY(!run.err.contains(server->Password()));
        QCOMPARE(ReadFile(knownHosts), known);
    }
};

QTEST_MAIN(TestCliTransfer)
#include "tst_CliTransfer.moc"
