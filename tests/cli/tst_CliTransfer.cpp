#include "support/TestFiles.h"

#include "security/TrustedCertificates.h"

#include <QCryptographicHash>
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

QByteArray WireString(const QByteArray& bytes)
{
    const quint32 size = quint32(bytes.size());
    QByteArray wire;
    for (const int shift : {24, 16, 8, 0})
        wire.append(char(size >> shift));
    return wire + bytes;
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
    void resumesBothWays_data();
    void resumesBothWays();
    void convertsLineEndsInAsciiMode();
    void failsWithTheServersReply_data();
    void failsWithTheServersReply();
    void refusesBadUsage_data();
    void refusesBadUsage();
    void trustsTheStoreAndReadsThePasswordFile();
    void verboseLogMasksThePassword();
    void asksAboutTheCertificateOnATerminal_data();
    void asksAboutTheCertificateOnATerminal();
    void sftpTransfersAndChecksTheHostKey();

private:
    CTestServer* Server(const QString& kind) { return m_servers.Get(kind); }
    // scheme://user:password@127.0.0.1:port/ for the server; the TLS port for ftps.
    QString Base(const QString& kind, const QString& scheme, bool withPassword = true);
    Run Cli(QStringList args, const QByteArray& input = {});
    // The command run under script(1), so standard input and error are a terminal.
    Run CliOnTerminal(const QStringList& args, const QByteArray& input);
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

void TestCliTransfer::resumesBothWays_data()
{
    QTest::addColumn<QString>("kind");
    QTest::addColumn<QString>("scheme");
    QTest::addColumn<bool>("upload");
    for (const bool upload : {false, true})
    {
        const char* way = upload ? "put" : "get";
        QTest::addRow("proftpd ftp %s", way) << "proftpd"
                                             << "ftp" << upload;
        QTest::addRow("vsftpd ftpes %s", way) << "vsftpd"
                                              << "ftpes" << upload;
    }
}

void TestCliTransfer::resumesBothWays()
{
    QFETCH(QString, kind);
    QFETCH(QString, scheme);
    QFETCH(bool, upload);
    const QString base = Base(kind, scheme);
    QVERIFY2(!base.isEmpty(), qPrintable(m_servers.Error(kind)));
    const QString name =
        QStringLiteral("resume %1.bin").arg(QString::fromLatin1(QTest::currentDataTag()).replace(u' ', u'-'));
    const QByteArray content = RandomBytes(3 * 1024 * 1024 + 11);
    const QByteArray half = content.left(content.size() / 2);
    const QString remoteUrl = base + Escaped(name);
    QVERIFY(WriteFile(Local(name), upload ? half : content));
    // The starting point goes over the wire too, so the server owns its file.
    Run run = Cli({QStringLiteral("put"), Local(name), remoteUrl, QStringLiteral("--accept-certificate")});
    QVERIFY2(run.exitCode == 0, qPrintable(run.err));
    QVERIFY(WriteFile(Local(name), upload ? content : half));

    if (upload)
        run = Cli({QStringLiteral("put"), Local(name), remoteUrl, QStringLiteral("--resume"),
                   QStringLiteral("--accept-certificate")});
    else
        run = Cli({QStringLiteral("get"), remoteUrl, Local(name), QStringLiteral("--resume"),
                   QStringLiteral("--accept-certificate")});
    QVERIFY2(run.exitCode == 0, qPrintable(run.err));
    QCOMPARE(Sha256(Local(name)), QCryptographicHash::hash(content, QCryptographicHash::Sha256).toHex());
    QCOMPARE(Sha256(Server(kind)->Root() + u'/' + name), Sha256(Local(name)));
}

void TestCliTransfer::convertsLineEndsInAsciiMode()
{
    // vsftpd stores ASCII uploads as they came, so its file shows what went over the wire.
    const QString base = Base(QStringLiteral("vsftpd"), QStringLiteral("ftpes"));
    QVERIFY2(!base.isEmpty(), qPrintable(m_servers.Error(QStringLiteral("vsftpd"))));
    QVERIFY(WriteFile(Local(QStringLiteral("text.txt")), "one\ntwo\n\nend\n"));
    Run run = Cli({QStringLiteral("put"), Local(QStringLiteral("text.txt")), base, QStringLiteral("--ascii"),
                   QStringLiteral("--accept-certificate")});
    QVERIFY2(run.exitCode == 0, qPrintable(run.err));
    QCOMPARE(ReadFile(Server(QStringLiteral("vsftpd"))->Root() + QStringLiteral("/text.txt")),
             QByteArray("one\r\ntwo\r\n\r\nend\r\n"));
    run = Cli({QStringLiteral("get"), base + QStringLiteral("text.txt"), Local(QStringLiteral("text.back")),
               QStringLiteral("--ascii"), QStringLiteral("--accept-certificate")});
    QVERIFY2(run.exitCode == 0, qPrintable(run.err));
    QCOMPARE(ReadFile(Local(QStringLiteral("text.back"))), QByteArray("one\ntwo\n\nend\n"));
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
    QTest::newRow("no scheme") << QStringList{"ls", "h/dir"};
    QTest::newRow("scp scheme") << QStringList{"ls", "scp://h/"};
    QTest::newRow("bad port") << QStringList{"ls", "ftp://h:70000/"};
    QTest::newRow("bad IPv6") << QStringList{"ls", "ftp://[::1/"};
    QTest::newRow("line end in path") << QStringList{"get", "ftp://h/a%0D%0ADELE%20b"};
}

void TestCliTransfer::refusesBadUsage()
{
    QFETCH(QStringList, args);
    const Run run = Cli(args);
    QCOMPARE(run.exitCode, 2);
    QVERIFY(run.err.contains(QStringLiteral("usage:")));
}

void TestCliTransfer::trustsTheStoreAndReadsThePasswordFile()
{
    CTestServer* server = Server(QStringLiteral("vsftpd"));
    QVERIFY2(server, qPrintable(m_servers.Error(QStringLiteral("vsftpd"))));
    const QString url = Base(QStringLiteral("vsftpd"), QStringLiteral("ftpes"), false);
    QVERIFY(WriteFile(Local(QStringLiteral("password")), server->Password().toUtf8() + "\n"));
    const QStringList args{QStringLiteral("ls"), url, QStringLiteral("--password-file"),
                           Local(QStringLiteral("password"))};

    Run run = Cli(args);
    QCOMPARE(run.exitCode, 1);
    QVERIFY2(run.err.contains(QStringLiteral("憑證")), qPrintable(run.err));

    CTrustedCertificates store(m_home->filePath(QStringLiteral("certifates.xml")));
    QVERIFY(store.Add(ReadFile(server->Value(QStringLiteral("CERT")))));
    run = Cli(args);
    QVERIFY2(run.exitCode == 0, qPrintable(run.err));
    QVERIFY(run.err.isEmpty());
}

void TestCliTransfer::verboseLogMasksThePassword()
{
    CTestServer* server = Server(QStringLiteral("proftpd"));
    QVERIFY2(server, qPrintable(m_servers.Error(QStringLiteral("proftpd"))));
    const Run run = Cli({QStringLiteral("ls"), Base(QStringLiteral("proftpd"), QStringLiteral("ftp")),
                         QStringLiteral("--verbose")});
    QVERIFY2(run.exitCode == 0, qPrintable(run.err));
    QVERIFY2(run.err.contains(QStringLiteral("> USER ") + server->User() + u'\n'), qPrintable(run.err));
    QVERIFY(run.err.contains(QStringLiteral("> PASS ****\n")));
    QVERIFY(run.err.contains(QStringLiteral("< 230")));
    QVERIFY(!run.err.contains(server->Password()));
    QVERIFY(!run.out.contains(server->Password()));
}

void TestCliTransfer::asksAboutTheCertificateOnATerminal_data()
{
    QTest::addColumn<QByteArray>("answer");
    QTest::addColumn<int>("exitCode");
    QTest::newRow("accepted") << QByteArray("y\n") << 0;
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
    QVERIFY2(run.out.contains(QStringLiteral("[y/N]")), qPrintable(run.out));
    CTrustedCertificates store(m_home->filePath(QStringLiteral("certifates.xml")));
    store.Load();
    QCOMPARE(store.Certificates().size(), exitCode == 0 ? 1 : 0);
    if (exitCode != 0)
        return;
    // A terminal shows the progress bar; the accepted certificate is trusted from now on.
    QVERIFY2(run.out.contains(QStringLiteral("100% [")), qPrintable(run.out));
    QCOMPARE(Sha256(Local(name)), Sha256(Server(QStringLiteral("proftpd"))->Root() + u'/' + name));
    const Run again = Cli({QStringLiteral("ls"), base});
    QVERIFY2(again.exitCode == 0, qPrintable(again.err));
}

QTEST_MAIN(TestCliTransfer)
void TestCliTransfer::sftpTransfersAndChecksTheHostKey()
{
    const QString base = Base(QStringLiteral("sshd"), QStringLiteral("sftp"));
    QVERIFY2(!base.isEmpty(), qPrintable(m_servers.Error(QStringLiteral("sshd"))));
    CTestServer* server = Server(QStringLiteral("sshd"));
    const QString work = server->Value(QStringLiteral("WORKDIR")); // absolute: "//" after the port
    const QString folderUrl = base + work + u'/';
    const QByteArray hostKey = ReadFile(server->Value(QStringLiteral("HOST_KEY"))).split(' ').value(1);
    const QString knownHosts = m_home->filePath(QStringLiteral("known_hosts"));
    const QString hostName = QStringLiteral("[127.0.0.1]:%1").arg(server->Port());
    const QString name = QStringLiteral("cli sftp 檔案.bin");
    QVERIFY(WriteFile(Local(name), RandomBytes(5 * 1024 * 1024 + 3)));

    // A new key without a terminal and without --accept-host-key: refused, nothing recorded.
    Run run = Cli({QStringLiteral("ls"), folderUrl});
    QCOMPARE(run.exitCode, 1);
    QVERIFY2(run.err.contains(QStringLiteral("--accept-host-key")), qPrintable(run.err));
    QVERIFY(!QFile::exists(knownHosts));

    run = Cli({QStringLiteral("put"), Local(name), folderUrl, QStringLiteral("--accept-host-key")});
    QVERIFY2(run.exitCode == 0, qPrintable(run.err));
    QCOMPARE(Sha256(work + u'/' + name), Sha256(Local(name)));
    QVERIFY(ReadFile(knownHosts).contains(hostName.toUtf8() + ' '));

    // The key is on record now: silent, with no option needed.
    run = Cli({QStringLiteral("get"), folderUrl + Escaped(name), Local(QStringLiteral("back.bin"))});
    QVERIFY2(run.exitCode == 0, qPrintable(run.err));
    QCOMPARE(run.err, QString());
    QCOMPARE(Sha256(Local(QStringLiteral("back.bin"))), Sha256(Local(name)));

    // Another key on record for the host: refused even with --accept-host-key, both fingerprints named.
    const QByteArray otherKey = (WireString("ssh-ed25519") + WireString(QByteArray(32, '\x42'))).toBase64();
    QVERIFY(WriteFile(knownHosts, hostName.toUtf8() + " ssh-ed25519 " + otherKey + "\n"));
    run = Cli({QStringLiteral("get"), folderUrl + Escaped(name), Local(QStringLiteral("never")),
               QStringLiteral("--accept-host-key")});
    QCOMPARE(run.exitCode, 1);
    QVERIFY2(run.err.contains(hostName), qPrintable(run.err));
    QVERIFY2(run.err.contains(Fingerprint(otherKey)), qPrintable(run.err));
    QVERIFY2(run.err.contains(Fingerprint(hostKey)), qPrintable(run.err));
    QVERIFY(!QFile::exists(Local(QStringLiteral("never"))));
    QCOMPARE(ReadFile(knownHosts), hostName.toUtf8() + " ssh-ed25519 " + otherKey + "\n");
}

#include "tst_CliTransfer.moc"
