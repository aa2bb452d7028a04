#include "engine/SftpTestSupport.h"

#include "engine/Checksum.h"
#include "engine/keys/KnownHosts.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QProcess>
#include <QRegularExpression>
#include <QScopeGuard>
#include <QTemporaryDir>
#include <QTest>
#include <atomic>
#include <chrono>
#include <netinet/in.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>

using namespace SftpTest;

Q_DECLARE_METATYPE(SftpAuthentication)
Q_DECLARE_METATYPE(FtpStatus)
Q_DECLARE_METATYPE(FtpUploadMode)
Q_DECLARE_METATYPE(ChecksumKind)

namespace
{
SftpHostKeyHook AcceptAll()
{
    return [](const SshHostKey&) { return true; };
}

quint16 FreePort()
{
    const int fd = socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t size = sizeof address;
    const bool bound = bind(fd, reinterpret_cast<sockaddr*>(&address), size) == 0 &&
                       getsockname(fd, reinterpret_cast<sockaddr*>(&address), &size) == 0;
    close(fd);
    return bound ? ntohs(address.sin_port) : 0;
}

// A new Ed25519 key without a pass phrase at path (and path.pub).
bool MakeKey(const QString& path)
{
    QFile::remove(path);
    return QProcess::execute(QStringLiteral("ssh-keygen"),
                             {QStringLiteral("-q"), QStringLiteral("-t"), QStringLiteral("ed25519"),
                              QStringLiteral("-N"), QString(), QStringLiteral("-f"), path}) == 0;
}

int OpenDescriptors()
{
    return int(QDir(QStringLiteral("/proc/self/fd")).entryList(QDir::Files | QDir::System).size());
}

int CountLines(const QString& path, const QByteArray& needle)
{
    return int(ReadFile(path).count(needle));
}
} // namespace

class TestSftpClientReal : public QObject
{
    Q_OBJECT

private:
    SftpServer Server(const QString& kind) const;
    // A new, empty folder on the server for one test row.
    QByteArray Fresh(CSftpClient& client, const SftpServer& server);
    bool ConnectTo(CSftpClient& client, const SftpServer& server);
    QString Local(const QString& name) const { return m_local.filePath(name); }
    // Uploads the local file name to remote, replacing what is there.
    bool UploadLocal(CSftpClient& client, const QString& name, const QByteArray& remote)
    {
        return client.Upload(Local(name), remote, FtpUploadMode::Replace).Ok();
    }
    // Writes content to the local file name and uploads it to remote.
    bool Put(CSftpClient& client, const QString& name, const QByteArray& content, const QByteArray& remote)
    {
        return WriteFile(Local(name), content) && UploadLocal(client, name, remote);
    }
    void AddServerColumn();

    CTestServer m_sshd{QStringLiteral("sshd")};
    CTestServer m_proftpd{QStringLiteral("proftpd-sftp")};
    QTemporaryDir m_local;
    int m_folders = 0;

private Q_SLOTS:
    void initTestCase();
    void logIn_data();
    void logIn();
    void keyboardInteractiveAnsweredWithThePassword();
    void keyOnlyNeverSendsThePassword_data();
    void keyOnlyNeverSendsThePassword();
    void hostKeyDecidedBeforeLogIn();
    void knownHostsAgainstTheServer();
    void listingShowsPermissionsOwnerAndGroup_data();
    void listingShowsPermissionsOwnerAndGroup();
    void folderOperations_data();
    void folderOperations();
    void transfersAreByteIdentical_data();
    void transfersAreByteIdentical();
    void resume_data();
    void resume();
    void cancelInTheMiddle_data();
    void cancelInTheMiddle();
    void checksums_data();
    void checksums();
    void rawCommands_data();
    void rawCommands();
    void failuresCarryTheServersReason_data();
    void failuresCarryTheServersReason();
    void connectionsLeaveNoDescriptorsBehind();
};

SftpServer TestSftpClientReal::Server(const QString& kind) const
{
    if (kind == QLatin1String("sshd"))
        return {kind, const_cast<CTestServer*>(&m_sshd), m_sshd.Value(QStringLiteral("WORKDIR")).toUtf8(),
                QString()};
    return {kind, const_cast<CTestServer*>(&m_proftpd), "/", m_proftpd.Root()};
}

QByteArray TestSftpClientReal::Fresh(CSftpClient& client, const SftpServer& server)
{
    const QByteArray folder = server.workFolder + (server.workFolder.endsWith('/') ? "" : "/") + "t" +
                              QByteArray::number(++m_folders);
    const FtpResult made = client.MakeFolder(folder);
    return made.Ok() ? folder : QByteArray();
}

bool TestSftpClientReal::ConnectTo(CSftpClient& client, const SftpServer& server)
{
    client.SetHostKeyHook(AcceptAll());
    const FtpResult result = client.Connect(server.Options());
    if (!result.Ok())
        qWarning("connect to %s: %s", qPrintable(server.kind), qPrintable(result.message));
    return result.Ok();
}

void TestSftpClientReal::AddServerColumn()
{
    QTest::addColumn<QString>("kind");
}

void TestSftpClientReal::initTestCase()
{
    QString error;
    QVERIFY2(m_sshd.Start(&error), qPrintable(error));
    QVERIFY2(m_proftpd.Start(&error), qPrintable(error));
    QVERIFY(m_local.isValid());
    // The harness gives the RSA key in OpenSSH's format and with a pass phrase in PEM; a plain PEM copy
    // covers the last combination.
    for (CTestServer* server : {&m_sshd, &m_proftpd})
    {
        const QString pem = server->Value(QStringLiteral("KEY_RSA")) + QStringLiteral("_pem");
        QFile::remove(pem);
        QVERIFY(QFile::copy(server->Value(QStringLiteral("KEY_RSA")), pem));
        QFile::setPermissions(pem, QFile::ReadOwner | QFile::WriteOwner);
        const int converted = QProcess::execute(
            QStringLiteral("ssh-keygen"),
            {QStringLiteral("-q"), QStringLiteral("-p"), QStringLiteral("-m"), QStringLiteral("PEM"),
             QStringLiteral("-N"), QString(), QStringLiteral("-P"), QString(), QStringLiteral("-f"), pem});
        QCOMPARE(converted, 0);
        QVERIFY(ReadFile(pem).startsWith("-----BEGIN RSA PRIVATE KEY-----"));
    }
    // An Ed25519 key in PEM (PKCS#8), which ssh-keygen never writes, authorized on both servers.
    const QString ed25519 = Local(QStringLiteral("ed25519.pem"));
    QCOMPARE(QProcess::execute(QStringLiteral("openssl"),
                               {QStringLiteral("genpkey"), QStringLiteral("-algorithm"),
                                QStringLiteral("ED25519"), QStringLiteral("-out"), ed25519}),
             0);
    const std::shared_ptr<CKeyCertificate> key = Key(ed25519);
    QVERIFY(key);
    const QByteArray line = key->PublicKeyText() + " pem-test\n";
    const QByteArray config =
        ReadFile(m_sshd.Value(QStringLiteral("WORKDIR")) + QStringLiteral("/../sshd_config"));
    const qsizetype at = config.indexOf("AuthorizedKeysFile ");
    const QByteArray authorized = config.mid(at + 19, config.indexOf('\n', at) - at - 19);
    QVERIFY(at >= 0 &&
            WriteFile(QString::fromUtf8(authorized), ReadFile(QString::fromUtf8(authorized)) + line));
    const QString publicFile = Local(QStringLiteral("ed25519.pub"));
    QVERIFY(WriteFile(publicFile, line));
    QProcess convert;
    convert.start(QStringLiteral("ssh-keygen"), {QStringLiteral("-e"), QStringLiteral("-f"), publicFile});
    QVERIFY(convert.waitForFinished(30000));
    const QString proftpdKeys = m_proftpd.Root() + QStringLiteral("/../authorized/") + m_proftpd.User();
    QVERIFY(WriteFile(proftpdKeys, ReadFile(proftpdKeys) + convert.readAllStandardOutput()));
}

void TestSftpClientReal::logIn_data()
{
    AddServerColumn();
    QTest::addColumn<QString>("keyName");
    QTest::addColumn<bool>("withPassphrase");
    QTest::addColumn<QByteArray>("password");
    QTest::addColumn<SftpAuthentication>("authentication");
    QTest::addColumn<FtpStatus>("status");
    QTest::addColumn<QString>("message");

    const QByteArray right = "zentrava-test-pw";
    for (const QString& kind : {QStringLiteral("sshd"), QStringLiteral("proftpd-sftp")})
    {
        const QByteArray k = kind.toUtf8();
        QTest::newRow(k + " password") << kind << QString() << false << right
                                       << SftpAuthentication::PasswordAllowed << FtpStatus::Ok << QString();
        QTest::newRow(k + " wrong password")
            << kind << QString() << false << QByteArray("wrong") << SftpAuthentication::PasswordAllowed
            << FtpStatus::LogInRefused << QStringLiteral("密碼");
        QTest::newRow(k + " ed25519 OpenSSH")
            << kind << QStringLiteral("KEY_ED25519") << false << QByteArray() << SftpAuthentication::KeyOnly
            << FtpStatus::Ok << QString();
        QTest::newRow(k + " ed25519 OpenSSH pass phrase")
            << kind << QStringLiteral("KEY_ED25519_PASSPHRASE") << true << QByteArray()
            << SftpAuthentication::KeyOnly << FtpStatus::Ok << QString();
        QTest::newRow(k + " ed25519 PEM")
            << kind << QStringLiteral("local:ed25519.pem") << false << QByteArray()
            << SftpAuthentication::KeyOnly << FtpStatus::Ok << QString();
        QTest::newRow(k + " RSA OpenSSH (rsa-sha2)")
            << kind << QStringLiteral("KEY_RSA") << false << QByteArray() << SftpAuthentication::KeyOnly
            << FtpStatus::Ok << QString();
        QTest::newRow(k + " RSA PEM") << kind << QStringLiteral("KEY_RSA_pem") << false << QByteArray()
                                      << SftpAuthentication::KeyOnly << FtpStatus::Ok << QString();
        QTest::newRow(k + " RSA PEM pass phrase")
            << kind << QStringLiteral("KEY_RSA_PEM_PASSPHRASE") << true << QByteArray()
            << SftpAuthentication::KeyOnly << FtpStatus::Ok << QString();
        QTest::newRow(k + " key with a wrong password allowed")
            << kind << QStringLiteral("KEY_ED25519") << false << QByteArray("wrong")
            << SftpAuthentication::PasswordAllowed << FtpStatus::Ok << QString();
    }
}

void TestSftpClientReal::logIn()
{
    QFETCH(QString, kind);
    QFETCH(QString, keyName);
    QFETCH(bool, withPassphrase);
    QFETCH(QByteArray, password);
    QFETCH(SftpAuthentication, authentication);
    QFETCH(FtpStatus, status);
    QFETCH(QString, message);

    const SftpServer server = Server(kind);
    SftpConnectOptions options = server.Options();
    options.password = password;
    options.authentication = authentication;
    if (!keyName.isEmpty())
    {
        QString path = server.server->Value(keyName);
        if (keyName.endsWith(QLatin1String("_pem")))
            path = server.server->Value(keyName.chopped(4)) + QStringLiteral("_pem");
        if (keyName.startsWith(QLatin1String("local:")))
            path = Local(keyName.mid(6));
        const QByteArray passphrase =
            withPassphrase ? server.server->Value(QStringLiteral("KEY_PASSPHRASE")).toUtf8() : QByteArray();
        options.key = Key(path, passphrase);
        QVERIFY2(options.key, qPrintable(path));
    }
    CSftpClient client;
    client.SetHostKeyHook(AcceptAll());
    const FtpResult result = client.Connect(options);
    QVERIFY2(result.status == status, qPrintable(result.message));
    QVERIFY2(result.message.contains(message), qPrintable(result.message));
    QCOMPARE(client.IsConnected(), status == FtpStatus::Ok);
    if (status != FtpStatus::Ok)
        return;
    // A working session: the start folder is known and a request goes through.
    QVERIFY(client.CurrentFolder().value.startsWith('/'));
    QVERIFY2(client.Noop().Ok(), "NOOP after log-in");
}

void TestSftpClientReal::keyboardInteractiveAnsweredWithThePassword()
{
    // Many servers offer keyboard-interactive (through PAM) instead of password: a second sshd from the
    // harness's configuration, with only that method.
    const SftpServer server = Server(QStringLiteral("sshd"));
    QByteArray config = ReadFile(m_sshd.Value(QStringLiteral("WORKDIR")) + QStringLiteral("/../sshd_config"));
    const quint16 port = FreePort();
    QVERIFY(port != 0);
    QList<QByteArray> lines;
    for (const QByteArray& line : config.split('\n'))
    {
        if (!line.startsWith("Port ") && !line.startsWith("PidFile ") &&
            !line.startsWith("PasswordAuthentication ") &&
            !line.startsWith("KbdInteractiveAuthentication ") && !line.startsWith("UsePAM "))
            lines.append(line);
    }
    lines << "Port " + QByteArray::number(port) << "PidFile " + Local(QStringLiteral("kbd.pid")).toUtf8()
          << "PasswordAuthentication no"
          << "KbdInteractiveAuthentication yes"
          << "UsePAM yes";
    QVERIFY(WriteFile(Local(QStringLiteral("kbd_config")), lines.join('\n') + '\n'));
    QProcess sshd;
    sshd.start(QStringLiteral("/usr/sbin/sshd"),
               {QStringLiteral("-D"), QStringLiteral("-f"), Local(QStringLiteral("kbd_config")),
                QStringLiteral("-E"), Local(QStringLiteral("kbd.log"))});
    QVERIFY(sshd.waitForStarted());
    const auto stop = qScopeGuard(
        [&]
        {
            sshd.terminate();
            sshd.waitForFinished(5000);
        });
    SftpConnectOptions options = server.Options();
    options.port = port;
    CSftpClient client;
    client.SetHostKeyHook(AcceptAll());
    FtpResult result = client.Connect(options);
    for (int i = 0; i < 50 && result.status == FtpStatus::Network; ++i)
    {
        QTest::qWait(100); // until sshd listens
        result = client.Connect(options);
    }
    QVERIFY2(result.Ok(),
             qPrintable(result.message + QString::fromUtf8(ReadFile(Local(QStringLiteral("kbd.log"))))));
    QVERIFY(client.Noop().Ok());
    options.password = "wrong";
    const FtpResult refused = client.Connect(options);
    QCOMPARE(refused.status, FtpStatus::LogInRefused);
    QVERIFY2(refused.message.contains(QStringLiteral("keyboard")), qPrintable(refused.message));
}

void TestSftpClientReal::keyOnlyNeverSendsThePassword_data()
{
    QTest::addColumn<bool>("withKey");
    QTest::newRow("no key loaded") << false;
    QTest::newRow("a key the server does not know") << true;
}

void TestSftpClientReal::keyOnlyNeverSendsThePassword()
{
    QFETCH(bool, withKey);
    const SftpServer server = Server(QStringLiteral("sshd"));
    const QString stranger = Local(QStringLiteral("stranger"));
    QVERIFY(MakeKey(stranger));
    const int passwordsBefore = CountLines(server.Log(), "password for");
    SftpConnectOptions options = server.Options();
    options.authentication = SftpAuthentication::KeyOnly;
    if (withKey)
        options.key = Key(stranger);
    CSftpClient client;
    client.SetHostKeyHook(AcceptAll());
    const FtpResult result = client.Connect(options);
    QVERIFY(!result.Ok());
    QVERIFY2(result.message.contains(QStringLiteral("金鑰")), qPrintable(result.message));
    QVERIFY(!client.IsConnected());
    QTest::qWait(200); // sshd writes its log line after the connection ends
    QCOMPARE(CountLines(server.Log(), "password for"), passwordsBefore);
}

void TestSftpClientReal::hostKeyDecidedBeforeLogIn()
{
    const SftpServer server = Server(QStringLiteral("sshd"));
    const QByteArray expected =
        ReadFile(server.server->Value(QStringLiteral("HOST_KEY"))).split(' ').value(1);
    for (const bool accept : {false, true})
    {
        const int passwordsBefore = CountLines(server.Log(), "password for");
        int passwordsSeenByHook = -1;
        SshHostKey seen;
        CSftpClient client;
        client.SetHostKeyHook(
            [&](const SshHostKey& key)
            {
                seen = key;
                passwordsSeenByHook = CountLines(server.Log(), "password for");
                return accept;
            });
        const FtpResult result = client.Connect(server.Options());
        QCOMPARE(result.Ok(), accept);
        QCOMPARE(seen.type, QByteArray("ssh-ed25519"));
        QCOMPARE(seen.blob.toBase64(), expected);
        QVERIFY(seen.Fingerprint().startsWith("SHA256:"));
        QCOMPARE(passwordsSeenByHook, passwordsBefore);
        QTest::qWait(200);
        if (accept)
        {
            QVERIFY(client.IsConnected());
            QVERIFY(CountLines(server.Log(), "password for") > passwordsBefore);
            continue;
        }
        QCOMPARE(result.status, FtpStatus::Rejected);
        QVERIFY2(result.message.contains(QString::fromUtf8(seen.Fingerprint())), qPrintable(result.message));
        QVERIFY(!client.IsConnected());
        QCOMPARE(CountLines(server.Log(), "password for"), passwordsBefore);
    }
    CSftpClient withoutHook;
    QCOMPARE(withoutHook.Connect(server.Options()).status, FtpStatus::Rejected);
}

void TestSftpClientReal::knownHostsAgainstTheServer()
{
    const SftpServer server = Server(QStringLiteral("sshd"));
    const QString file = Local(QStringLiteral("known_hosts"));
    QFile::remove(file);
    QList<HostKeyMatch> decisions;
    const auto connect = [&]()
    {
        CKnownHosts store(file);
        CSftpClient client;
        client.SetHostKeyHook(
            [&](const SshHostKey& key)
            {
                if (!store.Load().Ok())
                    return false;
                const HostKeyCheck check = store.Check("127.0.0.1", server.server->Port(), key);
                decisions.append(check.match);
                // The owner accepts new keys and keeps them; a changed one is refused.
                return check.match == HostKeyMatch::Known ||
                       (check.match == HostKeyMatch::New &&
                        store.Add("127.0.0.1", server.server->Port(), key).Ok());
            });
        return client.Connect(server.Options());
    };
    QVERIFY(connect().Ok());
    QVERIFY(connect().Ok());
    QCOMPARE(decisions, (QList<HostKeyMatch>{HostKeyMatch::New, HostKeyMatch::Known}));

    // Another key on record for this host and port, as after the server got a new one.
    const QString other = Local(QStringLiteral("other_host_key"));
    QVERIFY(MakeKey(other));
    const QList<QByteArray> fields = ReadFile(other + QStringLiteral(".pub")).split(' ');
    QVERIFY(WriteFile(file, "[127.0.0.1]:" + QByteArray::number(server.server->Port()) + ' ' + fields[0] +
                                ' ' + fields[1] + '\n'));
    const int passwordsBefore = CountLines(server.Log(), "password for");
    const FtpResult refused = connect();
    QCOMPARE(refused.status, FtpStatus::Rejected);
    QCOMPARE(decisions.last(), HostKeyMatch::Changed);
    QTest::qWait(200);
    QCOMPARE(CountLines(server.Log(), "password for"), passwordsBefore);
}

void TestSftpClientReal::listingShowsPermissionsOwnerAndGroup_data()
{
    AddServerColumn();
    QTest::newRow("sshd") << QStringLiteral("sshd");
    QTest::newRow("proftpd-sftp") << QStringLiteral("proftpd-sftp");
}

void TestSftpClientReal::listingShowsPermissionsOwnerAndGroup()
{
    QFETCH(QString, kind);
    const SftpServer server = Server(kind);
    CSftpClient client;
    QVERIFY(ConnectTo(client, server));
    const QByteArray folder = Fresh(client, server);
    QVERIFY(!folder.isEmpty());
    QVERIFY(Put(client, QStringLiteral("five"), "12345", folder + "/file.txt"));
    QVERIFY(client.SetPermissions(folder + "/file.txt", 0640).Ok());
    QVERIFY(client.MakeFolder(folder + "/sub").Ok());
    QVERIFY(client.SetPermissions(folder + "/sub", 0750).Ok());
    QVERIFY(QFile::link(QStringLiteral("file.txt"), server.Disk(folder + "/link")));

    const FtpValue<FtpListing> listing = client.List(folder);
    QVERIFY2(listing.result.Ok(), qPrintable(listing.result.message));
    QCOMPARE(listing.value.items.size(), size_t(3));
    QCOMPARE(listing.value.lines.size(), 3);
    QMap<QByteArray, ListItem> items;
    for (const ListItem& item : listing.value.items)
        items.insert(item.name, item);
    const QFileInfo disk(server.Disk(folder + "/file.txt"));
    QCOMPARE(items["file.txt"].kind, ListItem::Kind::File);
    QCOMPARE(items["file.txt"].size, qint64(5));
    QCOMPARE(items["file.txt"].permissions, QByteArray("-rw-r-----"));
    QCOMPARE(items["file.txt"].modified.toSecsSinceEpoch(), disk.lastModified().toSecsSinceEpoch());
    QCOMPARE(items["sub"].kind, ListItem::Kind::Folder);
    QCOMPARE(items["sub"].permissions, QByteArray("drwxr-x---"));
    QCOMPARE(items["link"].kind, ListItem::Kind::Link);
    // sshd gives the link's text, proftpd the path it leads to.
    QVERIFY2(items["link"].linkTarget.endsWith("file.txt"), items["link"].linkTarget.constData());
    // Owner and group as the server names them in its long names.
    QVERIFY(!items["file.txt"].owner.isEmpty());
    QVERIFY(!items["file.txt"].group.isEmpty());
    if (kind == QLatin1String("sshd"))
    {
        QCOMPARE(items["file.txt"].owner, QByteArray("zentrava"));
        QCOMPARE(items["file.txt"].group, QByteArray("zentrava"));
    }
    for (const QByteArray& line : listing.value.lines)
        QVERIFY2(line.startsWith(items.value(line.split(' ').last()).permissions), line.constData());
}

void TestSftpClientReal::folderOperations_data()
{
    listingShowsPermissionsOwnerAndGroup_data();
}

void TestSftpClientReal::folderOperations()
{
    QFETCH(QString, kind);
    const SftpServer server = Server(kind);
    CSftpClient client;
    QVERIFY(ConnectTo(client, server));
    const QByteArray folder = Fresh(client, server);
    QVERIFY(!folder.isEmpty());
    QVERIFY(QFileInfo(server.Disk(folder)).isDir());

    // Relative names work below the current folder, which realpath keeps absolute.
    QVERIFY(client.ChangeFolder(folder).Ok());
    QCOMPARE(client.CurrentFolder().value, folder);
    QVERIFY(client.MakeFolder("new folder").Ok());
    QVERIFY(client.ChangeFolder("new folder").Ok());
    QCOMPARE(client.CurrentFolder().value, folder + "/new folder");
    QVERIFY(client.ChangeToParent().Ok());
    QCOMPARE(client.CurrentFolder().value, folder);
    QCOMPARE(client.ChangeFolder("missing").status, FtpStatus::Refused);
    QCOMPARE(client.CurrentFolder().value, folder);

    QVERIFY(Put(client, QStringLiteral("x"), "x", "file"));
    QCOMPARE(client.ChangeFolder("file").status, FtpStatus::Refused);
    QCOMPARE(client.Size("file").value, qint64(1));
    QVERIFY(client.Delete("file").Ok());
    QVERIFY(!QFile::exists(server.Disk(folder + "/file")));
    QVERIFY(client.RemoveFolder("new folder").Ok());
    QVERIFY(!QFileInfo::exists(server.Disk(folder + "/new folder")));
    QCOMPARE(client.RemoveFolder("new folder").status, FtpStatus::Refused);
    QCOMPARE(client.Delete("file").status, FtpStatus::Refused);

    // Renaming replaces an existing file and moves into another folder.
    QVERIFY(Put(client, QStringLiteral("old"), "old", folder + "/a"));
    QVERIFY(Put(client, QStringLiteral("new"), "new content", folder + "/b"));
    const FtpResult renamed = client.Rename(folder + "/b", folder + "/a");
    QVERIFY2(renamed.Ok(), qPrintable(renamed.message));
    QCOMPARE(ReadFile(server.Disk(folder + "/a")), QByteArray("new content"));
    QVERIFY(!QFile::exists(server.Disk(folder + "/b")));
    // A move into another folder.
    QVERIFY(client.MakeFolder(folder + "/into").Ok());
    QVERIFY(client.Rename(folder + "/a", folder + "/into/c").Ok());
    QCOMPARE(ReadFile(server.Disk(folder + "/into/c")), QByteArray("new content"));
    QCOMPARE(client.Rename(folder + "/a", folder + "/d").status, FtpStatus::Refused);
    QVERIFY(Put(client, QStringLiteral("t"), "t", folder + "/t"));
    const QDateTime when(QDate(2001, 2, 3), QTime(4, 5, 6), Qt::UTC);
    QVERIFY(client.SetModifiedTime(folder + "/t", when).Ok());
    QCOMPARE(QFileInfo(server.Disk(folder + "/t")).lastModified().toUTC(), when);
    QCOMPARE(client.ModifiedTime(folder + "/t").value, when);
    QVERIFY(client.SetPermissions(folder + "/t", 0604).Ok());
    struct stat info
    {
    };
    QCOMPARE(stat(QFile::encodeName(server.Disk(folder + "/t")).constData(), &info), 0);
    QCOMPARE(info.st_mode & 07777, mode_t(0604));
    QCOMPARE(client.SetModifiedTime(folder + "/t", QDateTime()).status, FtpStatus::BadRequest);
    QCOMPARE(client.SetPermissions(folder + "/missing", 0600).status, FtpStatus::Refused);
    // Emptying a folder removes links to folders outside, never following them.
    const QString outside = Local(QStringLiteral("outside"));
    QVERIFY(QDir().mkpath(outside));
    QVERIFY(WriteFile(outside + QStringLiteral("/keep"), "keep"));
    QVERIFY(WriteFile(Local(QStringLiteral("f")), "f"));
    for (const QByteArray& sub : {QByteArray("a"), QByteArray("a/b"), QByteArray("a/b/c"), QByteArray("d e")})
    {
        QVERIFY(client.MakeFolder(folder + '/' + sub).Ok());
        QVERIFY(UploadLocal(client, QStringLiteral("f"), folder + '/' + sub + "/f"));
    }
    QVERIFY(UploadLocal(client, QStringLiteral("f"), folder + "/top"));
    // A link to a folder outside: removed, never followed.
    QVERIFY(QFile::link(outside, server.Disk(folder + "/a/b/outside")));

    const FtpResult deleted = client.DeleteFolderContents(folder);
    QVERIFY2(deleted.Ok(), qPrintable(deleted.message));
    QVERIFY(QFileInfo(server.Disk(folder)).isDir());
    QCOMPARE(QDir(server.Disk(folder)).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::System),
             QStringList());
    QCOMPARE(ReadFile(outside + QStringLiteral("/keep")), QByteArray("keep"));
    QCOMPARE(client.DeleteFolderContents(folder + "/missing").status, FtpStatus::Refused);
}

void TestSftpClientReal::transfersAreByteIdentical_data()
{
    AddServerColumn();
    QTest::addColumn<QByteArray>("name");
    QTest::addColumn<qint64>("size");
    for (const QString& kind : {QStringLiteral("sshd"), QStringLiteral("proftpd-sftp")})
    {
        const QByteArray k = kind.toUtf8();
        QTest::newRow(k + " empty") << kind << QByteArray("empty") << qint64(0);
        QTest::newRow(k + " one byte") << kind << QByteArray("one") << qint64(1);
        QTest::newRow(k + " 10 MiB") << kind << QByteArray("ten.bin") << 10 * kMiB;
        QTest::newRow(k + " odd size") << kind << QByteArray("odd") << 3 * kMiB + 12345;
        QTest::newRow(k + " CJK and spaces") << kind << QByteArray("中文 檔名 'q' $x.txt") << qint64(70000);
    }
}

void TestSftpClientReal::transfersAreByteIdentical()
{
    QFETCH(QString, kind);
    QFETCH(QByteArray, name);
    QFETCH(qint64, size);
    const SftpServer server = Server(kind);
    CSftpClient client;
    QVERIFY(ConnectTo(client, server));
    const QByteArray folder = Fresh(client, server);
    const QString source = Local(QStringLiteral("source"));
    const QString back = Local(QString::fromUtf8(name));
    QVERIFY(MakeFile(source, size));
    qint64 lastUp = -1, lastDown = -1;
    const FtpResult up = client.Upload(source, folder + '/' + name, FtpUploadMode::Replace,
                                       [&](qint64 position, qint64 total)
                                       {
                                           QVERIFY(position >= lastUp && total == size);
                                           lastUp = position;
                                       });
    QVERIFY2(up.Ok(), qPrintable(up.message));
    QCOMPARE(lastUp, size);
    QCOMPARE(Sha256(server.Disk(folder + '/' + name)), Sha256(source));
    QVERIFY(WriteFile(back, "stale content that must go"));
    const FtpResult down = client.Download(folder + '/' + name, back, false,
                                           [&](qint64 position, qint64 total)
                                           {
                                               QVERIFY(position >= lastDown && total == size);
                                               lastDown = position;
                                           });
    QVERIFY2(down.Ok(), qPrintable(down.message));
    QCOMPARE(lastDown, size);
    QCOMPARE(QFileInfo(back).size(), size);
    QCOMPARE(Sha256(back), Sha256(source));
    const FtpValue<FtpListing> listing = client.List(folder);
    QCOMPARE(listing.value.items.size(), size_t(1));
    QCOMPARE(listing.value.items[0].name, name);
}

void TestSftpClientReal::resume_data()
{
    AddServerColumn();
    QTest::addColumn<bool>("upload");
    for (const QString& kind : {QStringLiteral("sshd"), QStringLiteral("proftpd-sftp")})
    {
        QTest::newRow(qPrintable(kind + QStringLiteral(" download"))) << kind << false;
        QTest::newRow(qPrintable(kind + QStringLiteral(" upload"))) << kind << true;
    }
}

void TestSftpClientReal::resume()
{
    QFETCH(QString, kind);
    QFETCH(bool, upload);
    const SftpServer server = Server(kind);
    CSftpClient client;
    QVERIFY(ConnectTo(client, server));
    const QByteArray remote = Fresh(client, server) + "/file";
    const QString whole = Local(QStringLiteral("whole"));
    const QString head = Local(QStringLiteral("head"));
    const qint64 size = 5 * kMiB + 777;
    const qint64 part = 2 * kMiB + 3;
    QVERIFY(MakeFile(whole, size));
    QVERIFY(WriteFile(head, ReadFile(whole).left(part)));
    // The partial copy: on the server for an upload, here for a download.
    QVERIFY(client.Upload(upload ? head : whole, remote, FtpUploadMode::Replace).Ok());
    const QString local = Local(QStringLiteral("local"));
    QVERIFY(QFile::remove(local) || !QFile::exists(local));
    QVERIFY(QFile::copy(head, local));
    const QString result = upload ? server.Disk(remote) : local;

    qint64 first = -1;
    const auto progress = [&](qint64 position, qint64) { first = first < 0 ? position : first; };
    const FtpResult resumed = upload ? client.Upload(whole, remote, FtpUploadMode::Resume, progress)
                                     : client.Download(remote, local, true, progress);
    QVERIFY2(resumed.Ok(), qPrintable(resumed.message));
    QCOMPARE(first, part); // only the missing part went over
    QCOMPARE(Sha256(result), Sha256(whole));

    // Nothing left to do is no error; a target longer than the source cannot be continued.
    QVERIFY(upload ? client.Upload(whole, remote, FtpUploadMode::Resume).Ok()
                   : client.Download(remote, local, true).Ok());
    QCOMPARE(Sha256(result), Sha256(whole));
    if (upload)
        QCOMPARE(client.Upload(head, remote, FtpUploadMode::Resume).status, FtpStatus::BadRequest);
    else
    {
        QVERIFY(WriteFile(local, ReadFile(whole) + "tail"));
        QCOMPARE(client.Download(remote, local, true).status, FtpStatus::BadRequest);
        QCOMPARE(QFileInfo(local).size(), size + 4);
    }
    QCOMPARE(Sha256(server.Disk(remote)), Sha256(whole));
}

void TestSftpClientReal::cancelInTheMiddle_data()
{
    resume_data();
}

void TestSftpClientReal::cancelInTheMiddle()
{
    QFETCH(QString, kind);
    QFETCH(bool, upload);
    const SftpServer server = Server(kind);
    CSftpClient client;
    QVERIFY(ConnectTo(client, server));
    const QByteArray folder = Fresh(client, server);
    const qint64 size = 200 * kMiB;
    const QString big = Local(QStringLiteral("big"));
    if (QFileInfo(big).size() != size)
        QVERIFY(MakeFile(big, size));
    if (!upload)
        QVERIFY(client.Upload(big, folder + "/big", FtpUploadMode::Replace).Ok());
    const QString target = upload ? server.Disk(folder + "/big") : Local(QStringLiteral("big.down"));

    std::atomic<qint64> position{0};
    std::atomic<qint64> cancelledAt{0};
    QElapsedTimer clock;
    clock.start();
    std::thread canceller(
        [&]
        {
            for (int i = 0; i < 6000 && position.load() < 20 * kMiB; ++i)
                std::this_thread::sleep_for(std::chrono::milliseconds(5));
            cancelledAt = clock.nsecsElapsed();
            client.Cancel();
        });
    const auto progress = [&](qint64 done, qint64) { position = done; };
    const FtpResult result = upload ? client.Upload(big, folder + "/big", FtpUploadMode::Replace, progress)
                                    : client.Download(folder + "/big", target, false, progress);
    const qint64 returnedAt = clock.nsecsElapsed();
    canceller.join();
    QCOMPARE(result.status, FtpStatus::Cancelled);
    QVERIFY2(!result.message.isEmpty(), "a cancel says so");
    // Within a second on an idle machine; the bound leaves room for a busy one.
    const qint64 ms = (returnedAt - cancelledAt) / 1000000;
    QVERIFY2(ms < 3000, qPrintable(QStringLiteral("returned %1 ms after the cancel").arg(ms)));
    QVERIFY(QFileInfo(target).size() < size);
    // The next call works on the same connection, or on a new one when the old one was closed.
    if (!client.IsConnected())
        QVERIFY(ConnectTo(client, server));
    const FtpValue<FtpListing> listing = client.List(folder);
    QVERIFY2(listing.result.Ok(), qPrintable(listing.result.message));
    QVERIFY(client.Delete(folder + "/big").Ok());
}

void TestSftpClientReal::checksums_data()
{
    AddServerColumn();
    QTest::addColumn<ChecksumKind>("checksumKind");
    QTest::addColumn<bool>("known");
    // proftpd answers check-file for MD5 and SHA-1 and refuses CRC32; sshd has no extension, its user's
    // shell runs md5sum and sha1sum; CRC32 has no common command.
    QTest::newRow("proftpd-sftp MD5 check-file")
        << QStringLiteral("proftpd-sftp") << ChecksumKind::Md5 << true;
    QTest::newRow("proftpd-sftp SHA1 check-file")
        << QStringLiteral("proftpd-sftp") << ChecksumKind::Sha1 << true;
    QTest::newRow("proftpd-sftp CRC32") << QStringLiteral("proftpd-sftp") << ChecksumKind::Crc32 << false;
    QTest::newRow("sshd MD5 md5sum") << QStringLiteral("sshd") << ChecksumKind::Md5 << true;
    QTest::newRow("sshd SHA1 sha1sum") << QStringLiteral("sshd") << ChecksumKind::Sha1 << true;
    QTest::newRow("sshd CRC32") << QStringLiteral("sshd") << ChecksumKind::Crc32 << false;
}

void TestSftpClientReal::checksums()
{
    QFETCH(QString, kind);
    QFETCH(ChecksumKind, checksumKind);
    QFETCH(bool, known);
    const SftpServer server = Server(kind);
    CSftpClient client;
    QVERIFY(ConnectTo(client, server));
    const QByteArray folder = Fresh(client, server);
    const QString source = Local(QStringLiteral("sum"));
    QVERIFY(MakeFile(source, 3 * kMiB + 5));
    const QByteArray name = folder + "/it's a \"name\" $(x).bin";
    QVERIFY(client.Upload(source, name, FtpUploadMode::Replace).Ok());
    const FtpValue<QByteArray> remote = client.RemoteChecksum(checksumKind, name);
    QVERIFY2(remote.result.Ok(), qPrintable(remote.result.message));
    QCOMPARE(remote.value, known ? LocalChecksum(source, checksumKind, nullptr, nullptr) : QByteArray());
    if (known)
    {
        const FtpValue<QByteArray> missing = client.RemoteChecksum(checksumKind, folder + "/missing");
        QVERIFY(!missing.result.Ok());
        QVERIFY(missing.value.isEmpty());
        QVERIFY2(missing.result.message.contains(QStringLiteral("missing")),
                 qPrintable(missing.result.message));
    }
    QVERIFY(client.Noop().Ok());
}

void TestSftpClientReal::rawCommands_data()
{
    QTest::addColumn<QByteArray>("command");
    QTest::addColumn<int>("code");
    QTest::addColumn<QByteArray>("replyContains");
    QTest::newRow("SYST") << QByteArray("SYST\r\n") << 215 << QByteArray("215 UNIX Type: L8");
    QTest::newRow("SITE HELP names CHMOD") << QByteArray("site help\r\n") << 214 << QByteArray("CHMOD");
    QTest::newRow("SITE CHMOD") << QByteArray("SITE CHMOD 640 file.txt\r\n") << 200 << QByteArray("200");
    QTest::newRow("SITE CHMOD missing file")
        << QByteArray("SITE CHMOD 640 nothing\r\n") << 550 << QByteArray("550");
    QTest::newRow("SITE CHMOD bad mode")
        << QByteArray("SITE CHMOD 9x file.txt\r\n") << 501 << QByteArray("501");
    QTest::newRow("MDTM sets the time")
        << QByteArray("MDTM 20200102030405 file.txt\r\n") << 213 << QByteArray("213");
    QTest::newRow("MDTM reads the time") << QByteArray("MDTM file.txt\r\n") << 213 << QByteArray("213 2");
    QTest::newRow("NOOP") << QByteArray("NOOP\r\n") << 200 << QByteArray("200");
    QTest::newRow("keep-alive PWD") << QByteArray("PWD\r\n") << 200 << QByteArray("200");
    QTest::newRow("keep-alive TYPE I") << QByteArray("TYPE I\r\n") << 200 << QByteArray("200");
    QTest::newRow("LIST is not emulated") << QByteArray("LIST\r\n") << 500 << QByteArray("LIST");
    QTest::newRow("SITE EXEC is not")
        << QByteArray("SITE EXEC rm -rf /\r\n") << 500 << QByteArray("SITE EXEC");
}

void TestSftpClientReal::rawCommands()
{
    QFETCH(QByteArray, command);
    QFETCH(int, code);
    QFETCH(QByteArray, replyContains);
    const SftpServer server = Server(QStringLiteral("sshd"));
    CSftpClient client;
    QList<QByteArray> log;
    client.SetLogHook(
        [&](FtpLogKind kind, const QByteArray& line) {
            log.append((kind == FtpLogKind::Command ? "> " : kind == FtpLogKind::Reply ? "< " : "- ") + line);
        });
    QVERIFY(ConnectTo(client, server));
    const QByteArray folder = Fresh(client, server);
    QVERIFY(client.ChangeFolder(folder).Ok());
    QVERIFY(Put(client, QStringLiteral("raw"), "raw", "file.txt"));
    log.clear();

    const FtpResult result = client.Raw(command);
    QCOMPARE(result.reply.code, code);
    QCOMPARE(result.Ok(), code < 400);
    QVERIFY2(result.reply.Text().contains(replyContains), result.reply.Text().constData());
    QCOMPARE(log.value(0), "> " + command.trimmed());
    QCOMPARE(log.mid(1),
             [&]
             {
                 QList<QByteArray> replies;
                 for (const QByteArray& line : result.reply.lines)
                     replies.append("< " + line);
                 return replies;
             }());
    struct stat info
    {
    };
    QCOMPARE(stat(QFile::encodeName(server.Disk(folder + "/file.txt")).constData(), &info), 0);
    if (command.startsWith("SITE CHMOD 640 file"))
        QCOMPARE(info.st_mode & 0777, mode_t(0640));
    if (command.startsWith("MDTM 2020"))
        QCOMPARE(qint64(info.st_mtime),
                 QDateTime(QDate(2020, 1, 2), QTime(3, 4, 5), Qt::UTC).toSecsSinceEpoch());
    if (command.startsWith("MDTM file"))
        QCOMPARE(result.reply.LastText(), QDateTime::fromSecsSinceEpoch(info.st_mtime, Qt::UTC)
                                              .toString(QStringLiteral("yyyyMMddHHmmss"))
                                              .toLatin1());
    QVERIFY(client.IsConnected());
}

void TestSftpClientReal::failuresCarryTheServersReason_data()
{
    listingShowsPermissionsOwnerAndGroup_data();
}

void TestSftpClientReal::failuresCarryTheServersReason()
{
    QFETCH(QString, kind);
    const SftpServer server = Server(kind);
    CSftpClient client;
    QCOMPARE(client.List().result.status, FtpStatus::NotConnected);
    QVERIFY(ConnectTo(client, server));
    const QByteArray folder = Fresh(client, server);
    const FtpResult missing = client.Download(folder + "/nothing", Local(QStringLiteral("nothing")), false);
    QCOMPARE(missing.status, FtpStatus::Refused);
    QVERIFY2(missing.message.contains(QStringLiteral("下載")) &&
                 missing.message.contains(QStringLiteral("不存在")),
             qPrintable(missing.message));
    QVERIFY(!QFile::exists(Local(QStringLiteral("nothing"))));
    // A file cut on disk after its size was read, before the first read, comes short and says so.
    QVERIFY(Put(client, QStringLiteral("cut"), QByteArray(70000, 'c'), folder + "/cut"));
    const auto cut = [&](qint64, qint64) { QFile::resize(server.Disk(folder + "/cut"), 1000); };
    const FtpResult shrunk = client.Download(folder + "/cut", Local(QStringLiteral("cut")), false, cut);
    QVERIFY2(shrunk.status == FtpStatus::Network &&
                 shrunk.message.contains(QRegularExpression("1000.*70000")),
             qPrintable(shrunk.message));
    const FtpResult local =
        client.Upload(Local(QStringLiteral("no such file")), folder + "/x", FtpUploadMode::Replace);
    QCOMPARE(local.status, FtpStatus::Local);
    const FtpResult twice = client.MakeFolder(folder);
    QCOMPARE(twice.status, FtpStatus::Refused);
    QVERIFY2(twice.message.contains(QString::fromUtf8(folder)), qPrintable(twice.message));
    QVERIFY(client.IsConnected());
    client.Disconnect();
    QVERIFY(!client.IsConnected());
    QCOMPARE(client.Delete("x").status, FtpStatus::NotConnected);
}

void TestSftpClientReal::connectionsLeaveNoDescriptorsBehind()
{
    // The socket, the SSH library's and the checksum channel's resources go whichever way a connection ends.
    const SftpServer server = Server(QStringLiteral("sshd"));
    const int before = OpenDescriptors();
    for (int round = 0; round < 3; ++round)
    {
        CSftpClient client;
        QVERIFY(ConnectTo(client, server));
        QVERIFY(
            client.RemoteChecksum(ChecksumKind::Md5, server.workFolder).value.isEmpty()); // a folder: no sum
        client.Disconnect();
        SftpConnectOptions wrong = server.Options();
        wrong.password = "wrong";
        QVERIFY(!client.Connect(wrong).Ok());
        client.SetHostKeyHook({});
        QVERIFY(!client.Connect(server.Options()).Ok());
    }
    QCOMPARE(OpenDescriptors(), before);
}

QTEST_GUILESS_MAIN(TestSftpClientReal)
#include "tst_SftpClientReal.moc"
