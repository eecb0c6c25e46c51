// Times the window against what it is built from: a transform run from the
// click to the finished output pane, next to the core run alone plus the
// pane's own setPlainText of the same output; and loading and saving a 10 MB
// file, next to a plain read or write plus setPlainText or toPlainText; and
// runs of a million lines at small and large block sizes.
// Run on the offscreen platform: QT_QPA_PLATFORM=offscreen ./window_bench
#include <QApplication>
#include <QComboBox>
#include <QElapsedTimer>
#include <QFile>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTemporaryDir>

#include <algorithm>
#include <cstdio>
#include <functional>
#include <iterator>
#include <malloc.h>
#include <string>
#include <vector>

#include "asm_fft.h"
#include "byte_source.h"
#include "generators.h"
#include "main_window.h"
#include "text_file.h"
#include "transform_run.h"

namespace {

class StringSink : public tornel::OutputSink {
public:
    void AppendBlock(std::string_view text) override { output.append(text); }
    std::string output;
};

// The best of five runs, in milliseconds; events are processed inside the
// timing so that the panes' layout and painting count.
double Milliseconds(const std::function<void()>& work)
{
    double best = 1e300;
    for (int run = 0; run < 5; ++run) {
        QElapsedTimer timer;
        timer.start();
        work();
        QCoreApplication::processEvents();
        best = std::min(best, timer.nsecsElapsed() / 1e6);
    }
    return best;
}

double Median(std::vector<double> values)
{
    std::nth_element(values.begin(), values.begin() + values.size() / 2, values.end());
    return values[values.size() / 2];
}

// Bytes of the heap in use, mapped blocks included.
size_t HeapInUse()
{
    const struct mallinfo2 heap = mallinfo2();
    return heap.uordblks + heap.hblkhd;
}

void Report(const char* what, double window, double baseline)
{
    std::printf("%-34s %9.1f ms   baseline %9.1f ms   ratio %.2f\n", what, window, baseline, window / baseline);
}

} // namespace

int main(int argc, char* argv[])
{
    InitAsmFFT();
    QApplication app(argc, argv);
    TForm1 form;
    form.show();
    QCoreApplication::processEvents();

    // 16384 x 16 lines of samples.
    std::string input;
    for (int copy = 0; copy < 16; ++copy)
        input += tornel::GenerateTestArray(tornel::TestArray::RampReIm, 16384, false);
    form.Memo1->setPlainText(tornel::ToPaneText(QString::fromStdString(input)));

    for (const int blockSize : {1024, 16384}) {
        tornel::RunOptions options;
        options.blockSize = blockSize;
        StringSink sink;
        const double core = Milliseconds([&] {
            sink.output.clear();
            tornel::StringSource source(input);
            tornel::RunTransform(options, source, sink);
        });
        const QString paneText = tornel::ToPaneText(QString::fromStdString(sink.output));
        const double widget = Milliseconds([&] { form.Memo2->setPlainText(paneText); });
        form.ComboFFTSize->setCurrentText(QString::number(blockSize));
        const double window = Milliseconds([&] { form.sbCalc->click(); });
        const std::string what = "run, 262144 lines, N = " + std::to_string(blockSize);
        Report(what.c_str(), window, core + widget);
        std::printf("%-34s core %.1f ms + setPlainText %.1f ms\n", "", core, widget);
    }

    // Growth with the pane's size: a pane of 2^18 and of 2^20 lines through
    // the window; the time per line must stay about the same.
    for (const int lines : {1 << 18, 1 << 20}) {
        std::string big;
        for (int copy = 0; copy < lines / 16384; ++copy)
            big += tornel::GenerateTestArray(tornel::TestArray::RampReIm, 16384, false);
        form.Memo1->setPlainText(tornel::ToPaneText(QString::fromStdString(big)));
        form.ComboFFTSize->setCurrentText(QStringLiteral("1024"));
        QElapsedTimer timer;
        timer.start();
        form.sbCalc->click();
        QCoreApplication::processEvents();
        const double ms = timer.nsecsElapsed() / 1e6;
        // The widget alone taking in the same output, for comparison.
        const QString output = tornel::PaneText(*form.Memo2);
        form.Memo2->clear();
        timer.restart();
        form.Memo2->setPlainText(output);
        QCoreApplication::processEvents();
        const double widget = timer.nsecsElapsed() / 1e6;
        std::printf("run, %7d lines, N = 1024       %9.1f ms   %.2f us a line"
                    "   (setPlainText alone %.2f us a line)\n",
                    lines, ms, 1000 * ms / lines, 1000 * widget / lines);
    }

    // Block sizes: 2^20 lines through the window at N = 2, 16 and 1024, in
    // turn three times, the median of each. The time a line must not depend
    // on N; the memory a line is the heap the output pane holds afterwards.
    {
        std::string big;
        for (int copy = 0; copy < 64; ++copy)
            big += tornel::GenerateTestArray(tornel::TestArray::RampReIm, 16384, false);
        const int lines = 64 * 16384;
        form.Memo1->setPlainText(tornel::ToPaneText(QString::fromStdString(big)));
        const int blockSizes[] = {1024, 16, 2};
        std::vector<double> ms[std::size(blockSizes)];
        double paneBytes = 0;
        for (int round = 0; round < 3; ++round)
            for (size_t i = 0; i < std::size(blockSizes); ++i) {
                form.Memo2->clear();
                QCoreApplication::processEvents();
                const size_t heapBefore = HeapInUse();
                form.ComboFFTSize->setCurrentText(QString::number(blockSizes[i]));
                QElapsedTimer timer;
                timer.start();
                form.sbCalc->click();
                QCoreApplication::processEvents();
                ms[i].push_back(timer.nsecsElapsed() / 1e6);
                paneBytes = std::max(paneBytes, static_cast<double>(HeapInUse() - heapBefore));
            }
        form.Memo2->clear();
        const double msAt1024 = Median(ms[0]);
        for (size_t i = 0; i < std::size(blockSizes); ++i)
            std::printf("run, %7d lines, N = %-5d      %9.1f ms   %.2f us a line   %.2f x N = 1024\n", lines,
                        blockSizes[i], Median(ms[i]), 1000 * Median(ms[i]) / lines, Median(ms[i]) / msAt1024);
        std::printf("output pane after a run: %.0f bytes of heap a line\n", paneBytes / lines);
    }
    form.Memo1->setPlainText(tornel::ToPaneText(QString::fromStdString(input)));

    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("input.txt"));
    QByteArray file;
    while (file.size() < 10 * 1000 * 1000)
        file += QByteArray::fromStdString(input);
    file.truncate(10 * 1000 * 1000);
    {
        QFile out(path);
        if (!out.open(QIODevice::WriteOnly) || out.write(file) != file.size())
            return 1;
    }
    QPlainTextEdit& pane = *form.Memo1;
    const double plainLoad = Milliseconds([&] {
        pane.clear();
        QFile in(path);
        in.open(QIODevice::ReadOnly);
        pane.setPlainText(QString::fromUtf8(in.readAll()));
    });
    const double load = Milliseconds([&] {
        pane.clear();
        form.LoadInputFile(path);
    });
    Report("load 10 MB", load, plainLoad);

    const QString savePath = dir.filePath(QStringLiteral("output.txt"));
    const double plainSave = Milliseconds([&] {
        QFile out(savePath);
        out.open(QIODevice::WriteOnly);
        out.write(pane.toPlainText().toUtf8());
    });
    const double save = Milliseconds([&] { tornel::SaveTextFile(savePath, tornel::PaneText(pane)); });
    Report("save 10 MB", save, plainSave);
    return 0;
}
