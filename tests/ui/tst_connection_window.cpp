#include "support/Screenshot.h"

#include "ui/BusyIndicator.h"
#include "ui/FTPClientDoc.h"
#include "ui/FrameCommands.h"
#include "ui/PropertiesDlg.h"
#include "ui/RemoteIconModel.h"
#include "ui/ResizableDlgBar.h"
#include "ui/TracePane.h"

#include "WindowTestSupport.h"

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

void SaveShot(QWidget& widget, const QString& name, const QStringList& texts)
{
    const QString problem = Screenshot::Save(widget, name, texts);
    QVERIFY2(problem.isEmpty(), qPrintable(problem));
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

} // namespace

class TestConnectionWindow : public QObject
{
    Q_OBJECT

    std::optional<CFixture> m_fixture;
    CModalAnswerer& Answerer() { return m_fixture->answerer; }

    QAction* Command(CMainFrame& frame, FrameCommand command) { return frame.Commands()->Action(command); }

private Q_SLOTS:
    void init() { m_fixture.emplace(); }
    void cleanup() { m_fixture.reset(); }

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
        QVERIFY(pane.SaveTo(m_fixture->home.dir.filePath("trace.txt")));
        QCOMPARE(ReadFile(m_fixture->home.dir.filePath("trace.txt")), text.toUtf8());
        QVERIFY(!pane.SaveTo(m_fixture->home.dir.filePath("missing/trace.txt")));
        pane.CopyToClipboard();
        QCOMPARE(QApplication::clipboard()->text(), text);
    }

    // The window's title for each target is the start-up test's; here what reaches the session.
    void addressesSplit_data()
    {
        QTest::addColumn<QString>("target");
        QTest::addColumn<QStringList>("split");
        QTest::newRow("credentials in address")
            << u"ftp://user:p%40ss@127.0.0.1:2121/pub dir"_s
            << QStringList{"ftp://127.0.0.1:2121/pub%20dir", "user", "p@ss"};
        QTest::newRow("typed credentials")
            << u"sftp://[::1]/x"_s << QStringList{"sftp://[::1]/x", "typed", "secret"};
        QTest::newRow("site path") << u"工作\\備份主機"_s << QStringList{"工作\\備份主機", "typed", "secret"};
        QTest::newRow("nothing") << QString() << QStringList{"", "typed", "secret"};
    }
    void addressesSplit()
    {
        QFETCH(QString, target);
        const CFTPClientDoc::ConnectArguments split =
            CFTPClientDoc::SplitTarget(target, u"typed"_s, u"secret"_s);
        QTEST(QStringList({split.address, split.login, split.password}), "split");
    }

    void unknownSiteFailsWithItsMessage()
    {
        CMainFrame frame;
        frame.ShowWithSavedPlacement();
        auto* window = qobject_cast<CChildFrame*>(frame.OpenConnection(u"工作\\不存在的站台"_s)->widget());
        QTRY_VERIFY_WITH_TIMEOUT(!Answerer().Seen().isEmpty() && !window->View()->IsWaiting(), kWaitMs);
        QVERIFY(!window->View()->Session().IsConnected() && window->View()->HasDisconnectedLook());
        QCOMPARE(window->windowTitle(), u"不存在的站台"_s);
        QVERIFY(Command(frame, FrameCommand::Connect)->isEnabled());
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
            const CRemoteListModel& rows = view->Session().ListModel();
            CPropertiesDlg properties({rows.Item(rows.FindRow(u"b.bin"_s))}, view->Session().ServerName(),
                                      folder.remote, view->Session().HasSiteChmod());
            properties.show();
            QVERIFY(QTest::qWaitForWindowExposed(&properties));
            SaveShot(properties, u"properties.png"_s, {u"b.bin"_s});
        }

        // Into a folder by double click, up with Backspace, back again.
        DoubleClick(details->viewport(),
                    details->visualRect(view->ShownModel()->index(Names(view).indexOf("sub"), 0)).center());
        QTRY_COMPARE(view->Session().CurrentFolder(), folder.remote + "/sub");
        QCOMPARE(Names(view), QStringList({"..", "inner.txt"}));
        QTest::keyClick(details, Qt::Key_Backspace);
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
        // An edit left empty takes the placeholder away again.
        Command(frame, FrameCommand::NewFolder)->trigger();
        TypeIntoEditor(view, {});
        QTRY_VERIFY(!Names(view).contains(CRemoteIconModel::kNewFolderPlaceholder));

        // Rename in place.
        SelectRows(view, {"old.txt"});
        Command(frame, FrameCommand::Rename)->trigger();
        QCOMPARE(TypeIntoEditor(view, "renamed.txt"), u"old.txt"_s);
        QTRY_VERIFY(Names(view).contains("renamed.txt") && !Names(view).contains("old.txt"));

        // Move into a folder given relative to the current one.
        SelectRows(view, {"renamed.txt"});
        Answerer().Queue(FillAndAccept("folder", "made"));
        Command(frame, FrameCommand::Move)->trigger();
        QVERIFY(!Names(view).contains("renamed.txt") && QFile::exists(folder.disk + "/made/renamed.txt"));

        // Delete two files after the plural question, then the folder with its contents.
        SelectRows(view, {"a.txt", "b.bin", ".."});
        Answerer().Queue(CModalAnswerer::Click(QMessageBox::Yes));
        Command(frame, FrameCommand::Delete)->trigger();
        QCOMPARE(Answerer().Seen().constLast(), u"您確定要刪除 2 這些項目嗎?"_s);
        QCOMPARE(Names(view), QStringList({"..", "sub", "made"}));
        SelectRows(view, {"sub"});
        Answerer().Queue(CModalAnswerer::Click(QMessageBox::No));
        Command(frame, FrameCommand::Delete)->trigger();
        QCOMPARE(Answerer().Seen().constLast(), u"您確定要刪除這個資料夾 'sub' 及所有的內容？"_s);
        QVERIFY(QFileInfo(folder.disk + "/sub/inner.txt").exists());

        // Permissions changed in the properties page and read back from a new listing.
        if (view->Session().HasSiteChmod())
        {
            SelectRows(view, {"made"});
            Answerer().Queue(FillAndAccept("permissionNumber", "751"));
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
        QCOMPARE(window->windowTitle(), CFTPClientDoc::kNotConnected);
        QVERIFY(!Command(frame, FrameCommand::Delete)->isEnabled() && !window->FolderBar()->isEnabled());
        QVERIFY(!Answerer().HasPendingAnswers());
    }

    void closeRefusedWhileListing()
    {
        CRemoteFolder folder;
        QVERIFY(MakeServerFolder("proftpd", &folder));
        CMainFrame frame;
        frame.ShowWithSavedPlacement();
        CChildFrame* window = OpenAndWait(frame, folder.address);
        QVERIFY(window);
        QMdiSubWindow* subWindow = frame.MdiArea()->activeSubWindow();

        // Asked to close just as a listing starts: refused, and the listing is stopped.
        bool asked = false, closed = true, stopEnabled = false, busyShown = false;
        connect(window->View(), &CFTPClientView::CommandStatesChanged, this,
                [&]
                {
                    if (asked || !window->View()->Session().IsListing())
                        return;
                    asked = true;
                    stopEnabled = Command(frame, FrameCommand::Stop)->isEnabled();
                    busyShown = window->View()->BusyIndicator()->isVisible();
                    closed = subWindow->close();
                });
        Command(frame, FrameCommand::Refresh)->trigger();
        QVERIFY(asked && !closed && stopEnabled && busyShown);
        QVERIFY(!window->View()->IsWaiting() && !window->View()->BusyIndicator()->isVisible());
        QCOMPARE(frame.MdiArea()->subWindowList().size(), 1);
        QVERIFY(subWindow->close());
        QTRY_COMPARE(frame.MdiArea()->subWindowList().size(), 0);
    }
};

QTEST_MAIN(TestConnectionWindow)
#include "tst_connection_window.moc"
