// Lists one remote folder into a connection window and sorts it by each column, printing the times and
// how many steps the busy animation drew meanwhile (it moves only while events are dispatched, so a count
// near the listing's time / 80 ms means the window never froze). A benchmark, not a test.
// Usage: window_listing_bench ADDRESS   (ftp://user:password@127.0.0.1:port/folder)

#include "app/Profile.h"
#include "ui/connection/BusyIndicator.h"
#include "ui/connection/ChildFrame.h"
#include "ui/connection/FTPClientView.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QTemporaryDir>
#include <QTest>

#include <cstdio>

namespace
{

void Print(const char* what, qint64 ms, int frames = -1)
{
    if (frames < 0)
        std::printf("%-34s %8lld ms\n", what, static_cast<long long>(ms));
    else
        std::printf("%-34s %8lld ms  %5d animation steps\n", what, static_cast<long long>(ms), frames);
    std::fflush(stdout);
}

bool Settled(CRemoteController* controller)
{
    return controller->Session().IsConnected() && !controller->IsWaiting() && !controller->IsBusyShown();
}

} // namespace

int main(int argc, char** argv)
{
    QApplication application(argc, argv);
    if (argc < 2)
    {
        std::fprintf(stderr, "usage: %s ADDRESS\n", argv[0]);
        return 2;
    }
    QTemporaryDir home;
    qputenv("ZENTRAVA_HOME", home.path().toUtf8());
    WriteProfileInt("Settings", "ConnectionTimeout", 120);

    CChildFrame window;
    window.resize(1000, 700);
    window.show();
    CRemoteController* controller = window.Controller();
    CFTPClientView* view = window.View();
    controller->SetViewStyle(CRemoteController::DetailsStyle);

    QElapsedTimer timer;
    timer.start();
    window.OpenTarget(QString::fromLocal8Bit(argv[1]), {}, {});
    if (!QTest::qWaitFor([&] { return Settled(controller); }, 600000))
    {
        std::fprintf(stderr, "no connection or listing:\n%s", qPrintable(controller->Session().LastError()));
        return 1;
    }
    std::printf("rows: %d\n", controller->Session().ListModel().rowCount());
    Print("connect and list", timer.elapsed(), view->BusyIndicator()->Frames());

    timer.restart();
    controller->Refresh();
    Print("refresh (list again)", timer.elapsed(), view->BusyIndicator()->Frames());

    const char* columns[] = {"name", "size", "type", "date", "attributes", "owner", "group"};
    for (int column = 0; column < 7; ++column)
    {
        for (int click = 0; click < 2; ++click)
        {
            timer.restart();
            controller->SortByHeaderClick(column);
            // The sort is done once the view has laid out and drawn the new order.
            QCoreApplication::processEvents();
            const char* direction =
                CRemoteController::SharedSortOrder() == Qt::AscendingOrder ? " ascending" : " descending";
            Print((QByteArray("sort by ") + columns[column] + direction).constData(), timer.elapsed());
        }
    }
    for (const auto& [style, name] : {std::pair{int(CRemoteController::LargeIconStyle), "large icons"},
                                      {int(CRemoteController::ListStyle), "list"},
                                      {int(CRemoteController::DetailsStyle), "details"}})
    {
        timer.restart();
        controller->SetViewStyle(style);
        QCoreApplication::processEvents();
        Print((QByteArray("switch to ") + name).constData(), timer.elapsed());
    }
    return 0;
}
