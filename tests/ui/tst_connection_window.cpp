#include "app/StringList.h"
#include "platform/FakeSystemServices.h"
#include "platform/PrivateBus.h"
#include "session/KeepAlive.h"
#include "sites/SiteList.h"
#include "ui/connection/BusyIndicator.h"
#include "ui/connection/FTPClientDoc.h"
#include "ui/connection/RemoteIconModel.h"
#include "ui/connection/RemoteItemsMimeData.h"
#include "ui/connection/TracePane.h"
#include "ui/dialogs/HistoryComboBox.h"
#include "ui/dialogs/PackProgressDlg.h"
#include "ui/dialogs/PropertiesDlg.h"
#include "ui/frame/FrameCommands.h"
#include "ui/frame/MdiTabBar.h"
#include "ui/frame/QuickConnectBar.h"
#include "ui/frame/ResizableDlgBar.h"
#include "ui/local/LocalBrowserBar.h"
#include "ui/local/LocalFolderModel.h"
#include "ui/sites/SiteManagerDlg.h"
#include "ui/transfers/AfterQueueActions.h"

#include "WindowTestSupport.h"

#include <QElapsedTimer>
#include <QLineEdit>
#include <QProcess>
#include <QPushButton>
#include <QTcpServer>

using namespace TestFiles;
using namespace WindowTestSupport;

namespace
{

// A double click as a mouse makes it: press and release, then the double click and its release.
void DoubleClick(QWidget* widget, QPoint where)
{
    QTest::mouseClick(widget, Qt::LeftButton, {}, where);
    QMouseEvent click(QEvent::MouseButtonDblClick, where, widget->mapToGlobal(where), Qt::LeftButton,
                      Qt::LeftButton, {});
    QApplication::sendEvent(widget, &click);
    QTest::mouseRelease(widget, Qt::LeftButton, {}, where);
}

// Types into the editor that an in-place edit opened and ends the edit with Enter; what it showed first.
QString TypeIntoEditor(CFTPClientView* view, const QString& text)
{
    // A closed editor lingers until deleted: the open one is the visible one.
    for (QLineEdit* editor : view->CurrentView()->viewport()->findChildren<QLineEdit*>())
        if (editor->isVisible())
        {
            const QString shown = editor->selectedText();
            editor->setText(text);
            QTest::keyClick(editor, Qt::Key_Return);
            return shown;
        }
    return u"<no editor>"_s;
}

// Fills the dialog's named field, typed as the fields follow the user's edits, and accepts it.
CModalAnswerer::Answer FillAndAccept(const QString& field, const QString& text)
{
    return [field, text](QDialog* dialog)
    {
        if (auto* combo = dialog->findChild<QComboBox*>(field))
            combo->setEditText(text);
        else if (auto* line = dialog->findChild<QLineEdit*>(field))
        {
            line->selectAll();
            QTest::keyClicks(line, text);
        }
        dialog->accept();
    };
}

// Every file under the folder, by path relative to it.
QStringList FilesUnder(const QString& root)
{
    QStringList files;
    for (QDirIterator it(root, QDir::Files, QDirIterator::Subdirectories); it.hasNext();)
        files << QDir(root).relativeFilePath(it.next());
    files.sort();
    return files;
}

void SaveMasks(const QString& key, const QStringList& masks)
{
    CStringList list;
    list.Items() = masks;
    SaveProfileObject(u"Filter"_s, key, list);
}

// A row shows the server's attributes (the listing's owner and the mode on disk as 0x755-style bits), not
// ones the window made up.
bool ShowsServerAttributes(CFTPClientView* view, const QString& name, const QString& disk)
{
    const CRemoteListModel& rows = view->Session().ListModel();
    const CFtpListItem item = rows.Items().value(rows.FindRow(name));
    struct stat status = {};
    if (::stat(QFile::encodeName(disk).constData(), &status) != 0)
        return false;
    const int mode = int(status.st_mode);
    return !item.owner.isEmpty() &&
           item.permissionBits == ((mode & 0700) << 2 | (mode & 070) << 1 | (mode & 07));
}

// Drags the data over the point and drops it there, as Qt delivers a drag from a file manager or between
// two of the program's windows; true when the target took the drop.
bool Drop(QWidget* target, QPoint where, QMimeData* data)
{
    QDragEnterEvent enter(where, Qt::CopyAction | Qt::MoveAction, data, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(target, &enter);
    QDragMoveEvent move(where, Qt::CopyAction | Qt::MoveAction, data, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(target, &move);
    if (!move.isAccepted())
        return false;
    QDropEvent drop(where, Qt::CopyAction | Qt::MoveAction, data, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(target, &drop);
    return drop.isAccepted();
}

bool DropUrls(QWidget* target, const QList<QUrl>& urls)
{
    QMimeData data;
    data.setUrls(urls);
    return Drop(target, target->rect().center(), &data);
}

} // namespace

// The frame and its connection windows against the harness servers.
class TestConnectionWindow : public QObject
{
    Q_OBJECT

    // Stands in for the system bus for the whole run: the frame's actions must never reach the real one.
    CPrivateBus m_systemBus;
    std::optional<CFixture> m_fixture;
    CModalAnswerer& Answerer() { return m_fixture->answerer; }
    std::unique_ptr<CMainFrame> m_frame;
    CRemoteFolder m_folder;
    std::unique_ptr<QTemporaryDir> m_local;

    QAction* Command(CMainFrame& frame, FrameCommand command) { return frame.Commands()->Action(command); }
    // The frame's window connected to a fresh folder of proftpd.
    CFTPClientView* Open()
    {
        if (!MakeServerFolder("proftpd", &m_folder))
            return nullptr;
        m_frame = std::make_unique<CMainFrame>();
        m_frame->ShowWithSavedPlacement();
        CChildFrame* window = OpenAndWait(*m_frame, m_folder.address);
        return window ? window->View() : nullptr;
    }
    // The local browser's view holds the keyboard and these rows selected; its view, once they show.
    QAbstractItemView* SelectLocal(const QStringList& names)
    {
        CLocalBrowserBar* browser = m_frame->LocalBrowser();
        if (!browser->BrowseTo(m_local->path(), true))
            return nullptr;
        QAbstractItemView* list = browser->CurrentView();
        for (const QString& name : names)
        {
            const QModelIndex row = browser->Model()->index(Local(name));
            if (!QTest::qWaitFor([&] { return list->visualRect(row).isValid(); }, kWaitMs))
                return nullptr;
            list->selectionModel()->select(row, QItemSelectionModel::Select | QItemSelectionModel::Rows);
        }
        m_frame->activateWindow();
        list->setFocus();
        return QTest::qWaitFor([&] { return list->hasFocus(); }, kWaitMs) ? list : nullptr;
    }
    CTransferQueue& Queue() { return m_frame->TransferQueue(); }
    QString Local(const QString& name) const { return m_local->filePath(name); }
    QByteArray Remote(const QString& name) const { return ReadFile(m_folder.disk + u'/' + name); }
    QString Cell(int column) { return Queue().data(Queue().index(0, column)).toString(); }

private Q_SLOTS:
    void initTestCase()
    {
        QString error;
        QVERIFY2(m_systemBus.Start(&error), qPrintable(error));
        qputenv("DBUS_SYSTEM_BUS_ADDRESS", m_systemBus.Address().toUtf8());
    }
    void init()
    {
        m_fixture.emplace();
        m_local = std::make_unique<QTemporaryDir>();
    }
    void cleanup()
    {
        m_frame.reset();
        m_fixture.reset();
    }

    // At most kMaxLines lines, also after a burst shown at once: the newest last and selected. An unknown
    // level shows as information; a "%" is shown as it came.
    void traceKeepsAtMostLimitAndSaves()
    {
        CTracePane pane;
        for (int i = 1; i <= CTracePane::kMaxLines + 1; ++i)
            pane.AddLine(i % 4, QString::number(i));
        QCOMPARE(pane.Lines()->count(), CTracePane::kMaxLines);
        QCOMPARE(pane.Lines()->item(0)->text(), u"2"_s);
        for (int i = 1; i <= 2500; ++i)
            pane.AddLine(i % 4, u"burst %1"_s.arg(i));
        QTRY_COMPARE(pane.Lines()->count(), CTracePane::kMaxLines);
        QCOMPARE(pane.Lines()->item(0)->text(), u"burst %1"_s.arg(2501 - CTracePane::kMaxLines));
        QVERIFY(pane.Lines()->currentItem()->isSelected() &&
                pane.Lines()->currentItem()->text() == "burst 2500");

        pane.Clear();
        pane.AddLine(7, u"[1] 100% 完成"_s);
        QCOMPARE(pane.Lines()->currentItem()->foreground().color(), CTracePane::LevelColour(0));
        pane.AddLine(1, u"two"_s);
        const QString text = u"[1] 100% 完成\r\ntwo\r\n"_s;
        QCOMPARE(pane.Text(), text);
        QVERIFY(pane.SaveTo(m_fixture->home.filePath("trace.txt")));
        QCOMPARE(ReadFile(m_fixture->home.filePath("trace.txt")), text.toUtf8());
        QVERIFY(!pane.SaveTo(m_fixture->home.filePath("missing/trace.txt")));
        pane.CopyToClipboard();
        QCOMPARE(QApplication::clipboard()->text(), text);
    }

    // What reaches the session, and what the window shows: never the password.
    void addressesSplit_data()
    {
        QTest::addColumn<QString>("target");
        QTest::addColumn<QStringList>("split");
        QTest::addColumn<QString>("shown");
        QTest::newRow("credentials in address")
            << u"ftp://user:p%40ss@127.0.0.1:2121/pub dir"_s
            << QStringList{"ftp://127.0.0.1:2121/pub%20dir", "user", "p@ss"}
            << u"ftp://user@127.0.0.1:2121/pub dir"_s;
        QTest::newRow("typed credentials")
            << u"sftp://[::1]/x"_s << QStringList{"sftp://[::1]/x", "typed", "secret"} << u"sftp://[::1]/x"_s;
        QTest::newRow("unreadable") << u"ftp://us er:pw@127.0.0.1:99999/"_s
                                    << QStringList{"ftp://us er:pw@127.0.0.1:99999/", "typed", "secret"}
                                    << u"ftp://127.0.0.1:99999/"_s;
        QTest::newRow("site path") << u"a\\b@c"_s << QStringList{"a\\b@c", "typed", "secret"} << u"a\\b@c"_s;
        QTest::newRow("nothing") << QString() << QStringList{"", "typed", "secret"} << QString();
    }
    void addressesSplit()
    {
        QFETCH(QString, target);
        const CFTPClientDoc::ConnectArguments split =
            CFTPClientDoc::SplitTarget(target, u"typed"_s, u"secret"_s);
        QTEST(QStringList({split.address, split.login, split.password}), "split");
        QTEST(CFTPClientDoc::DisplayTarget(target), "shown");
    }

    void unknownSiteFailsWithItsMessage()
    {
        CMainFrame frame;
        frame.ShowWithSavedPlacement();
        auto* window = qobject_cast<CChildFrame*>(frame.OpenConnection(u"工作\\不存在的站台"_s)->widget());
        QTRY_VERIFY_WITH_TIMEOUT(!Answerer().Seen().isEmpty() && !window->View()->Controller().IsWaiting(),
                                 kWaitMs);
        QVERIFY(!window->View()->Session().IsConnected() && window->View()->HasDisconnectedLook());
        QCOMPARE(window->windowTitle(), u"不存在的站台"_s);
        QVERIFY(Command(frame, FrameCommand::Connect)->isEnabled());
    }

    // A refused password is not tried again: the server's reason shows once and the log-in dialog asks for
    // another; a cancel ends the attempts. The quick connect history keeps only a password that logged in.
    void refusedPasswordAsksAgain_data()
    {
        QTest::addColumn<bool>("giveRight");
        QTest::newRow("right password next") << true;
        QTest::newRow("cancelled") << false;
    }
    void refusedPasswordAsksAgain()
    {
        QFETCH(bool, giveRight);
        CTestServer* server = Harness::Require(u"proftpd"_s);
        QVERIFY(server);
        const QString log = server->Root() + u"/../server.log"_s;
        const qsizetype before = ReadFile(log).count("Login failed");
        const QString host = u"ftp://127.0.0.1:%1"_s.arg(server->Port());
        QVERIFY(WriteProfileInt(u"Settings"_s, u"DefaultRetries"_s, 3));
        m_frame = std::make_unique<CMainFrame>();
        m_frame->ShowWithSavedPlacement();
        Answerer().Queue(CModalAnswerer::Click(QMessageBox::Ok));
        Answerer().Queue(giveRight ? FillAndAccept(u"password"_s, server->Password())
                                   : CModalAnswerer::Answer([](QDialog* logon) { logon->reject(); }));
        auto* bar = m_frame->findChild<CQuickConnectBar*>();
        bar->findChild<CHistoryComboBox*>(u"host"_s)->setEditText(host);
        bar->findChild<QLineEdit*>(u"login"_s)->setText(server->User());
        bar->findChild<QLineEdit*>(u"password"_s)->setText(u"wrong"_s);
        bar->findChild<QPushButton*>(u"connect"_s)->click();
        CFTPClientView* view = m_frame->ActiveConnectionWindow()->View();
        QVERIFY(QTest::qWaitFor(
            [&] { return !Answerer().HasPendingAnswers() && !view->Controller().IsWaiting(); }, kWaitMs));
        QCOMPARE(view->Session().IsConnected(), giveRight);
        QCOMPARE(ReadFile(log).count("Login failed") - before, 1);
        QVERIFY2(Answerer().Seen().size() == 2 && Answerer().Seen().first().contains("530") &&
                     Answerer().Seen().last() == "登入身分",
                 qPrintable(Answerer().Seen().join(u'|')));
        QCOMPARE(GetProfileString(u"QuickConnect"_s, u"QuickConnect0"_s),
                 u"%1|%2,%3"_s.arg(host, server->User(), giveRight ? server->Password() : QString()));
    }

    void worksOnRemoteFolder_data()
    {
        QTest::addColumn<QString>("kind");
        QTest::newRow("ftp") << "proftpd";
        QTest::newRow("sftp") << "sshd";
    }
    void worksOnRemoteFolder()
    {
        QFETCH(QString, kind);
        CRemoteFolder folder;
        QVERIFY(MakeServerFolder(kind, &folder));
        if (kind == "sshd"_L1)
            Answerer().Queue([](QDialog* hostKey) { hostKey->accept(); });
        CMainFrame frame;
        frame.ShowWithSavedPlacement();
        frame.resize(1000, 700);
        // Shortcuts reach only the active window.
        frame.activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(&frame));
        CChildFrame* window = OpenAndWait(frame, folder.address);
        QVERIFY(window);
        CFTPClientView* view = window->View();

        // Listed, the parent row first, and titled by the address without its password.
        QCOMPARE(Names(view), QStringList({"..", "sub", "a.txt", "b.bin", "old.txt"}));
        QCOMPARE(window->FolderBar()->currentText(), folder.remote);
        const QString title = window->windowTitle();
        QVERIFY(title.startsWith(kind == "sshd" ? "sftp://127.0.0.1:" : "ftp://127.0.0.1:"));
        QVERIFY(!title.contains(Harness::Server(kind)->Password()));
        QVERIFY(!Command(frame, FrameCommand::Stop)->isEnabled());

        Command(frame, FrameCommand::Details)->trigger();
        QTreeView* details = view->DetailsView();
        // Pictures for a person to look at, checked and written in every run.
        if (kind == "proftpd"_L1)
        {
            frame.TransferManagerBar()->hide();
            frame.LocalBrowserBar()->hide();
            QTRY_VERIFY(frame.MdiArea()->height() > frame.height() / 2);
            SaveShot(frame, u"mainframe.png"_s, {u"old.txt"_s, u"sub"_s, u"連線"_s});
        }

        // Into a folder by double click, up with Backspace (and Alt+Up), back again.
        DoubleClick(details->viewport(),
                    details->visualRect(view->ShownModel()->index(Names(view).indexOf("sub"), 0)).center());
        QTRY_COMPARE(view->Session().CurrentFolder(), folder.remote + "/sub");
        QCOMPARE(Names(view), QStringList({"..", "inner.txt"}));
        QTest::keyClick(details, Qt::Key_Backspace);
        QTRY_COMPARE(view->Session().CurrentFolder(), folder.remote);
        window->BackAction()->trigger();
        QTest::keyClick(details, Qt::Key_Up, Qt::AltModifier);
        QTRY_COMPARE(view->Session().CurrentFolder(), folder.remote);
        QVERIFY(window->BackAction()->isEnabled());
        window->BackAction()->trigger();
        QTRY_COMPARE(view->Session().CurrentFolder(), folder.remote + "/sub");

        // Go to, with a path typed the Windows way.
        Answerer().Queue(FillAndAccept("folder", QString(folder.remote).replace('/', '\\')));
        Command(frame, FrameCommand::GoTo)->trigger();
        QCOMPARE(view->Session().CurrentFolder(), folder.remote);

        // A new folder by in-place edit: the editor starts with the whole default name selected.
        Command(frame, FrameCommand::NewFolder)->trigger();
        QVERIFY(Names(view).contains(CRemoteIconModel::kNewFolderPlaceholder));
        QCOMPARE(TypeIntoEditor(view, "made"), u"New Folder"_s);
        QTRY_VERIFY(Names(view).contains("made") && QFileInfo(folder.disk + "/made").isDir());
        QVERIFY(ShowsServerAttributes(view, "made", folder.disk + "/made"));
        // An edit left empty takes the placeholder away again.
        Command(frame, FrameCommand::NewFolder)->trigger();
        TypeIntoEditor(view, {});
        QTRY_VERIFY(!Names(view).contains(CRemoteIconModel::kNewFolderPlaceholder));

        // Rename in place (F2).
        SelectRows(view, {"old.txt"});
        QTest::keyClick(details, Qt::Key_F2);
        QCOMPARE(TypeIntoEditor(view, "renamed.txt"), u"old.txt"_s);
        QTRY_VERIFY(Names(view).contains("renamed.txt") && !Names(view).contains("old.txt"));

        // Move into a folder given relative to the current one.
        SelectRows(view, {"renamed.txt"});
        Answerer().Queue(FillAndAccept("folder", "made"));
        Command(frame, FrameCommand::Move)->trigger();
        QVERIFY(!Names(view).contains("renamed.txt") && QFile::exists(folder.disk + "/made/renamed.txt"));

        // Delete two files (Del) after the plural question, then the folder with its contents.
        SelectRows(view, {"a.txt", "b.bin", ".."});
        Answerer().Queue(CModalAnswerer::Click(QMessageBox::Yes));
        QTest::keyClick(details, Qt::Key_Delete);
        QCOMPARE(Answerer().Seen().constLast(), u"您確定要刪除 2 這些項目嗎?"_s);
        QCOMPARE(Names(view), QStringList({"..", "made", "sub"}));
        SelectRows(view, {"sub"});
        Answerer().Queue(CModalAnswerer::Click(QMessageBox::No));
        Command(frame, FrameCommand::Delete)->trigger();
        QCOMPARE(Answerer().Seen().constLast(), u"您確定要刪除這個資料夾 'sub' 及所有的內容？"_s);
        QVERIFY(QFileInfo(folder.disk + "/sub/inner.txt").exists());

        // Permissions changed in the properties page and read back from a new listing.
        if (view->Session().HasSiteChmod())
        {
            SelectRows(view, {"made"});
            Answerer().Queue(
                [](QDialog* dialog)
                {
                    SaveShot(*dialog, u"properties.png"_s, {u"made"_s});
                    FillAndAccept("permissionNumber", "751")(dialog);
                });
            Command(frame, FrameCommand::Properties)->trigger();
            Command(frame, FrameCommand::Refresh)->trigger();
            QCOMPARE(
                view->Session().ListModel().Item(view->Session().ListModel().FindRow("made")).permissionBits,
                0x751);
        }
        else
            QCOMPARE(kind, u"sshd"_s);

        // A custom command: its reply shows in the trace pane.
        if (kind == "proftpd"_L1)
        {
            window->TracePane()->Clear();
            Answerer().Queue(FillAndAccept("command", "NOOP"));
            Command(frame, FrameCommand::CustomCommand)->trigger();
            QVERIFY(window->TracePane()->Text().contains(u"FTP伺服器回應： 200"_s));
        }

        // Refresh shows what appeared meanwhile; the dialogs took the activation away with them.
        QVERIFY(MakeServerFile(folder.disk + "/late.txt", "l", folder.disk));
        frame.activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(&frame));
        details->setFocus();
        QTest::keyClick(details, Qt::Key_F5);
        QTRY_VERIFY(Names(view).contains("late.txt"));

        // Disconnected: grey, titled as not connected, the remote commands off.
        Command(frame, FrameCommand::Disconnect)->trigger();
        QTRY_VERIFY(view->HasDisconnectedLook());
        QCOMPARE(window->windowTitle(), CFTPClientDoc::NotConnectedText());
        QVERIFY(!Command(frame, FrameCommand::Delete)->isEnabled() && !window->FolderBar()->isEnabled());
        QVERIFY(!Answerer().HasPendingAnswers());
    }

    // Asked to close just as a listing starts, the frame refuses: the listing is stopped, no window is
    // closed and nothing is saved; once idle, the frame closes and saves its placement.
    void closeRefusedWhileListing()
    {
        CRemoteFolder folder;
        QVERIFY(MakeServerFolder("proftpd", &folder));
        CMainFrame frame;
        frame.ShowWithSavedPlacement();
        frame.OpenConnection(QString());
        CChildFrame* window = OpenAndWait(frame, folder.address);
        QVERIFY(window);
        bool asked = false, closed = true, stopEnabled = false, busyShown = false;
        connect(&window->View()->Controller(), &CRemoteController::CommandStatesChanged, this,
                [&]
                {
                    if (asked || !window->View()->Session().IsListing())
                        return;
                    asked = true;
                    stopEnabled = Command(frame, FrameCommand::Stop)->isEnabled();
                    busyShown = window->View()->BusyIndicator()->isVisible();
                    closed = frame.close();
                });
        Command(frame, FrameCommand::Refresh)->trigger();
        QVERIFY(asked && !closed && stopEnabled && busyShown && frame.isVisible());
        QVERIFY(!window->View()->Controller().IsWaiting() && !window->View()->BusyIndicator()->isVisible());
        QCOMPARE(frame.MdiArea()->subWindowList().size(), 2);
        QCOMPARE(GetProfileInt("Settings", "FrameLeft"), -1);
        QVERIFY(frame.close());
        QVERIFY(GetProfileInt("Settings", "FrameLeft") != -1);
    }

    // One tab per window, in opening order, following titles and activation; a tab's click shows its
    // window maximised, its menu closes it.
    void tabStripFollowsWindows()
    {
        CMainFrame frame;
        frame.ShowWithSavedPlacement();
        CMdiTabBar* tabs = frame.TabBar();
        QVERIFY(tabs->isHidden());
        // Windows without a target: nothing connects and retitles them while the test runs.
        QMdiSubWindow* first = frame.OpenConnection(QString());
        QMdiSubWindow* second = frame.OpenConnection(QString());
        QVERIFY(tabs->count() == 2 && tabs->isVisible() && tabs->WindowAt(0) == first &&
                tabs->currentIndex() == 1);
        // Renamed: the tab keeps its place and takes the new title; the frame keeps its own.
        first->widget()->setWindowTitle(u"R&D 主機"_s);
        QTRY_COMPARE(tabs->tabText(0), u"R&&D 主機 "_s);
        QVERIFY(tabs->WindowAt(0) == first && frame.windowTitle() == "Zentrava Pro");
        first->showNormal();
        QTest::mouseClick(tabs, Qt::LeftButton, {}, tabs->tabRect(0).center());
        QVERIFY(frame.MdiArea()->activeSubWindow() == first && first->isMaximized() &&
                tabs->currentIndex() == 0);

        frame.MdiArea()->setActiveSubWindow(second);
        QTimer::singleShot(0, this,
                           [&]
                           {
                               if (auto* menu = qobject_cast<QMenu*>(QApplication::activePopupWidget()))
                               {
                                   menu->actions().constFirst()->trigger();
                                   menu->close();
                               }
                           });
        const QPoint where = tabs->tabRect(0).center();
        QContextMenuEvent click(QContextMenuEvent::Mouse, where, tabs->mapToGlobal(where));
        QApplication::sendEvent(tabs, &click);
        QTRY_COMPARE(tabs->count(), 1);
        QCOMPARE(tabs->WindowAt(0), second);
        second->close();
        QTRY_VERIFY(tabs->count() == 0 && tabs->isHidden());
    }

    // The system actions' own path is systemActionsReportOrQuit's.
    void actsWhenDownloadEmptiesQueue_data()
    {
        QTest::addColumn<int>("events");
        QTest::addColumn<bool>("disconnected");
        QTest::addColumn<bool>("frameOpen");
        QTest::newRow("nothing") << 0 << false << true;
        QTest::newRow("disconnect") << 1 << true << true;
        QTest::newRow("disconnect and exit") << 2 << true << false;
    }
    void actsWhenDownloadEmptiesQueue()
    {
        QFETCH(int, events);
        QFETCH(bool, disconnected);
        CRemoteFolder folder;
        QVERIFY(MakeServerFolder("proftpd", &folder));
        CMainFrame frame;
        frame.ShowWithSavedPlacement();
        CChildFrame* first = OpenAndWait(frame, folder.address);
        CChildFrame* second = OpenAndWait(frame, folder.address);
        QVERIFY(first && second);
        // Set at once by a window's disconnect command, while the connection closes a little later.
        const auto asked = [](CChildFrame* window)
        { return window->View()->Controller().KeepAlive().IsUserDisconnected(); };
        // Read when the queue empties, not when the frame was made.
        WriteProfileInt("Settings", "Events", events);

        SelectRows(second->View(), {"..", "b.bin"});
        QTemporaryDir target;
        second->View()->Controller().DownloadSelection(target.path() + u'/');
        QCOMPARE(frame.TransferQueue().rowCount(), 1);
        QVERIFY(WaitForEmptyQueue(frame.TransferQueue()));
        QVERIFY(QFile::exists(target.filePath("b.bin")));
        for (CChildFrame* window : {first, second})
        {
            QCOMPARE(asked(window), disconnected);
            QTRY_COMPARE_WITH_TIMEOUT(window->View()->Session().IsConnected(), !disconnected, kWaitMs);
        }
        QTEST(frame.isVisible(), "frameOpen");
    }

    void systemActionsReportOrQuit_data()
    {
        QTest::addColumn<int>("events");
        QTest::addColumn<bool>("refuse");
        QTest::addColumn<QString>("call");
        QTest::addColumn<int>("quits");
        QTest::addColumn<QString>("status");
        const QString denied = u" 拒絕了要求：Access denied"_s;
        const QString hangUp = "DeactivateConnection " + CFakeSystemServices::ActivePath(0);
        QTest::newRow("power off") << 4 << false << "PowerOff false" << 1 << QString();
        QTest::newRow("log off refused")
            << 5 << true << "TerminateSession 9" << 0 << "無法登出：系統服務 org.freedesktop.login1" + denied;
        // Hanging up leaves the program running either way.
        QTest::newRow("hang up") << 3 << false << hangUp << 0 << QString();
        QTest::newRow("hang up refused")
            << 3 << true << hangUp << 0
            << "無法中斷網際網路連線：系統服務 org.freedesktop.NetworkManager" + denied;
    }
    void systemActionsReportOrQuit()
    {
        QFETCH(int, events);
        QFETCH(bool, refuse);
        QFETCH(QString, call);
        CPrivateBus bus;
        QString error;
        QVERIFY2(bus.Start(&error), qPrintable(error));
        CFakeSystemServices services;
        services.connections = {{"gsm", 8, {}, refuse}};
        services.refusePowerOff = refuse;
        services.refuseTerminate = refuse;
        QVERIFY(services.Start(bus.Address(), true, true));
        qputenv("XDG_SESSION_ID", "9");
        CMainFrame frame;
        frame.show();
        int quits = 0;
        {
            CAfterQueueActions actions(
                frame, [&bus] { return bus.Connect(u"actions"_s); }, [&quits] { ++quits; });
            actions.OnQueueEmpty(events);
        }
        QDBusConnection::disconnectFromBus(u"actions"_s);
        qunsetenv("XDG_SESSION_ID");

        QCOMPARE(services.Calls(), QStringList{call});
        QTEST(quits, "quits");
        QTEST(frame.statusBar()->currentMessage(), "status");
    }

    void downloadToAsksForTarget_data()
    {
        QTest::addColumn<QStringList>("rows");
        QTest::addColumn<bool>("cancel");
        QTest::addColumn<QStringList>("expected");
        QTest::newRow("several rows into a folder")
            << QStringList{"a.txt", "sub"} << false << QStringList{"a.txt", "sub/inner.txt"};
        QTest::newRow("one row through a file name") << QStringList{"b.bin"} << false << QStringList{"b.bin"};
        QTest::newRow("one row cancelled") << QStringList{"a.txt"} << true << QStringList{};
    }
    void downloadToAsksForTarget()
    {
        QFETCH(QStringList, rows);
        QFETCH(bool, cancel);
        QFETCH(QStringList, expected);
        CFTPClientView* view = Open();
        QVERIFY(view);
        QStringList asked, starts;
        auto answer = [&](const QString& kind, const QString& start)
        {
            asked << kind;
            starts << start;
            // The dialog's file name may differ from the row's: only its folder counts.
            return cancel ? QString() : kind == "folder" ? m_local->path() : Local("chosen.name");
        };
        view->Dialogs().Choosers().folder = [&](QWidget*, const QString& start)
        { return answer("folder", start); };
        view->Dialogs().Choosers().saveFile = [&](QWidget*, const QString& suggested)
        { return answer("file", suggested); };

        SelectRows(view, rows);
        view->RunCommand(FrameCommand::DownloadTo);
        QCOMPARE(asked, QStringList{rows.size() == 1 ? "file" : "folder"});
        QVERIFY(rows.size() > 1 || QFileInfo(starts.first()).fileName() == rows.first());
        QVERIFY(WaitForEmptyQueue(Queue()));
        QCOMPARE(FilesUnder(m_local->path()), expected);

        // The next several-row choice starts where the last one went; a cancelled one moves nothing.
        SelectRows(view, {"a.txt", "old.txt"});
        cancel = true;
        view->RunCommand(FrameCommand::DownloadTo);
        QCOMPARE(starts.last(), expected.isEmpty() ? QString() : m_local->path());
        QCOMPARE(Queue().rowCount(), 0);
    }

    // Quitting asks while jobs run or wait, naming how many; No keeps the program open.
    void quitAsksWhileJobsRunOrWait()
    {
        QTcpServer silent; // takes connections and never greets: the jobs stay connecting
        QVERIFY(silent.listen(QHostAddress::LocalHost));
        QVERIFY(WriteProfileInt(u"Settings"_s, u"TransferMax"_s, 1));
        m_frame = std::make_unique<CMainFrame>();
        m_frame->ShowWithSavedPlacement();
        CTransferJob job = MakeTransferJob(CFtpSite(), u"/"_s);
        job.host = u"127.0.0.1"_s;
        job.port = silent.serverPort();
        job.files = {CTransferEntry{u"a"_s, 0, 0, {}}};
        QVERIFY(Queue().AddDownload(job) && Queue().AddDownload(job));
        QTRY_COMPARE(Queue().RunningCount(), 1);
        Answerer().Queue(CModalAnswerer::Click(QMessageBox::No));
        m_frame->close();
        QVERIFY(m_frame->isVisible());
        Answerer().Queue(CModalAnswerer::Click(QMessageBox::Yes));
        m_frame->close();
        QVERIFY(!m_frame->isVisible());
        QCOMPARE(Answerer().Seen(),
                 QStringList(2, u"傳送中的工作將會中斷（2 個工作執行中或待處理）。\n確定要結束嗎？"_s));
    }

    void scheduledTransfersWait_data()
    {
        QTest::addColumn<bool>("upload");
        QTest::addColumn<bool>("accept");
        QTest::newRow("download") << false << true;
        QTest::newRow("upload") << true << true;
        QTest::newRow("upload cancelled") << true << false;
    }
    void scheduledTransfersWait()
    {
        QFETCH(bool, upload);
        QFETCH(bool, accept);
        CFTPClientView* view = Open();
        QVERIFY(view);
        WriteProfileInt("Settings", "DownloadToLocalBrowser", 0);
        WriteProfileString("Settings", "DefaultLocalPath", m_local->path());
        QVERIFY(WriteFile(Local("new.txt"), "new"));
        int filesAsked = 0;
        view->Dialogs().Choosers().openFiles = [&](QWidget*)
        {
            ++filesAsked;
            return QStringList{Local("new.txt")};
        };
        // Ticks "啟動排程" with a start a day ahead, so that the job waits; the day counts with the time.
        const QDateTime start(QDate::currentDate().addDays(1), QTime(9, 10, 11));
        Answerer().Queue(
            [accept, start](QDialog* dialog)
            {
                dialog->findChild<QCheckBox*>(u"enabled"_s)->setChecked(true);
                dialog->findChild<QDateEdit*>(u"date"_s)->setDate(start.date());
                dialog->findChild<QTimeEdit*>(u"time"_s)->setTime(start.time());
                accept ? dialog->accept() : dialog->reject();
            });

        SelectRows(view, {"a.txt"});
        upload ? view->Controller().ScheduledUpload() : view->Controller().ScheduledDownload();
        QCOMPARE(Answerer().Seen(), QStringList{"排程作業"});
        // The files are asked for only once a schedule was given.
        QCOMPARE(filesAsked, upload && accept ? 1 : 0);
        QCOMPARE(Queue().rowCount(), accept ? 1 : 0);
        if (!accept)
            return;
        QCOMPARE(QStringList({Cell(CTransferQueue::StatusColumn), Cell(CTransferQueue::NameColumn)}),
                 QStringList({u"排程"_s, upload ? u"new.txt"_s : u"a.txt"_s}));
        QVERIFY(Queue().Schedule(0).enabled);
        QCOMPARE(Queue().Schedule(0).start.toLocalTime(), start);
    }

    // The filtered commands leave out what the filter excludes; which names a filter passes is the
    // workers' concern.
    void filteredCommandsLeaveOutNames_data()
    {
        QTest::addColumn<bool>("upload");
        QTest::newRow("download") << false;
        QTest::newRow("upload") << true;
    }
    void filteredCommandsLeaveOutNames()
    {
        QFETCH(bool, upload);
        // The exclusions count only behind an inclusion list.
        SaveMasks("Mask", {"*"});
        SaveMasks("NotMask", {"*.bin"});
        CFTPClientView* view = Open();
        QVERIFY(view);
        WriteProfileInt("Settings", "DownloadToLocalBrowser", 0);
        WriteProfileString("Settings", "DefaultLocalPath", m_local->path());
        if (upload)
        {
            QVERIFY(WriteFile(Local("up.txt"), "up") && WriteFile(Local("up.bin"), "bin"));
            view->Dialogs().Choosers().openFiles = [&](QWidget*) {
                return QStringList{Local("up.txt"), Local("up.bin")};
            };
            view->Controller().FilteredUpload();
        }
        else
        {
            SelectRows(view, {"a.txt", "b.bin", "sub"});
            view->Controller().FilteredDownload();
        }
        QVERIFY(WaitForEmptyQueue(Queue()));
        if (upload)
            QVERIFY(Remote("up.txt") == "up" && !QFile::exists(m_folder.disk + "/up.bin"));
        else
            QCOMPARE(FilesUnder(m_local->path()), QStringList({"a.txt", "sub/inner.txt"}));
    }

    // Dropped files and folders go up in the dropped order, as one job, or in parallel with the folder's
    // files shared out among the jobs in its place; web addresses stay out.
    void droppedLocalFilesAreUploaded_data()
    {
        QTest::addColumn<int>("forceParallel");
        QTest::addColumn<QStringList>("jobs");
        QTest::newRow("one job") << 0 << QStringList{"one.dat"};
        QTest::newRow("in parallel") << 1 << QStringList({"one.dat", "two.txt", "a.dat"});
    }
    void droppedLocalFilesAreUploaded()
    {
        QFETCH(int, forceParallel);
        QFETCH(QStringList, jobs);
        WriteProfileInt("Settings", "ForceParallelTransfers", forceParallel);
        CFTPClientView* view = Open();
        QVERIFY(view);
        QVERIFY(WriteFile(Local("one.dat"), "one") && QDir().mkpath(Local("tree/inner")));
        QVERIFY(WriteFile(Local("tree/inner/two.txt"), "two") && WriteFile(Local("a.dat"), "a"));
        QWidget* viewport = view->CurrentView()->viewport();
        const QUrl web(u"https://example.invalid/x.txt"_s);
        QStringList queued;
        connect(&Queue(), &QAbstractItemModel::rowsInserted, this,
                [&](const QModelIndex&, int first)
                { queued << Queue().data(Queue().index(first, CTransferQueue::NameColumn)).toString(); });

        // Nothing local in the drag: refused, nothing queued.
        QVERIFY(!DropUrls(viewport, {web}));
        QTest::qWait(50);
        QCOMPARE(Queue().rowCount(), 0);

        QVERIFY(
            DropUrls(viewport, {QUrl::fromLocalFile(Local("one.dat")), web,
                                QUrl::fromLocalFile(Local("tree")), QUrl::fromLocalFile(Local("a.dat"))}));
        QTRY_COMPARE_WITH_TIMEOUT(queued, QStringList(jobs), kWaitMs);
        QVERIFY(WaitForEmptyQueue(Queue()));
        QCOMPARE(Remote("one.dat") + Remote("tree/inner/two.txt") + Remote("a.dat"), QByteArray("onetwoa"));
        QVERIFY(!QFile::exists(m_folder.disk + "/x.txt"));
        QTRY_VERIFY(ShowsServerAttributes(view, "one.dat", m_folder.disk + "/one.dat"));
    }

    // A folder and a file packed into each kind in the temporary folder and uploaded as they were written;
    // an archive the transfer filter refuses is made but not queued.
    void packsTheSelectionAndUploads_data()
    {
        QTest::addColumn<int>("command");
        QTest::addColumn<QString>("archive");
        QTest::addColumn<bool>("filtered");
        QTest::newRow("zip") << int(FrameCommand::PackZip) << "photos.zip" << false;
        QTest::newRow("cab") << int(FrameCommand::PackCab) << "photos.cab" << false;
        QTest::newRow("tar.gz") << int(FrameCommand::PackTarGz) << "photos.tar.gz" << false;
        QTest::newRow("zip the filter refuses") << int(FrameCommand::PackZip) << "photos.zip" << true;
    }
    void packsTheSelectionAndUploads()
    {
        QFETCH(int, command);
        QFETCH(QString, archive);
        QFETCH(bool, filtered);
        const QString made = QDir::tempPath() + u'/' + archive;
        QFile::remove(made);
        WriteProfileInt("Filter", "EnableFiltering", filtered ? 1 : 0);
        WriteProfileInt("Filter", "FilterTransfers", filtered ? 1 : 0);
        SaveMasks("Mask", {"*.txt"});
        CFTPClientView* view = Open();
        QVERIFY(view && QDir().mkpath(Local("photos/sub")) && MakeFile(Local("photos/1.jpg"), 70000) &&
                MakeFile(Local("photos/sub/2.jpg"), 513) && WriteFile(Local("a.txt"), "a"));
        QAbstractItemView* list = SelectLocal({"photos", "a.txt"});
        QVERIFY(list && Command(*m_frame, FrameCommand::PackZip)->isEnabled() &&
                !Command(*m_frame, FrameCommand::UnpackZip)->isEnabled());
        view->CurrentView()->setFocus(); // the keyboard elsewhere
        QTRY_VERIFY(!Command(*m_frame, FrameCommand::PackZip)->isEnabled());
        list->setFocus();
        QTRY_VERIFY(Command(*m_frame, FrameCommand::PackZip)->isEnabled());
        Command(*m_frame, FrameCommand(command))->trigger();
        QVERIFY(QTest::qWaitFor([&] { return !view->Controller().IsPacking(); }, kWaitMs));
        QVERIFY(QFile::exists(made) && WaitForEmptyQueue(Queue()));
        QCOMPARE(QFile::exists(m_folder.disk + u'/' + archive), !filtered);
        if (!filtered)
            QCOMPARE(Sha256(m_folder.disk + u'/' + archive), Sha256(made));
        QFile::remove(made);
    }

    // While a 1 GiB file is packed the window keeps drawing; cancel uploads nothing and leaves no archive.
    void cancelsALargePackWhileDrawing()
    {
        CFTPClientView* view = Open();
        QFile big(Local("big.bin"));
        QVERIFY(view && big.open(QIODevice::WriteOnly) && big.resize(qint64(1) << 30));
        big.close();
        QVERIFY(SelectLocal({"big.bin"}));
        Command(*m_frame, FrameCommand::PackZip)->trigger();
        CPackProgressDlg* dialog = m_frame->findChild<CPackProgressDlg*>();
        QVERIFY(dialog && dialog->isVisible());
        QElapsedTimer clock;
        qint64 longest = 0;
        QTimer tick;
        connect(&tick, &QTimer::timeout, this, [&] { longest = qMax(longest, clock.restart()); });
        clock.start();
        tick.start(20);
        QTRY_VERIFY(dialog->File().endsWith("big.bin"));
        QTest::qWait(300);
        QVERIFY2(view->Controller().IsPacking() && longest < 250, qPrintable(QString::number(longest)));
        dialog->findChild<QPushButton*>("cancel")->click();
        QVERIFY(QTest::qWaitFor([&] { return !view->Controller().IsPacking(); }, kWaitMs));
        QVERIFY(!QFile::exists(QDir::tempPath() + "/big.zip"));
        QCOMPARE(Queue().rowCount(), 0);
    }

    // An encrypted zip asks its password once, for both of its entries.
    void unpacksAnEncryptedZip()
    {
        CFTPClientView* view = Open();
        QVERIFY(view && WriteFile(Local("one.txt"), "one") && WriteFile(Local("two.txt"), "two"));
        QCOMPARE(QProcess::execute("zip", {"-q", "-j", "-P", "secret", Local("data.zip"), Local("one.txt"),
                                           Local("two.txt")}),
                 0);
        QVERIFY(SelectLocal({"data.zip"}));
        int asked = 0;
        Answerer().Queue(
            [&asked](QDialog* dialog)
            {
                ++asked;
                dialog->findChild<QLineEdit*>("password")->setText("secret");
                dialog->accept();
            });
        Command(*m_frame, FrameCommand::UnpackZip)->trigger();
        QVERIFY(QTest::qWaitFor([&] { return !view->Controller().IsPacking(); }, kWaitMs));
        QCOMPARE(asked, 1);
        QCOMPARE(ReadFile(Local("data/one.txt")) + ReadFile(Local("data/two.txt")), QByteArray("onetwo"));
    }

    // Rows dragged onto a folder of the local browser are downloaded into it and nothing else lands there.
    void dragToLocalBrowserDownloads()
    {
        CFTPClientView* view = Open();
        QVERIFY(view);
        CLocalBrowserBar* browser = m_frame->LocalBrowser();
        QVERIFY(QDir().mkpath(Local("target")) && browser->BrowseTo(m_local->path(), true));
        QAbstractItemView* list = browser->CurrentView();
        const QModelIndex folder = browser->Model()->index(Local("target"));
        QTRY_VERIFY(list->visualRect(folder).isValid());
        SelectRows(view, {"b.bin", "sub", ".."});
        std::unique_ptr<QMimeData> data(view->Controller().MakeDragData());
        QVERIFY(Drop(list->viewport(), list->visualRect(folder).center(), data.get()));
        QVERIFY(QTest::qWaitFor([&] { return Queue().rowCount() > 0; }, kWaitMs));
        QVERIFY(WaitForEmptyQueue(Queue()));
        QCOMPARE(FilesUnder(m_local->path()), QStringList({"target/b.bin", "target/sub/inner.txt"}));
        QCOMPARE(Sha256(Local("target/b.bin")), Sha256(m_folder.disk + "/b.bin"));
        m_frame->resize(1100, 720);
        SaveShot(*m_frame, u"main-window-local-browser.png"_s, {u"target"_s, u"b.bin"_s, u"上一頁"_s});
    }

    // A copy from server to server, to a site chosen in the dialog or by a drop on the site manager.
    void copiesSelectionToAnotherSite_data()
    {
        QTest::addColumn<bool>("dropped");
        QTest::newRow("chosen") << false;
        QTest::newRow("dropped on the site") << true;
    }
    void copiesSelectionToAnotherSite()
    {
        QFETCH(bool, dropped);
        CTestServer* target = Harness::Require("pyftpdlib");
        QVERIFY(target);
        CRemoteFolder into;
        QVERIFY(MakeServerFolder("pyftpdlib", &into));
        // The target site lands in the copy's own folder of the second server.
        CSiteList sites;
        sites.LoadSites();
        CFtpSite site;
        site.Name = "target";
        site.Address = "127.0.0.1";
        site.Port = target->Port();
        site.Login = target->User();
        site.Password = target->Password();
        site.RemotePath = into.remote;
        QVERIFY(sites.StoreSite(site));

        CFTPClientView* view = Open();
        QVERIFY(view);
        QStringList offered;
        view->Dialogs().Choosers().targetSite = [&](QWidget*, CSiteList& known) -> std::optional<QString>
        {
            offered = known.SitePaths();
            return u"target"_s;
        };
        SelectRows(view, {"b.bin", "sub"});
        if (dropped)
        {
            QTreeWidget* tree = m_frame->SiteManager()->Tree();
            std::unique_ptr<QMimeData> data(view->Controller().MakeDragData());
            QVERIFY(Drop(tree->viewport(),
                         tree->visualItemRect(m_frame->SiteManager()->FindItemByPath("target")).center(),
                         data.get()));
        }
        else
        {
            view->Controller().CopySelectionToSite();
            QCOMPARE(offered, QStringList{"target"});
        }
        QCOMPARE(Queue().rowCount(), 1);
        QVERIFY(WaitForEmptyQueue(Queue()));
        QCOMPARE(ReadFile(into.disk + "/b.bin"), Remote("b.bin"));
        QCOMPARE(ReadFile(into.disk + "/sub/inner.txt"), QByteArray("inner"));
    }
};

QTEST_MAIN(TestConnectionWindow)
#include "tst_connection_window.moc"
