#pragma once
// The spectrum window: a plot of what the last run computed, with a block
// selector or the average over blocks, the quantity, a window function, a
// frequency axis in Hz or cycles per sample, zoom and pan, a readout under
// the mouse, the strongest peaks and export as PNG, PDF or CSV. It takes the run's numbers
// from the core and never touches the main window.
#include <QWidget>

#include <memory>

#include "spectrum.h"

class QCheckBox;
class QComboBox;
class QCPColorScale;
class QCPItemText;
class QCustomPlot;
class QFileDialog;
class QLabel;
class QLineEdit;
class QPushButton;
class QSpinBox;

class TSpectrumWindow : public QWidget {
    Q_OBJECT

public:
    explicit TSpectrumWindow(QWidget* parent = nullptr);
    ~TSpectrumWindow() override;

    // Shows a run's numbers (after the run, also one that ended in an error).
    void ShowRun(std::unique_ptr<tornel::RunNumbers> run);

    // Export of the shown plot and data; errors are raised (EFCreateError,
    // EWriteError) for the caller's error display.
    // Pictures carry a caption (Caption) above the plot; scale 2 draws at
    // twice the screen's resolution.
    void ExportPng(const QString& path, double scale = 1);
    void ExportPdf(const QString& path);
    void ExportCsv(const QString& path);
    // What an exported picture says above the plot.
    QString Caption() const;

    QComboBox* ViewBox;        // "Спектр", "Сигнал" or "Спектрограмма"
    QSpinBox* BlockBox;
    QCheckBox* AverageBox;
    QComboBox* QuantityBox;
    QCheckBox* DecibelBox;
    QCheckBox* OneSidedBox;
    QComboBox* WindowBox;      // none (the run's own numbers), Hann, Hamming, Blackman-Harris, flat top
    QLabel* WindowInfo;        // the window's equivalent noise bandwidth
    QLineEdit* RateEdit;       // Hz; ',' or '.' as decimal separator
    QLabel* RateMessage;       // shown while the field does not read as a rate
    QPushButton* ExportButton;
    QCustomPlot* Plot;
    QLabel* Readout;
    QLabel* PeaksLabel;
    QCPColorScale* ColorScale; // the spectrogram's levels in dB
    QCPItemText* WindowNote;   // on the plot: a windowed spectrum is not the run's output
    QFileDialog* ExportDialog;

private:
    enum class ExportKind { Png, Pdf, Csv, Png2x };

    bool ShowsSpectrum() const;
    bool ShowsSpectrogram() const;
    tornel::WindowKind Window() const;
    tornel::SpectrumView View() const;
    void Replot();
    void PlotSpectrum(const tornel::SpectrumView& view);
    void PlotSignal(double rate);
    void PlotSpectrogram(const tornel::SpectrumView& view);
    void ShowWindowFigures(const tornel::SpectrumView& view);
    void ShowReadout(const QPoint& position);
    void ResetZoom();
    void ExportClick(ExportKind kind);
    template <typename Draw>
    void WithCaption(Draw draw);
    void UpdateControls();
    void RateEdited();

    std::unique_ptr<tornel::RunNumbers> run_;
    double rate_ = 0;  // the last rate the field read as; 0: cycles per sample
};
