#include "cli/ProxyUrl.h"
#include "cli/TestRows.h"

#include "engine/ConnectionTarget.h"

#include <QTest>

class TestProxyUrl : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void parsesEachKind_data()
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

    void parsesEachKind()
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
    void refusesBadUrls_data()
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

    void refusesBadUrls()
    {
        QFETCH(QString, text);
        QFETCH(QString, problem);
        const CProxyUrl url = CProxyUrl::Parse(text);
        QVERIFY(!url.IsValid());
        QVERIFY2(url.Error().contains(problem) && !url.Error().contains(QStringLiteral("secret")),
                 qPrintable(url.Error()));
    }

    void replacesEveryProxyProperty()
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

QTEST_GUILESS_MAIN(TestProxyUrl)
#include "tst_ProxyUrl.moc"
