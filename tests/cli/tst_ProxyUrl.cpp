#include "cli/ProxyUrl.h"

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
        QTest::newRow("socks4") << "socks4://10.0.0.1:1081" << 1
                                << QStringList{"10.0.0.1", "1081", "", "", "socks4://10.0.0.1:1081"};
        QTest::newRow("socks5, log-in")
            << "socks5://u:p@proxy" << 2 << QStringList{"proxy", "0", "u", "p", "socks5://u@proxy"};
        QTest::newRow("http, escapes")
            << "HTTP://us%40er:p%3Aw%20d@proxy.example:3128/" << 3
            << QStringList{"proxy.example", "3128", "us@er", "p:w d", "http://us%40er@proxy.example:3128"};
        QTest::newRow("relay") << "relay://gateway" << 4
                               << QStringList{"gateway", "0", "", "", "relay://gateway"};
        QTest::newRow("socks4a, user only")
            << "socks4a://alice@h:1080" << 5
            << QStringList{"h", "1080", "alice", "", "socks4a://alice@h:1080"};
        QTest::newRow("ftp-site, IPv6") << "ftp-site://u:p@[::1]:2121" << 100
                                        << QStringList{"::1", "2121", "u", "p", "ftp-site://u@[::1]:2121"};
        QTest::newRow("ftp-open") << "ftp-open://fw" << 101
                                  << QStringList{"fw", "0", "", "", "ftp-open://fw"};
        QTest::newRow("ftp-user, @ in password")
            << "ftp-user://u:a@b@fw:21" << 102 << QStringList{"fw", "21", "u", "a@b", "ftp-user://u@fw:21"};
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
