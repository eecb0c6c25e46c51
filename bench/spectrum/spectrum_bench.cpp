// Times the spectrum window: the plot of a 16384-point block after a run,
// also through a window, the spectrogram of 2^20 points in blocks of 1024,
// the average and the time view over 2^20 points, a redraw while zooming over
// 2^20 points, and a run of the main window with the spectrum window shown
// against the same run with it closed.
// Run on the offscreen platform: QT_QPA_PLATFORM=offscreen ./spectrum_bench
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QElapsedTimer>
#include <QPlainTextEdit>
#include <QPushButton>

#include <algorithm>
#include <cstdio>
#include <functional>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include <qcustomplot.h>

#include "asm_fft.h"
#include "byte_source.h"
#include "main_window.h"
#include "spectrum.h"
#include "spectrum_window.h"
#include "transform_run.h"
#include "window_function.h"

namespace {

struct NullSink : tornel::OutputSink {
    void AppendBlock(std::string_view) override {}
};

// Sample lines of random values in [-1, 1).
std::string RandomSamples(int count)
{
    std::mt19937 random(7);
    std::uniform_real_distribution<double> value(-1, 1);
    std::string text;
    char line[64];
    for (int i = 0; i < count; ++i) {
        std::snprintf(line, sizeof line, "%.8f\t%.8f\r\n", value(random), value(random));
        text += line;
    }
    return text;
}

std::unique_ptr<tornel::RunNumbers> Run(const tornel::RunOptions& options, const std::string& text)
{
    auto numbers = std::make_unique<tornel::RunNumbers>(options);
    tornel::StringSource source(text);
    NullSink sink;
    tornel::RunTransform(options, source, sink, numbers.get());
    return numbers;
}

// The median of `runs` timings in milliseconds; `prepare` runs untimed before
// each, and pending events (the paint of the plot) are processed inside.
double Median(int runs, const std::function<void()>& prepare, const std::function<void()>& work)
{
    std::vector<double> times;
    for (int run = 0; run < runs; ++run) {
        prepare();
        QCoreApplication::processEvents();
        QElapsedTimer timer;
        timer.start();
        work();
        QCoreApplication::processEvents();
        times.push_back(timer.nsecsElapsed() / 1e6);
    }
    std::nth_element(times.begin(), times.begin() + times.size() / 2, times.end());
    return times[times.size() / 2];
}

// Times showing a run's numbers in the window as it is set up.
double ShowTime(TSpectrumWindow& window, const tornel::RunOptions& options, const std::string& text)
{
    std::unique_ptr<tornel::RunNumbers> numbers;
    return Median(
        7, [&] { numbers = Run(options, text); }, [&] { window.ShowRun(std::move(numbers)); });
}

tornel::RunOptions Options(int n, bool fft64)
{
    tornel::RunOptions options;
    options.blockSize = n;
    options.fft64 = fft64;
    return options;
}

} // namespace

int main(int argc, char* argv[])
{
    InitAsmFFT();
    QApplication app(argc, argv);
    TSpectrumWindow window;
    window.show();
    QCoreApplication::processEvents();

    const std::string block = RandomSamples(16384);
    const std::string million = RandomSamples(1 << 20);
    std::printf("%-52s %8.1f ms\n", "plot of a 16384-point block after a run",
                ShowTime(window, Options(16384, false), block));
    window.WindowBox->setCurrentIndex(static_cast<int>(tornel::WindowKind::Hann));
    std::printf("%-52s %8.1f ms\n", "the same through the Hann window",
                ShowTime(window, Options(16384, false), block));
    window.ViewBox->setCurrentIndex(2);
    std::printf("%-52s %8.1f ms\n", "spectrogram of 2^20 points in blocks of 1024",
                ShowTime(window, Options(1024, false), million));
    window.WindowBox->setCurrentIndex(0);
    std::printf("%-52s %8.1f ms\n", "the same without a window",
                ShowTime(window, Options(1024, false), million));
    window.ViewBox->setCurrentIndex(0);
    window.AverageBox->setChecked(true);
    window.DecibelBox->setChecked(true);
    std::printf("%-52s %8.1f ms\n", "average of 64 blocks of 16384 (2^20 points), dB",
                ShowTime(window, Options(16384, false), million));
    window.AverageBox->setChecked(false);
    std::printf("%-52s %8.1f ms\n", "spectrum of one 2^20-point block (double), dB",
                ShowTime(window, Options(1 << 20, true), million));
    window.ViewBox->setCurrentIndex(1);
    std::printf("%-52s %8.1f ms\n", "time view of one 2^20-point block",
                ShowTime(window, Options(1 << 20, true), million));

    // Zooming in step by step around the middle, as the mouse wheel does.
    window.ViewBox->setCurrentIndex(0);
    QCPAxis* x = window.Plot->xAxis;
    const double zoom = Median(
        21, [] {},
        [&] {
            x->scaleRange(0.85, x->range().center());
            window.Plot->replot(QCustomPlot::rpImmediateRefresh);
        });
    std::printf("%-52s %8.1f ms\n", "redraw while zooming over 2^20 points", zoom);

    // A run of 2^18 lines in blocks of 16384 from the main window, the
    // spectrum window closed and shown, alternately.
    TForm1 form;
    form.show();
    form.ComboFFTSize->setCurrentText(QStringLiteral("16384"));
    form.Memo1->setPlainText(QString::fromStdString(RandomSamples(1 << 18)));
    form.Spectrum1->trigger();
    std::vector<double> closed, shown;
    for (int run = 0; run < 5; ++run) {
        for (bool open : {false, true}) {
            form.SpectrumForm->setVisible(open);
            (open ? shown : closed).push_back(Median(1, [] {}, [&] { form.sbCalc->click(); }));
        }
    }
    std::sort(closed.begin(), closed.end());
    std::sort(shown.begin(), shown.end());
    std::printf("%-52s %8.1f ms\n", "run of 2^18 lines, spectrum window closed", closed[2]);
    std::printf("%-52s %8.1f ms   ratio %.3f\n", "run of 2^18 lines, spectrum window shown", shown[2],
                shown[2] / closed[2]);
    return 0;
}
