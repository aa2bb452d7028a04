// Downloads one remote folder through a connection window's controller, without the window, with
// ForceParallelTransfers and TransferMax jobs, and prints the wall time from the command to the last
// job's end (the planning connection included). A benchmark, not a test.
// Usage: window_parallel_bench ADDRESS FOLDER LOCALDIR JOBS   (ADDRESS: ftp://user:password@host:port/)

#include "app/Profile.h"
#include "transfer/TransferQueue.h"
#include "transfer/WorkerFactory.h"
#include "ui/connection/FTPClientDoc.h"
#include "ui/connection/RemoteController.h"
#include "ui/connection/RemoteIconModel.h"
#include "ui/connection/RemoteViewDialogs.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QItemSelectionModel>
#include <QTemporaryDir>
#include <QTest>

#include <cstdio>

int main(int argc, char** argv)
{
    QApplication application(argc, argv);
    if (argc < 5)
    {
        std::fprintf(stderr, "usage: %s ADDRESS FOLDER LOCALDIR JOBS\n", argv[0]);
        return 2;
    }
    QTemporaryDir home;
    qputenv("ZENTRAVA_HOME", home.path().toUtf8());
    WriteProfileInt("Settings", "ConnectionTimeout", 120);
    WriteProfileInt("Settings", "ForceParallelTransfers", 1);
    WriteProfileInt("Settings", "TransferMax", QByteArray(argv[4]).toInt());

    CRemoteViewDialogs dialogs(nullptr);
    CWorkerFactory factory(dialogs.OverwritePrompts());
    CTransferQueue queue(factory, nullptr, nullptr);
    CConnectionContext context;
    context.queue = &queue;
    CRemoteController controller(context, dialogs);
    const auto target = CFTPClientDoc::SplitTarget(QString::fromLocal8Bit(argv[1]), {}, {});
    if (!controller.ConnectTo(target.address, target.login, target.password))
    {
        std::fprintf(stderr, "no connection: %s\n", qPrintable(controller.Session().LastError()));
        return 1;
    }
    const int row = controller.Session().ListModel().FindRow(QString::fromLocal8Bit(argv[2]));
    controller.Selection()->setCurrentIndex(controller.ShownModel()->index(row, 0),
                                            QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
    // The jobs' failures reach the window's log.
    QObject::connect(&controller, &CRemoteController::LogLine,
                     [](int, const QString& line) { std::fprintf(stderr, "%s\n", qPrintable(line)); });
    int jobs = 0;
    QObject::connect(&queue, &QAbstractItemModel::rowsInserted, [&] { ++jobs; });

    // proftpd answers a connection that closely follows another one late; a user does not click that fast.
    QTest::qWait(1000);
    QElapsedTimer timer;
    timer.start();
    controller.DownloadSelection(QString::fromLocal8Bit(argv[3]));
    const bool ended =
        QTest::qWaitFor([&] { return !controller.IsPlanning() && queue.rowCount() == 0; }, 300000);
    std::printf("window: %.3f s, %d jobs%s\n", timer.elapsed() / 1000.0, jobs, ended ? "" : " (gave up)");
    return ended ? 0 : 1;
}
