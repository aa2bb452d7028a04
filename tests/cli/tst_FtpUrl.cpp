#include "cli/FtpUrl.h"

#include <QTest>

Q_DECLARE_METATYPE(FtpProtocol)

class TestFtpUrl : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void parsesGoodUrls_data();
    void parsesGoodUrls();
    void refusesBadUrls_data();
    void refusesBadUrls();
    void displayHidesThePassword();
};

void TestFtpUrl::parsesGoodUrls_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<FtpProtocol>("protocol");
    QTest::addColumn<QString>("host");
    QTest::addColumn<int>("port");
    QTest::addColumn<QString>("user");     // "-" when none is given
    QTest::addColumn<QString>("password"); // "-" when none is given
    QTest::addColumn<QString>("path");

    QTest::newRow("bare host") << "ftp://example.org" << FtpProtocol::Ftp << "example.org" << 21 << "-"
                               << "-"
                               << "";
    QTest::newRow("root slash") << "ftp://example.org/" << FtpProtocol::Ftp << "example.org" << 21 << "-"
                                << "-"
                                << "";
    QTest::newRow("explicit TLS default port")
        << "ftpes://h/a.txt" << FtpProtocol::ExplicitTls << "h" << 21 << "-"
        << "-"
        << "a.txt";
    QTest::newRow("implicit TLS default port")
        << "ftps://h/a.txt" << FtpProtocol::ImplicitTls << "h" << 990 << "-"
        << "-"
        << "a.txt";
    QTest::newRow("sftp default port") << "sftp://bob@h/a.txt" << FtpProtocol::Sftp << "h" << 22 << "bob"
                                       << "-"
                                       << "a.txt";
    QTest::newRow("scheme case") << "FTPES://h:2121/x" << FtpProtocol::ExplicitTls << "h" << 2121 << "-"
                                 << "-"
                                 << "x";
    QTest::newRow("user and password")
        << "ftp://bob:s3cret@10.0.0.1:2121/dir/f" << FtpProtocol::Ftp << "10.0.0.1" << 2121 << "bob"
        << "s3cret"
        << "dir/f";
    QTest::newRow("user only") << "ftp://bob@h/f" << FtpProtocol::Ftp << "h" << 21 << "bob"
                               << "-"
                               << "f";
    QTest::newRow("empty password") << "ftp://bob:@h/f" << FtpProtocol::Ftp << "h" << 21 << "bob"
                                    << ""
                                    << "f";
    QTest::newRow("escaped user info")
        << "ftp://a%40b:p%3Aw%40%25@h/" << FtpProtocol::Ftp << "h" << 21 << "a@b"
        << "p:w@%"
        << "";
    QTest::newRow("raw @ in password, last @ ends it")
        << "ftp://u:p@ss@h/" << FtpProtocol::Ftp << "h" << 21 << "u"
        << "p@ss"
        << "";
    QTest::newRow("escaped path, spaces and CJK")
        << "ftp://h/sub%20dir/%E4%B8%AD%E6%96%87.txt" << FtpProtocol::Ftp << "h" << 21 << "-"
        << "-" << QStringLiteral("sub dir/中文.txt");
    QTest::newRow("raw CJK path") << QStringLiteral("ftp://h/資料夾/檔 案") << FtpProtocol::Ftp << "h" << 21
                                  << "-"
                                  << "-" << QStringLiteral("資料夾/檔 案");
    QTest::newRow("absolute path") << "ftp://h//etc/motd" << FtpProtocol::Ftp << "h" << 21 << "-"
                                   << "-"
                                   << "/etc/motd";
    QTest::newRow("escaped absolute path") << "ftp://h/%2Fetc/motd" << FtpProtocol::Ftp << "h" << 21 << "-"
                                           << "-"
                                           << "/etc/motd";
    QTest::newRow("folder") << "ftp://h/a/b/" << FtpProtocol::Ftp << "h" << 21 << "-"
                            << "-"
                            << "a/b/";
    QTest::newRow("IPv6") << "ftp://[::1]/f" << FtpProtocol::Ftp << "::1" << 21 << "-"
                          << "-"
                          << "f";
    QTest::newRow("IPv6 with port and user")
        << "ftps://u:p@[2001:db8::7]:9990/" << FtpProtocol::ImplicitTls << "2001:db8::7" << 9990 << "u"
        << "p"
        << "";
    QTest::newRow("IPv4-mapped IPv6")
        << "ftp://[::ffff:127.0.0.1]:21/" << FtpProtocol::Ftp << "::ffff:127.0.0.1" << 21 << "-"
        << "-"
        << "";
    QTest::newRow("highest port") << "ftp://h:65535" << FtpProtocol::Ftp << "h" << 65535 << "-"
                                  << "-"
                                  << "";
}

void TestFtpUrl::parsesGoodUrls()
{
    QFETCH(QString, text);
    QFETCH(FtpProtocol, protocol);
    QFETCH(QString, host);
    QFETCH(int, port);
    QFETCH(QString, user);
    QFETCH(QString, password);
    QFETCH(QString, path);
    const CFtpUrl url = CFtpUrl::Parse(text);
    QVERIFY2(url.IsValid(), qPrintable(url.Error()));
    QCOMPARE(url.Protocol(), protocol);
    QCOMPARE(url.Host(), host);
    QCOMPARE(url.Port(), port);
    QCOMPARE(url.HasUser() ? url.User() : QStringLiteral("-"), user);
    QCOMPARE(url.HasPassword() ? url.Password() : QStringLiteral("-"), password);
    QCOMPARE(url.Path(), path);
}

void TestFtpUrl::refusesBadUrls_data()
{
    QTest::addColumn<QString>("text");
    QTest::newRow("empty") << "";
    QTest::newRow("no scheme") << "example.org/file";
    QTest::newRow("other scheme") << "scp://h/";
    QTest::newRow("http") << "http://h/";
    QTest::newRow("one slash") << "ftp:/h/";
    QTest::newRow("no host") << "ftp:///file";
    QTest::newRow("only user info") << "ftp://u:p@/x";
    QTest::newRow("empty user") << "ftp://:pw@h/";
    QTest::newRow("port zero") << "ftp://h:0/";
    QTest::newRow("port too big") << "ftp://h:65536/";
    QTest::newRow("port not a number") << "ftp://h:21a/";
    QTest::newRow("port with sign") << "ftp://h:+21/";
    QTest::newRow("empty port") << "ftp://h:/";
    QTest::newRow("space in host") << "ftp://my host/";
    QTest::newRow("unclosed IPv6") << "ftp://[::1/";
    QTest::newRow("IPv6 with letters") << "ftp://[::g1]/";
    QTest::newRow("IPv6 junk after") << "ftp://[::1]x/";
    QTest::newRow("IPv6 empty port") << "ftp://[::1]:/";
    QTest::newRow("bare IPv6") << "ftp://::1/";
    QTest::newRow("broken escape") << "ftp://h/a%2";
    QTest::newRow("bad hex escape") << "ftp://h/a%zz";
    QTest::newRow("escaped line end") << "ftp://h/a%0D%0ADELE%20b";
    QTest::newRow("escaped NUL") << "ftp://h/a%00b";
    QTest::newRow("raw line end") << "ftp://h/a\r\nDELE b";
    QTest::newRow("line end in password") << "ftp://u:p%0Aw@h/";
    QTest::newRow("escape that is not UTF-8") << "ftp://h/%FF%FE";
}

void TestFtpUrl::refusesBadUrls()
{
    QFETCH(QString, text);
    const CFtpUrl url = CFtpUrl::Parse(text);
    QVERIFY(!url.IsValid());
    QVERIFY(!url.Error().isEmpty());
}

void TestFtpUrl::displayHidesThePassword()
{
    const CFtpUrl url = CFtpUrl::Parse(QStringLiteral("ftpes://b%40b:sekrit@[::1]:2121/a%20b"));
    QVERIFY2(url.IsValid(), qPrintable(url.Error()));
    QCOMPARE(url.Display(), QStringLiteral("ftpes://b%40b@[::1]:2121/a b"));
    QVERIFY(!url.Display().contains(QStringLiteral("sekrit")));
}

QTEST_MAIN(TestFtpUrl)
#include "tst_FtpUrl.moc"
