#include "app/Profile.h"
#include "platform/SingleInstance.h"
#include "sites/SiteList.h"
#include "ui/ChildFrame.h"
#include "ui/FTPClientDoc.h"
#include "ui/FTPClientView.h"
#include "ui/MainFrame.h"
#include "ui/Translations.h"
#include "ui/ZentravaApp.h"

#include "ModalAnswerer.h"

#include <QLocalSocket>

#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

using namespace Qt::StringLiterals;

namespace
{

const QString kSettings = u"Settings"_s;
constexpr int kWaitMs = 5000;

CChildFrame* WindowAt(CMainFrame* frame, int index)
{
    const QList<QMdiSubWindow*> windows = frame->MdiArea()->subWindowList(QMdiArea::CreationOrder);
    return windows.size() > index ? qobject_cast<CChildFrame*>(windows[index]->widget()) : nullptr;
}

QString UniqueName(const char* tag)
{
    return u"zentrava-test-%1-%2"_s.arg(QLatin1String(tag)).arg(getpid());
}

// Runs the work on its own thread while this one keeps handling events, as a second start blocks until
// the first one answers.
void RunBeside(const std::function<void()>& work)
{
    std::unique_ptr<QThread> thread(QThread::create(work));
    thread->start();
    while (!thread->wait(10))
        QCoreApplication::processEvents();
}

bool SendFromOtherThread(const QString& name, const QStringList& arguments)
{
    bool delivered = false;
    RunBeside([&] { delivered = CSingleInstance::SendToRunning(name, arguments, kWaitMs); });
    return delivered;
}

// A socket file as a crashed program leaves it: bound once, never listened on, never removed.
bool LeaveStaleSocket(const QString& path)
{
    const int fd = ::socket(AF_UNIX, SOCK_STREAM, 0);
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    const QByteArray encoded = QFile::encodeName(path);
    if (fd < 0 || size_t(encoded.size()) >= sizeof(address.sun_path))
        return false;
    memcpy(address.sun_path, encoded.constData(), encoded.size());
    const bool bound = ::bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof(address)) == 0;
    ::close(fd);
    return bound;
}

} // namespace

class TestStartup : public QObject
{
    Q_OBJECT

    std::unique_ptr<QTemporaryDir> m_home;
    // The windows opened here try to connect to servers that do not exist: their questions are cancelled.
    CModalAnswerer m_answerer;

private Q_SLOTS:
    void initTestCase() { QVERIFY(CTranslations::Install(*qApp)); }
    void init()
    {
        m_home = std::make_unique<QTemporaryDir>();
        qputenv("ZENTRAVA_HOME", m_home->path().toUtf8());
        WriteProfileInt(kSettings, u"ConnectionTimeout"_s, 2);
    }
    void cleanup()
    {
        qunsetenv("ZENTRAVA_HOME");
        m_home.reset();
    }

    void firstWindowFollowsCommandLineAndLastSite_data()
    {
        QTest::addColumn<QString>("argument");
        QTest::addColumn<int>("startupOption");
        QTest::addColumn<QString>("lastSite");
        QTest::addColumn<QString>("target");
        QTest::addColumn<QString>("title");
        const QString site = u"工作\\備份主機"_s;
        const QString address = u"ftpes://127.0.0.1:2121/pub"_s;
        const QString none = u"尚未連線"_s;
        QTest::newRow("option 0 ignores last site") << QString() << 0 << site << QString() << none;
        QTest::newRow("last site") << QString() << 1 << site << site << u"備份主機"_s;
        QTest::newRow("empty last site") << QString() << 1 << QString() << QString() << none;
        QTest::newRow("address beats last site") << address << 1 << site << address << none;
        QTest::newRow("site path argument") << u"家\\NAS"_s << 1 << site << u"家\\NAS"_s << u"NAS"_s;
    }
    void firstWindowFollowsCommandLineAndLastSite()
    {
        QFETCH(QString, argument);
        QFETCH(int, startupOption);
        QFETCH(QString, lastSite);
        WriteProfileInt(kSettings, u"StartupOption"_s, startupOption);
        WriteProfileString(kSettings, u"LastSite"_s, lastSite);
        CZentravaApp program;
        QStringList arguments{u"zentrava"_s};
        if (!argument.isEmpty())
            arguments << argument;
        program.InitInstance(arguments);
        CMainFrame* frame = program.MainFrame();
        QVERIFY(frame->isVisible());
        QCOMPARE(frame->MdiArea()->subWindowList().size(), 1);
        QTEST(WindowAt(frame, 0)->Doc()->Target(), "target");
        QTEST(WindowAt(frame, 0)->windowTitle(), "title");
    }

    void firstStartWithoutSitesOpensWizard()
    {
        {
            CZentravaApp program;
            program.InitInstance({u"zentrava"_s});
            // Offered once the frame's event loop runs: the wizard, cancelled here, stores nothing.
            QVERIFY(m_answerer.Seen().isEmpty());
            QTRY_VERIFY(m_answerer.Seen().contains(u"Connection Wizard"_s));
            QVERIFY(!QFile::exists(m_home->filePath(u"sites.xml"_s)));
        }
        CSiteList sites;
        QVERIFY(!sites.LoadSites());
        QVERIFY(sites.SaveSites());
        const qsizetype seen = m_answerer.Seen().size();
        CZentravaApp program;
        program.InitInstance({u"zentrava"_s});
        QTest::qWait(300);
        QCOMPARE(m_answerer.Seen().size(), seen);
    }

    void secondStartOpensWindowInRunningProgram()
    {
        const QString name = UniqueName("start");
        CZentravaApp running;
        QCOMPARE(running.Start({u"zentrava"_s}, name), CZentravaApp::StartResult::Run);
        CMainFrame* frame = running.MainFrame();
        frame->showMinimized();
        const QString address = u"sftp://tester@127.0.0.1:2222/home"_s;
        QVERIFY(SendFromOtherThread(name, {address}));
        QTRY_COMPARE(frame->MdiArea()->subWindowList().size(), 2);
        QCOMPARE(WindowAt(frame, 1)->Doc()->Target(), address);
        QVERIFY(!frame->isMinimized() && frame->isVisible());
    }

    void handedOverAddressHidesPassword_data()
    {
        QTest::addColumn<QString>("address");
        QTest::addColumn<QString>("shown");
        QTest::newRow("ftp") << u"ftp://user:secret@127.0.0.1:2121/"_s << u"ftp://user@127.0.0.1:2121/"_s;
        QTest::newRow("sftp") << u"sftp://u:secret@[::1]/x"_s << u"sftp://u@[::1]/x"_s;
        QTest::newRow("unreadable") << u"ftp://us er:secret@127.0.0.1:99999/"_s
                                    << u"ftp://127.0.0.1:99999/"_s;
        QTest::newRow("site path") << u"a\\b@c"_s << u"a\\b@c"_s;
    }
    void handedOverAddressHidesPassword()
    {
        QFETCH(QString, address);
        CMainFrame frame;
        frame.HandOver({address});
        QTEST(CFTPClientDoc::DisplayTarget(address), "shown");
        QVERIFY(!WindowAt(&frame, 0)->windowTitle().contains(u"secret"_s));
    }

    // What later starts hand over reaches the listener as it was sent, also over a crashed program's
    // socket file; a second listener is refused while the first runs.
    void handsArgumentsToRunningInstance_data()
    {
        QTest::addColumn<QStringList>("arguments");
        QTest::addColumn<bool>("stale");
        QTest::newRow("address") << QStringList{u"ftp://user@127.0.0.1:2121/pub"_s} << false;
        QTest::newRow("site path") << QStringList{u"工作\\備份主機"_s} << false;
        QTest::newRow("nothing") << QStringList{} << false;
        QTest::newRow("empty and several, stale socket")
            << QStringList{QString(), u"sftp://127.0.0.1/"_s} << true;
    }
    void handsArgumentsToRunningInstance()
    {
        QFETCH(QStringList, arguments);
        QFETCH(bool, stale);
        const QString name = UniqueName(stale ? "stale" : "handover");
        QVERIFY(!CSingleInstance::SendToRunning(name, {u"x"_s}, 1000));
        if (stale)
        {
            const QString path = QDir::temp().filePath(name);
            QFile::remove(path);
            QVERIFY(LeaveStaleSocket(path) && QFile::exists(path));
        }
        CSingleInstance running(name);
        QVERIFY(running.Listen());
        CSingleInstance second(name);
        QVERIFY(!second.Listen());
        QSignalSpy received(&running, &CSingleInstance::MessageReceived);
        QVERIFY(SendFromOtherThread(running.ServerName(), arguments));
        QTRY_COMPARE(received.size(), 1);
        QCOMPARE(received.at(0).at(0).toStringList(), arguments);
    }

    void oversizedMessageIsRefused()
    {
        CSingleInstance running(UniqueName("large"));
        QVERIFY(running.Listen());
        QSignalSpy received(&running, &CSingleInstance::MessageReceived);
        const QString huge(int(CSingleInstance::kMessageLimit) + 1, u'a');
        QVERIFY(!SendFromOtherThread(running.ServerName(), {huge}));
        // A peer that claims a huge message is cut off without being read.
        bool answered = true;
        RunBeside(
            [&]
            {
                QLocalSocket socket;
                socket.connectToServer(running.ServerName());
                if (!socket.waitForConnected(kWaitMs))
                    return;
                QByteArray header(4, '\0');
                qToBigEndian(quint32(CSingleInstance::kMessageLimit + 1), header.data());
                socket.write(header);
                socket.waitForBytesWritten(kWaitMs);
                answered = socket.waitForReadyRead(kWaitMs) && socket.bytesAvailable() > 0;
            });
        QVERIFY(!answered);
        QCOMPARE(received.size(), 0);
    }

    // One listener per settings folder, in a folder only the user can read.
    void serverNameDependsOnSettingsHome()
    {
        const QString first = CSingleInstance::DefaultServerName();
        qputenv("ZENTRAVA_HOME", "/tmp/zentrava-home-b");
        QVERIFY(first != CSingleInstance::DefaultServerName());
        const QFileInfo folder(QFileInfo(first).absolutePath());
        QCOMPARE(folder.absoluteFilePath(),
                 QStandardPaths::writableLocation(QStandardPaths::RuntimeLocation));
        QCOMPARE(folder.ownerId(), getuid());
        QCOMPARE(folder.permissions() & (QFile::ReadGroup | QFile::ReadOther | QFile::WriteOther),
                 QFile::Permissions());
    }
};

QTEST_MAIN(TestStartup)
#include "tst_startup.moc"
