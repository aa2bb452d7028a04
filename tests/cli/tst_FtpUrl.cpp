#include "cli/FtpUrl.h"
#include "cli/ProxyUrl.h"
#include "support/Rows.h"
#include "transfer/TransferShares.h"

#include "engine/ConnectionTarget.h"

#include <QTest>

Q_DECLARE_METATYPE(FtpProtocol)

class TestFtpUrl : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    // A URL is shown as Display() and its password ("-" when it names none); parsed empty: refused.
    void parsesUrls_data()
    {
        Columns<QString, FtpProtocol, QString>({"text", "protocol", "parsed"});
        const auto ftp = FtpProtocol::Ftp;
        Row("bare host", "ftp://example.org", ftp, "ftp://example.org:21/ -");
        Row("root slash", "ftp://example.org/", ftp, "ftp://example.org:21/ -");
        Row("explicit TLS", "ftpes://h/a.txt", FtpProtocol::ExplicitTls, "ftpes://h:21/a.txt -");
        Row("implicit TLS", "ftps://h/a.txt", FtpProtocol::ImplicitTls, "ftps://h:990/a.txt -");
        Row("sftp", "sftp://bob@h/a.txt", FtpProtocol::Sftp, "sftp://bob@h:22/a.txt -");
        Row("scheme case", "FTPES://h:2121/x", FtpProtocol::ExplicitTls, "ftpes://h:2121/x -");
        Row("user and password", "ftp://bob:s3cret@10.0.0.1:2121/d/f", ftp,
            "ftp://bob@10.0.0.1:2121/d/f s3cret");
        Row("empty password", "ftp://bob:@h/f", ftp, "ftp://bob@h:21/f ");
        Row("escaped user info", "ftp://a%40b:p%3Aw%40%25@h/", ftp, "ftp://a%40b@h:21/ p:w@%");
        Row("raw @ in password, last @ ends it", "ftp://u:p@ss@h/", ftp, "ftp://u@h:21/ p@ss");
        Row("escaped path", "ftp://h/sub%20dir/%E4%B8%AD%E6%96%87.txt", ftp, "ftp://h:21/sub dir/中文.txt -");
        Row("absolute path", "ftp://h//etc/motd", ftp, "ftp://h:21//etc/motd -");
        Row("escaped absolute path", "ftp://h/%2Fetc/motd", ftp, "ftp://h:21//etc/motd -");
        Row("folder", "ftp://h/a/b/", ftp, "ftp://h:21/a/b/ -");
        Row("IPv6", "ftps://u:p@[2001:db8::7]:9990/", FtpProtocol::ImplicitTls,
            "ftps://u@[2001:db8::7]:9990/ p");
        Row("highest port", "ftp://h:65535", ftp, "ftp://h:65535/ -");
        const QStringList refused =
            QStringList{"example.org/file", "scp://h/",     "ftp:/h/",    "ftp:///file",
                        "ftp://u:p@/x",     "ftp://:pw@h/", "ftp://h:0/", "ftp://h:65536/",
                        "ftp://h:21a/",     "ftp://h:+21/", "ftp://h:/"} +
            QStringList{"ftp://my host/", "ftp://[::1/", "ftp://[::g1]/", "ftp://[::1]x/",
                        "ftp://::1/",     "ftp://h/a%2", "ftp://h/a%zz",  "ftp://h/a%00b"} +
            QStringList{"ftp://h/a%0D%0ADELE%20b", "ftp://u:p%0Aw@h/", "ftp://h/%FF%FE"};
        for (const QString& text : refused)
            Row(qPrintable(text), text, ftp, QString());
        Row("empty", "", ftp, QString());
        Row("line end", "ftp://h/a\r\nDELE b", ftp, QString());
    }

    void parsesUrls()
    {
        QFETCH(QString, text);
        QFETCH(FtpProtocol, protocol);
        QFETCH(QString, parsed);
        const CFtpUrl url = CFtpUrl::Parse(text);
        QCOMPARE(url.IsValid(), !parsed.isEmpty());
        QCOMPARE(url.Error().isEmpty(), url.IsValid());
        if (!url.IsValid())
            return;
        QCOMPARE(url.Protocol(), protocol);
        QCOMPARE(url.Display() + u' ' + (url.HasPassword() ? url.Password() : "-"), parsed);
    }

    // A proxy is shown as Display(), its port and its password; type 0: refused, for the reason given,
    // never showing the password.
    void parsesProxies_data()
    {
        Columns<QString, int, QString>({"text", "type", "parsed"});
        Row("socks4", "socks4://10.0.0.1:1081", 1, "socks4://10.0.0.1:1081 1081 ");
        Row("socks5, log-in", "socks5://u:p@proxy", 2, "socks5://u@proxy 0 p");
        Row("http, escapes", "HTTP://us%40er:p%3Aw%20d@proxy.example:3128/", 3,
            "http://us%40er@proxy.example:3128 3128 p:w d");
        Row("relay", "relay://gateway", 4, "relay://gateway 0 ");
        Row("socks4a, user only", "socks4a://alice@h:1080", 5, "socks4a://alice@h:1080 1080 ");
        Row("ftp-site, IPv6", "ftp-site://u:p@[::1]:2121", 100, "ftp-site://u@[::1]:2121 2121 p");
        Row("ftp-open", "ftp-open://fw", 101, "ftp-open://fw 0 ");
        Row("ftp-user, @ in password", "ftp-user://u:a@b@fw:21", 102, "ftp-user://u@fw:21 21 a@b");
        Row("unknown scheme", "socks6://user:secret@h:1080", 0, "must start with");
        Row("port 0", "socks5://user:secret@h:0", 0, "bad port");
        Row("port too large", "http://user:secret@h:65536", 0, "bad port");
        Row("port not a number", "http://user:secret@h:80a", 0, "bad port");
        Row("empty port", "relay://user:secret@h:", 0, "port is empty");
        Row("no host", "socks5://user:secret@:1080", 0, "host name");
        Row("a path", "ftp-site://user:secret@h/dir", 0, "no path");
        Row("line end in the user", "socks4://us%0Aer:secret@h", 0, "bad escape");
        Row("broken escape", "socks4a://user:secret%2@h", 0, "bad escape");
    }

    void parsesProxies()
    {
        QFETCH(QString, text);
        QFETCH(int, type);
        QFETCH(QString, parsed);
        const CProxyUrl url = CProxyUrl::Parse(text);
        QVERIFY2(url.IsValid() == (type != 0) && !url.Error().contains("secret"), qPrintable(url.Error()));
        if (type == 0)
        {
            QVERIFY2(url.Error().contains(parsed), qPrintable(url.Error()));
            return;
        }
        QCOMPARE(url.Type(), type);
        QCOMPARE(url.Display() + u' ' + QString::number(url.Port()) + u' ' + url.Password(), parsed);
    }

    void proxyReplacesEveryProperty()
    {
        CConnectionTarget target;
        target.proxy = {ProxyType::HttpConnect, "from settings", 8080, "settings login", "settings password"};
        CProxyUrl::Parse(QStringLiteral("socks5://h")).ApplyTo(target);
        QVERIFY(target.proxy.type == ProxyType::Socks5 && target.proxy.host == "h" &&
                target.proxy.port == 0 && target.proxy.user.isEmpty() && target.proxy.password.isEmpty());
    }

    void sharesKeepEveryFileInOrder_data()
    {
        Columns<QList<qint64>, int, QList<int>>({"sizes", "count", "shareSizes"});
        Row("no files", QList<qint64>{}, 4, QList<int>{});
        Row("fewer files than jobs", QList<qint64>{5, 0, 7}, 8, QList<int>{1, 1, 1});
        Row("one job", QList<qint64>{1, 2, 3, 4, 5}, 1, QList<int>{5});
        Row("no count", QList<qint64>{1, 2}, 0, QList<int>{2});
        Row("huge first file", QList<qint64>{1LL << 40, 1, 1, 1, 1}, 3, QList<int>{1, 1, 3});
        Row("huge last file", QList<qint64>{1, 1, 1, 1, 1LL << 40}, 3, QList<int>{3, 1, 1});
        Row("unknown sizes", QList<qint64>(6, -1), 3, QList<int>{2, 2, 2});
        Row("even files", QList<qint64>(1000, 8192), 4, QList<int>{250, 250, 250, 250});
        // One 100 MiB file amid small ones makes a share of its own end; the rest share the others.
        QList<qint64> large(40, 1024);
        large.insert(20, 100LL * 1024 * 1024);
        Row("a large file weighs more than its count", large, 2, QList<int>{21, 20});
    }

    // Files named "0", "1", ... with the sizes given come out in their order, cut into shares.
    void sharesKeepEveryFileInOrder()
    {
        QFETCH(QList<qint64>, sizes);
        QFETCH(int, count);
        QFETCH(QList<int>, shareSizes);
        QList<CTransferEntry> files;
        QStringList all;
        for (qsizetype i = 0; i < sizes.size(); ++i)
        {
            files.append({QString::number(i), 0, sizes[i], {}});
            all.append(QString::number(i));
        }
        QList<int> sizesOut;
        QStringList names;
        for (const QList<CTransferEntry>& share : ShareOut(files, count))
        {
            sizesOut.append(int(share.size()));
            for (const CTransferEntry& file : share)
                names.append(file.name);
        }
        QCOMPARE(sizesOut, shareSizes);
        QCOMPARE(names, all);
    }
};

QTEST_MAIN(TestFtpUrl)
#include "tst_FtpUrl.moc"
