// The spectrum window: what it shows after a run, that it leaves the main
// window as it was, its shortcut and its export.
#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QFileDialog>
#include <QImage>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QSpinBox>
#include <QSplitter>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

#include <cmath>

#include <qcustomplot.h>

#include "asm_fft.h"
#include "error_display.h"
#include "file_drills.h"
#include "main_window.h"
#include "spectrum_window.h"

namespace {

// N samples of the complex tone exp(+2*pi*i*m*n/N), one per line.
QString ToneText(int n, int m, int blocks = 1)
{
    QString text;
    for (int i = 0; i < n * blocks; ++i) {
        const double angle = 2 * M_PI * m * i / n;
        text += QString::number(std::cos(angle), 'g', 9) + u' ' + QString::number(std::sin(angle), 'g', 9) + u'\n';
    }
    return text;
}

// The plotted curve with the largest value: its key and value.
std::pair<double, double> Highest(const QCPGraph* graph)
{
    std::pair<double, double> best{0, -1};
    for (const QCPGraphData& point : *graph->data())
        if (point.value > best.second)
            best = {point.key, point.value};
    return best;
}

// Types a name into a shown file dialog and accepts it.
void AcceptFileName(QFileDialog* dialog, const QString& path)
{
    QTimer::singleShot(0, dialog, [dialog, path] {
        dialog->findChild<QLineEdit*>(QStringLiteral("fileNameEdit"))->setText(path);
        static_cast<QDialog*>(dialog)->accept();
    });
}

QAction* ExportAction(TSpectrumWindow* window, int index)
{
    return window->ExportButton->menu()->actions().value(index);
}

} // namespace

class SpectrumWindowTest : public QObject {
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanupTestCase();

    void followsRuns_data();
    void followsRuns();
    void inverseRunShowsTheSignal();
    void averageOverBlocks();
    void closedWindowLeavesMainWindowAlone();
    void openingShowsTheInputsSpectrum();
    void sampleRateReadsACommaAndRefusesTheRest();
    void windowFunctions();
    void phaseViewListsThePeaksPhases();
    void spectrogram();
    void picturesCarryACaption();
    void shortcutFromThePanes();
    void exportWritesFiles();
    void exportErrorsReachTheErrorDisplay();
    void failedExportKeepsOldFile();

private:
    QStringList errors_;
    QTemporaryDir dir_;
};

void SpectrumWindowTest::initTestCase()
{
    InitAsmFFT();
}

void SpectrumWindowTest::init()
{
    errors_.clear();
    tornel::SetErrorSink([this](const QString&, const QString& text) { errors_ << text; });
}

void SpectrumWindowTest::cleanupTestCase()
{
    tornel::SetErrorSink({});
}

void SpectrumWindowTest::followsRuns_data()
{
    QTest::addColumn<bool>("fft64");
    QTest::addColumn<bool>("reorder");
    QTest::newRow("single") << false << true;
    QTest::newRow("single scrambled") << false << false;
    QTest::newRow("double") << true << true;
}

// A tone at +3 bins of 16 shows at 3/16 cycles per sample, or 300 Hz at
// 1600 Hz, with the amplitude 1, whichever engine and order computed it.
void SpectrumWindowTest::followsRuns()
{
    QFETCH(bool, fft64);
    QFETCH(bool, reorder);
    TForm1 form;
    form.FFT64->setChecked(fft64);
    form.CheckBoxRFFT->setChecked(reorder);
    form.Memo1->setPlainText(ToneText(16, 3));
    form.Spectrum1->trigger();
    TSpectrumWindow* window = form.SpectrumForm;
    QVERIFY(window && window->isVisible());
    QVERIFY(!window->isModal());

    form.sbCalc->click();
    QCOMPARE(errors_, QStringList());
    QVERIFY(!form.Memo2->toPlainText().isEmpty());
    QCOMPARE(window->Plot->graph(0)->data()->size(), 16);
    auto [key, value] = Highest(window->Plot->graph(0));
    QCOMPARE(key, 3.0 / 16);
    QVERIFY(std::abs(value - 16) < 1e-4);

    window->QuantityBox->setCurrentIndex(static_cast<int>(tornel::Quantity::Amplitude));
    window->RateEdit->setText(QStringLiteral("1600"));
    std::tie(key, value) = Highest(window->Plot->graph(0));
    QCOMPARE(key, 300.0);
    QVERIFY(std::abs(value - 1) < 1e-5);
    QVERIFY2(window->PeaksLabel->text().startsWith(QStringLiteral("300 Гц:  0,00 дБ")),
             qPrintable(window->PeaksLabel->text()));
}

// An inverse run shows its result against time; the direction's view is
// chosen anew when the direction changes.
void SpectrumWindowTest::inverseRunShowsTheSignal()
{
    TForm1 form;
    form.Spectrum1->trigger();
    TSpectrumWindow* window = form.SpectrumForm;
    form.ComboFFTSize->setCurrentText(QStringLiteral("4"));
    form.rbIFFT->setChecked(true);
    form.Memo1->setPlainText(QStringLiteral("4 0\n0 0\n0 0\n0 0\n"));
    form.sbCalc->click();
    QCOMPARE(window->ViewBox->currentIndex(), 1);
    QCOMPARE(window->Plot->graphCount(), 2);
    for (const QCPGraphData& point : *window->Plot->graph(0)->data())
        QCOMPARE(point.value, 1.0);
    QCOMPARE(window->Plot->graph(0)->data()->at(3)->key, 3.0);

    form.rbFFT->setChecked(true);
    form.sbCalc->click();
    QCOMPARE(window->ViewBox->currentIndex(), 0);
}

void SpectrumWindowTest::averageOverBlocks()
{
    TForm1 form;
    form.Spectrum1->trigger();
    TSpectrumWindow* window = form.SpectrumForm;
    form.ComboFFTSize->setCurrentText(QStringLiteral("2"));
    form.Memo1->setPlainText(QStringLiteral("1 0 2 0\n0 2 0 2\n"));  // block sums 3 and 4i
    form.sbCalc->click();
    QCOMPARE(window->BlockBox->maximum(), 1);
    window->BlockBox->setValue(1);
    QCOMPARE(Highest(window->Plot->graph(0)).second, 4.0);
    window->QuantityBox->setCurrentIndex(static_cast<int>(tornel::Quantity::Phase));
    window->AverageBox->setChecked(true);
    QCOMPARE(window->QuantityBox->currentIndex(), static_cast<int>(tornel::Quantity::Magnitude));
    QCOMPARE(Highest(window->Plot->graph(0)), std::make_pair(0.0, std::sqrt(12.5)));
    QVERIFY(!window->BlockBox->isEnabled());
}

// Opening and closing the window leaves the panes, the options, the layout
// and the focus order as they were; a run afterwards writes the same text.
void SpectrumWindowTest::closedWindowLeavesMainWindowAlone()
{
    TForm1 plain, form;
    for (TForm1* f : {&plain, &form}) {
        f->Memo1->setPlainText(ToneText(16, 5, 3));
        f->show();
        QVERIFY(QTest::qWaitForWindowExposed(f));
    }
    form.Spectrum1->trigger();
    form.sbCalc->click();
    form.SpectrumForm->close();
    QVERIFY(!form.SpectrumForm->isVisible());
    form.sbCalc->click();
    plain.sbCalc->click();
    QCOMPARE(form.Memo2->toPlainText(), plain.Memo2->toPlainText());
    QCOMPARE(form.size(), plain.size());
    QCOMPARE(form.Memo1->geometry(), plain.Memo1->geometry());
    QCOMPARE(form.Splitter1->sizes(), plain.Splitter1->sizes());

    QStringList chainPlain, chainForm;
    for (auto [f, chain] : {std::pair{&plain, &chainPlain}, std::pair{&form, &chainForm}}) {
        QWidget* w = f->ComboFFTSize;
        for (int i = 0; i < 8; ++i, w = w->nextInFocusChain())
            *chain << w->metaObject()->className() + QString::number(w->focusPolicy());
    }
    QCOMPARE(chainForm, chainPlain);
    QCOMPARE(form.Memo1->toPlainText(), plain.Memo1->toPlainText());
}

// Opening the window shows the spectrum of the input pane with the current
// options, the very numbers a run gives, and leaves both panes as they were;
// opening it again recomputes, raising it while shown does not.
void SpectrumWindowTest::openingShowsTheInputsSpectrum()
{
    TForm1 form;
    form.FFT64->setChecked(true);
    form.DecimalComma->setChecked(true);
    form.ComboFFTSize->setCurrentText(QStringLiteral("8"));
    form.Memo1->setPlainText(QStringLiteral("0,5 1\n2 -3,25\n4 0,125\n1 1\n").repeated(2) + ToneText(8, 2) +
                             QStringLiteral("1 2 3"));
    form.Memo2->setPlainText(QStringLiteral("earlier output"));
    const QString input = form.Memo1->toPlainText();
    form.Spectrum1->trigger();
    TSpectrumWindow* window = form.SpectrumForm;
    QCOMPARE(errors_, QStringList());
    QCOMPARE(form.Memo1->toPlainText(), input);
    QCOMPARE(form.Memo2->toPlainText(), QStringLiteral("earlier output"));
    QCOMPARE(window->BlockBox->maximum(), 1);
    const auto csv = [&] {
        const QString path = dir_.filePath(QStringLiteral("opened.csv"));
        window->ExportCsv(path);
        QFile file(path);
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
    };
    window->BlockBox->setValue(1);
    const QByteArray opened = csv();
    QVERIFY(opened.contains("\n1,0.25,"));

    form.sbCalc->click();
    window->BlockBox->setValue(1);
    QCOMPARE(csv(), opened);

    // An error shows the blocks before it, as a run does.
    window->close();
    form.Memo1->setPlainText(ToneText(8, 1) + QStringLiteral("1 2-3"));
    form.Spectrum1->trigger();
    QCOMPARE(errors_, QStringList{QStringLiteral("'2-3' is not a valid floating point value.")});
    QCOMPARE(window->BlockBox->maximum(), 0);
    QCOMPARE(Highest(window->Plot->graph(0)).first, 1.0 / 8);
}

// The rate reads ',' and '.' as decimal separator and takes effect as typed;
// anything else is refused beside the field, and a cleared field means
// cycles per sample again.
void SpectrumWindowTest::sampleRateReadsACommaAndRefusesTheRest()
{
    TForm1 form;
    form.Memo1->setPlainText(ToneText(16, 4));
    form.Spectrum1->trigger();
    TSpectrumWindow* window = form.SpectrumForm;
    window->show();
    QCOMPARE(Highest(window->Plot->graph(0)).first, 0.25);
    window->RateEdit->setText(QStringLiteral("44100,5"));
    QCOMPARE(Highest(window->Plot->graph(0)).first, 44100.5 / 4);
    QVERIFY(window->RateMessage->isHidden());
    QVERIFY(window->Plot->xAxis->label().endsWith(QStringLiteral("Гц")));
    for (const QString& bad : {QStringLiteral("44 100"), QStringLiteral("1,000.5"), QStringLiteral("-8")}) {
        window->RateEdit->setText(bad);
        QVERIFY(!window->RateMessage->isHidden());
        QCOMPARE(Highest(window->Plot->graph(0)).first, 44100.5 / 4);
    }
    window->RateEdit->setText(QStringLiteral("8000.0"));
    QVERIFY(window->RateMessage->isHidden());
    QCOMPARE(Highest(window->Plot->graph(0)).first, 2000.0);
    window->RateEdit->clear();
    QCOMPARE(Highest(window->Plot->graph(0)).first, 0.25);
    QVERIFY(!window->Plot->xAxis->label().endsWith(QStringLiteral("Гц")));
}

// A real sine of amplitude 1 between two bins reads 1 through the flat-top
// window, the window's noise bandwidth is shown, the plot says these are not
// the run's values, and the CSV names the window.
void SpectrumWindowTest::windowFunctions()
{
    const int n = 256;
    QString text;
    for (int i = 0; i < n; ++i)
        text += QString::number(std::sin(2 * M_PI * 20.5 * i / n), 'g', 9) + QStringLiteral(" 0\n");
    TForm1 form;
    form.ComboFFTSize->setCurrentText(QString::number(n));
    form.Memo1->setPlainText(text);
    form.Spectrum1->trigger();
    TSpectrumWindow* window = form.SpectrumForm;
    window->QuantityBox->setCurrentIndex(static_cast<int>(tornel::Quantity::Amplitude));
    window->OneSidedBox->setChecked(true);
    QCOMPARE(window->WindowBox->currentIndex(), 0);
    QVERIFY(!window->WindowNote->visible());
    QVERIFY(window->WindowInfo->text().isEmpty());
    const double plain = Highest(window->Plot->graph(0)).second;
    QVERIFY2(plain < 0.9, qPrintable(QString::number(plain)));

    window->WindowBox->setCurrentIndex(static_cast<int>(tornel::WindowKind::FlatTop));
    QVERIFY(std::abs(Highest(window->Plot->graph(0)).second - 1) < 0.002);
    QVERIFY(window->WindowNote->visible());
    QVERIFY(window->WindowNote->text().contains(QStringLiteral("не выходные данные расчёта")));
    window->WindowBox->setCurrentIndex(static_cast<int>(tornel::WindowKind::Hann));
    QVERIFY2(window->WindowInfo->text().startsWith(QStringLiteral("Шумовая полоса окна (ENBW): 1,500 бина")),
             qPrintable(window->WindowInfo->text()));
    window->RateEdit->setText(QStringLiteral("256"));
    QVERIFY2(window->WindowInfo->text().contains(QStringLiteral("= 1,5 Гц")), qPrintable(window->WindowInfo->text()));

    const QString path = dir_.filePath(QStringLiteral("hann.csv"));
    window->ExportCsv(path);
    QFile file(path);
    QVERIFY(file.open(QIODevice::ReadOnly));
    QCOMPARE(file.readLine(), QByteArray("block,frequency,re,im,magnitude,phase_deg,window\n"));
    QVERIFY(file.readLine().endsWith(",hann\n"));

    // The run's own numbers again; the signal view has no window.
    window->WindowBox->setCurrentIndex(0);
    QCOMPARE(Highest(window->Plot->graph(0)).second, plain);
    window->WindowBox->setCurrentIndex(1);
    window->ViewBox->setCurrentIndex(1);
    QVERIFY(!window->WindowNote->visible());
    QVERIFY(!window->WindowBox->isEnabled());
    QVERIFY(window->Plot->legend->visible());
}

// The phase view lists each peak's phase with its frequency's unit.
void SpectrumWindowTest::phaseViewListsThePeaksPhases()
{
    TForm1 form;
    form.FFT64->setChecked(true);
    QString text;
    for (int i = 0; i < 16; ++i)  // exp(i*(2*pi*3*t/16 + 60 degrees))
        text += QString::number(std::cos(2 * M_PI * 3 * i / 16 + M_PI / 3), 'g', 9) + u' ' +
                QString::number(std::sin(2 * M_PI * 3 * i / 16 + M_PI / 3), 'g', 9) + u'\n';
    form.Memo1->setPlainText(text);
    form.Spectrum1->trigger();
    TSpectrumWindow* window = form.SpectrumForm;
    window->QuantityBox->setCurrentIndex(static_cast<int>(tornel::Quantity::Phase));
    QCOMPARE(window->PeaksLabel->text(), QStringLiteral("0,1875 цикл/отсч.:  фаза 60,0°"));
}

// The spectrogram of a tone that steps up one bin per block: a colour map
// of blocks against frequency with a dB scale, its ridge on the tone, and
// the CSV of every level; the other views take the scale away again.
void SpectrumWindowTest::spectrogram()
{
    const int n = 32, blocks = 8;
    QString text;
    for (int b = 0; b < blocks; ++b)
        text += ToneText(n, b + 1);
    TForm1 form;
    form.ComboFFTSize->setCurrentText(QString::number(n));
    form.Memo1->setPlainText(text);
    form.Spectrum1->trigger();
    TSpectrumWindow* window = form.SpectrumForm;
    window->ViewBox->setCurrentIndex(2);
    QCOMPARE(window->Plot->plottableCount(), 1);
    auto* map = qobject_cast<QCPColorMap*>(window->Plot->plottable(0));
    QVERIFY(map);
    QCOMPARE(map->data()->keySize(), n);
    QCOMPARE(map->data()->valueSize(), blocks);
    QCOMPARE(map->colorScale(), window->ColorScale);
    QCOMPARE(window->Plot->plotLayout()->elementCount(), 2);
    for (int b = 0; b < blocks; ++b) {
        double key = 0, value = 0;
        map->data()->cellToCoord(n / 2 + b + 1, b, &key, &value);
        QCOMPARE(key, (b + 1.0) / n);
        QVERIFY(std::abs(map->data()->cell(n / 2 + b + 1, b) - 20 * std::log10(n)) < 1e-3);
    }
    QVERIFY(!window->BlockBox->isEnabled());
    QVERIFY(window->WindowBox->isEnabled());

    const QString path = dir_.filePath(QStringLiteral("spectrogram.csv"));
    window->ExportCsv(path);
    QFile file(path);
    QVERIFY(file.open(QIODevice::ReadOnly));
    const QByteArray csv = file.readAll();
    QVERIFY(csv.startsWith("block,frequency,level_db\n0,-0.5,"));
    QCOMPARE(csv.count('\n'), 1 + n * blocks);

    window->ViewBox->setCurrentIndex(0);
    QCOMPARE(window->Plot->plotLayout()->elementCount(), 1);
    QVERIFY(qobject_cast<QCPGraph*>(window->Plot->plottable(0)));
}

// An exported picture says what it shows above the plot, and can be drawn
// at twice the screen's resolution.
void SpectrumWindowTest::picturesCarryACaption()
{
    TForm1 form;
    form.FFT64->setChecked(true);
    form.Memo1->setPlainText(ToneText(16, 3, 2));
    form.Spectrum1->trigger();
    TSpectrumWindow* window = form.SpectrumForm;
    window->show();
    window->BlockBox->setValue(1);
    window->WindowBox->setCurrentIndex(1);
    window->RateEdit->setText(QStringLiteral("8000,5"));
    QCOMPARE(window->Caption(), QStringLiteral("Блок 1 из 2, N = 16, 64 бита, FFT, окно Ханна, fs = 8000,5 Гц"));
    const QString path = dir_.filePath(QStringLiteral("double.png"));
    AcceptFileName(window->ExportDialog, path);
    ExportAction(window, 3)->trigger();
    QCOMPARE(errors_, QStringList());
    QImage image(path);
    QCOMPARE(image.size(), window->Plot->size() * 2);
    QCOMPARE(window->Plot->plotLayout()->rowCount(), 1);  // the caption is gone again
}

// Ctrl+G opens the window from either pane and types nothing into it.
void SpectrumWindowTest::shortcutFromThePanes()
{
    TForm1 form;
    form.show();
    QVERIFY(QTest::qWaitForWindowActive(&form));
    form.Memo1->setPlainText(QStringLiteral("1 2"));
    form.Memo1->setFocus();
    QTest::keyClick(form.Memo1, Qt::Key_G, Qt::ControlModifier);
    QVERIFY(form.SpectrumForm && form.SpectrumForm->isVisible());
    QCOMPARE(form.Memo1->toPlainText(), QStringLiteral("1 2"));
}

// The CSV of the shown block is the table tornel-cli writes; the pictures are
// PNG and PDF.
void SpectrumWindowTest::exportWritesFiles()
{
    TForm1 form;
    form.Spectrum1->trigger();
    TSpectrumWindow* window = form.SpectrumForm;
    form.ComboFFTSize->setCurrentText(QStringLiteral("2"));
    form.Memo1->setPlainText(QStringLiteral("1 2 3 4\n0.1 0 0 0\n"));
    form.sbCalc->click();
    window->BlockBox->setValue(1);
    const char* const expected[] = {"\x89PNG", "%PDF",
                                    "block,frequency,re,im,magnitude,phase_deg\n"
                                    "1,-0.5,0.1,0,0.10000000149011612,0\n"
                                    "1,0,0.1,0,0.10000000149011612,0\n"};
    for (int kind = 0; kind < 3; ++kind) {
        const QString path = dir_.filePath(QStringLiteral("спектр%1").arg(kind));
        AcceptFileName(window->ExportDialog, path);
        ExportAction(window, kind)->trigger();
        QCOMPARE(errors_, QStringList());
        QFile file(path + u'.' + window->ExportDialog->defaultSuffix());
        QVERIFY(file.open(QIODevice::ReadOnly));
        const QByteArray bytes = file.readAll();
        QVERIFY2(kind < 2 ? bytes.startsWith(expected[kind]) : bytes == expected[kind], bytes.left(64).constData());
    }
}

void SpectrumWindowTest::exportErrorsReachTheErrorDisplay()
{
    TForm1 form;
    form.Spectrum1->trigger();
    form.Memo1->setPlainText(ToneText(16, 1));
    form.sbCalc->click();
    const QString path = dir_.filePath(QStringLiteral("нет/такой/папки.csv"));
    for (int kind = 0; kind < 3; ++kind) {
        errors_.clear();
        AcceptFileName(form.SpectrumForm->ExportDialog, path);
        ExportAction(form.SpectrumForm, kind)->trigger();
        QCOMPARE(errors_.size(), 1);
        QVERIFY2(errors_[0].startsWith(QStringLiteral("Cannot create file \"")), qPrintable(errors_[0]));
    }
}

// An export that cannot write the whole file says so and leaves the file it
// would replace as it was, and no other file behind.
void SpectrumWindowTest::failedExportKeepsOldFile()
{
    TForm1 form;
    form.Spectrum1->trigger();
    form.ComboFFTSize->setCurrentText(QStringLiteral("1024"));
    form.Memo1->setPlainText(ToneText(1024, 5));
    form.sbCalc->click();
    TSpectrumWindow* window = form.SpectrumForm;
    const QTemporaryDir folder;
    const QByteArray old("old\n");
    for (int kind = 0; kind < 3; ++kind) {
        errors_.clear();
        const QString path = folder.filePath(QStringLiteral("спектр"));
        QFile file(path + u'.' + QStringList{"png", "pdf", "csv"}[kind]);
        QVERIFY(file.open(QIODevice::WriteOnly));
        QCOMPARE(file.write(old), old.size());
        file.close();
        QTimer::singleShot(0, window->ExportDialog, [&] {
            window->ExportDialog->findChild<QLineEdit*>(QStringLiteral("fileNameEdit"))->setText(path);
            ConfirmOverwrite();
            static_cast<QDialog*>(window->ExportDialog)->accept();
        });
        {
            const FileSizeLimit limit(4096);
            ExportAction(window, kind)->trigger();
        }
        QCOMPARE(errors_, QStringList{QStringLiteral("Stream write error.")});
        QVERIFY(file.open(QIODevice::ReadOnly));
        QCOMPARE(file.readAll(), old);
        file.close();
        QCOMPARE(QDir(folder.path()).entryList(QDir::Files), QStringList{QFileInfo(file).fileName()});
        QVERIFY(file.remove());
    }
}

QTEST_MAIN(SpectrumWindowTest)
#include "spectrum_window_test.moc"
