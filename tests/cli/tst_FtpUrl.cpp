#include "cli/FtpUrl.h"
#include "cli/ProxyUrl.h"
#include "support/Rows.h"

#include "engine/ConnectionTarget.h"

#include <QTest>

Q_DECLARE_METATYPE(FtpProtocol)

class TestFtpUrl : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void parsesGoodUrls_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<FtpProtocol>("protocol");
        QTest::addColumn<QStringList>("parts"); // host, port, user, password ("-" when none is given), path
        const auto ftp = FtpProtocol::Ftp;
        Row("bare host", "ftp://example.org", ftp, QStringList{"example.org", "21", "-", "-", ""});
        Row("root slash", "ftp://example.org/", ftp, QStringList{"example.org", "21", "-", "-", ""});
        Row("explicit TLS default port", "ftpes://h/a.txt", FtpProtocol::ExplicitTls,
            QStringList{"h", "21", "-", "-", "a.txt"});
        Row("implicit TLS default port", "ftps://h/a.txt", FtpProtocol::ImplicitTls,
            QStringList{"h", "990", "-", "-", "a.txt"});
        Row("sftp default port", "sftp://bob@h/a.txt", FtpProtocol::Sftp,
            QStringList{"h", "22", "bob", "-", "a.txt"});
        Row("scheme case", "FTPES://h:2121/x", FtpProtocol::ExplicitTls,
            QStringList{"h", "2121", "-", "-", "x"});
        Row("user and password", "ftp://bob:s3cret@10.0.0.1:2121/dir/f", ftp,
            QStringList{"10.0.0.1", "2121", "bob", "s3cret", "dir/f"});
        Row("user only", "ftp://bob@h/f", ftp, QStringList{"h", "21", "bob", "-", "f"});
        Row("empty password", "ftp://bob:@h/f", ftp, QStringList{"h", "21", "bob", "", "f"});
        Row("escaped user info", "ftp://a%40b:p%3Aw%40%25@h/", ftp,
            QStringList{"h", "21", "a@b", "p:w@%", ""});
        Row("raw @ in password, last @ ends it", "ftp://u:p@ss@h/", ftp,
            QStringList{"h", "21", "u", "p@ss", ""});
        Row("escaped path, spaces and CJK", "ftp://h/sub%20dir/%E4%B8%AD%E6%96%87.txt", ftp,
            QStringList{"h", "21", "-", "-", "sub dir/中文.txt"});
        Row("raw CJK path", QStringLiteral("ftp://h/資料夾/檔 案"), ftp,
            QStringList{"h", "21", "-", "-", "資料夾/檔 案"});
        Row("absolute path", "ftp://h//etc/motd", ftp, QStringList{"h", "21", "-", "-", "/etc/motd"});
        Row("escaped absolute path", "ftp://h/%2Fetc/motd", ftp,
            QStringList{"h", "21", "-", "-", "/etc/motd"});
        Row("folder", "ftp://h/a/b/", ftp, QStringList{"h", "21", "-", "-", "a/b/"});
        Row("IPv6", "ftp://[::1]/f", ftp, QStringList{"::1", "21", "-", "-", "f"});
        Row("IPv6 with port and user", "ftps://u:p@[2001:db8::7]:9990/", FtpProtocol::ImplicitTls,
            QStringList{"2001:db8::7", "9990", "u", "p", ""});
        Row("IPv4-mapped IPv6", "ftp://[::ffff:127.0.0.1]:21/", ftp,
            QStringList{"::ffff:127.0.0.1", "21", "-", "-", ""});
        Row("highest port", "ftp://h:65535", ftp, QStringList{"h", "65535", "-", "-", ""});
    }

    void parsesGoodUrls()
    {
        QFETCH(QString, text);
        QFETCH(FtpProtocol, protocol);
        QFETCH(QStringList, parts);
        const CFtpUrl url = CFtpUrl::Parse(text);
        QVERIFY2(url.IsValid(), qPrintable(url.Error()));
        QCOMPARE(url.Protocol(), protocol);
        QCOMPARE(QStringList({url.Host(), QString::number(url.Port()), url.HasUser() ? url.User() : "-",
                              url.HasPassword() ? url.Password() : "-", url.Path()}),
                 parts);
    }

    void refusesBadUrls_data()
    {
        QTest::addColumn<QString>("text");
        for (const char* text : {"",
                                 "example.org/file",
                                 "scp://h/",
                                 "http://h/",
                                 "ftp:/h/",
                                 "ftp:///file",
                                 "ftp://u:p@/x",
                                 "ftp://:pw@h/",
                                 "ftp://h:0/",
                                 "ftp://h:65536/",
                                 "ftp://h:21a/",
                                 "ftp://h:+21/",
                                 "ftp://h:/",
                                 "ftp://my host/",
                                 "ftp://[::1/",
                                 "ftp://[::g1]/",
                                 "ftp://[::1]x/",
                                 "ftp://[::1]:/",
                                 "ftp://::1/",
                                 "ftp://h/a%2",
                                 "ftp://h/a%zz",
                                 "ftp://h/a%0D%0ADELE%20b",
                                 "ftp://h/a%00b",
                                 "ftp://h/a\r\nDELE b",
                                 "ftp://u:p%0Aw@h/",
                                 "ftp://h/%FF%FE"})
            Row(text, QString::fromUtf8(text));
    }

    void refusesBadUrls()
    {
        QFETCH(QString, text);
        const CFtpUrl url = CFtpUrl::Parse(text);
        QVERIFY(!url.IsValid());
        QVERIFY(!url.Error().isEmpty());
    }

    void displayHidesThePassword()
    {
        const CFtpUrl url = CFtpUrl::Parse(QStringLiteral("ftpes://b%40b:sekrit@[::1]:2121/a%20b"));
        QVERIFY2(url.IsValid(), qPrintable(url.Error()));
        QCOMPARE(url.Display(), QStringLiteral("ftpes://b%40b@[::1]:2121/a b"));
    }

    void proxyParsesEachKind_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<int>("type");
        QTest::addColumn<QStringList>("parts"); // host, port, user, password, display
        Row("socks4", "socks4://10.0.0.1:1081", 1,
            QStringList{"10.0.0.1", "1081", "", "", "socks4://10.0.0.1:1081"});
        Row("socks5, log-in", "socks5://u:p@proxy", 2,
            QStringList{"proxy", "0", "u", "p", "socks5://u@proxy"});
        Row("http, escapes", "HTTP://us%40er:p%3Aw%20d@proxy.example:3128/", 3,
            QStringList{"proxy.example", "3128", "us@er", "p:w d", "http://us%40er@proxy.example:3128"});
        Row("relay", "relay://gateway", 4, QStringList{"gateway", "0", "", "", "relay://gateway"});
        Row("socks4a, user only", "socks4a://alice@h:1080", 5,
            QStringList{"h", "1080", "alice", "", "socks4a://alice@h:1080"});
        Row("ftp-site, IPv6", "ftp-site://u:p@[::1]:2121", 100,
            QStringList{"::1", "2121", "u", "p", "ftp-site://u@[::1]:2121"});
        Row("ftp-open", "ftp-open://fw", 101, QStringList{"fw", "0", "", "", "ftp-open://fw"});
        Row("ftp-user, @ in password", "ftp-user://u:a@b@fw:21", 102,
            QStringList{"fw", "21", "u", "a@b", "ftp-user://u@fw:21"});
    }

    void proxyParsesEachKind()
    {
        QFETCH(QString, text);
        QFETCH(int, type);
        QFETCH(QStringList, parts);
        const CProxyUrl url = CProxyUrl::Parse(text);
        QVERIFY2(url.IsValid(), qPrintable(url.Error()));
        QCOMPARE(url.Type(), type);
        QCOMPARE(
            QStringList({url.Host(), QString::number(url.Port()), url.User(), url.Password(), url.Display()}),
            parts);
    }

    // The reason names the fault and never the password.
    void proxyRefusesBadUrls_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("problem");
        Row("unknown scheme", "socks6://user:secret@h:1080", "must start with");
        Row("no scheme", "user:secret@h:1080", "must start with");
        Row("port 0", "socks5://user:secret@h:0", "bad port");
        Row("port too large", "http://user:secret@h:65536", "bad port");
        Row("port not a number", "http://user:secret@h:80a", "bad port");
        Row("empty port", "relay://user:secret@h:", "port is empty");
        Row("no host", "socks5://user:secret@:1080", "host name");
        Row("a path", "ftp-site://user:secret@h/dir", "no path");
        Row("line end in the user", "socks4://us%0Aer:secret@h", "bad escape");
        Row("broken escape", "socks4a://user:secret%2@h", "bad escape");
    }

    void proxyRefusesBadUrls()
    {
        QFETCH(QString, text);
        QFETCH(QString, problem);
        const CProxyUrl url = CProxyUrl::Parse(text);
        QVERIFY(!url.IsValid());
        QVERIFY2(url.Error().contains(problem) && !url.Error().contains(QStringLiteral("secret")),
                 qPrintable(url.Error()));
    }

    void proxyReplacesEveryProperty()
    {
        CConnectionTarget target;
        target.proxy = {ProxyType::HttpConnect, "from settings", 8080, "settings login", "settings password"};
        CProxyUrl::Parse(QStringLiteral("socks5://h")).ApplyTo(target);
        QCOMPARE(target.proxy.type, ProxyType::Socks5);
        QCOMPARE(target.proxy.host, QByteArray("h"));
        QCOMPARE(target.proxy.port, 0);
        QVERIFY(target.proxy.user.isEmpty() && target.proxy.password.isEmpty());
    }
};

QTEST_MAIN(TestFtpUrl)
#include "tst_FtpUrl.moc"
