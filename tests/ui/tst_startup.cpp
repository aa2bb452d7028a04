#include "app/Profile.h"
#include "platform/SingleInstance.h"
#include "sites/SiteList.h"
#include "ui/ChildFrame.h"
#include "ui/FTPClientDoc.h"
#include "ui/FTPClientView.h"
#include "ui/HelpFiles.h"
#include "ui/MainFrame.h"
#include "ui/MessageBox.h"
#include "ui/Translations.h"
#include "ui/ZentravaApp.h"

#include "ModalAnswerer.h"

#include <QAbstractButton>
#include <QApplication>
#include <QDir>
#include <QFile>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QTemporaryDir>
#include <QTest>
#include <QThread>
#include <QTimer>

#include <unistd.h>

namespace
{

const QString kSettings = QStringLiteral("Settings");

CChildFrame* WindowAt(CMainFrame* frame, int index)
{
    const QList<QMdiSubWindow*> windows = frame->MdiArea()->subWindowList(QMdiArea::CreationOrder);
    return windows.size() > index ? qobject_cast<CChildFrame*>(windows[index]->widget()) : nullptr;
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
        QVERIFY(m_home->isValid());
        qputenv("ZENTRAVA_HOME", m_home->path().toUtf8());
        WriteProfileInt(kSettings, QStringLiteral("ConnectionTimeout"), 2);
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
        const QString site = QStringLiteral("工作\\備份主機");
        const QString address = QStringLiteral("ftpes://127.0.0.1:2121/pub");
        QTest::newRow("first start") << QString() << 0 << QString() << QString()
                                     << QStringLiteral("尚未連線");
        QTest::newRow("option 0 ignores last site")
            << QString() << 0 << site << QString() << QStringLiteral("尚未連線");
        QTest::newRow("last site") << QString() << 1 << site << site << QStringLiteral("備份主機");
        QTest::newRow("empty last site")
            << QString() << 1 << QString() << QString() << QStringLiteral("尚未連線");
        QTest::newRow("address beats last site")
            << address << 1 << site << address << QStringLiteral("尚未連線");
        QTest::newRow("site path argument")
            << QStringLiteral("家\\NAS") << 1 << site << QStringLiteral("家\\NAS") << QStringLiteral("NAS");
    }

    void firstWindowFollowsCommandLineAndLastSite()
    {
        QFETCH(QString, argument);
        QFETCH(int, startupOption);
        QFETCH(QString, lastSite);
        QFETCH(QString, target);
        QFETCH(QString, title);
        WriteProfileInt(kSettings, QStringLiteral("StartupOption"), startupOption);
        WriteProfileString(kSettings, QStringLiteral("LastSite"), lastSite);

        CZentravaApp program;
        QStringList arguments{QStringLiteral("zentrava")};
        if (!argument.isEmpty())
            arguments << argument;
        program.InitInstance(arguments);

        CMainFrame* frame = program.MainFrame();
        QVERIFY(frame->isVisible());
        QCOMPARE(frame->MdiArea()->subWindowList().size(), 1);
        CChildFrame* window = WindowAt(frame, 0);
        QVERIFY(window);
        QCOMPARE(window->Doc()->Target(), target);
        QCOMPARE(window->windowTitle(), title);
        QVERIFY(window->View()->HasDisconnectedLook());
    }

    void applicationReadsTransferType()
    {
        WriteProfileInt(kSettings, QStringLiteral("TransferType"), 2);
        CZentravaApp program;
        QCOMPARE(CZentravaApp::Instance(), &program);
        program.InitInstance({QStringLiteral("zentrava")});
        QCOMPARE(program.TransferType(), 2);
        program.SetTransferType(1);
        QCOMPARE(GetProfileInt(kSettings, QStringLiteral("TransferType")), 1);
    }

    void firstStartWithoutSitesOpensWizard()
    {
        {
            CZentravaApp program;
            program.InitInstance({QStringLiteral("zentrava")});
            // Offered once the frame's event loop runs: the wizard, cancelled here, stores nothing.
            QVERIFY(m_answerer.Seen().isEmpty());
            QTRY_VERIFY(m_answerer.Seen().contains(QStringLiteral("Connection Wizard")));
            QVERIFY(!QFile::exists(m_home->filePath(QStringLiteral("sites.xml"))));
        }
        CSiteList sites;
        QVERIFY(!sites.LoadSites());
        QVERIFY(sites.SaveSites());
        const qsizetype seen = m_answerer.Seen().size();
        CZentravaApp program;
        program.InitInstance({QStringLiteral("zentrava")});
        QTest::qWait(300);
        QCOMPARE(m_answerer.Seen().size(), seen);
    }

    void secondStartOpensWindowInRunningProgram()
    {
        const QString name = QStringLiteral("zentrava-test-start-%1").arg(getpid());
        CZentravaApp running;
        QCOMPARE(running.Start({QStringLiteral("zentrava")}, name), CZentravaApp::StartResult::Run);
        CMainFrame* frame = running.MainFrame();
        frame->showMinimized();

        const QString address = QStringLiteral("sftp://tester@127.0.0.1:2222/home");
        bool delivered = false;
        std::unique_ptr<QThread> second(
            QThread::create([&] { delivered = CSingleInstance::SendToRunning(name, {address}, 5000); }));
        second->start();
        QTRY_COMPARE(frame->MdiArea()->subWindowList().size(), 2);
        while (!second->wait(10))
            QCoreApplication::processEvents();
        QVERIFY(delivered);
        QCOMPARE(WindowAt(frame, 1)->Doc()->Target(), address);
        QVERIFY(!frame->isMinimized());
        // The running program went on running.
        QVERIFY(frame->isVisible());
    }

    void handedOverAddressHidesPassword_data()
    {
        QTest::addColumn<QString>("address");
        QTest::addColumn<QString>("shown");
        QTest::newRow("ftp") << QStringLiteral("ftp://user:secret@127.0.0.1:2121/")
                             << QStringLiteral("ftp://user@127.0.0.1:2121/");
        QTest::newRow("sftp") << QStringLiteral("sftp://u:secret@[::1]/x")
                              << QStringLiteral("sftp://u@[::1]/x");
        QTest::newRow("unreadable") << QStringLiteral("ftp://us er:secret@127.0.0.1:99999/")
                                    << QStringLiteral("ftp://127.0.0.1:99999/");
        QTest::newRow("site path") << QStringLiteral("a\\b@c") << QStringLiteral("a\\b@c");
    }

    void handedOverAddressHidesPassword()
    {
        QFETCH(QString, address);
        QFETCH(QString, shown);
        CMainFrame frame;
        frame.HandOver({address});
        CChildFrame* window = WindowAt(&frame, 0);
        QVERIFY(window);
        QCOMPARE(CFTPClientDoc::DisplayTarget(address), shown);
        QVERIFY(!window->windowTitle().contains(QStringLiteral("secret")));
    }

    void messageBoxCarriesCaptionAndChineseButtons()
    {
        QString caption;
        QStringList buttonTexts;
        QTimer::singleShot(
            0, this,
            [&]
            {
                auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
                if (!box)
                    return;
                caption = box->windowTitle();
                for (auto button : {QMessageBox::Ok, QMessageBox::Cancel, QMessageBox::Yes, QMessageBox::No})
                    buttonTexts << box->button(button)->text();
                box->button(QMessageBox::Cancel)->click();
            });
        const auto answer =
            CMessageBox::Show(nullptr, QMessageBox::Question, QStringLiteral("您要還原預設值嗎？"),
                              QMessageBox::Ok | QMessageBox::Cancel | QMessageBox::Yes | QMessageBox::No);
        QCOMPARE(answer, QMessageBox::Cancel);
        QCOMPARE(caption, QStringLiteral("Zentrava Pro"));
        QCOMPARE(buttonTexts.mid(0, 2), (QStringList{QStringLiteral("確定"), QStringLiteral("取消")}));
        QVERIFY(buttonTexts[2].startsWith(u'是') && buttonTexts[3].startsWith(u'否'));
    }

    void helpFoundBesideProgramOrInstalled()
    {
        QTemporaryDir prefix;
        const QDir root(prefix.path());
        QVERIFY(root.mkpath(QStringLiteral("bin")));
        QCOMPARE(CHelpFiles::IndexPath(root.filePath(QStringLiteral("bin"))), QString());

        QVERIFY(root.mkpath(QStringLiteral("share/zentrava/help")));
        QFile installed(root.filePath(QStringLiteral("share/zentrava/help/index.html")));
        QVERIFY(installed.open(QIODevice::WriteOnly));
        installed.close();
        QCOMPARE(CHelpFiles::IndexPath(root.filePath(QStringLiteral("bin"))),
                 QFileInfo(installed).canonicalFilePath());

        QVERIFY(root.mkpath(QStringLiteral("bin/help")));
        QFile beside(root.filePath(QStringLiteral("bin/help/index.html")));
        QVERIFY(beside.open(QIODevice::WriteOnly));
        beside.close();
        QCOMPARE(CHelpFiles::IndexPath(root.filePath(QStringLiteral("bin"))),
                 QFileInfo(beside).canonicalFilePath());

        // The help that ships with the program is a real page in Traditional Chinese.
        QFile shipped(qEnvironmentVariable("ZENTRAVA_SOURCE_DIR") + QStringLiteral("/res/help/index.html"));
        QVERIFY(shipped.open(QIODevice::ReadOnly));
        QVERIFY(QString::fromUtf8(shipped.readAll()).contains(QStringLiteral("操作手冊")));
    }
};

QTEST_MAIN(TestStartup)
#include "tst_startup.moc"
