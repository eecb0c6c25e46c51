/*
 * Shows the numbers of one transform run as a spectrum, a signal or a spectrogram and exports the
 * picture or the numbers. ShowRun takes the run over, and from then on control changes lead to
 * Replot, which settles the controls, clears the plot, draws the chosen view and refits the axes.
 * Combo box indices are used directly as view, quantity and window values, so the items' order
 * must match the enums'. Picture exports redraw the plot with a caption for a moment; the CSV
 * export computes its numbers from the run again.
 */
#include "spectrum_window.h"

#include <QBoxLayout>
#include <QBuffer>
#include <QCheckBox>
#include <QComboBox>
#include <QFileDialog>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPdfWriter>
#include <QPushButton>
#include <QSpinBox>
#include <QStandardItemModel>

#include <cmath>
#include <optional>
#include <utility>

#include <qcustomplot.h>

#include "error_display.h"
#include "text_file.h"

namespace {

// These values are compared with ViewBox's current index, so they follow the order in which the
// constructor adds its items.
enum ViewIndex { kSpectrumView, kSignalView, kSpectrogramView };

QVector<double> ToQVector(const std::vector<double>& values)
{
    return QVector<double>(values.begin(), values.end());
}

// Numbers in the window's labels have the Russian decimal comma; the CSV
// keeps the point.
QString Number(double v, char format = 'g', int precision = 7)
{
    // QString::number ignores the locale and writes no grouping, so the one point is all there is
    // to replace: 44100.5 becomes "44100,5".
    return QString::number(v, format, precision).replace(u'.', u',');
}

QString FrequencyUnit(double rate)
{
    // A rate of zero stands for "no sample rate"; FrequencyCaption makes the same test, so the
    // peak list and the axis agree on the unit.
    return rate > 0 ? QStringLiteral("Гц") : QStringLiteral("цикл/отсч.");
}

QString FrequencyCaption(double rate)
{
    return rate > 0 ? QStringLiteral("Частота, Гц") : QStringLiteral("Частота, циклов на отсчёт");
}

QString QuantityCaption(tornel::Quantity quantity, bool decibels)
{
    // Phase, Re and Im have no decibel form and ignore the flag, which matters because DecibelBox
    // can stay checked while one of them is chosen.
    switch (quantity) {
    case tornel::Quantity::Magnitude: return decibels ? QStringLiteral("Модуль, дБ") : QStringLiteral("Модуль");
    case tornel::Quantity::Amplitude: return decibels ? QStringLiteral("Амплитуда, дБ") : QStringLiteral("Амплитуда");
    case tornel::Quantity::Phase: return QStringLiteral("Фаза, °");
    case tornel::Quantity::Re: return QStringLiteral("Re");
    case tornel::Quantity::Im: return QStringLiteral("Im");
    }
    return {};
}

} // namespace

// Builds the widgets, arranges them and only then connects the signals, since Replot reads nearly
// all of them. Widgets made without a parent get this window as parent when their layouts are
// joined to the outer column.
TSpectrumWindow::TSpectrumWindow(QWidget* parent) : QWidget(parent, Qt::Window)
{
    setWindowTitle(QStringLiteral("Спектр"));
    resize(820, 520);

    ViewBox = new QComboBox;
    ViewBox->addItems({QStringLiteral("Спектр"), QStringLiteral("Сигнал"), QStringLiteral("Спектрограмма")});
    BlockBox = new QSpinBox;
    // Block 0 is the only choice until ShowRun sets the range from the run's block count.
    BlockBox->setRange(0, 0);
    AverageBox = new QCheckBox(QStringLiteral("Среднее по блокам"));
    QuantityBox = new QComboBox;
    // View casts the index to Quantity, and UpdateControls treats everything from Phase to the
    // last item as unavailable for averages and spectrograms. A new magnitude-like item therefore
    // has to go before Phase, here and in the enum.
    QuantityBox->addItems({QStringLiteral("Модуль"), QStringLiteral("Амплитуда"), QStringLiteral("Фаза, °"),
                           QStringLiteral("Re"), QStringLiteral("Im")});
    DecibelBox = new QCheckBox(QStringLiteral("дБ"));
    OneSidedBox = new QCheckBox(QStringLiteral("Односторонний (0 … fs/2)"));
    WindowBox = new QComboBox;
    // Window casts the index to WindowKind, so an item added or moved here needs the same change
    // in that enum.
    WindowBox->addItems({QStringLiteral("нет"), QStringLiteral("Ханна"), QStringLiteral("Хэмминга"),
                         QStringLiteral("Блэкмана — Харриса"), QStringLiteral("с плоской вершиной")});
    WindowBox->setToolTip(QStringLiteral("Окно умножает входной блок перед пересчётом спектра "
                                         "(64 бита); «нет» показывает числа самого расчёта"));
    WindowInfo = new QLabel;
    RateEdit = new QLineEdit;
    RateEdit->setPlaceholderText(QStringLiteral("не задана"));
    RateMessage = new QLabel(QStringLiteral("Введите положительное число, например 44100 или 44100,5"));
    QPalette warning = RateMessage->palette();
    warning.setColor(QPalette::WindowText, QColor(180, 0, 0));
    RateMessage->setPalette(warning);
    RateMessage->hide();
    ExportButton = new QPushButton(QStringLiteral("Экспорт..."));
    auto* exportMenu = new QMenu(ExportButton);
    const std::pair<QString, ExportKind> exports[] = {
        {QStringLiteral("Рисунок PNG..."), ExportKind::Png},
        {QStringLiteral("Рисунок PDF..."), ExportKind::Pdf},
        {QStringLiteral("Таблица CSV..."), ExportKind::Csv},
        {QStringLiteral("Рисунок PNG, вдвое крупнее..."), ExportKind::Png2x},
    };
    // The init-capture gives each action its own copy of kind: the loop's bindings are gone by the
    // time an action is triggered, and C++17 does not let a lambda capture a structured binding by
    // name alone.
    for (const auto& [caption, kind] : exports)
        connect(exportMenu->addAction(caption), &QAction::triggered, this, [this, kind = kind] { ExportClick(kind); });
    ExportButton->setMenu(exportMenu);

    Plot = new QCustomPlot;
    Plot->setInteractions(QCP::iRangeDrag | QCP::iRangeZoom);
    Plot->setMinimumSize(400, 250);
    Plot->legend->setVisible(false);
    // The axes' tick labels take the decimal comma from this locale. Without the option a tick at
    // 44100 would carry a group separator, unlike the numbers made by Number.
    QLocale russian(QLocale::Russian);
    russian.setNumberOptions(QLocale::OmitGroupSeparator);
    Plot->setLocale(russian);
    // The plot owns this item, and clearPlottables removes graphs and maps but not items. One note
    // therefore serves every redraw, and only its text and visibility change.
    WindowNote = new QCPItemText(Plot);
    WindowNote->setPositionAlignment(Qt::AlignTop | Qt::AlignLeft);
    WindowNote->setTextAlignment(Qt::AlignLeft);
    // Coordinates are fractions of the axis rectangle, so the note stays 1% in from the top left
    // corner however the axes are zoomed or dragged.
    WindowNote->position->setType(QCPItemPosition::ptAxisRectRatio);
    WindowNote->position->setCoords(0.01, 0.01);
    WindowNote->setColor(QColor(150, 0, 0));
    WindowNote->setVisible(false);
    ColorScale = new QCPColorScale(Plot);
    ColorScale->setType(QCPAxis::atRight);  // in the layout only while a spectrogram is shown
    Readout = new QLabel(QStringLiteral(" "));
    Readout->setTextInteractionFlags(Qt::TextSelectableByMouse);
    PeaksLabel = new QLabel;
    PeaksLabel->setAlignment(Qt::AlignTop | Qt::AlignLeft);
    PeaksLabel->setTextInteractionFlags(Qt::TextSelectableByMouse);
    PeaksLabel->setMinimumWidth(170);

    auto* controls = new QHBoxLayout;
    controls->addWidget(ViewBox);
    controls->addWidget(new QLabel(QStringLiteral("Блок")));
    controls->addWidget(BlockBox);
    controls->addWidget(AverageBox);
    controls->addWidget(QuantityBox);
    controls->addWidget(DecibelBox);
    controls->addWidget(OneSidedBox);
    controls->addStretch();
    auto* windowRow = new QHBoxLayout;
    windowRow->addWidget(new QLabel(QStringLiteral("Окно")));
    windowRow->addWidget(WindowBox);
    windowRow->addWidget(WindowInfo);
    windowRow->addStretch();
    auto* rateRow = new QHBoxLayout;
    rateRow->addWidget(new QLabel(QStringLiteral("Частота дискретизации, Гц")));
    rateRow->addWidget(RateEdit);
    rateRow->addWidget(RateMessage);
    rateRow->addStretch();
    rateRow->addWidget(ExportButton);
    auto* peaks = new QGroupBox(QStringLiteral("Пики"));
    auto* peaksColumn = new QVBoxLayout(peaks);
    peaksColumn->addWidget(PeaksLabel);
    auto* plotRow = new QHBoxLayout;
    plotRow->addWidget(Plot, 1);
    plotRow->addWidget(peaks);
    auto* column = new QVBoxLayout(this);
    column->addLayout(controls);
    column->addLayout(windowRow);
    column->addLayout(rateRow);
    column->addLayout(plotRow, 1);
    column->addWidget(Readout);

    ExportDialog = new QFileDialog(this);
    ExportDialog->setOptions(QFileDialog::DontUseNativeDialog);
    ExportDialog->setAcceptMode(QFileDialog::AcceptSave);

    // One lambda serves signals that carry an int and signals that carry a bool, because Qt lets a
    // slot take fewer arguments than the signal sends.
    auto replot = [this] { tornel::RunHandler([this] { Replot(); }); };
    connect(ViewBox, &QComboBox::currentIndexChanged, this, replot);
    connect(BlockBox, &QSpinBox::valueChanged, this, replot);
    connect(AverageBox, &QCheckBox::toggled, this, replot);
    connect(QuantityBox, &QComboBox::currentIndexChanged, this, replot);
    connect(DecibelBox, &QCheckBox::toggled, this, replot);
    connect(OneSidedBox, &QCheckBox::toggled, this, replot);
    connect(WindowBox, &QComboBox::currentIndexChanged, this, replot);
    connect(RateEdit, &QLineEdit::textChanged, this, [this] { tornel::RunHandler([this] { RateEdited(); }); });
    ViewBox->setFocus();  // the keyboard starts at the first control
    connect(Plot, &QCustomPlot::mouseDoubleClick, this, [this] { ResetZoom(); });
    // The wheel zooms the frequency axis, with Ctrl the value axis.
    Plot->axisRect()->setRangeZoom(Qt::Horizontal);
    // QCustomPlot emits mouseWheel before it passes the event on to the axis rectangle, so the
    // direction chosen here already applies to the wheel step that is being handled.
    connect(Plot, &QCustomPlot::mouseWheel, this, [this](QWheelEvent* event) {
        Plot->axisRect()->setRangeZoom(event->modifiers() & Qt::ControlModifier ? Qt::Vertical : Qt::Horizontal);
    });
    connect(Plot, &QCustomPlot::mouseMove, this, [this](QMouseEvent* event) { ShowReadout(event->pos()); });
    // With no run yet this puts the placeholder text on the axis and disables the controls that
    // need data.
    Replot();
}

TSpectrumWindow::~TSpectrumWindow() = default;

// Takes ownership of the run and shows it. The pointer must not be null, as its options are read
// at once; they are read before the move, and the old run's direction is compared before that run
// is replaced.
void TSpectrumWindow::ShowRun(std::unique_ptr<tornel::RunNumbers> run)
{
    const bool inverse = run->options().inverse;
    const bool directionChanged = !run_ || run_->options().inverse != inverse;
    run_ = std::move(run);
    // Changing the view and the block range below would otherwise start a redraw for each change,
    // the first while the block number might still lie beyond the new run's end. The single Replot
    // at the end covers them all.
    const QSignalBlocker blockView(ViewBox), blockBlock(BlockBox);
    ViewBox->setItemText(kSpectrumView, inverse ? QStringLiteral("Спектр (входные данные)")
                                                : QStringLiteral("Спектр (результат)"));
    ViewBox->setItemText(kSignalView, inverse ? QStringLiteral("Сигнал (результат)")
                                              : QStringLiteral("Сигнал (входные данные)"));
    // A run shows what it computed: the spectrum of a forward transform, the
    // signal of an inverse one.
    if (directionChanged)
        ViewBox->setCurrentIndex(inverse ? kSignalView : kSpectrumView);
    // Eight blocks give the range 0 to 7, and the spin box pulls a larger old value back to 7. For
    // an empty run the count less one is -1, which max raises to 0.
    BlockBox->setRange(0, static_cast<int>(std::max<int64_t>(run_->blockCount() - 1, 0)));
    Replot();
}

bool TSpectrumWindow::ShowsSpectrum() const
{
    return ViewBox->currentIndex() == kSpectrumView;
}

bool TSpectrumWindow::ShowsSpectrogram() const
{
    return ViewBox->currentIndex() == kSpectrogramView;
}

// Collects the controls into one value for the curve functions and the exports. The signal view
// gets no window even if one is still selected, since a window is applied only when a spectrum is
// computed.
tornel::SpectrumView TSpectrumWindow::View() const
{
    tornel::SpectrumView view;
    view.quantity = static_cast<tornel::Quantity>(QuantityBox->currentIndex());
    view.decibels = DecibelBox->isChecked();
    view.oneSided = OneSidedBox->isChecked();
    view.rate = rate_;
    view.window = ShowsSpectrum() || ShowsSpectrogram() ? Window() : tornel::WindowKind::None;
    return view;
}

tornel::WindowKind TSpectrumWindow::Window() const
{
    return static_cast<tornel::WindowKind>(WindowBox->currentIndex());
}

// A rate that reads as a number takes effect at once (a blank field means
// cycles per sample); anything else is refused beside the field and the plot
// keeps the rate it had.
void TSpectrumWindow::RateEdited()
{
    const std::optional<double> rate = tornel::ParseSampleRate(RateEdit->text().toStdString());
    RateMessage->setVisible(!rate);
    // Text that parses to the rate already in force stops here, because a Replot would also throw
    // away the user's zoom.
    if (!rate || *rate == rate_)
        return;
    rate_ = *rate;
    Replot();
}

// Enables what applies to the present view and run. It may also change the chosen quantity, so
// Replot has to call it before it reads View.
void TSpectrumWindow::UpdateControls()
{
    const bool hasData = run_ && run_->blockCount() > 0;
    const bool spectrum = ShowsSpectrum();
    const bool spectrogram = ShowsSpectrogram();
    const bool average = spectrum && AverageBox->isChecked();
    // The average has magnitudes only.
    auto* quantities = qobject_cast<QStandardItemModel*>(QuantityBox->model());
    // Disabling an item leaves it selected if it was the current one, which is why the index is
    // moved separately below. The cast of the model works because a QComboBox uses a
    // QStandardItemModel unless given another.
    for (int q = static_cast<int>(tornel::Quantity::Phase); q < QuantityBox->count(); ++q)
        quantities->item(q)->setEnabled(!average && !spectrogram);
    if ((average || spectrogram) && QuantityBox->currentIndex() >= static_cast<int>(tornel::Quantity::Phase)) {
        // Without the blocker the index change would call Replot, and through it this method,
        // while the outer call is still half done.
        const QSignalBlocker block(QuantityBox);
        QuantityBox->setCurrentIndex(static_cast<int>(tornel::Quantity::Magnitude));
    }
    // Read only now, after the possible move to Magnitude: switching from Phase to the average
    // must leave DecibelBox enabled.
    const tornel::Quantity quantity = View().quantity;
    BlockBox->setEnabled(hasData && !average && !spectrogram);
    AverageBox->setEnabled(hasData && spectrum);
    QuantityBox->setEnabled(hasData && (spectrum || spectrogram));
    // The spectrogram leaves this box disabled because its colours are levels in dB whether the
    // box is checked or not.
    DecibelBox->setEnabled(hasData && spectrum &&
                           (quantity == tornel::Quantity::Magnitude || quantity == tornel::Quantity::Amplitude));
    OneSidedBox->setEnabled(hasData && (spectrum || spectrogram));
    WindowBox->setEnabled(hasData && (spectrum || spectrogram));
    ExportButton->setEnabled(hasData);
}

// Redraws everything from the run and the controls. Each output is cleared first, so the plotting
// methods only add what their view needs and nothing of the previous view remains.
void TSpectrumWindow::Replot()
{
    UpdateControls();
    Plot->clearPlottables();
    // take removes the scale from the layout without deleting it, so the next spectrogram can use
    // the same object. A scale outside the layout has a null layout(), and simplify drops the
    // column that became empty.
    if (ColorScale->layout() && Plot->plotLayout()->take(ColorScale))
        Plot->plotLayout()->simplify();
    PeaksLabel->clear();
    WindowInfo->clear();
    WindowNote->setVisible(false);
    Plot->legend->setVisible(false);
    Readout->setText(QStringLiteral(" "));
    // A run without blocks is treated like no run, so the plotting methods can count on at least
    // one block. This path paints the plot itself because it never reaches ResetZoom.
    if (!run_ || run_->blockCount() == 0) {
        Plot->xAxis->setLabel(QStringLiteral("Спектр появится после следующего расчёта"));
        Plot->yAxis->setLabel(QString());
        Plot->replot();
        return;
    }
    const tornel::SpectrumView view = View();
    if (ShowsSpectrum())
        PlotSpectrum(view);
    else if (ShowsSpectrogram())
        PlotSpectrogram(view);
    else
        PlotSignal(view.rate);
    // The plotting methods do not paint; ResetZoom does so after fitting the axes. Every redraw
    // therefore returns to the full range.
    ResetZoom();
}

// Draws one block's spectrum or the average over the blocks, then lists and marks the peaks. Peaks
// are sought in the magnitudes whatever quantity is drawn, so with Re or Im chosen the list still
// gives levels.
void TSpectrumWindow::PlotSpectrum(const tornel::SpectrumView& view)
{
    const int n = run_->blockSize();
    std::vector<double> magnitudes;
    std::vector<tornel::Complex> spectrum;
    tornel::Curve curve;
    // The average leaves spectrum empty, having no complex values to offer; the test for phase
    // below relies on that before it indexes the vector.
    if (AverageBox->isChecked()) {
        magnitudes = tornel::AverageMagnitude(*run_, view.window);
        curve = tornel::MagnitudeCurve(magnitudes, view);
    } else {
        spectrum = tornel::ViewedSpectrum(*run_, BlockBox->value(), view.window);
        magnitudes = tornel::Magnitudes(spectrum.data(), n);
        curve = tornel::SpectrumCurve(spectrum.data(), n, view);
    }
    const QString caption = QuantityCaption(view.quantity, view.decibels);
    QCPGraph* graph = Plot->addGraph();
    graph->setName(caption);
    graph->setPen(QPen(QColor(0, 70, 160)));
    // The final true tells QCustomPlot that the points are already in ascending x order, so it
    // does not sort them. Curve functions must keep that order, because drawing and ShowReadout
    // search the data by key.
    graph->setData(ToQVector(curve.x), ToQVector(curve.y), true);
    Plot->xAxis->setLabel(FrequencyCaption(view.rate));
    Plot->yAxis->setLabel(caption);
    ShowWindowFigures(view);

    const bool phase = view.quantity == tornel::Quantity::Phase && !spectrum.empty();
    const std::vector<tornel::Peak> peaks = tornel::FindPeaks(magnitudes, view);
    QStringList lines;
    QVector<double> peakX, peakY;
    for (const tornel::Peak& peak : peaks) {
        // Turns the level back into a linear value: 40 dB gives 100, and -20 dB gives 0.1.
        const double value = std::pow(10.0, peak.level / 20);
        // A level of -0.003 is scaled to -0.3 and rounds to negative zero; adding 0.0 makes it
        // positive zero, printed as "0,00". The phase below gets the same treatment.
        const double level = std::round(peak.level * 100) / 100 + 0.0;  // no "-0.00"
        QString line = Number(peak.frequency) + u' ' + FrequencyUnit(view.rate) + QStringLiteral(":  ");
        if (phase) {
            // A peak's bin is a signed frequency index while the vector starts at the lowest
            // frequency. If the lowest index is -4, bin 1 is element 5.
            const tornel::Complex z = spectrum[peak.bin - tornel::LowestFrequencyIndex(n)];
            line += QStringLiteral("фаза ") + Number(std::round(tornel::PhaseDegrees(z) * 10) / 10 + 0.0, 'f', 1) +
                    QStringLiteral("°");
        } else {
            line += Number(level, 'f', 2) + QStringLiteral(" дБ (") + Number(value) + u')';
        }
        lines << line;
        peakX << peak.frequency;
        // The marker uses the same scale as the curve, so it lands on it in dB and in linear view
        // alike.
        peakY << (view.decibels ? peak.level : value);
    }
    PeaksLabel->setText(lines.isEmpty() ? QStringLiteral("нет") : lines.join(u'\n'));
    // peakY holds magnitudes or levels, which would lie off a curve of phase, Re or Im, so those
    // get the list without markers.
    if (view.quantity == tornel::Quantity::Magnitude || view.quantity == tornel::Quantity::Amplitude) {
        QCPGraph* marks = Plot->addGraph();
        marks->setName(QStringLiteral("Пики"));
        marks->setLineStyle(QCPGraph::lsNone);
        marks->setScatterStyle(QCPScatterStyle(QCPScatterStyle::ssCircle, QColor(200, 0, 0), 8));
        marks->setData(peakX, peakY, true);
    }
}

// The window's noise bandwidth and gain beside its choice, and on the plot
// that a windowed spectrum is not what the run wrote.
void TSpectrumWindow::ShowWindowFigures(const tornel::SpectrumView& view)
{
    // Nothing needs hiding here: Replot has already cleared the figures and hidden the note.
    if (view.window == tornel::WindowKind::None)
        return;
    const int n = run_->blockSize();
    const tornel::WindowFigures figures = tornel::Figures(tornel::WindowCoefficients(view.window, n));
    QString bandwidth = QStringLiteral("Шумовая полоса окна (ENBW): %1 бина").arg(Number(figures.noiseBins, 'f', 3));
    // One bin is rate / n wide. A bandwidth of 1.5 bins at 48000 Hz with n = 1024 is 1.5 * 48000 /
    // 1024 = 70.3125 Hz.
    if (view.rate > 0)
        bandwidth += QStringLiteral(" = %1 Гц").arg(Number(figures.noiseBins * view.rate / n));
    WindowInfo->setText(bandwidth + QStringLiteral(", когерентное усиление %1").arg(Number(figures.coherentGain, 'f', 4)));
    WindowNote->setText(QStringLiteral("Окно %1: спектр пересчитан из входного блока,\nэто не выходные данные расчёта")
                            .arg(WindowBox->currentText()));
    WindowNote->setVisible(true);
}

// Blocks against frequency, the level in dB as colour, over the 120 dB below
// the strongest level (lower ones are rounding noise).
void TSpectrumWindow::PlotSpectrogram(const tornel::SpectrumView& view)
{
    const tornel::Spectrogram spectrogram = tornel::MakeSpectrogram(*run_, view);
    const int frequencies = static_cast<int>(spectrogram.frequencies.size());
    const int blocks = static_cast<int>(spectrogram.blocks);
    // The map registers itself with the plot that owns the axes, so the plot owns it and the next
    // clearPlottables deletes it.
    auto* map = new QCPColorMap(Plot->xAxis, Plot->yAxis);
    map->setName(QStringLiteral("Спектрограмма"));
    map->data()->setSize(frequencies, blocks);
    // The range gives the centres of the first and last cells, so block b lies at height b. A
    // single block would make the range 0 to 0, and max widens it to 0 to 1.
    map->data()->setRange(QCPRange(spectrogram.frequencies.front(), spectrogram.frequencies.back()),
                          QCPRange(0, std::max(blocks - 1, 1)));
    // Starting at the floor keeps the colour range well defined even when no level rises above it.
    double top = tornel::kDecibelFloor;
    for (int b = 0; b < blocks; ++b) {
        for (int f = 0; f < frequencies; ++f) {
            const double level = spectrogram.Level(b, static_cast<size_t>(f));
            map->data()->setCell(f, b, level);
            top = std::max(top, level);
        }
    }
    // The axis rectangle is in column 0, so the scale stands to its right. Replot has emptied this
    // cell beforehand. The map is tied to the scale before its gradient and range are set, so that
    // both carry over to the scale.
    Plot->plotLayout()->addElement(0, 1, ColorScale);
    map->setColorScale(ColorScale);
    map->setGradient(QCPColorGradient::gpThermal);
    // With the strongest level at 20 dB the colours run from -100 to 20 dB, and lower cells take
    // the lowest colour.
    map->setDataRange(QCPRange(top - tornel::kPeakRange, top));
    map->setInterpolate(false);
    ColorScale->axis()->setLabel(view.quantity == tornel::Quantity::Amplitude ? QStringLiteral("Амплитуда, дБ")
                                                                              : QStringLiteral("Модуль, дБ"));
    Plot->xAxis->setLabel(FrequencyCaption(view.rate));
    Plot->yAxis->setLabel(QStringLiteral("Блок"));
    PeaksLabel->setText(QStringLiteral("—"));
    ShowWindowFigures(view);
}

// Draws the real and imaginary parts of one block. Both graphs share the abscissas and so have
// equal length, which lets ShowReadout read both with one index.
void TSpectrumWindow::PlotSignal(double rate)
{
    const tornel::SignalCurves curves = tornel::SignalCurve(run_->Signal(BlockBox->value()), run_->blockSize(), rate);
    const QVector<double> t = ToQVector(curves.t);
    const std::pair<QString, QColor> parts[] = {{QStringLiteral("Re"), QColor(0, 70, 160)},
                                                {QStringLiteral("Im"), QColor(200, 90, 0)}};
    const std::vector<double>* values[] = {&curves.re, &curves.im};
    for (int i = 0; i < 2; ++i) {
        QCPGraph* graph = Plot->addGraph();
        graph->setName(parts[i].first);
        graph->setPen(QPen(parts[i].second));
        graph->setData(t, ToQVector(*values[i]), true);
    }
    Plot->xAxis->setLabel(rate > 0 ? QStringLiteral("Время, с") : QStringLiteral("Отсчёт"));
    Plot->yAxis->setLabel(QStringLiteral("Re, Im"));
    Plot->legend->setVisible(true);
    PeaksLabel->setText(QStringLiteral("—"));
}

// The whole data in view, with headroom above so that the strongest peak's
// marker is not cut at the top edge.
void TSpectrumWindow::ResetZoom()
{
    Plot->rescaleAxes();
    // Padding a spectrogram would only put empty strips around its cells.
    if (!ShowsSpectrogram()) {
        const QCPRange values = Plot->yAxis->range();
        // Values from 0 to 10 give a pad of 0.6: a spectrum then spans 0 to 10.6 and a signal -0.6
        // to 10.6. A range without extent at 5 takes a pad of 5 instead, as 6% of nothing would
        // leave the axis flat.
        const double pad = values.size() > 0 ? 0.06 * values.size() : std::max(1.0, std::abs(values.upper));
        Plot->yAxis->setRange(values.lower - (ShowsSpectrum() ? 0 : pad), values.upper + pad);
    }
    Plot->replot();
}

// What an exported picture shows: block or average, N, engine, direction,
// window and sample rate.
QString TSpectrumWindow::Caption() const
{
    if (!run_ || run_->blockCount() == 0)
        return QString();
    // The options come from the run on display, so the caption stays true to the picture whatever
    // is set for a later run.
    const tornel::RunOptions& options = run_->options();
    QStringList parts;
    if (ShowsSpectrogram())
        parts << QStringLiteral("Спектрограмма, %1 блоков").arg(run_->blockCount());
    else if (ShowsSpectrum() && AverageBox->isChecked())
        parts << QStringLiteral("Среднее по %1 блокам").arg(run_->blockCount());
    else
        parts << QStringLiteral("Блок %1 из %2").arg(BlockBox->value()).arg(run_->blockCount());
    parts << QStringLiteral("N = %1").arg(options.blockSize)
          << (options.fft64 ? QStringLiteral("64 бита") : QStringLiteral("32 бита"))
          << (options.inverse ? QStringLiteral("IFFT") : QStringLiteral("FFT"));
    // View is asked rather than WindowBox, whose selection remains in the signal view where no
    // window is applied.
    if (View().window != tornel::WindowKind::None)
        parts << QStringLiteral("окно ") + WindowBox->currentText();
    parts << (rate_ > 0 ? QStringLiteral("fs = %1 Гц").arg(Number(rate_)) : QStringLiteral("fs не задана"));
    return parts.join(QStringLiteral(", "));
}

// Draws the plot with its caption above it for an export.
template <typename Draw>
void TSpectrumWindow::WithCaption(Draw draw)
{
    // The caption takes a new top row and pushes the plot, with any colour scale, down by one. The
    // immediate replot lays this out before draw reads the plot. Afterwards remove deletes the
    // caption, simplify drops its empty row, and the last replot restores the screen.
    auto* caption = new QCPTextElement(Plot, Caption());
    Plot->plotLayout()->insertRow(0);
    Plot->plotLayout()->addElement(0, 0, caption);
    Plot->replot(QCustomPlot::rpImmediateRefresh);
    draw();
    Plot->plotLayout()->remove(caption);
    Plot->plotLayout()->simplify();
    Plot->replot();
}

// The values of the curves at the point nearest to the mouse's abscissa.
void TSpectrumWindow::ShowReadout(const QPoint& position)
{
    // A colour map as the first plottable marks the spectrogram. The count is checked first
    // because an empty plot has no plottable 0.
    if (auto* map = qobject_cast<QCPColorMap*>(Plot->plottableCount() ? Plot->plottable(0) : nullptr)) {
        int f = 0, b = 0;
        map->data()->coordToCell(Plot->xAxis->pixelToCoord(position.x()), Plot->yAxis->pixelToCoord(position.y()),
                                 &f, &b);
        // Outside the map the last readout stays in place.
        if (f < 0 || b < 0 || f >= map->data()->keySize() || b >= map->data()->valueSize())
            return;
        double frequency = 0, block = 0;
        map->data()->cellToCoord(f, b, &frequency, &block);
        Readout->setText(QStringLiteral("Блок %1    %2: %3    %4: %5")
                             .arg(b)
                             .arg(Plot->xAxis->label(), Number(frequency), ColorScale->axis()->label(),
                                  Number(map->data()->cell(f, b), 'f', 2)));
        return;
    }
    if (Plot->graphCount() == 0 || Plot->graph(0)->data()->isEmpty())
        return;
    const double x = Plot->xAxis->pixelToCoord(position.x());
    const QSharedPointer<QCPGraphDataContainer> data = Plot->graph(0)->data();
    // findBegin without expansion gives the first point whose key is not below x. With keys 0, 1,
    // 2 and x = 1.3 that is 2; since 0.3 is less than 0.7, the step back picks 1. Past the last
    // point it returns the end, and the step back gives the last point, which exists because empty
    // data returned above.
    auto nearest = data->findBegin(x, false);
    if (nearest == data->constEnd() ||
        (nearest != data->constBegin() && x - (nearest - 1)->key < nearest->key - x))
        --nearest;
    const int index = static_cast<int>(nearest - data->constBegin());
    QStringList parts{Plot->xAxis->label() + QStringLiteral(": ") + Number(nearest->key)};
    for (int g = 0; g < Plot->graphCount(); ++g) {
        const QCPGraph* graph = Plot->graph(g);
        // The index belongs to the first graph's points and means nothing in a graph of another
        // length, such as a few peak markers beside a long curve.
        if (graph->data()->size() == data->size())
            parts << graph->name() + QStringLiteral(": ") + Number((graph->data()->constBegin() + index)->value);
    }
    Readout->setText(parts.join(QStringLiteral("    ")));
}

void TSpectrumWindow::ExportClick(ExportKind kind)
{
    // Both tables are indexed by the ExportKind value, so a new kind needs an entry in each at the
    // matching place. The double-size picture repeats the PNG entries.
    static const char* const kFilters[] = {"PNG (*.png)", "PDF (*.pdf)", "CSV (*.csv)", "PNG (*.png)"};
    static const char* const kSuffixes[] = {"png", "pdf", "csv", "png"};
    const int k = static_cast<int>(kind);
    ExportDialog->setNameFilter(QString::fromLatin1(kFilters[k]));
    ExportDialog->setDefaultSuffix(QString::fromLatin1(kSuffixes[k]));
    ExportDialog->selectFile(QStringLiteral("Спектр.") + QString::fromLatin1(kSuffixes[k]));
    if (ExportDialog->exec() != QDialog::Accepted)
        return;
    const QString path = ExportDialog->selectedFiles().value(0);
    tornel::RunHandler([&] {
        switch (kind) {
        case ExportKind::Png: ExportPng(path); break;
        case ExportKind::Pdf: ExportPdf(path); break;
        case ExportKind::Csv: ExportCsv(path); break;
        case ExportKind::Png2x: ExportPng(path, 2); break;
        }
    });
}

void TSpectrumWindow::ExportPng(const QString& path, double scale)
{
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    // Zero width and height mean the plot's present size, which scale multiplies: 600 by 400
    // pixels at scale 2 gives 1200 by 800. The picture is encoded in memory, and the file is
    // written only afterwards.
    WithCaption([&] { Plot->toPixmap(0, 0, scale).save(&buffer, "PNG"); });
    tornel::SaveFileBytes(path, bytes);
}

void TSpectrumWindow::ExportPdf(const QString& path)
{
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    {
        // The inner block ends the painter and then the writer before bytes is used. The PDF is
        // completed only when painting ends, so saving inside the block would store an unfinished
        // document.
        QPdfWriter writer(&buffer);
        writer.setResolution(72);  // one point per pixel of the plot
        writer.setPageLayout(QPageLayout(QPageSize(Plot->size(), QPageSize::Point), QPageLayout::Portrait,
                                         QMarginsF(), QPageLayout::Point));
        writer.setCreator(QStringLiteral("Tornel"));
        QCPPainter painter(&writer);
        // Each setMode call switches on one flag and leaves the others, so both hold: output stays
        // as vectors, and labels are not drawn through cached pixmaps.
        painter.setMode(QCPPainter::pmVectorized);
        painter.setMode(QCPPainter::pmNoCaching);
        WithCaption([&] { Plot->toPainter(&painter, Plot->width(), Plot->height()); });
    }
    tornel::SaveFileBytes(path, bytes);
}

// Writes the numbers behind the current view. They are computed from the run, not taken from the
// drawn curves, so zooming does not limit the table, though it does affect an exported picture.
void TSpectrumWindow::ExportCsv(const QString& path)
{
    if (!run_ || run_->blockCount() == 0)
        return;
    const int n = run_->blockSize();
    const int64_t block = BlockBox->value();
    const tornel::SpectrumView view = View();
    const double rate = view.rate;
    std::string table;
    // The order of the tests matters: a spectrogram also fails ShowsSpectrum, and AverageBox can
    // stay checked while the signal is shown, so it is consulted only once the view is known to be
    // the spectrum.
    if (ShowsSpectrogram()) {
        table = tornel::SpectrogramCsv(tornel::MakeSpectrogram(*run_, view));
    } else if (!ShowsSpectrum()) {
        table = tornel::SignalCsv(block, run_->Signal(block), n, run_->signalSingle(), rate);
    } else if (AverageBox->isChecked()) {
        table = tornel::AverageCsv(tornel::AverageMagnitude(*run_, view.window), rate, view.window);
    } else {
        // A windowed spectrum was computed in double precision.
        const std::vector<tornel::Complex> spectrum = tornel::ViewedSpectrum(*run_, block, view.window);
        table = tornel::SpectrumCsvHeader(view.window);
        tornel::AppendSpectrumCsvRows(table, block, spectrum.data(), n,
                                      run_->spectrumSingle() && view.window == tornel::WindowKind::None, rate,
                                      view.window);
    }
    tornel::SaveFileBytes(path, QByteArray::fromStdString(table));
}
