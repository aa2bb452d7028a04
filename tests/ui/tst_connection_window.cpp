#include "support/TestFiles.h"

#include "app/Profile.h"
#include "transfer/TransferQueue.h"
#include "ui/BusyIndicator.h"
#include "ui/ChildFrame.h"
#include "ui/FTPClientDoc.h"
#include "ui/FTPClientView.h"
#include "ui/FrameCommands.h"
#include "ui/MainFrame.h"
#include "ui/MdiTabBar.h"
#include "ui/RemoteIconModel.h"
#include "ui/TracePane.h"

#include "ModalAnswerer.h"
#include "WindowTestSupport.h"

#include <QAction>
#include <QClipboard>
#include <QComboBox>
#include <QDir>
#include <QHeaderView>
#include <QLineEdit>
#include <QListWidget>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QMenu>
#include <QMouseEvent>
#include <QTemporaryDir>
#include <QTest>
#include <QTreeView>

#include <sys/stat.h>
#include <unistd.h>

using namespace TestFiles;
using namespace WindowTestSupport;

namespace
{

constexpr int kConnectWaitMs = 30000;

bool MakeTestFile(const QString& path, qint64 size, const QString& ownerOf)
{
    return WriteFile(path, QByteArray(int(size), 'x')) && GiveToServerUser(path, ownerOf);
}

// The trace pane's lines of one transfer worker, "[id] " in front, with the level shown by their colour.
QList<std::pair<QString, QColor>> WorkerLines(CTracePane* pane, const QString& threadId)
{
    QList<std::pair<QString, QColor>> found;
    QListWidget* lines = pane->Lines();
    for (int i = 0; i < lines->count(); ++i)
        if (lines->item(i)->text().startsWith(u'[' + threadId + u']'))
            found.append({lines->item(i)->text(), lines->item(i)->foreground().color()});
    return found;
}

QStringList MenuTexts(const QMenu* menu)
{
    QStringList texts;
    for (const QAction* action : menu->actions())
        if (!action->isSeparator())
            texts << action->text();
    return texts;
}

QStringList Names(CFTPClientView* view)
{
    QStringList names;
    for (const CFtpListItem& item : view->Session().ListModel().Items())
        names << item.name;
    return names;
}

CFtpListItem Row(const QString& name, bool folder, qint64 size = 0)
{
    CFtpListItem item;
    item.name = name;
    item.isFolder = folder;
    item.size = size;
    item.modified = QDateTime(QDate(2024, 1, 2), QTime(3, 4), Qt::UTC);
    return item;
}

// A double click as a mouse makes it: press and release, then the double click and its release.
void DoubleClick(QWidget* widget, QPoint where)
{
    QTest::mouseClick(widget, Qt::LeftButton, {}, where);
    QMouseEvent click(QEvent::MouseButtonDblClick, where, widget->mapToGlobal(where), Qt::LeftButton,
                      Qt::LeftButton, {});
    QApplication::sendEvent(widget, &click);
    QTest::mouseRelease(widget, Qt::LeftButton, {}, where);
}

// Types into the editor that an in-place edit opened and ends the edit with Enter.
bool TypeIntoEditor(CFTPClientView* view, const QString& text, QString* shownFirst)
{
    QLineEdit* editor = nullptr;
    // A closed editor lingers until deleted: the open one is the visible one.
    for (QLineEdit* line : view->CurrentView()->viewport()->findChildren<QLineEdit*>())
        if (line->isVisible())
            editor = line;
    if (!editor)
        return false;
    *shownFirst = editor->selectedText();
    editor->setText(text);
    QTest::keyClick(editor, Qt::Key_Return);
    return true;
}

// Fills the dialog's named field and accepts it.
CModalAnswerer::Answer FillAndAccept(const QString& field, const QString& text)
{
    return [field, text](QDialog* dialog)
    {
        if (auto* combo = dialog->findChild<QComboBox*>(field))
            combo->setEditText(text);
        else if (auto* line = dialog->findChild<QLineEdit*>(field))
        {
            // Typed, as the fields follow the user's edits.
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

private Q_SLOTS:
    void init();
    void cleanup();
    void cleanupTestCase() { m_servers.Clear(); }

    void traceKeepsColouredLines_data();
    void traceKeepsColouredLines();
    void traceKeepsAtMostLimitAndSaves();
    void addressesSplitAndShown_data();
    void addressesSplitAndShown();
    void sortsAndStylesFollowSettings();
    void contextMenuFollowsWhatIsUnderCursor();
    void unknownSiteFailsWithItsMessage();
    void worksOnRemoteFolder_data();
    void worksOnRemoteFolder();
    void closeRefusedWhileListing();
    void downloadsSelectionIntoFolder_data();
    void downloadsSelectionIntoFolder();
    void uploadedFileJoinsRemoteList();

private:
    bool Prepare(const QString& kind, CRemoteFolder* folder, QString* address);
    CChildFrame* OpenAndWait(CMainFrame& frame, const QString& address);
    QAction* Command(CMainFrame& frame, FrameCommand command) { return frame.Commands()->Action(command); }

    std::unique_ptr<QTemporaryDir> m_home;
    CServerPool m_servers;
    std::unique_ptr<CModalAnswerer> m_answerer;
};

void TestConnectionWindow::init()
{
    m_home = std::make_unique<QTemporaryDir>();
    qputenv("ZENTRAVA_HOME", m_home->path().toUtf8());
    WriteProfileInt("Settings", "ConnectionTimeout", 20);
    m_answerer = std::make_unique<CModalAnswerer>();
}

void TestConnectionWindow::cleanup()
{
    m_answerer.reset();
    m_home.reset();
}

bool TestConnectionWindow::Prepare(const QString& kind, CRemoteFolder* folder, QString* address)
{
    CTestServer* server = m_servers.Require(kind);
    if (!server)
        return false;
    const bool sftp = kind == QLatin1String("sshd");
    // SFTP paths are the disk's own; the FTP user sees its root folder as "/".
    const QString base = sftp ? server->Value("WORKDIR") : server->Root();
    const QString name = QStringLiteral("cw%1").arg(QRandomGenerator::global()->bounded(1000000));
    folder->disk = base + u'/' + name;
    folder->remote = (sftp ? base : QString()) + u'/' + name;
    if (!QDir().mkpath(folder->disk + "/sub") || !GiveToServerUser(folder->disk, base) ||
        !GiveToServerUser(folder->disk + "/sub", base))
        return false;
    for (const auto& [file, size] :
         {std::pair{"a.txt", 1}, {"b.bin", 1025}, {"old.txt", 3}, {"sub/inner.txt", 5}})
        if (!MakeTestFile(folder->disk + u'/' + QLatin1String(file), size, base))
            return false;
    *address = QStringLiteral("%1://%2:%3@127.0.0.1:%4%5")
                   .arg(sftp ? "sftp" : "ftp", server->User(), server->Password())
                   .arg(server->Port())
                   .arg(folder->remote);
    if (sftp)
        m_answerer->Queue([](QDialog* hostKey) { hostKey->accept(); });
    return true;
}

CChildFrame* TestConnectionWindow::OpenAndWait(CMainFrame& frame, const QString& address)
{
    auto* window = qobject_cast<CChildFrame*>(frame.OpenConnection(address)->widget());
    if (!window)
        return nullptr;
    CFTPClientView* view = window->View();
    // Connected and listed, or given up: the caller tells which from the session.
    const bool settled = QTest::qWaitFor(
        [&] { return view->Session().IsConnected() && !view->IsWaiting() && !view->IsBusyShown(); },
        kConnectWaitMs);
    return settled ? window : nullptr;
}

// ---- the trace pane

void TestConnectionWindow::traceKeepsColouredLines_data()
{
    QTest::addColumn<int>("level");
    QTest::addColumn<QColor>("colour");
    QTest::newRow("information") << 0 << QColor(0, 0, 0);
    QTest::newRow("reply") << 1 << QColor(0, 130, 0);
    QTest::newRow("command") << 2 << QColor(0, 0, 255);
    QTest::newRow("error") << 3 << QColor(255, 0, 0);
    QTest::newRow("unknown level") << 7 << QColor(0, 0, 0);
}

void TestConnectionWindow::traceKeepsColouredLines()
{
    QFETCH(int, level);
    QFETCH(QColor, colour);
    CTracePane pane;
    pane.AddLine(0, QStringLiteral("before"));
    // A "%" is shown as it came: nothing formats the text again.
    pane.AddLine(level, QStringLiteral("[1] 100% 完成"));
    QListWidget* lines = pane.Lines();
    QCOMPARE(lines->count(), 2);
    QCOMPARE(lines->item(1)->text(), QStringLiteral("[1] 100% 完成"));
    QCOMPARE(lines->item(1)->foreground().color(), colour);
    QCOMPARE(lines->currentRow(), 1);
    QVERIFY(lines->item(1)->isSelected());
}

void TestConnectionWindow::traceKeepsAtMostLimitAndSaves()
{
    CTracePane pane;
    for (int i = 1; i <= CTracePane::kMaxLines; ++i)
        pane.AddLine(0, QString::number(i));
    QCOMPARE(pane.Lines()->count(), 1001);
    QCOMPARE(pane.Lines()->item(0)->text(), QStringLiteral("1"));
    pane.AddLine(3, QStringLiteral("1002"));
    QCOMPARE(pane.Lines()->count(), 1001);
    QCOMPARE(pane.Lines()->item(0)->text(), QStringLiteral("2"));
    QCOMPARE(pane.Lines()->currentItem()->text(), QStringLiteral("1002"));
    // A burst longer than the pane, shown at once: only its last lines, in order, the newest selected.
    for (int i = 1; i <= 2500; ++i)
        pane.AddLine(i % 4, QStringLiteral("burst %1").arg(i));
    QTRY_COMPARE(pane.Lines()->count(), 1001);
    QCOMPARE(pane.Lines()->item(0)->text(), QStringLiteral("burst 1500"));
    QCOMPARE(pane.Lines()->item(1000)->text(), QStringLiteral("burst 2500"));
    QCOMPARE(pane.Lines()->item(1000)->foreground().color(), CTracePane::LevelColour(0));
    QVERIFY(pane.Lines()->item(1000)->isSelected());

    pane.Clear();
    pane.AddLine(0, QStringLiteral("一"));
    pane.AddLine(1, QStringLiteral("two"));
    QCOMPARE(pane.Text(), QStringLiteral("一\r\ntwo\r\n"));
    const QString path = m_home->filePath("trace.txt");
    QVERIFY(pane.SaveTo(path));
    QCOMPARE(ReadFile(path), QStringLiteral("一\r\ntwo\r\n").toUtf8());
    QVERIFY(!pane.SaveTo(m_home->filePath("missing/trace.txt")));

    pane.CopyToClipboard();
    QCOMPARE(QApplication::clipboard()->text(), QStringLiteral("一\r\ntwo\r\n"));
}

// ---- addresses and titles

void TestConnectionWindow::addressesSplitAndShown_data()
{
    QTest::addColumn<QString>("target");
    QTest::addColumn<QString>("address");
    QTest::addColumn<QString>("login");
    QTest::addColumn<QString>("password");
    QTest::addColumn<QString>("title");
    QTest::newRow("credentials in address") << "ftp://user:p%40ss@127.0.0.1:2121/pub dir"
                                            << "ftp://127.0.0.1:2121/pub%20dir"
                                            << "user"
                                            << "p@ss" << CFTPClientDoc::kNotConnected;
    QTest::newRow("typed credentials") << "sftp://[::1]/x"
                                       << "sftp://[::1]/x"
                                       << "typed"
                                       << "secret" << CFTPClientDoc::kNotConnected;
    QTest::newRow("site path") << "工作\\備份主機"
                               << "工作\\備份主機"
                               << "typed"
                               << "secret" << QStringLiteral("備份主機");
    QTest::newRow("nothing") << QString() << QString() << "typed"
                             << "secret" << CFTPClientDoc::kNotConnected;
}

void TestConnectionWindow::addressesSplitAndShown()
{
    QFETCH(QString, target);
    QFETCH(QString, address);
    QFETCH(QString, login);
    QFETCH(QString, password);
    QFETCH(QString, title);
    const CFTPClientDoc::ConnectArguments split =
        CFTPClientDoc::SplitTarget(target, QStringLiteral("typed"), QStringLiteral("secret"));
    QCOMPARE(split.address, address);
    QCOMPARE(split.login, login);
    QCOMPARE(split.password, password);

    CChildFrame window;
    window.Doc()->SetTarget(target);
    window.UpdateTitle();
    QCOMPARE(window.windowTitle(), title);
    QVERIFY(window.View()->HasDisconnectedLook());
    QVERIFY(!window.FolderBar()->isEnabled());
}

// ---- list, sorting, styles and menus without a server

void TestConnectionWindow::sortsAndStylesFollowSettings()
{
    CFTPClientView first;
    first.Session().ListModel().SetListing(
        {Row("b.txt", false, 10), Row("sub", true), Row("A.txt", false, 2000)}, true);
    QCOMPARE(Names(&first), QStringList({"..", "sub", "A.txt", "b.txt"}));
    QCOMPARE(first.CurrentViewStyle(), int(CFTPClientView::LargeIconStyle));

    first.SetViewStyle(CFTPClientView::DetailsStyle);
    QHeaderView* header = first.DetailsView()->header();
    // Name again: descending, the parent row still first and folders last.
    header->sectionClicked(0);
    QCOMPARE(CFTPClientView::SharedSortOrder(), Qt::DescendingOrder);
    QCOMPARE(Names(&first), QStringList({"..", "b.txt", "A.txt", "sub"}));
    QCOMPARE(header->sortIndicatorOrder(), Qt::DescendingOrder);
    // Another column sorts ascending and is kept.
    header->sectionClicked(1);
    QCOMPARE(CFTPClientView::SharedSortOrder(), Qt::AscendingOrder);
    QCOMPARE(Names(&first), QStringList({"..", "sub", "b.txt", "A.txt"}));
    QCOMPARE(GetProfileInt("Settings", "SortColumn"), 1);
    first.ArrangeBy(1);
    header->sectionClicked(1);
    QCOMPARE(Names(&first), QStringList({"..", "A.txt", "b.txt", "sub"}));

    // A new window takes the kept style and column, and the direction all windows share.
    CFTPClientView second;
    QCOMPARE(second.CurrentViewStyle(), int(CFTPClientView::DetailsStyle));
    QCOMPARE(second.Session().ListModel().SortColumn(), 1);
    QCOMPARE(second.DetailsView()->header()->sortIndicatorOrder(), Qt::DescendingOrder);
    header->sectionClicked(0);
    QCOMPARE(CFTPClientView::SharedSortOrder(), Qt::AscendingOrder);

    // Not a UNIX server: attributes, owner and group take no room.
    for (int column = 4; column < 7; ++column)
        QVERIFY(first.DetailsView()->isColumnHidden(column));
    QVERIFY(!first.DetailsView()->isColumnHidden(3));

    // Rows selected in one style stay selected in the others.
    SelectRows(&first, {"sub", "b.txt"});
    first.SetViewStyle(CFTPClientView::ListStyle);
    QCOMPARE(first.CurrentView(), first.IconView());
    QCOMPARE(first.IconView()->selectionModel()->selectedRows().size(), 2);
    first.InvertSelection();
    QCOMPARE(first.SelectedRows(), QList<int>({0, 2}));
    first.SelectAll();
    QCOMPARE(first.SelectedRows().size(), 4);
    QCOMPARE(GetProfileInt("Settings", "ViewStyle"), int(CFTPClientView::ListStyle));
    // Nothing is done on the server while disconnected, whatever is selected.
    QVERIFY(!first.IsCommandEnabled(FrameCommand::Delete));
    QVERIFY(!first.IsCommandEnabled(FrameCommand::Disconnect));
    QVERIFY(first.IsCommandEnabled(FrameCommand::SelectAll));
    QVERIFY(!first.IsCommandEnabled(FrameCommand::Download));
}

void TestConnectionWindow::contextMenuFollowsWhatIsUnderCursor()
{
    CFTPClientView view;
    view.Session().ListModel().SetListing({Row("sub", true), Row("file.txt", false, 5)}, true);
    const auto menuFor = [&](const QString& name)
    {
        const int row = name.isEmpty() ? -1 : view.Session().ListModel().FindRow(name);
        std::unique_ptr<QMenu> menu(
            view.CreateContextMenu(row < 0 ? QModelIndex() : view.ShownModel()->index(row, 0)));
        return menu;
    };
    const QStringList fileEntries{"下載(&W)",    "進階下載", "重新命名(&R)",
                                  "搬移(&M)...", "刪除(&D)", "內容(&P)"};
    QCOMPARE(MenuTexts(menuFor("file.txt").get()), fileEntries);
    QCOMPARE(MenuTexts(menuFor("sub").get()), QStringList{"瀏覽(&B)"} + fileEntries);
    const QStringList emptyEntries{"上傳(&U)...", "進階上傳", "檢視(&V)", "排列圖示依(&I)"};
    QCOMPARE(MenuTexts(menuFor("..").get()), emptyEntries);
    auto nothing = menuFor({});
    QCOMPARE(MenuTexts(nothing.get()), emptyEntries);
    // Not connected: nothing can be transferred; the styles show which one is in use.
    QVERIFY(!nothing->actions().constFirst()->isEnabled());
    QMenu* styles = nothing->actions().at(3)->menu();
    QCOMPARE(MenuTexts(styles), QStringList({"大圖示(&G)", "小圖示(&M)", "清單(&L)", "詳細資料(&D)"}));
    QVERIFY(styles->actions().constFirst()->isChecked());
    QMenu* arrange = nothing->actions().last()->menu();
    QCOMPARE(MenuTexts(arrange), QStringList({"名稱(&N)", "大小(&S)", "類型(&T)", "日期(&D)"}));
    arrange->actions().at(1)->trigger();
    QCOMPARE(view.Session().ListModel().SortColumn(), 1);
}

// ---- against servers

void TestConnectionWindow::unknownSiteFailsWithItsMessage()
{
    CMainFrame frame;
    frame.ShowWithSavedPlacement();
    auto* window =
        qobject_cast<CChildFrame*>(frame.OpenConnection(QStringLiteral("工作\\不存在的站台"))->widget());
    QVERIFY(window);
    QCOMPARE(window->windowTitle(), QStringLiteral("不存在的站台"));
    QTRY_VERIFY_WITH_TIMEOUT(!m_answerer->Seen().isEmpty(), kConnectWaitMs);
    QTRY_VERIFY_WITH_TIMEOUT(!window->View()->IsWaiting(), kConnectWaitMs);
    QVERIFY(!window->View()->Session().IsConnected());
    QCOMPARE(window->windowTitle(), QStringLiteral("不存在的站台"));
    QVERIFY(window->View()->HasDisconnectedLook());
    QVERIFY(!window->TracePane()->Text().isEmpty());
    QVERIFY(Command(frame, FrameCommand::Connect)->isEnabled());
    QVERIFY(!Command(frame, FrameCommand::Refresh)->isEnabled());
}

void TestConnectionWindow::worksOnRemoteFolder_data()
{
    QTest::addColumn<QString>("kind");
    QTest::newRow("ftp") << "proftpd";
    QTest::newRow("sftp") << "sshd";
}

void TestConnectionWindow::worksOnRemoteFolder()
{
    QFETCH(QString, kind);
    CRemoteFolder folder;
    QString address;
    QVERIFY(Prepare(kind, &folder, &address));
    CMainFrame frame;
    frame.resize(1000, 700);
    frame.ShowWithSavedPlacement();
    // Shortcuts reach only the active window.
    frame.activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(&frame));
    CChildFrame* window = OpenAndWait(frame, address);
    QVERIFY(window);
    CFTPClientView* view = window->View();
    QVERIFY2(view->Session().IsConnected(), qPrintable(window->TracePane()->Text()));

    // Listed, the parent row first, and titled by the address without its password.
    QCOMPARE(view->Session().CurrentFolder(), folder.remote);
    QCOMPARE(Names(view), QStringList({"..", "sub", "a.txt", "b.bin", "old.txt"}));
    QVERIFY(!view->HasDisconnectedLook());
    QVERIFY(window->FolderBar()->isEnabled());
    QCOMPARE(window->FolderBar()->currentText(), folder.remote);
    const QString title = window->windowTitle();
    QVERIFY(title.startsWith(kind == "sshd" ? "sftp://127.0.0.1:" : "ftp://127.0.0.1:"));
    QVERIFY(!title.contains(m_servers.Get(kind)->Password()));
    QTRY_COMPARE(frame.TabBar()->tabText(0), CMdiTabBar::TabText(title));
    QVERIFY(Command(frame, FrameCommand::Refresh)->isEnabled());
    QVERIFY(!Command(frame, FrameCommand::Stop)->isEnabled());

    Command(frame, FrameCommand::Details)->trigger();
    QCOMPARE(view->CurrentView(), static_cast<QAbstractItemView*>(view->DetailsView()));
    const bool unix = view->Session().SystemType() == SystemUnix;
    QCOMPARE(view->DetailsView()->isColumnHidden(5), !unix);
    QCOMPARE(view->DetailsView()->model()->index(3, 1).data().toString(), QStringLiteral("2 KB"));

    // Into a folder by double click, up with Backspace, back again.
    QTreeView* details = view->DetailsView();
    const QRect subRect = details->visualRect(view->ShownModel()->index(Names(view).indexOf("sub"), 0));
    DoubleClick(details->viewport(), subRect.center());
    QTRY_COMPARE(view->Session().CurrentFolder(), folder.remote + "/sub");
    QCOMPARE(Names(view), QStringList({"..", "inner.txt"}));
    QVERIFY(window->TracePane()->Text().contains(QStringLiteral("變更資料夾： \"sub\"")));
    QTest::keyClick(details, Qt::Key_Backspace);
    QTRY_COMPARE(view->Session().CurrentFolder(), folder.remote);
    QVERIFY(window->BackAction()->isEnabled());
    window->BackAction()->trigger();
    QTRY_COMPARE(view->Session().CurrentFolder(), folder.remote + "/sub");

    // Go to, with a path typed the Windows way.
    m_answerer->Queue(FillAndAccept("folder", QString(folder.remote).replace('/', '\\')));
    Command(frame, FrameCommand::GoTo)->trigger();
    QCOMPARE(view->Session().CurrentFolder(), folder.remote);
    QCOMPARE(Names(view).size(), 5);

    // A new folder by in-place edit: the editor starts with the whole default name selected.
    QString shownFirst;
    Command(frame, FrameCommand::NewFolder)->trigger();
    QVERIFY(Names(view).contains(CRemoteIconModel::kNewFolderPlaceholder));
    QVERIFY(TypeIntoEditor(view, "made", &shownFirst));
    QCOMPARE(shownFirst, QStringLiteral("New Folder"));
    QTRY_VERIFY(Names(view).contains("made"));
    QVERIFY(!Names(view).contains(CRemoteIconModel::kNewFolderPlaceholder));
    QVERIFY(QFileInfo(folder.disk + "/made").isDir());
    // An edit left empty takes the placeholder away again.
    Command(frame, FrameCommand::NewFolder)->trigger();
    QVERIFY(TypeIntoEditor(view, {}, &shownFirst));
    QTRY_VERIFY(!Names(view).contains(CRemoteIconModel::kNewFolderPlaceholder));

    // Rename in place.
    SelectRows(view, {"old.txt"});
    Command(frame, FrameCommand::Rename)->trigger();
    QVERIFY(TypeIntoEditor(view, "renamed.txt", &shownFirst));
    QCOMPARE(shownFirst, QStringLiteral("old.txt"));
    QTRY_VERIFY(Names(view).contains("renamed.txt"));
    QVERIFY(!Names(view).contains("old.txt"));
    QVERIFY(QFile::exists(folder.disk + "/renamed.txt"));

    // Move into a folder given relative to the current one.
    SelectRows(view, {"renamed.txt"});
    m_answerer->Queue(FillAndAccept("folder", "made"));
    Command(frame, FrameCommand::Move)->trigger();
    QVERIFY(!Names(view).contains("renamed.txt"));
    QVERIFY(QFile::exists(folder.disk + "/made/renamed.txt"));

    // Delete two files after the plural question, then the folder with its contents.
    SelectRows(view, {"a.txt", "b.bin", ".."});
    m_answerer->Queue(CModalAnswerer::Click(QMessageBox::Yes));
    Command(frame, FrameCommand::Delete)->trigger();
    QCOMPARE(m_answerer->Seen().constLast(), QStringLiteral("您確定要刪除 2 這些項目嗎?"));
    QCOMPARE(Names(view), QStringList({"..", "sub", "made"}));
    QVERIFY(!QFile::exists(folder.disk + "/a.txt"));
    SelectRows(view, {"sub"});
    m_answerer->Queue(CModalAnswerer::Click(QMessageBox::No));
    Command(frame, FrameCommand::Delete)->trigger();
    QCOMPARE(m_answerer->Seen().constLast(), QStringLiteral("您確定要刪除這個資料夾 'sub' 及所有的內容？"));
    QVERIFY(QFileInfo(folder.disk + "/sub/inner.txt").exists());

    // Permissions changed in the properties page and read back from a new listing.
    if (view->Session().HasSiteChmod())
    {
        SelectRows(view, {"made"});
        m_answerer->Queue(FillAndAccept("permissionNumber", "751"));
        Command(frame, FrameCommand::Properties)->trigger();
        struct stat mode = {};
        QCOMPARE(::stat(QFile::encodeName(folder.disk + "/made").constData(), &mode), 0);
        QCOMPARE(mode.st_mode & 07777, 0751u);
        Command(frame, FrameCommand::Refresh)->trigger();
        const int made = view->Session().ListModel().FindRow("made");
        QCOMPARE(view->Session().ListModel().Item(made).permissionBits, 0x751);
    }
    else
    {
        QCOMPARE(kind, QStringLiteral("sshd"));
    }

    // A custom command: its reply shows green in the trace pane.
    if (kind == QLatin1String("proftpd"))
    {
        window->TracePane()->Clear();
        m_answerer->Queue(FillAndAccept("command", "NOOP"));
        Command(frame, FrameCommand::CustomCommand)->trigger();
        const QList<QListWidgetItem*> replies =
            window->TracePane()->Lines()->findItems(QStringLiteral("200 "), Qt::MatchContains);
        QVERIFY(!replies.isEmpty());
        QCOMPARE(replies.constFirst()->foreground().color(), QColor(0, 130, 0));
        QVERIFY(window->TracePane()->Text().contains(QStringLiteral("FTP伺服器回應： 200")));
    }

    // Refresh shows what appeared meanwhile.
    QVERIFY(MakeTestFile(folder.disk + "/late.txt", 1, folder.disk));
    // The dialogs took the activation away with them.
    frame.activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(&frame));
    details->setFocus();
    QTest::keyClick(details, Qt::Key_F5);
    QTRY_VERIFY(Names(view).contains("late.txt"));

    // Disconnected: grey, titled as not connected, the remote commands off.
    Command(frame, FrameCommand::Disconnect)->trigger();
    QTRY_VERIFY(view->HasDisconnectedLook());
    QCOMPARE(window->windowTitle(), CFTPClientDoc::kNotConnected);
    QTRY_COMPARE(frame.TabBar()->tabText(0), CMdiTabBar::TabText(CFTPClientDoc::kNotConnected));
    QVERIFY(!Command(frame, FrameCommand::Delete)->isEnabled());
    QVERIFY(!window->FolderBar()->isEnabled());
    QVERIFY(!m_answerer->HasPendingAnswers());
}

void TestConnectionWindow::closeRefusedWhileListing()
{
    CRemoteFolder folder;
    QString address;
    QVERIFY(Prepare("proftpd", &folder, &address));
    CMainFrame frame;
    frame.ShowWithSavedPlacement();
    CChildFrame* window = OpenAndWait(frame, address);
    QVERIFY(window && window->View()->Session().IsConnected());
    QMdiSubWindow* subWindow = frame.MdiArea()->activeSubWindow();

    // Asked to close just as a listing starts: refused, and the listing is stopped.
    bool asked = false;
    bool closed = true;
    bool stopEnabled = false;
    bool busyShown = false;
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
    QVERIFY(asked);
    QVERIFY(!closed);
    QVERIFY(stopEnabled);
    QVERIFY(busyShown);
    QVERIFY(!window->View()->IsWaiting());
    QVERIFY(!window->View()->BusyIndicator()->isVisible());
    QCOMPARE(frame.MdiArea()->subWindowList().size(), 1);

    QVERIFY(subWindow->close());
    QTRY_COMPARE(frame.MdiArea()->subWindowList().size(), 0);
}

// ---- transfers

void TestConnectionWindow::downloadsSelectionIntoFolder_data()
{
    QTest::addColumn<int>("forceParallel");
    QTest::addColumn<int>("jobs");
    QTest::newRow("one job") << 0 << 1;
    QTest::newRow("one job per row") << 1 << 2;
}

void TestConnectionWindow::downloadsSelectionIntoFolder()
{
    QFETCH(int, forceParallel);
    QFETCH(int, jobs);
    WriteProfileInt("Settings", "ForceParallelTransfers", forceParallel);
    CRemoteFolder folder;
    QString address;
    QVERIFY(Prepare("proftpd", &folder, &address));
    // Random content, large enough to need several reads.
    QVERIFY(MakeFile(folder.disk + "/b.bin", 70000));
    QVERIFY(GiveToServerUser(folder.disk + "/b.bin", folder.disk));
    CMainFrame frame;
    frame.ShowWithSavedPlacement();
    CChildFrame* window = OpenAndWait(frame, address);
    QVERIFY(window);
    CFTPClientView* view = window->View();
    CTransferQueue& queue = frame.TransferQueue();

    SelectRows(view, {"..", "a.txt", "b.bin"});
    frame.UpdateWindowCommands();
    QVERIFY(Command(frame, FrameCommand::Download)->isEnabled());
    QTemporaryDir target;
    view->DownloadSelection(target.path() + u'/');
    QCOMPARE(queue.rowCount(), jobs);
    QStringList threadIds;
    for (int row = 0; row < queue.rowCount(); ++row)
        threadIds << queue.data(queue.index(row, 0), CTransferQueue::ThreadIdRole).toString();

    QVERIFY2(QTest::qWaitFor([&] { return queue.rowCount() == 0; }, kConnectWaitMs),
             qPrintable(QueueText(queue)));
    QCOMPARE(QDir(target.path()).entryList(QDir::Files), QStringList({"a.txt", "b.bin"}));
    for (const char* name : {"a.txt", "b.bin"})
        QCOMPARE(ReadFile(target.path() + u'/' + QLatin1String(name)),
                 ReadFile(folder.disk + u'/' + QLatin1String(name)));
    // Each job's status lines at level 0 and its closing line at the success level.
    for (const QString& id : threadIds)
    {
        const auto lines = WorkerLines(window->TracePane(), id);
        QVERIFY2(lines.size() >= 2, qPrintable(window->TracePane()->Text()));
        QCOMPARE(lines.constFirst().second, QColor(0, 0, 0));
        QCOMPARE(lines.constLast().second, QColor(0, 130, 0));
    }
}

void TestConnectionWindow::uploadedFileJoinsRemoteList()
{
    CRemoteFolder folder;
    QString address;
    QVERIFY(Prepare("proftpd", &folder, &address));
    CMainFrame frame;
    frame.ShowWithSavedPlacement();
    CChildFrame* window = OpenAndWait(frame, address);
    QVERIFY(window);
    CFTPClientView* view = window->View();
    frame.UpdateWindowCommands();
    QVERIFY(Command(frame, FrameCommand::Upload)->isEnabled());
    QTemporaryDir source;
    const QString local = source.path() + "/up.dat";
    QVERIFY(MakeFile(local, 50000));
    QVERIFY(!Names(view).contains("up.dat"));

    view->UploadFiles({local});
    QVERIFY2(QTest::qWaitFor([&] { return frame.TransferQueue().rowCount() == 0; }, kConnectWaitMs),
             qPrintable(QueueText(frame.TransferQueue())));
    QCOMPARE(ReadFile(folder.disk + "/up.dat"), ReadFile(local));
    // The row came from the finished upload, not from a new listing.
    const int row = view->Session().ListModel().FindRow("up.dat");
    QVERIFY(row >= 0);
    QCOMPARE(view->Session().ListModel().Item(row).size, 50000);
    QVERIFY(!view->Session().ListModel().Item(row).isFolder);
}

QTEST_MAIN(TestConnectionWindow)
#include "tst_connection_window.moc"
