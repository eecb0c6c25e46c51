// Times how long the program takes to end once its window closes, with both
// panes at 2^21 lines after a run and the output copied to the clipboard.
// Each round is a child process that does what the program's main does: it
// runs the window's event loop through RunMainWindow, fills the panes from
// inside the loop, closes the window and returns from main; the parent times
// from the close to the child's end. With --with-teardown a round frees the
// panes as an ordinary widget's end would, for comparison.
// Run: QT_QPA_PLATFORM=offscreen ./close_bench [--with-teardown] [rounds]
#include <QApplication>
#include <QComboBox>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTimer>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <string>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

#include "asm_fft.h"
#include "generators.h"
#include "main_window.h"
#include "text_file.h"

namespace {

constexpr int kLines = 1 << 21;

double Now()
{
    timespec now{};
    clock_gettime(CLOCK_MONOTONIC, &now);
    return now.tv_sec + now.tv_nsec / 1e9;
}

// Fills the input pane with 2^21 lines, runs at N = 1024, copies the output
// pane to the clipboard, writes the time of the close to the pipe and closes.
void FillRunCopyAndClose(TForm1& form, int pipeOut)
{
    std::string input;
    for (int copy = 0; copy < kLines / 16384; ++copy)
        input += tornel::GenerateTestArray(tornel::TestArray::RampReIm, 16384, false);
    form.Memo1->setPlainText(tornel::ToPaneText(QString::fromStdString(input)));
    form.ComboFFTSize->setCurrentText(QStringLiteral("1024"));
    form.sbCalc->click();
    form.Memo2->selectAll();
    form.Memo2->copy();
    QCoreApplication::processEvents();
    const double closed = Now();
    if (write(pipeOut, &closed, sizeof closed) != sizeof closed)
        std::_Exit(3);
    form.close();
}

int Child(int argc, char** argv, bool withTeardown, int pipeOut)
{
    InitAsmFFT();
    QApplication app(argc, argv);
    if (withTeardown) {
        TForm1 form;
        form.show();
        QTimer::singleShot(0, &form, [&] { FillRunCopyAndClose(form, pipeOut); });
        return QApplication::exec();
    }
    QTimer::singleShot(0, [pipeOut] {
        for (QWidget* window : QApplication::topLevelWidgets())
            if (auto* form = qobject_cast<TForm1*>(window))
                FillRunCopyAndClose(*form, pipeOut);
    });
    return tornel::RunMainWindow();
}

} // namespace

int main(int argc, char** argv)
{
    bool withTeardown = false;
    int rounds = 5;
    for (int i = 1; i < argc; ++i) {
        if (std::strcmp(argv[i], "--with-teardown") == 0)
            withTeardown = true;
        else
            rounds = std::max(1, std::atoi(argv[i]));
    }
    std::vector<double> seconds;
    for (int round = 0; round < rounds; ++round) {
        int fds[2];
        if (pipe(fds) != 0)
            return 1;
        const pid_t child = fork();
        if (child == 0) {
            close(fds[0]);
            std::exit(Child(1, argv, withTeardown, fds[1]));
        }
        close(fds[1]);
        double closed = 0;
        const bool told = read(fds[0], &closed, sizeof closed) == sizeof closed;
        close(fds[0]);
        int status = 0;
        waitpid(child, &status, 0);
        const double ended = Now();
        if (!told || !WIFEXITED(status) || WEXITSTATUS(status) != 0) {
            std::fprintf(stderr, "round %d failed (status %d)\n", round, status);
            return 1;
        }
        seconds.push_back(ended - closed);
        std::printf("close to exit, both panes at %d lines%s: %.3f s\n", kLines,
                    withTeardown ? ", panes freed" : "", ended - closed);
        std::fflush(stdout);
    }
    std::sort(seconds.begin(), seconds.end());
    std::printf("median of %d: %.3f s (min %.3f, max %.3f)\n", rounds, seconds[seconds.size() / 2], seconds.front(),
                seconds.back());
    return 0;
}
