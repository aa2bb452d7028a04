#include "servers/Harness.h"
#include "support/Rows.h"
#include "support/ServerTarget.h"
#include "support/TestFiles.h"

#include "app/DataFolder.h"
#include "app/Profile.h"
#include "engine/FakeFtpServer.h"
#include "engine/RemoteConnection.h"
#include "engine/keys/KeyCertificate.h"
#include "engine/keys/KnownHosts.h"
#include "security/TrustedCertificates.h"
#include "session/FtpSession.h"
#include "session/KeepAlive.h"
#include "session/PlainSessionUi.h"
#include "sites/ConnectionTargets.h"
#include "sites/SiteList.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QRegularExpression>
#include <QTcpServer>
#include <QTemporaryDir>

#include <csignal>
#include <memory>
#include <unistd.h>

using namespace TestFiles;

namespace
{
// "scheme://127.0.0.1:port".
QString Address(const char* scheme, quint16 port)
{
    return QStringLiteral("%1://127.0.0.1:%2").arg(QLatin1String(scheme)).arg(port);
}

// The log as "level text", each line checked to start with this thread's tag.
class CRecordingSink : public IFtpSessionSink
{
public:
    QStringList lines;
    int connects = 0;
    int disconnects = 0;
    bool foreignThread = false;
    CKeepAlive* keepAlive = nullptr;

    void OnLog(int level, const QString& text) override
    {
        const QString tag = u'[' + QString::number(gettid()) + u']';
        foreignThread = foreignThread || !text.startsWith(tag);
        const QString rest = text.mid(tag.size());
        lines.append(QString::number(level) + u' ' + (rest.startsWith(u' ') ? rest.mid(1) : rest));
    }
    void OnConnected() override
    {
        ++connects;
        if (keepAlive)
            keepAlive->OnConnected();
    }
    void OnDisconnected() override
    {
        ++disconnects;
        if (keepAlive)
            keepAlive->OnDisconnected();
    }

    // The lines of the given levels ("03": information and errors), in order.
    QStringList Levels(const char* levels) const
    {
        return lines.filter(QRegularExpression(QStringLiteral("^[%1] ").arg(QLatin1String(levels))));
    }
    bool Has(const QString& line) const { return lines.contains(line); }
};

// A fresh data folder (settings, sites, certificates, known hosts) for each test.
class CSessionFixture
{
public:
    CSessionFixture()
    {
        sites.LoadSites();
        WriteProfileInt("Settings", "ConnectionTimeout", 20); // bounds every wait of a test that goes wrong
    }

    // Answers every certificate and host key question with "always", counting the questions.
    void AcceptAll()
    {
        ui.certificateQuestion = [this](const ServerCertificate&, const QString&)
        { return ++asked, TrustAnswer::Always; };
        ui.hostKeyQuestion = [this](const QString&, const SshHostKey&)
        { return ++asked, TrustAnswer::Always; };
    }

    // Connects to the harness server of the kind (certificates and host keys accepted).
    bool ConnectTo(const char* kind)
    {
        CTestServer* server = Harness::Require(kind);
        AcceptAll();
        return server && session->Connect(Address("ftp", server->Port()), server->User(), server->Password());
    }

    QStringList Names() const
    {
        QStringList names;
        for (const CFtpListItem& item : session->ListModel().Items())
            names << item.name;
        return names;
    }

private:
    struct CHome
    {
        QTemporaryDir dir;
        CHome() { qputenv("ZENTRAVA_HOME", dir.path().toUtf8()); }
    } m_home; // first, so that everything below lives in it

public:
    CRecordingSink sink;
    CPlainSessionUi ui;
    CSiteList sites;
    std::unique_ptr<CFtpSession> session = std::make_unique<CFtpSession>(&sink, ui, sites);
    int asked = 0;
};

// A stored site on 127.0.0.1.
CFtpSite Site(const QString& name, quint16 port, const QString& login, const QString& password,
              int protocolType = CFtpSite::ProtocolFtp)
{
    CFtpSite site;
    site.Name = name;
    site.Address = "127.0.0.1";
    site.Port = port;
    site.ProtocolType = protocolType;
    site.Login = login;
    site.Password = password;
    return site;
}
const QString kPassphrase = "pass phrase 1";

void WriteSettings(const QString& section, const QList<QPair<QString, QVariant>>& values)
{
    for (const auto& [key, value] : values)
        QVERIFY(value.typeId() == QMetaType::Int ? WriteProfileInt(section, key, value.toInt())
                                                 : WriteProfileString(section, key, value.toString()));
}
// The processes the server forked for its connections.
QList<pid_t> Children(const QString& pid)
{
    QList<pid_t> children;
    const QDir tasks(QStringLiteral("/proc/%1/task").arg(pid));
    for (const QString& task : tasks.entryList(QDir::Dirs | QDir::NoDotAndDotDot))
        for (const QByteArray& child : ReadFile(tasks.filePath(task + "/children")).split(' '))
            if (child.toInt() > 0)
                children << pid_t(child.toInt());
    return children;
}

QStringList Listed(const char* folder)
{
    return {QStringLiteral("0 接收目錄清單 \"%1\"...").arg(folder),
            QStringLiteral("0 \"%1\" 目錄清單已接收完成").arg(folder)};
}
} // namespace

// The session against scripted and real servers, its settings and the command-line shell over it.
class TestSessionConnect : public QObject
{
    Q_OBJECT

private:
    QString Path(const QString& name) const { return m_local.filePath(name); }

    bool Upload(CFtpSession& session, const QString& remote)
    {
        const QString local = m_local.filePath("upload.txt");
        session.Component().Upload(local, remote);
        return session.WaitDone() && session.ResultCode() == 0;
    }

    // Runs zentrava-cli shell -b with the script against the harness's proftpd; gives the exit code.
    int RunShell(const QStringList& script, const QStringList& options = {})
    {
        CTestServer* server = Harness::Server("proftpd");
        if (!server || !WriteFile(m_local.filePath("script"), script.join(u'\n').toUtf8() + '\n') ||
            !WriteFile(m_local.filePath("password"), server->Password().toUtf8() + "\n"))
            return -1;
        QProcess cli;
        // The messages read below are the Chinese ones.
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.insert("LANGUAGE", "zh_TW");
        cli.setProcessEnvironment(environment);
        cli.start(ZENTRAVA_CLI,
                  QStringList{"--home", m_local.filePath("home"), "shell",
                              QStringLiteral("ftp://%1@127.0.0.1:%2").arg(server->User()).arg(server->Port()),
                              "--password-file", m_local.filePath("password"), "-b",
                              m_local.filePath("script")} +
                      options);
        if (!cli.waitForFinished(120000))
            return -2;
        m_out = cli.readAllStandardOutput();
        m_err = cli.readAllStandardError();
        return cli.exitStatus() == QProcess::NormalExit ? cli.exitCode() : -3;
    }

    QTemporaryDir m_local;
    QByteArray m_out, m_err;

private Q_SLOTS:
    // A file to upload; an RSA key with a pass phrase and a self-signed certificate for it, a key without
    // one, and a file that is no key at all.
    void initTestCase()
    {
        QVERIFY(WriteFile(m_local.filePath("upload.txt"), "content\n"));
        CKeyCertificate key;
        QVERIFY(key.GenerateKey(KeyAlgorithm::Rsa, 2048).Ok());
        QVERIFY(key.WritePrivateKey(Path("client.key"), kPassphrase.toUtf8()).Ok());
        QVERIFY(key.WritePrivateKey(Path("plain.key")).Ok());
        CertificateRequest request;
        request.name = QStringLiteral("client");
        request.notBefore = QDateTime::currentDateTimeUtc().addDays(-1);
        request.notAfter = request.notBefore.addDays(30);
        QVERIFY(key.CreateSelfSigned(request).Ok() && key.WriteCertificate(Path("client.crt")).Ok());
        QVERIFY(WriteFile(Path("garbage.key"), "-----BEGIN PRIVATE KEY-----\nnot a key\n"));
    }

    // The settings tests use the folder of the keys; a session fixture brings its own.
    void init()
    {
        qputenv("ZENTRAVA_HOME", m_local.path().toUtf8());
        QFile::remove(CDataFolder::SettingsFile());
    }

    // folder: where the session starts for the path under the root "/home/u" (a relative one is the
    // stored site's, below).
    void parsesAddresses_data()
    {
        Columns<QString, bool, int, QString, int, QString, QString>(
            {"text", "valid", "protocol", "server", "port", "path", "folder"});
        const auto row = [](const char* text, bool valid, int protocol, const char* server, int port,
                            const char* path, const char* folder)
        { Row(text, text, valid, protocol, server, port, path, folder); };
        row("ftp://host:2121/srv//x/", true, 0, "host", 2121, "/srv//x/", "/srv/x/");
        row("FTPS://u:p@w@host", true, 1, "host", 0, "", "");
        row("a+b.c-d://host", true, -1, "host", 0, "", "");
        row("1ftp://host", false, -1, "", 0, "", "");
        row("ftpes://host/", true, 2, "host", 0, "/", "");
        row("sftp://[::1]:22/x%20y", true, 3, "::1", 22, "/x y", "/x y");
        row("host/a", false, -1, "", 0, "", "");
        row("ftp://host:99999", false, -1, "", 0, "", "");
        row("ftp://:21", true, 0, "", 21, "", "");
    }

    void parsesAddresses()
    {
        QFETCH(QString, text);
        QFETCH(bool, valid);
        const std::optional<CSessionUrl> url = CSessionUrl::Parse(text);
        QCOMPARE(url.has_value(), valid);
        if (!valid)
            return;
        QTEST(url->ProtocolType(), "protocol");
        QTEST(url->server, "server");
        QTEST(url->port, "port");
        QTEST(url->path, "path");
        QTEST(CFtpSession::InitialFolder("/home/u", url->path), "folder");
    }

    // A typed address fills the site: "address protocol port login remote"; a refused one changes nothing.
    void typedAddressesFillTheSite_data()
    {
        Columns<QString, QString>({"text", "site"});
        const auto row = [](const char* text, const char* site) { Row(text, text, site); };
        row("host:2121", "host 0 2121 keep: ");
        row("FTPS://u:p@host:2990/pub/", "host 1 2990 u:p /pub/");
        row("[::1]:2121", "[::1] 0 2121 keep: ");
        row("http://host", "old 0 21 keep: ");
        row("host:99999", "old 0 21 keep: ");
    }

    void typedAddressesFillTheSite()
    {
        QFETCH(QString, text);
        CFtpSite site;
        site.Address = "old";
        site.Login = "keep";
        const bool taken = TakeTypedAddress(text, site);
        QCOMPARE(taken, site.Address != "old");
        QTEST(QStringList({site.Address, QString::number(site.ProtocolType), QString::number(site.Port),
                           site.Login + u':' + site.Password, site.RemotePath})
                  .join(u' '),
              "site");
    }

    void logsAConnectAListingAndADisconnect_data()
    {
        Columns<QString, QString, QString, int>({"kind", "scheme", "question", "protocol"});
        const QString certificate = "0 遠端伺服器提供憑證";
        Row("ftp", "proftpd", "ftp", QString(), int(FtpProtocol::Ftp));
        Row("explicit tls", "proftpd", "ftpes", certificate, int(FtpProtocol::ExplicitTls));
        Row("implicit tls", "proftpd", "ftps", certificate, int(FtpProtocol::ImplicitTls));
        Row("sftp", "sshd", "sftp", "0 遠端伺服器提供公開金鑰辨識", int(FtpProtocol::Sftp));
    }

    void logsAConnectAListingAndADisconnect()
    {
        QFETCH(QString, kind);
        QFETCH(QString, scheme);
        QFETCH(QString, question);
        CTestServer* server = Harness::Require(kind);
        QVERIFY(server);
        CSessionFixture f;
        f.AcceptAll();
        const QString address =
            Address(scheme.toLatin1(), scheme == "ftps" ? server->TlsPort() : server->Port());
        // The engine's own notes (server version, algorithms) come between the session's lines.
        QStringList engineNotes;
        connect(&f.session->Component(), &CFtpComponent::Information, this,
                [&engineNotes](const QString& text) { engineNotes << "0 " + text; });
        QVERIFY(f.session->Connect(address, server->User(), server->Password()));
        const QString root = f.session->RootFolder();
        QVERIFY(f.session->List(root, true));
        f.session->Disconnect();
        QTRY_COMPARE_WITH_TIMEOUT(f.sink.disconnects, 1, 10000);

        QStringList expected{"0 關閉 FTP 連線...", "0 檢查　URL　位址...", "0 URL 解析完成",
                             "0 連線到： 127.0.0.1 (Attempt 1 of 3)"};
        if (!question.isEmpty())
            expected << question;
        expected << "0 成功連線至： 127.0.0.1." << QStringLiteral("0 接收目錄清單 \"%1\"...").arg(root)
                 << QStringLiteral("0 \"%1\" 目錄清單已接收完成").arg(root) << "0 關閉 FTP 連線..."
                 << "0 FTP 連線關閉";
        QStringList logged = f.sink.Levels("03");
        for (const QString& note : engineNotes)
            QVERIFY(logged.removeOne(note));
        QCOMPARE(logged, expected);
        for (const QString& line : {QStringLiteral("1 根目錄為 '%1'").arg(root), QStringLiteral("2 SYST"),
                                    QStringLiteral("2 SITE HELP")})
            QVERIFY2(f.sink.Has(line), qPrintable(line));
        QVERIFY(!f.sink.foreignThread);
        QCOMPARE(f.sink.connects, 1);
        QCOMPARE(f.asked, question.isEmpty() ? 0 : 1);
        QTEST(int(f.session->Component().Target().protocol), "protocol");
        for (const QString& line : f.sink.lines)
            QVERIFY2(!line.contains(server->Password()), qPrintable(line));
        QVERIFY(scheme == "sftp" || f.sink.Has("2 PASS " + QString(server->Password().size() + 1, u'*')));
    }

    void failedConnects_data()
    {
        // address: %1 is a closed port; message: a pattern, empty for no message box; log: all when not empty
        Columns<QString, int, int, bool, int, QList<int>, QString, QString, QStringList>(
            {"address", "retries", "delay", "cancel", "attempts", "countdowns", "message", "error", "log"});
        const QString failed = "3 無法建立　FTP 連線";
        Row("not ftp", "http://127.0.0.1", 3, 1, false, 0, QList<int>{}, "^請輸入有效的FTP位址$",
            "3 請輸入有效 FTP URL", QStringList());
        Row("no retries", "ftp://127.0.0.1:1", 0, 1, false, 0, QList<int>{}, "", failed,
            QStringList({"0 關閉 FTP 連線...", "0 檢查　URL　位址...", "0 URL 解析完成", failed}));
        Row("closed port", "ftp://127.0.0.1:%1", 3, 1, false, 3, QList{1, 1}, ".", failed, QStringList());
        Row("countdown cancelled", "127.0.0.1:%1", 5, 60, true, 1, QList{60}, "", failed, QStringList());
    }

    void failedConnects()
    {
        QFETCH(QString, address);
        QFETCH(int, retries);
        QFETCH(int, delay);
        QFETCH(bool, cancel);
        QFETCH(int, attempts);
        QFETCH(QString, message);
        QFETCH(QString, error);
        QFETCH(QStringList, log);
        QTcpServer probe;
        QVERIFY(probe.listen(QHostAddress::LocalHost));
        const quint16 closed = probe.serverPort();
        probe.close();
        CSessionFixture f;
        QVERIFY(WriteProfileInt("Settings", "DefaultRetries", retries));
        QVERIFY(WriteProfileInt("Settings", "DefaultRetryDelay", delay));
        if (cancel)
            f.ui.countdownStarted = [&f](int, const QString&) { f.ui.CancelCountdown(); };
        QVERIFY(!f.session->Connect(address.contains("%1") ? address.arg(closed) : address, "u", "p"));
        QStringList expectedAttempts;
        for (int attempt = 1; attempt <= attempts; ++attempt)
            expectedAttempts
                << QStringLiteral("0 連線到： 127.0.0.1 (Attempt %1 of %2)").arg(attempt).arg(retries);
        QCOMPARE(f.sink.lines.filter("(Attempt "), expectedAttempts);
        QTEST(f.ui.Countdowns(), "countdowns");
        QCOMPARE(f.ui.Messages().size(), message.isEmpty() ? 0 : 1);
        QVERIFY(message.isEmpty() || f.ui.Messages().first().contains(QRegularExpression(message)));
        QVERIFY(f.sink.Has(error));
        QCOMPARE(f.sink.lines.last(), "3 無法建立　FTP 連線");
        QVERIFY(log.isEmpty() || f.sink.Levels("03") == log);
        QVERIFY(!f.session->IsConnecting());
        QVERIFY(!f.ui.IsWaitCursorShown());
    }

    // The host key is asked about once and stored. A stored site's folder, relative and written with
    // backslashes, is entered after the log-in, and again after a reconnect, which keeps to SFTP without
    // asking about the known host key again. A changed host key is refused before any password goes out.
    void entersTheSitesInitialFolderAndKeepsToTheHostKey()
    {
        CTestServer* server = Harness::Require("sshd");
        QVERIFY(server);
        CSessionFixture f;
        QStringList askedHosts;
        f.ui.hostKeyQuestion = [&askedHosts](const QString& host, const SshHostKey&)
        { return askedHosts << host, TrustAnswer::Always; };
        const QString address = Address("sftp", server->Port());
        const QString hostName = QStringLiteral("[127.0.0.1]:%1").arg(server->Port());
        QVERIFY(f.session->Connect(address, server->User(), server->Password()));
        QCOMPARE(askedHosts, QStringList({hostName}));
        const QByteArray stored = ReadFile(CDataFolder::FilePath("known_hosts"));
        QVERIFY2(stored.startsWith(hostName.toUtf8() + " ssh-ed25519 "), stored.constData());

        const QString folder = f.session->RootFolder() + "/rel/deeper";
        QVERIFY(f.session->MakeFolder("rel") && f.session->MakeFolder("rel/deeper"));
        CFtpSite site =
            Site("initial", server->Port(), server->User(), server->Password(), CFtpSite::ProtocolSftp);
        site.RemotePath = "rel\\deeper";
        QVERIFY(f.sites.StoreSite(site));
        f.sink.lines.clear();
        QVERIFY(f.session->Connect("initial"));
        QCOMPARE(f.session->CurrentFolder(), folder);
        QVERIFY(f.sink.Has(QStringLiteral("1 目前的目錄為： '%1'").arg(folder)));
        QCOMPARE(f.sink.lines.filter("設定初始目錄為").size(), 1);
        QCOMPARE(GetProfileString("Settings", "LastSite"), "initial");
        f.sink.lines.clear();
        QVERIFY(f.session->Reconnect());
        QCOMPARE(f.session->Component().Target().protocol, FtpProtocol::Sftp);
        QCOMPARE(f.session->Component().Target().port, int(server->Port()));
        QVERIFY(f.sink.Has("0 遠端伺服器提供公開金鑰辨識"));
        QVERIFY(f.sink.lines.filter("2 USER").isEmpty());
        QCOMPARE(f.session->CurrentFolder(), folder);
        QCOMPARE(askedHosts.size(), 1);

        const QByteArray otherBlob = QByteArray::fromHex("0000000b") + "ssh-ed25519" +
                                     QByteArray::fromHex("00000020") + QByteArray(32, '\x07');
        QVERIFY(WriteFile(CDataFolder::FilePath("known_hosts"),
                          hostName.toUtf8() + " ssh-ed25519 " + otherBlob.toBase64() + "\n"));
        QVERIFY(WriteProfileInt("Settings", "DefaultRetries", 3));
        f.sink.lines.clear();
        QVERIFY(!f.session->Connect(address, server->User(), server->Password()));
        QCOMPARE(askedHosts.size(), 1);
        // One message naming the server and both keys, and no further attempt.
        QCOMPARE(f.sink.lines.filter("公開金鑰已變更").size(), 1);
        QCOMPARE(f.ui.Messages().size(), 1);
        const QString message = f.ui.Messages().first();
        QVERIFY2(message.startsWith(QStringLiteral("127.0.0.1:%1 ").arg(server->Port())),
                 qPrintable(message));
        QVERIFY(message.contains(QString::fromUtf8(SshHostKey::FromBlob(otherBlob)->Fingerprint())));
        QCOMPARE(message.count("SHA256:"), 2);
        QVERIFY(message.contains("攔截"));
        QVERIFY(f.ui.Countdowns().isEmpty());
        QCOMPARE(f.sink.lines.filter("Attempt").size(), 1);
        QVERIFY(f.sink.lines.filter("成功連線至").isEmpty());
    }

    // A certificate the system does not verify counts for the host and port it was accepted for, or (an
    // entry without a host) for the hosts it names; elsewhere it is asked about again, and once refused no
    // password goes out. One the system verifies is taken silently and never recorded.
    void trustsCertificatesWhereTheyWereAccepted()
    {
        qputenv("ZT_CERT_NAME", "elsewhere.test");
        qputenv("ZT_CERT_NAMES", "DNS:elsewhere.test");
        CTestServer elsewhere(QStringLiteral("proftpd"));
        QString error;
        const bool started = elsewhere.Start(&error);
        qunsetenv("ZT_CERT_NAME");
        qunsetenv("ZT_CERT_NAMES");
        QVERIFY2(started, qPrintable(error));
        CTestServer* named = Harness::Require("proftpd");
        QVERIFY(named);
        CSessionFixture f;
        QVERIFY(WriteProfileInt("Settings", "DefaultRetries", 1));
        int asked = 0;
        TrustAnswer answer = TrustAnswer::Always;
        QStringList problems;
        f.ui.certificateQuestion = [&](const ServerCertificate&, const QString& problem)
        { return problems << problem, ++asked, answer; };
        const auto connect = [&](CTestServer& server, const char* scheme, quint16 port)
        { return f.session->Connect(Address(scheme, port), server.User(), server.Password()); };
        const QString storeFile = CDataFolder::FilePath("certifates.xml");

        QVERIFY(connect(elsewhere, "ftpes", elsewhere.Port()) &&
                connect(elsewhere, "ftpes", elsewhere.Port()));
        QCOMPARE(asked, 1);
        // Both reasons: OpenSSL's, and the host the certificate does not name.
        QCOMPARE(problems, QStringList{QStringLiteral("self-signed certificate；憑證不是發給 127.0.0.1 的")});
        QVERIFY(ReadFile(storeFile).contains(
            QStringLiteral("Host=\"127.0.0.1\" Port=\"%1\"").arg(elsewhere.Port()).toUtf8()));
        f.sink.lines.clear();
        answer = TrustAnswer::Refuse;
        QVERIFY(!connect(elsewhere, "ftps", elsewhere.TlsPort()));
        CTrustedCertificates oldStore;
        QVERIFY(QFile::remove(storeFile) && oldStore.Add(ReadFile(elsewhere.Value("CERT"))) &&
                oldStore.Add(ReadFile(named->Value("CERT"))));
        QVERIFY(!connect(elsewhere, "ftpes", elsewhere.Port()));
        QVERIFY(f.sink.lines.filter("PASS").isEmpty());
        QVERIFY(connect(*named, "ftpes", named->Port()));
        QCOMPARE(asked, 3);

        QVERIFY(QFile::remove(storeFile));
        qputenv("SSL_CERT_FILE", named->Value("CERT").toUtf8());
        const bool verified = connect(*named, "ftpes", named->Port());
        qunsetenv("SSL_CERT_FILE");
        QVERIFY(verified);
        QCOMPARE(asked, 3);
        QVERIFY(!QFile::exists(storeFile));
    }
    // Operations on a tree, then the ones that fail, each with its own error text.
    void worksOnARemoteTree()
    {
        CSessionFixture f;
        CFtpSession& s = *f.session;
        QVERIFY(!s.DeleteFile("x"));
        QCOMPARE(f.sink.lines, QStringList({"3 尚未連線"}));
        QVERIFY(f.ConnectTo("proftpd"));
        f.sink.lines.clear();
        s.Stop(); // a stop that ended an earlier call must not fail the operations after it
        QVERIFY(s.MakeFolder("tree") && s.MakeFolder("tree/sub"));
        QVERIFY(Upload(s, "/tree/sub/a.txt") && Upload(s, "/tree/b.txt"));
        QVERIFY(s.List("/tree/", true));
        QCOMPARE(s.CurrentFolder(), "/tree");
        QVERIFY(s.Rename("b.txt", "c.txt"));
        QVERIFY(s.Move("/tree/c.txt", "/tree/sub/c.txt"));
        QVERIFY(s.List("/tree/sub", true));
        QVERIFY(s.ChangePermissions(s.ListModel().FindRow("a.txt"), 0x751));
        QVERIFY(s.List("/tree/sub", true, true));
        QVERIFY(s.DeleteFile("c.txt"));
        QVERIFY(!s.DeleteFile(".."));
        QVERIFY(s.GoBack());
        QCOMPARE(s.CurrentFolder(), "/tree");
        QCOMPARE(s.BackHistory().Folders(), QStringList({"/tree"}));
        QCOMPARE(s.FolderBar().Folders(), QStringList({"/tree"}));
        QVERIFY(s.List("/", true));
        QVERIFY(s.DeleteFolder("tree", true));
        QVERIFY(s.List("/", true));
        QVERIFY(!f.Names().contains("tree") && !f.Names().contains(".."));

        const QStringList expected =
            QStringList{"0 \u3000新增資料夾 \"/tree\"", "0 \"/tree\" 資料夾已建立",
                        "0 \u3000新增資料夾 \"/tree/sub\"", "0 \"/tree/sub\" 資料夾已建立"} +
            Listed("/tree") +
            QStringList{"0 重新命名 \"/tree/b.txt\" 為 \"/tree/c.txt\"", "0 \"/tree/b.txt\" 重新命名完成",
                        "0 搬移 \"/tree/c.txt\" 至 \"/tree/sub/c.txt\"", "0 \"/tree/c.txt\" 已搬移"} +
            Listed("/tree/sub") +
            QStringList{"0 傳送 SITE CHMOD 751 a.txt...",
                        "0 FTP伺服器回應： 200 SITE CHMOD command successful"} +
            Listed("/tree/sub") +
            QStringList{"0 刪除檔案 \"/tree/sub/c.txt\"", "0 \"/tree/sub/c.txt\" 已刪除"} + Listed("/tree") +
            Listed("/") + QStringList{"0 \"/tree\" 已刪除！", "0 \"/tree\" 已刪除！"} + Listed("/");
        const QStringList logged = f.sink.Levels("03");
        const qsizetype start = logged.indexOf(expected.first());
        QVERIFY(start >= 0);
        QCOMPARE(logged.mid(start, expected.size()), expected);
        // The raw listing lines go to the log as replies.
        QVERIFY(!f.sink.lines.filter(QRegularExpression("^1 .*a\\.txt\\.$")).isEmpty());

        f.sink.lines.clear();
        QVERIFY(!s.DeleteFile("missing"));
        QVERIFY(!s.DeleteFolder("missing", false));
        QVERIFY(!s.Rename("missing", "other"));
        QVERIFY(!s.Move("/missing", "/other"));
        QVERIFY(s.MakeFolder("twice"));
        QVERIFY(!s.MakeFolder("twice"));
        QVERIFY(!s.ChangeFolder("/missing"));
        QVERIFY(s.DeleteFolder("twice", false));
        QStringList errors = f.sink.Levels("3");
        QVERIFY(errors.size() == 7 && errors.takeAt(4).contains("twice"));
        QCOMPARE(errors,
                 QStringList({"3 刪除檔案： \"/missing\"　發生錯誤", "3 刪除資料夾： \"/missing\"　發生錯誤",
                              "3 重新命名: \"/missing\"　發生錯誤", "3 搬移 \"/missing\"　發生錯誤！",
                              "3 新增資料夾 \"/twice\"　發生錯誤", "3 開啟資料夾： \"/missing\"　發生錯誤"}));
        QVERIFY(f.sink.Has("0 變更資料夾\"/missing\""));
        QVERIFY(s.SendCustomCommand("SITE CHMOD 777 nothing-here"));
        QVERIFY(f.sink.Has("0 傳送自訂指令： SITE CHMOD 777 nothing-here..."));
        QVERIFY(f.sink.lines.last().startsWith("0 FTP伺服器回應： 550"));
    }

    // Passive mode refused: mode 3 falls back to an active listing, 2 fails at once. A data connection that
    // never sends times out with the log's own text, without the error's. The system type comes from a 215
    // reply to SYST, SITE CHMOD from the SITE HELP list.
    void listingsOverAFailingDataConnection_data()
    {
        Columns<int, bool, QStringList, QStringList, QByteArray, int>(
            {"dataMode", "stalls", "names", "errors", "syst", "type"}); // errors: all
        Row("mode 3 falls back", 3, false, QStringList({"..", "dir", "x.txt"}), QStringList(),
            QByteArray("215 UNIX Type: L8"), int(SystemUnix));
        Row("mode 2 fails at once", 2, false, QStringList({".."}), QStringList(),
            QByteArray("215 Windows_NT"), int(SystemWindowsNt));
        Row("data stalls", 0, true, QStringList({".."}), QStringList({"3 Data 連線逾時."}),
            QByteArray("200 UNIX"), 0);
    }

    void listingsOverAFailingDataConnection()
    {
        QFETCH(int, dataMode);
        QFETCH(bool, stalls);
        QFETCH(QStringList, names);
        QFETCH(QStringList, errors);
        QFETCH(QByteArray, syst);
        QFETCH(int, type);
        const bool fallsBack = names.size() > 1;
        CFakeFtpServer fake;
        fake.On("SYST", syst + "\r\n");
        fake.On(
            "SITE",
            "214-The following SITE commands are recognized:\r\n chmod umask\r\n214 Direct comments.\r\n");
        if (!stalls)
        {
            fake.On("PASV", "421 Passive mode refused\r\n");
            fake.On("EPSV", "421 Passive mode refused\r\n");
        }
        const QByteArray listing = "-rw-r--r--   1 u  g   5 Jan 01  2020 x.txt\r\n"
                                   "drwxr-x--x   2 u  g   0 Jan 01  2020 dir\r\n";
        fake.On("LIST",
                {FakeResponse{"150 Here\r\n", stalls ? FakeResponse::Data::Stall : FakeResponse::Data::Send,
                              listing, "226 Done\r\n"}});
        QString error;
        QVERIFY2(fake.Start(&error), qPrintable(error));
        CSessionFixture f;
        QVERIFY(WriteProfileInt("Settings", "ConnectionTimeout", 1));
        CFtpSite site = Site("fake", fake.Port(), "u", "p");
        site.Retries = 1;
        site.DataMode = dataMode;
        QVERIFY(f.sites.StoreSite(site));
        QVERIFY(f.session->Connect("fake"));
        QCOMPARE(f.session->SystemType(), type);
        QVERIFY(f.session->HasSiteChmod());
        QCOMPARE(f.session->ListModel().IsUnixServer(), type == SystemUnix);
        QVERIFY(f.session->List("/pub/", true));
        QCOMPARE(f.sink.Has("0 PASV 模式連線失敗 -> 切換到 PORT 模式"), fallsBack);
        QCOMPARE(f.Names(), names);
        QCOMPARE(f.sink.lines.filter("目錄清單已接收完成"),
                 fallsBack ? QStringList({"0 \"/pub\" 目錄清單已接收完成"}) : QStringList());
        if (fallsBack)
            QCOMPARE(f.session->ListModel().Item(1).permissionBits, 0x751);
        else if (!errors.isEmpty())
            QCOMPARE(f.sink.Levels("3"), errors);
        else // the engine's error text, as one sentence
            QVERIFY(!f.sink.Levels("3").isEmpty() && f.sink.Levels("3").last().endsWith(u'.'));
        QVERIFY(!f.session->IsListing());
        QVERIFY(!f.ui.IsBusyShown());
    }

    void reconnectsAfterTheServerDropsTheConnection()
    {
        CSessionFixture f;
        QVERIFY(WriteProfileInt("SmartKeepAlive", "Reconnect", 1));
        QVERIFY(WriteProfileInt("SmartKeepAlive", "ReconnectTime", 1));
        CKeepAlive keepAlive(*f.session);
        keepAlive.SetSecondLength(100); // milliseconds
        f.sink.keepAlive = &keepAlive;
        QVERIFY(f.ConnectTo("proftpd"));
        QVERIFY(f.session->MakeFolder("kept"));
        QVERIFY(f.session->List("/kept", true));
        const QList<pid_t> sessions = Children(Harness::Server("proftpd")->Value("PID"));
        QVERIFY(!sessions.isEmpty());
        for (pid_t pid : sessions)
            ::kill(pid, SIGKILL);
        QVERIFY(!f.session->SendCommand("NOOP")); // the drop shows at the next command
        QTRY_COMPARE_WITH_TIMEOUT(f.sink.disconnects, 1, 20000);
        QTRY_COMPARE_WITH_TIMEOUT(f.sink.connects, 2, 30000);
        QVERIFY(f.sink.Has("0 連線到：: 127.0.0.1 (第 1 / 3 次嘗試)"));
        QCOMPARE(f.session->CurrentFolder(), "/kept");
        QVERIFY(f.session->IsConnected());

        // A listing finds the connection gone (the user's own Disconnect: no keep-alive reconnect) and
        // reconnects first.
        keepAlive.OnUserDisconnect();
        f.session->Disconnect();
        QTRY_COMPARE_WITH_TIMEOUT(f.sink.disconnects, 2, 10000);
        f.session->SetAutoReconnect(true);
        QVERIFY(f.session->List("/", true));
        QCOMPARE(f.sink.connects, 3);
        QVERIFY(f.session->DeleteFolder("kept", false));
        f.session->SetAutoReconnect(false);
        keepAlive.OnUserDisconnect();
        f.session->Disconnect();
        QTRY_COMPARE_WITH_TIMEOUT(f.sink.disconnects, 3, 10000);
        QVERIFY(!f.session->List("/", true));
    }

    void shellRunsAScript()
    {
        QVERIFY(Harness::Require("proftpd"));
        QCOMPARE(
            RunShell({"mkdir shelltest", "cd shelltest", "put " + m_local.filePath("upload.txt") + " a.txt",
                      "chmod 751 a.txt", "ls", "rename a.txt b.txt", "mkdir sub", "mv b.txt sub/b.txt",
                      "cd sub", "pwd", "get b.txt " + m_local.filePath("back.txt"), "back", "history",
                      "quote NOOP", "cd ..", "rmdir -r shelltest", "quit", "mkdir never"},
                     {"-v"}),
            0);
        const QStringList out = QString::fromUtf8(m_out).split(u'\n', Qt::SkipEmptyParts);
        QVERIFY2(!out.filter(QRegularExpression("^-rwxr-x--x +8 .* a\\.txt$")).isEmpty(), m_out.constData());
        QVERIFY(out.contains("/shelltest/sub") && out.contains("/shelltest"));
        QVERIFY(!out.filter(QRegularExpression("^200 ")).isEmpty());
        QCOMPARE(ReadFile(m_local.filePath("back.txt")), QByteArray("content\n"));
        // -v shows the session log, every line with its thread; the password never.
        const QRegularExpression tagged("^\\[\\d+\\] 接收目錄清單", QRegularExpression::MultilineOption);
        QVERIFY(tagged.match(QString::fromUtf8(m_err)).hasMatch());
        QVERIFY(m_err.contains("\"/shelltest\" 已刪除！") && !m_err.contains("never"));
        QVERIFY(!m_err.contains(Harness::Server("proftpd")->Password().toUtf8()));
    }

    void shellStopsAtTheFirstFailure()
    {
        QVERIFY(Harness::Require("proftpd"));
        QCOMPARE(RunShell({"pwd", "cd /nowhere", "mkdir never"}), 1);
        QCOMPARE(m_out, QByteArray("/\n"));
        QVERIFY(m_err.contains("開啟資料夾： \"/nowhere\""));
        QCOMPARE(RunShell({"frobnicate"}), 1);
        QVERIFY(m_err.contains("not understood: frobnicate"));
    }
    // Both security sections switched on but pointing at nothing loadable: only the protocol's own
    // section may report a failure.
    // The data mode: the site's (1 active, 2 and 3 passive) or, for 0, the program's (1 passive). Stored
    // proxy types past the known ones leave the connection without a proxy.
    void protocolFollowsTheSiteType_data()
    {
        Columns<int, bool, int, int, int, bool, int, int>({"siteType", "clearData", "protocol", "programMode",
                                                           "siteMode", "passive", "storedProxy", "proxy"});
        Row("1 implicit TLS ignores clear data, passive program", 1, true, 4, 1, 0, true, 5, 5);
        Row("2 explicit TLS, active program", 2, false, 3, 0, 0, false, 6, 100);
        Row("2 with clear data, active site", 2, true, 2, 1, 1, false, 8, 102);
        Row("3 SFTP, site mode 2", 3, false, 1, 0, 2, true, 9, 0);
        Row("-1 unknown, site mode 3", -1, true, 0, 0, 3, true, -1, 0);
    }

    void protocolFollowsTheSiteType()
    {
        QFETCH(int, siteType);
        QFETCH(bool, clearData);
        QFETCH(int, protocol);
        WriteSettings("SSL", {{"UseCertificate", 1}, {"PrivateKey", Path("missing.key")}});
        WriteSettings("SSH2", {{"PublicKeyAuthentication", 1}, {"PrivateKeyPath", Path("missing.key")}});
        CConnectionTarget component;
        component.protocol = FtpProtocol::ExplicitTls;
        const QString reason = ApplyProtocolSettings(component, siteType, clearData);
        QCOMPARE(int(component.protocol), protocol);
        QCOMPARE(reason.isEmpty(), protocol == 0);
        QFETCH(int, programMode);
        QFETCH(int, siteMode);
        QVERIFY(WriteProfileInt("Settings", "DataMode", programMode));
        QTEST(IsPassiveDataMode(siteMode), "passive");
        QFETCH(int, storedProxy);
        QFETCH(int, proxy);
        WriteSettings("Proxy", {{"ProxyType", storedProxy},
                                {"ProxyHostName", "proxy.example"},
                                {"ProxyPort", 3128},
                                {"ProxyLogin", "pl"},
                                {"ProxyPassword", "pp"}});
        component.proxy.type = ProxyType::Socks5;
        ApplyProxySettings(component);
        const bool set = proxy != 0;
        QCOMPARE(
            QList<QVariant>({int(component.proxy.type), component.proxy.host, component.proxy.port,
                             component.proxy.user, component.proxy.password}),
            QList<QVariant>({proxy, set ? QByteArray("proxy.example") : QByteArray(), set ? 3128 : 0,
                             set ? QByteArray("pl") : QByteArray(), set ? QByteArray("pp") : QByteArray()}));
    }

    // FTPS (site types 1 and 2) and SFTP (3): a key that loads is used, one that does not is named in the
    // returned reason (never with its pass phrase) and leaves no key on a component that had one before.
    // named: the file named in the reason, empty when none is returned; authentication: 0 password, 2 key.
    void keySettings_data()
    {
        Columns<int, int, int, QString, QString, QString, QString, int>(
            {"siteType", "use", "passwordToo", "keyFile", "certificateFile", "password", "named",
             "authentication"});
        Row("ftps off", 1, 0, 0, "client.key", "client.crt", kPassphrase, "", 0);
        Row("ftps key with pass phrase", 2, 1, 0, "client.key", "client.crt", kPassphrase, "", 2);
        Row("ftps key without pass phrase", 1, 1, 0, "plain.key", "client.crt", "", "", 2);
        Row("ftps wrong pass phrase", 2, 1, 0, "client.key", "client.crt", "wrong", "client.key", 0);
        Row("ftps no such certificate", 1, 1, 0, "plain.key", "missing.crt", "", "missing.crt", 0);
        Row("sftp off", 3, 0, 0, "client.key", "", kPassphrase, "", 0);
        Row("sftp key and password", 3, 1, 1, "client.key", "", kPassphrase, "", 0);
        Row("sftp key only", 3, 1, 0, "client.key", "", kPassphrase, "", 2);
        Row("sftp wrong pass phrase, password allowed", 3, 1, 1, "client.key", "", "wrong", "client.key", 0);
        // No password log-in in place of the key that failed.
        Row("sftp wrong pass phrase, key only", 3, 1, 0, "client.key", "", "wrong", "client.key", 2);
        Row("sftp not a key", 3, 1, 0, "garbage.key", "", "", "garbage.key", 2);
    }

    void keySettings()
    {
        QFETCH(int, siteType);
        QFETCH(int, use);
        QFETCH(int, passwordToo);
        QFETCH(QString, keyFile);
        QFETCH(QString, certificateFile);
        QFETCH(QString, password);
        QFETCH(QString, named);
        const bool applied = use == 1 && named.isEmpty();
        CConnectionTarget component;
        if (siteType != 3) // a component that carries the key of an earlier connection
        {
            WriteSettings("SSL", {{"UseCertificate", 1},
                                  {"PrivateKey", Path("plain.key")},
                                  {"Certificate", Path("client.crt")},
                                  {"Password", ""}});
            QVERIFY(ApplyProtocolSettings(component, siteType, false).isEmpty());
            QCOMPARE(component.authentication, FtpAuthentication::Key);
        }
        WriteSettings("SSL", {{"UseCertificate", use},
                              {"PrivateKey", Path(keyFile)},
                              {"Certificate", Path(certificateFile)},
                              {"Password", password}});
        WriteSettings("SSH2", {{"PublicKeyAuthentication", use},
                               {"PassAuthentication", passwordToo},
                               {"PrivateKeyPath", Path(keyFile)},
                               {"Password", password}});
        const QString returned = ApplyProtocolSettings(component, siteType, false);
        QVERIFY2(named.isEmpty() ? returned.isEmpty() : returned.contains(named), qPrintable(returned));
        QVERIFY(!returned.contains(kPassphrase));
        QTEST(int(component.authentication), "authentication");
        QCOMPARE(component.keyFile, applied ? Path(keyFile) : QString());
        QCOMPARE(component.certificateFile, applied && siteType != 3 ? Path(certificateFile) : QString());
    }

    void keyOnlyLogInThroughTheSettings_data()
    {
        Columns<bool>({"loadable"});
        Row("harness key", true);
        Row("unloadable key", false);
    }

    // The settings drive a real log-in: key only, with a wrong password that must never reach the server.
    void keyOnlyLogInThroughTheSettings()
    {
        QFETCH(bool, loadable);
        CTestServer* sshd = Harness::Require("sshd");
        QVERIFY(sshd);
        WriteSettings("SSH2", {{"PublicKeyAuthentication", 1},
                               {"PassAuthentication", 0},
                               {"PrivateKeyPath",
                                loadable ? sshd->Value("KEY_ED25519_PASSPHRASE") : Path("garbage.key")},
                               {"Password", sshd->Value("KEY_PASSPHRASE")}});
        const QString logFile = sshd->Value("WORKDIR") + "/../server.log";
        const qsizetype logBefore = ReadFile(logFile).size();
        CConnectionTarget target = ServerTarget(*sshd, FtpProtocol::Sftp, 10000);
        QCOMPARE(ApplyProtocolSettings(target, 3, false).isEmpty(), loadable);
        target.password = "wrong password";
        CRemoteConnection connection(target);
        connection.SetHostKeyHook([](const SshHostKey&) { return true; });
        QCOMPARE(connection.Connect().Ok(), loadable);
        connection.Close();
        const QByteArray log = ReadFile(logFile).mid(logBefore); // this connection's part
        QVERIFY2(log.contains("Connection from 127.0.0.1"), log.constData());
        QCOMPARE(log.contains("Accepted publickey"), loadable);
        QVERIFY2(!log.contains("Failed password"), log.constData());
    }
};

QTEST_GUILESS_MAIN(TestSessionConnect)
#include "tst_session_connect.moc"
