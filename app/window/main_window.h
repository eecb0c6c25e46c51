#pragma once
// The calculator's main window. All program state lives in its controls: the
// handlers read the controls into the core's options, call the core and show
// what comes back. Errors leave the handlers for the error display.
#include <QMainWindow>

#include "generators.h"
#include "text_file.h"
#include "transform_run.h"

class CommaBar;
class QAction;
class QCheckBox;
class QComboBox;
class QFileDialog;
class QFrame;
class QLabel;
class QPlainTextEdit;
class QPushButton;
class QRadioButton;
class QSplitter;
class TSpectrumWindow;

class TForm1 : public QMainWindow {
    Q_OBJECT

public:
    explicit TForm1(QWidget* parent = nullptr);

    void FormCreate();
    void sbCalcClick();
    void CheckBoxNClick();
    void FFT64Click();
    void Open1Click();
    void N3Click();
    void SaveAs1Click();
    void Re1Click();
    void Im1Click();
    void ReIm1Click();
    void ReIm2Click();
    void Spectrum1Click();

    // Replaces the input pane's text with the file's (the open command and a
    // file dropped onto the pane).
    void LoadInputFile(const QString& path);

    // The tool row.
    QFrame* Panel1;
    QLabel* Label6;
    QComboBox* ComboFFTSize;
    QCheckBox* CheckBoxN;
    QCheckBox* CheckBoxRFFT;
    QCheckBox* CheckBoxRIFFT;
    QRadioButton* rbFFT;
    QRadioButton* rbIFFT;
    QPushButton* sbCalc;
    // The caption strip and the panes.
    QWidget* Panel2;
    QFrame* Panel3;
    QLabel* Label1;
    QLabel* Label2;
    QPlainTextEdit* Memo1;
    QSplitter* Splitter1;
    QPlainTextEdit* Memo2;
    // Hidden unless the input looks like decimal commas or digit grouping.
    CommaBar* DecimalCommaBar;
    // The menu.
    QAction* Open1;
    QAction* N3;
    QAction* SaveAs1;
    QAction* Re1;
    QAction* Im1;
    QAction* ReIm1;
    QAction* ReIm2;
    QAction* FFT64;
    QAction* DecimalComma;  // a comma between two digits reads as a decimal point
    QAction* UnicodeMinus;  // "−" and "–" before a digit read as '-'
    QAction* Spectrum1;
    QFileDialog* OpenDialog;
    QFileDialog* SaveDialog;
    // Made when first opened; while shown it follows every run.
    TSpectrumWindow* SpectrumForm = nullptr;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void CreateToolRow();
    void CreatePanes();
    void CreateMenu();
    void CreateDialogs();
    void FillTestArray(tornel::TestArray kind);
    tornel::RunOptions ReadOptions() const;
    // The input pane's text as a run reads it.
    QByteArray InputRunBytes() const;
    // Runs the transform over input into outputPane (none: the text goes
    // nowhere); a shown spectrum window gets the numbers.
    void RunInto(QPlainTextEdit* outputPane, const tornel::RunOptions& options, const QByteArray& input);
    // Shows or hides the bar for the input pane's text (runBytes: its bytes
    // for a run, when at hand).
    void CheckInputText(const QByteArray& runBytes);
    void CheckInputText();
    void SavePane(const QPlainTextEdit& pane, const QString& defaultName, tornel::TextEncoding encoding);

    // How the file last loaded into the input pane was stored.
    tornel::TextEncoding inputEncoding_ = tornel::TextEncoding::Utf8;
};

namespace tornel {

// Shows a main window and runs the event loop until it closes; returns the
// loop's exit code. The panes' texts outlive the window: they are left to the
// end of the process (see the definition).
int RunMainWindow();

} // namespace tornel
