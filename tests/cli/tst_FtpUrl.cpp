#include "cli/FtpUrl.h"
#include "cli/TestRows.h"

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
};

QTEST_MAIN(TestFtpUrl)
#include "tst_FtpUrl.moc"
