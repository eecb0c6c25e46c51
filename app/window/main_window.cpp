#include "main_window.h"

#include <QAction>
#include <QApplication>
#include <QBoxLayout>
#include <QCheckBox>
#include <QComboBox>
#include <QDropEvent>
#include <QFileDialog>
#include <QFontDatabase>
#include <QFrame>
#include <QLabel>
#include <QMenuBar>
#include <QMimeData>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QScreen>
#include <QSettings>
#include <QSplitter>
#include <QTextDocument>

#include <clocale>
#include <iterator>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "byte_source.h"
#include "comma_bar.h"
#include "error_display.h"
#include "pane_sink.h"
#include "spectrum.h"
#include "spectrum_window.h"
#include "text_file.h"
#include "transform_run.h"
#include "wait_cursor.h"

namespace {

// Takes a run's text and keeps none of it: the spectrum window computed on
// opening needs only the numbers.
class DiscardSink : public tornel::OutputSink {
public:
    void AppendBlock(std::string_view) override {}
};

// Calls the form's handler whenever sender emits signal; the handler's
// errors go to the error display.
template <typename Sender, typename Signal>
void Bind(TForm1* form, Sender* sender, Signal signal, void (TForm1::*handler)())
{
    QObject::connect(sender, signal, form,
                     [form, handler] { tornel::RunHandler([=] { (form->*handler)(); }); });
}

QFont PaneFont()
{
    QFont font = QFontDatabase::systemFont(QFontDatabase::FixedFont);
    if (QFontDatabase::hasFamily(QStringLiteral("DejaVu Sans Mono")))
        font.setFamily(QStringLiteral("DejaVu Sans Mono"));
    font.setPointSize(9);
    return font;
}

QPlainTextEdit* NewPane(QPlainTextEdit* pane)
{
    const QFont font = PaneFont();
    pane->setFont(font);
    // Wide enough for "-123456.12345678" and its TAB, so output columns line up.
    pane->setTabStopDistance(20 * QFontMetricsF(font).horizontalAdvance(QLatin1Char('0')));
    pane->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    pane->setTabChangesFocus(true);
    QPalette colours = pane->palette();
    colours.setColor(QPalette::Base, Qt::white);
    colours.setColor(QPalette::Text, Qt::black);
    pane->setPalette(colours);
    return pane;
}

QFrame* NewLoweredPanel()
{
    auto* panel = new QFrame;
    panel->setFrameStyle(QFrame::Panel | QFrame::Sunken);
    return panel;
}

void SetTextColour(QWidget* widget, QPalette::ColorRole role, const QColor& colour)
{
    QPalette colours = widget->palette();
    colours.setColor(role, colour);
    widget->setPalette(colours);
}

// Qt's file dialogs read their folder history, view and sizes from a
// settings file when they are made and write them back when they go. The
// program keeps nothing from one start to the next, so every settings path
// points below /dev/null, where no file can be read or created.
void KeepNoSettings()
{
    for (const QSettings::Format format : {QSettings::NativeFormat, QSettings::IniFormat})
        for (const QSettings::Scope scope : {QSettings::UserScope, QSettings::SystemScope})
            QSettings::setPath(format, scope, QStringLiteral("/dev/null"));
}

// The local file of a drag, if it carries one.
QString DraggedFile(const QMimeData* data)
{
    const QUrl url = data->hasUrls() ? data->urls().value(0) : QUrl();
    return url.isLocalFile() ? url.toLocalFile() : QString();
}

} // namespace

TForm1::TForm1(QWidget* parent) : QMainWindow(parent)
{
    setWindowTitle(QStringLiteral(" Tornel"));
    QFont windowFont = QApplication::font();
    windowFont.setPointSize(8);
    setFont(windowFont);

    CreateToolRow();
    CreatePanes();
    auto* central = new QWidget;
    auto* column = new QVBoxLayout(central);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    column->addWidget(Panel2, 1);
    column->addWidget(Panel1);
    setCentralWidget(central);
    CreateMenu();
    CreateDialogs();

    // The bar's buttons, when it shows, come between the options and the panes.
    QWidget* focusOrder[] = {ComboFFTSize, CheckBoxN, CheckBoxRFFT, CheckBoxRIFFT, rbFFT, rbIFFT,
                             DecimalCommaBar->ReadAsPoints, DecimalCommaBar->CommaOff,
                             DecimalCommaBar->ReadMinus, DecimalCommaBar->HideBar, Memo1, Memo2};
    for (size_t i = 1; i < std::size(focusOrder); ++i)
        setTabOrder(focusOrder[i - 1], focusOrder[i]);
    ComboFFTSize->setFocus();

    setMinimumSize(800, 200);
    resize(800, 470);
    QRect frame(QPoint(), size());
    frame.moveCenter(screen()->availableGeometry().center());
    move(frame.topLeft());

    FormCreate();
}

void TForm1::CreateToolRow()
{
    Panel1 = NewLoweredPanel();
    Label6 = new QLabel(QStringLiteral("Размер блока"));
    ComboFFTSize = new QComboBox;
    for (int n = 2; n <= 16384; n *= 2)
        ComboFFTSize->addItem(QString::number(n));
    ComboFFTSize->setCurrentText(QStringLiteral("16"));
    ComboFFTSize->setMaxVisibleItems(ComboFFTSize->count());
    ComboFFTSize->setToolTip(QStringLiteral("FFT Size"));
    SetTextColour(ComboFFTSize, QPalette::ButtonText, Qt::black);
    SetTextColour(ComboFFTSize, QPalette::Text, Qt::black);
    CheckBoxN = new QCheckBox(QStringLiteral("Нумерация строк"));
    CheckBoxRFFT = new QCheckBox(QStringLiteral("Reorder FFT"));
    CheckBoxRFFT->setChecked(true);
    CheckBoxRIFFT = new QCheckBox(QStringLiteral("Reorder IFTT"));
    CheckBoxRIFFT->setChecked(true);
    rbFFT = new QRadioButton(QStringLiteral("FFT"));
    rbFFT->setChecked(true);
    rbIFFT = new QRadioButton(QStringLiteral("IFFT"));
    sbCalc = new QPushButton(QStringLiteral("FFT"));
    sbCalc->setFocusPolicy(Qt::NoFocus);
    sbCalc->setMinimumWidth(97);
    SetTextColour(sbCalc, QPalette::ButtonText, QColor(0x80, 0, 0));

    QFont bold = font();
    bold.setBold(true);
    auto* row = new QHBoxLayout(Panel1);
    row->setContentsMargins(4, 4, 4, 4);
    row->setSpacing(8);
    for (QWidget* control : std::initializer_list<QWidget*>{
             Label6, ComboFFTSize, CheckBoxN, CheckBoxRFFT, CheckBoxRIFFT, rbFFT, rbIFFT}) {
        control->setFont(bold);
        row->addWidget(control);
    }
    // The button follows the options with a wider gap and keeps its place
    // when the window widens.
    row->addSpacing(8);
    sbCalc->setFont(bold);
    row->addWidget(sbCalc);
    row->addStretch();

    Bind(this, sbCalc, &QPushButton::clicked, &TForm1::sbCalcClick);
    Bind(this, CheckBoxN, &QCheckBox::toggled, &TForm1::CheckBoxNClick);
    // Tab reaches only the selected direction (the arrow keys move between
    // the two); FFT64Click follows the button that becomes selected.
    rbIFFT->setFocusPolicy(Qt::ClickFocus);
    for (QRadioButton* direction : {rbFFT, rbIFFT})
        connect(direction, &QRadioButton::toggled, this, [this, direction](bool selected) {
            direction->setFocusPolicy(selected ? Qt::StrongFocus : Qt::ClickFocus);
            if (selected)
                tornel::RunHandler([this] { FFT64Click(); });
        });
}

void TForm1::CreatePanes()
{
    Panel2 = new QWidget;
    Panel3 = NewLoweredPanel();
    Label1 = new QLabel;
    Label2 = new QLabel;
    Label2->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    auto* strip = new QHBoxLayout(Panel3);
    strip->setContentsMargins(2, 1, 2, 1);
    strip->addWidget(Label1);
    strip->addStretch();
    strip->addWidget(Label2);
    CheckBoxNClick();

    auto* input = new InputPane;
    Memo1 = NewPane(input);
    Memo2 = NewPane(new QPlainTextEdit);
    connect(input, &InputPane::Pasted, this, [this] { CheckInputText(); });
    Memo1->viewport()->installEventFilter(this);
    Splitter1 = new QSplitter(Qt::Horizontal);
    Splitter1->addWidget(Memo1);
    Splitter1->addWidget(Memo2);
    Splitter1->setHandleWidth(10);
    Splitter1->setChildrenCollapsible(false);
    Splitter1->setStretchFactor(0, 0);
    Splitter1->setStretchFactor(1, 1);
    Splitter1->setSizes({390, 400});

    auto* column = new QVBoxLayout(Panel2);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    DecimalCommaBar = new CommaBar;
    column->addWidget(Panel3);
    column->addWidget(DecimalCommaBar);
    column->addWidget(Splitter1, 1);
}

void TForm1::CreateMenu()
{
    QMenu* file = menuBar()->addMenu(QStringLiteral("Файл"));
    Open1 = file->addAction(QStringLiteral("Открыть..."));
    Open1->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_O));
    file->addSeparator();
    N3 = file->addAction(QStringLiteral("Сохранить Входные данные..."));
    N3->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_I));
    file->addSeparator();
    SaveAs1 = file->addAction(QStringLiteral("Сохранить ВЫходные данные..."));
    SaveAs1->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_S));

    QMenu* options = menuBar()->addMenu(QStringLiteral("Опции"));
    Re1 = options->addAction(QStringLiteral("Создать массив простых чисел (Re)"));
    Im1 = options->addAction(QStringLiteral("Создать массив простых чисел (Im)"));
    ReIm1 = options->addAction(QStringLiteral("Создать массив простых чисел (Re, Im)"));
    ReIm2 = options->addAction(QStringLiteral("Создать нулевой массив (Re, Im)"));
    options->addSeparator();
    FFT64 = options->addAction(QStringLiteral("FFT 64 бита"));
    FFT64->setCheckable(true);
    DecimalComma = options->addAction(QStringLiteral("Десятичная запятая"));
    DecimalComma->setCheckable(true);
    UnicodeMinus = options->addAction(QStringLiteral("Знаки «−» и «–» перед цифрой как минус"));
    UnicodeMinus->setCheckable(true);
    // The bar follows the options: it shows while the comma option is on and
    // drops what an option now reads right.
    for (QAction* option : {DecimalComma, UnicodeMinus})
        Bind(this, option, &QAction::toggled, &TForm1::CheckInputText);
    connect(DecimalCommaBar->ReadAsPoints, &QPushButton::clicked, DecimalComma,
            [this] { DecimalComma->setChecked(true); });
    connect(DecimalCommaBar->CommaOff, &QPushButton::clicked, DecimalComma,
            [this] { DecimalComma->setChecked(false); });
    connect(DecimalCommaBar->ReadMinus, &QPushButton::clicked, UnicodeMinus,
            [this] { UnicodeMinus->setChecked(true); });
    options->addSeparator();
    Spectrum1 = options->addAction(QStringLiteral("Спектр..."));
    Spectrum1->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_G));

    const std::pair<QAction*, void (TForm1::*)()> handlers[] = {
        {Open1, &TForm1::Open1Click}, {N3, &TForm1::N3Click},       {SaveAs1, &TForm1::SaveAs1Click},
        {Re1, &TForm1::Re1Click},     {Im1, &TForm1::Im1Click},     {ReIm1, &TForm1::ReIm1Click},
        {ReIm2, &TForm1::ReIm2Click}, {FFT64, &TForm1::FFT64Click}, {Spectrum1, &TForm1::Spectrum1Click},
    };
    for (const auto& [action, handler] : handlers)
        Bind(this, action, &QAction::triggered, handler);
}

void TForm1::CreateDialogs()
{
    KeepNoSettings();
    // Qt's own dialogs, so the filters read exactly as given on every desktop.
    const QFileDialog::Options options = QFileDialog::DontUseNativeDialog | QFileDialog::HideNameFilterDetails;
    OpenDialog = new QFileDialog(this);
    OpenDialog->setOptions(options);
    OpenDialog->setAcceptMode(QFileDialog::AcceptOpen);
    // A typed name of a missing file is accepted; loading it then fails.
    OpenDialog->setFileMode(QFileDialog::AnyFile);
    OpenDialog->setNameFilters({QStringLiteral("Text Files *.txt (*.txt)"), QStringLiteral("All Files *.* (*)")});

    SaveDialog = new QFileDialog(this);
    SaveDialog->setOptions(options);
    SaveDialog->setAcceptMode(QFileDialog::AcceptSave);
    SaveDialog->setNameFilter(QStringLiteral("Text Files *.* (*.txt)"));
    SaveDialog->setDefaultSuffix(QStringLiteral("txt"));
}

void TForm1::FormCreate()
{
    // Qt takes the C library's locale from the environment; the numbers of
    // the panes are read and written with '.' whatever it says.
    std::setlocale(LC_NUMERIC, "C");
}

tornel::RunOptions TForm1::ReadOptions() const
{
    tornel::RunOptions options;
    options.blockSize = ComboFFTSize->currentText().toInt();
    options.numbering = CheckBoxN->isChecked();
    options.inverse = rbIFFT->isChecked();
    options.reorderFft = CheckBoxRFFT->isChecked();
    options.reorderIfft = CheckBoxRIFFT->isChecked();
    options.fft64 = FFT64->isChecked();
    options.decimalComma = DecimalComma->isChecked();
    return options;
}

QByteArray TForm1::InputRunBytes() const
{
    return tornel::PaneTextToRunBytes(tornel::PaneText(*Memo1), UnicodeMinus->isChecked());
}

void TForm1::sbCalcClick()
{
    const tornel::RunOptions options = ReadOptions();
    const tornel::WaitCursor waitCursor;
    Memo2->clear();
    const QByteArray input = InputRunBytes();
    CheckInputText(input);
    RunInto(Memo2, options, input);
}

void TForm1::RunInto(QPlainTextEdit* outputPane, const tornel::RunOptions& options, const QByteArray& input)
{
    tornel::StringSource source(std::string_view(input.constData(), static_cast<size_t>(input.size())));
    // Only a shown spectrum window makes the run keep its numbers; it shows
    // them once the pane holds every completed block, after an error too.
    std::unique_ptr<tornel::RunNumbers> numbers;
    if (SpectrumForm && SpectrumForm->isVisible())
        numbers = std::make_unique<tornel::RunNumbers>(options);
    const auto showNumbers = [&] {
        if (numbers)
            SpectrumForm->ShowRun(std::move(numbers));
    };
    try {
        if (outputPane) {
            // The output pane takes as much text as the input pane.
            tornel::PaneSink output(*outputPane, tornel::kMaxPaneText);
            tornel::RunTransform(options, source, output, numbers.get());
        } else {
            DiscardSink output;
            tornel::RunTransform(options, source, output, numbers.get());
        }
    } catch (...) {
        showNumbers();
        throw;
    }
    showNumbers();
}

// Opening the window shows the spectrum of the input pane at once: the
// numbers a run with the current options would give, computed by the same
// run, with both panes left as they are.
void TForm1::Spectrum1Click()
{
    if (!SpectrumForm)
        SpectrumForm = new TSpectrumWindow(this);
    const bool opening = !SpectrumForm->isVisible();
    SpectrumForm->show();
    SpectrumForm->raise();
    SpectrumForm->activateWindow();
    if (!opening)
        return;
    const tornel::WaitCursor waitCursor;
    RunInto(nullptr, ReadOptions(), InputRunBytes());
}

void TForm1::CheckBoxNClick()
{
    const QString columns = CheckBoxN->isChecked() ? QStringLiteral("(Num, Re, Im)") : QStringLiteral("(Re, Im)");
    Label1->setText(QStringLiteral("Входные данные ") + columns);
    Label2->setText(QStringLiteral("Выходные данные ") + columns);
}

void TForm1::FFT64Click()
{
    const QString direction = rbFFT->isChecked() ? QStringLiteral("FFT") : QStringLiteral("IFFT");
    sbCalc->setText(FFT64->isChecked() ? direction + QStringLiteral(" 64") : direction);
}

void TForm1::Open1Click()
{
    if (OpenDialog->exec() == QDialog::Accepted)
        LoadInputFile(OpenDialog->selectedFiles().value(0));
}

void TForm1::N3Click()
{
    SavePane(*Memo1, QStringLiteral("Входные данные"), inputEncoding_);
}

void TForm1::SaveAs1Click()
{
    SavePane(*Memo2, QStringLiteral("ВЫходные данные"), tornel::TextEncoding::Utf8);
}

void TForm1::Re1Click()
{
    FillTestArray(tornel::TestArray::RampRe);
}

void TForm1::Im1Click()
{
    FillTestArray(tornel::TestArray::RampIm);
}

void TForm1::ReIm1Click()
{
    FillTestArray(tornel::TestArray::RampReIm);
}

void TForm1::ReIm2Click()
{
    FillTestArray(tornel::TestArray::Zero);
}

void TForm1::LoadInputFile(const QString& path)
{
    const tornel::WaitCursor waitCursor;
    tornel::TextEncoding encoding = tornel::TextEncoding::Utf8;
    const QString text = tornel::LoadTextFile(path, tornel::kMaxPaneText, &encoding);
    inputEncoding_ = encoding;
    if (text != tornel::PaneText(*Memo1))
        Memo1->setPlainText(text);
    CheckInputText();
}

void TForm1::FillTestArray(tornel::TestArray kind)
{
    const tornel::WaitCursor waitCursor;
    const std::string text =
        tornel::GenerateTestArray(kind, ComboFFTSize->currentText().toInt(), CheckBoxN->isChecked());
    Memo1->setPlainText(tornel::ToPaneText(QString::fromStdString(text)));
    CheckInputText();
}

void TForm1::CheckInputText(const QByteArray& runBytes)
{
    DecimalCommaBar->Check(DecimalComma->isChecked(), runBytes, UnicodeMinus->isChecked(),
                           tornel::PaneText(*Memo1));
}

void TForm1::CheckInputText()
{
    CheckInputText(DecimalComma->isChecked() ? QByteArray()
                                             : tornel::PaneTextToRunBytes(tornel::PaneText(*Memo1)));
}

void TForm1::SavePane(const QPlainTextEdit& pane, const QString& defaultName, tornel::TextEncoding encoding)
{
    SaveDialog->selectFile(defaultName);
    if (SaveDialog->exec() == QDialog::Accepted)
        tornel::SaveTextFile(SaveDialog->selectedFiles().value(0), tornel::PaneText(pane), encoding);
}

bool TForm1::eventFilter(QObject* watched, QEvent* event)
{
    if (watched != Memo1->viewport())
        return QMainWindow::eventFilter(watched, event);
    switch (event->type()) {
    case QEvent::DragEnter:
    case QEvent::DragMove: {
        auto* drag = static_cast<QDragMoveEvent*>(event);
        if (DraggedFile(drag->mimeData()).isEmpty())
            break;
        drag->acceptProposedAction();
        return true;
    }
    case QEvent::Drop: {
        auto* drop = static_cast<QDropEvent*>(event);
        const QString path = DraggedFile(drop->mimeData());
        if (path.isEmpty())
            break;
        drop->acceptProposedAction();
        tornel::RunHandler([&] { LoadInputFile(path); });
        return true;
    }
    default:
        break;
    }
    return QMainWindow::eventFilter(watched, event);
}

namespace tornel {

int RunMainWindow()
{
    TForm1 form;
    form.show();
    const int exitCode = QApplication::exec();

    // Nothing is kept from one start to the next, so the panes' texts need no
    // tidy end: freeing a document paragraph by paragraph takes seconds for
    // millions of lines. They stay with the process until it ends; the rest
    // of the teardown, the clipboard's hand-over to the desktop included,
    // runs as usual. The list is never freed either, so that a leak checker
    // still finds the documents at the end.
    static auto* const leftToTheSystem = new std::vector<QTextDocument*>;
    for (QPlainTextEdit* pane : {form.Memo1, form.Memo2}) {
        leftToTheSystem->push_back(pane->document());
        pane->document()->setParent(nullptr);
    }
    return exitCode;
}

} // namespace tornel
