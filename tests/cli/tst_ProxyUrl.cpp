#include "cli/ProxyUrl.h"

#include "engine/ConnectionTarget.h"

#include <QTest>

class TestProxyUrl : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void parsesEachKind_data();
    void parsesEachKind();
    void replacesEveryProxyProperty();
};

void TestProxyUrl::parsesEachKind_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<int>("type");
    QTest::addColumn<QString>("host");
    QTest::addColumn<int>("port");
    QTest::addColumn<QString>("user");
    QTest::addColumn<QString>("password");
    QTest::addColumn<QString>("display");
    QTest::newRow("socks4") << "socks4://10.0.0.1:1081" << 1 << "10.0.0.1" << 1081 << ""
                            << ""
                            << "socks4://10.0.0.1:1081";
    QTest::newRow("socks5, log-in") << "socks5://u:p@proxy" << 2 << "proxy" << 0 << "u"
                                    << "p"
                                    << "socks5://u@proxy";
    QTest::newRow("http, escapes") << "HTTP://us%40er:p%3Aw%20d@proxy.example:3128/" << 3 << "proxy.example"
                                   << 3128 << "us@er"
                                   << "p:w d"
                                   << "http://us%40er@proxy.example:3128";
    QTest::newRow("relay") << "relay://gateway" << 4 << "gateway" << 0 << ""
                           << ""
                           << "relay://gateway";
    QTest::newRow("socks4a, user only") << "socks4a://alice@h:1080" << 5 << "h" << 1080 << "alice"
                                        << ""
                                        << "socks4a://alice@h:1080";
    QTest::newRow("ftp-site, IPv6") << "ftp-site://u:p@[::1]:2121" << 100 << "::1" << 2121 << "u"
                                    << "p"
                                    << "ftp-site://u@[::1]:2121";
    QTest::newRow("ftp-open") << "ftp-open://fw" << 101 << "fw" << 0 << ""
                              << ""
                              << "ftp-open://fw";
    QTest::newRow("ftp-user, @ in password") << "ftp-user://u:a@b@fw:21" << 102 << "fw" << 21 << "u"
                                             << "a@b"
                                             << "ftp-user://u@fw:21";
}

void TestProxyUrl::parsesEachKind()
{
    QFETCH(QString, text);
    QFETCH(int, type);
    QFETCH(QString, host);
    QFETCH(int, port);
    QFETCH(QString, user);
    QFETCH(QString, password);
    QFETCH(QString, display);
    const CProxyUrl url = CProxyUrl::Parse(text);
    QVERIFY2(url.IsValid(), qPrintable(url.Error()));
    QCOMPARE(url.Type(), type);
    QCOMPARE(url.Host(), host);
    QCOMPARE(url.Port(), port);
    QCOMPARE(url.User(), user);
    QCOMPARE(url.Password(), password);
    QCOMPARE(url.Display(), display);
}

void TestProxyUrl::replacesEveryProxyProperty()
{
    CConnectionTarget target;
    target.proxy = {ProxyType::HttpConnect, "from settings", 8080, "settings login", "settings password"};
    CProxyUrl::Parse(QStringLiteral("socks5://h")).ApplyTo(target);
    QCOMPARE(target.proxy.type, ProxyType::Socks5);
    QCOMPARE(target.proxy.host, QByteArray("h"));
    QCOMPARE(target.proxy.port, 0);
    QCOMPARE(target.proxy.user, QByteArray());
    QCOMPARE(target.proxy.password, QByteArray());
}

QTEST_GUILESS_MAIN(TestProxyUrl)
#include "tst_ProxyUrl.moc"
