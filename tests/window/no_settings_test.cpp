// Nothing is kept from one start to the next: the window, its file dialogs
// included, reads no settings and writes none. The test runs with HOME an
// empty folder of its own, set before the application starts.
#include <QAction>
#include <QApplication>
#include <QDirIterator>
#include <QFileDialog>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

#include "asm_fft.h"
#include "main_window.h"

namespace {

// Every file and folder under root with its size, in a stable order.
QStringList Contents(const QString& root)
{
    QStringList entries;
    QDirIterator it(root, QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot,
                    QDirIterator::Subdirectories);
    while (it.hasNext()) {
        it.next();
        entries << QDir(root).relativeFilePath(it.filePath()) + u' ' + QString::number(it.fileInfo().size());
    }
    entries.sort();
    return entries;
}

} // namespace

class NoSettingsTest : public QObject {
    Q_OBJECT

public:
    explicit NoSettingsTest(QString home) : home_(std::move(home)) {}

private slots:
    void dialogsKeepNothing();

private:
    QString home_;
};

// Opening every dialog, visiting a folder and cancelling, then closing the
// window, writes nothing under HOME (Qt's file dialogs would keep their
// folder history in a settings file there).
void NoSettingsTest::dialogsKeepNothing()
{
    const QString earlierFolder = QDir(home_).filePath(QStringLiteral("earlier"));
    QVERIFY(QDir().mkpath(earlierFolder));
    const QStringList before = Contents(home_);

    {
        TForm1 form;
        form.show();
        QVERIFY(QTest::qWaitForWindowExposed(&form));
        for (QAction* command : {form.Open1, form.N3, form.SaveAs1}) {
            QFileDialog* dialog = command == form.Open1 ? form.OpenDialog : form.SaveDialog;
            QTimer::singleShot(0, dialog, [dialog, earlierFolder] {
                dialog->setDirectory(earlierFolder);
                dialog->reject();
            });
            command->trigger();
        }
        form.close();
    }
    QCoreApplication::processEvents();
    QCOMPARE(Contents(home_), before);
}

int main(int argc, char* argv[])
{
    QTemporaryDir home;
    if (!home.isValid())
        return 1;
    qputenv("HOME", QFile::encodeName(home.path()));
    for (const char* variable : {"XDG_CONFIG_HOME", "XDG_CONFIG_DIRS", "XDG_DATA_HOME", "XDG_CACHE_HOME",
                                 "XDG_STATE_HOME"})
        qunsetenv(variable);
    InitAsmFFT();
    QApplication app(argc, argv);
    NoSettingsTest test(home.path());
    return QTest::qExec(&test, argc, argv);
}

#include "no_settings_test.moc"
