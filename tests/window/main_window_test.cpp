// The main window: start-up state, caption handlers, runs through the window
// against the core, the error display, generators and the file commands.
#include <QAction>
#include <QApplication>
#include <QClipboard>
#include <QCheckBox>
#include <QComboBox>
#include <QDialogButtonBox>
#include <QFileDialog>
#include <QLabel>
#include <QLineEdit>
#include <QMenuBar>
#include <QMessageBox>
#include <QMimeData>
#include <QPointer>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QTemporaryDir>
#include <QTextDocument>
#include <QTest>
#include <QTimer>

#include <algorithm>
#include <clocale>
#include <functional>
#include <memory>
#include <string>

#include "asm_fft.h"
#include "byte_source.h"
#include "error_display.h"
#include "errors.h"
#include "file_drills.h"
#include "main_window.h"
#include "pane_sink.h"
#include "text_file.h"
#include "toolkit_language.h"
#include "transform_run.h"

namespace {

// One call of the error display as the sink received it. The tests compare these fields where a
// user would see a message box.
struct ShownError {
    QString caption;
    QString text;
};

// Stands in for the pane when the core runs without a window. Blocks are joined in the order they
// arrive with nothing added between them, so the string is the complete output of a run.
class StringSink : public tornel::OutputSink {
public:
    // append copies the characters, so the string stays valid whatever the caller does with its
    // buffer afterwards.
    void AppendBlock(std::string_view text) override { output.append(text); }
    std::string output;
};

// What the core writes for the same options and text.
QByteArray CoreOutput(const tornel::RunOptions& options, const QString& paneText)
{
    // The bytes stay in a named local because the source is built on a view of them. They have to
    // live until RunTransform returns.
    const QByteArray input = tornel::PaneTextToBytes(paneText);
    tornel::StringSource source(std::string_view(input.constData(), static_cast<size_t>(input.size())));
    StringSink sink;
    tornel::RunTransform(options, source, sink);
    return QByteArray::fromStdString(sink.output);
}

// Gives the pane's text in the form the core writes, with CR LF at each line break, so it can be
// compared byte for byte with CoreOutput or with a literal.
QByteArray PaneBytes(const QPlainTextEdit* pane)
{
    return tornel::PaneTextToBytes(tornel::PaneText(*pane));
}

// Text that ends with a line break yields an empty last element: "a\nb\n" gives three entries. An
// empty pane gives one empty entry, not an empty list.
QStringList PaneLines(const QPlainTextEdit* pane)
{
    return tornel::PaneText(*pane).split(u'\n');
}

// Lines of three numbers, some with a Cyrillic word between them.
QString SampleText(int count)
{
    QString text;
    // The fixed seed and the well-defined wrap-around of unsigned arithmetic give the same text on
    // each run, so a failure can be repeated.
    unsigned seed = 12345;
    for (int i = 0; i < count; ++i) {
        seed = seed * 1103515245u + 12345u;
        // The shift leaves at most 24 bits, so the cast cannot turn negative, and the remainder
        // maps to -100000..100000. For i = 0 the seed becomes 3554416254, the shift gives
        // 13884438, the remainder is 84369 and value is -15631. The line then reads 0, a tab,
        // -15.631, the Cyrillic word and -14.
        const int value = static_cast<int>(seed >> 8) % 200001 - 100000;
        text += QString::number(i) + u'\t' + QString::number(value / 1000.0, 'f', 3) + u' '
                + (i % 7 == 0 ? QStringLiteral("отсчёт ") : QString()) + QString::number(value % 97) + u'\n';
    }
    return text;
}

// Writes the bytes unchanged, without line-break translation, since the file is not opened in text
// mode. The QFile closes on return, so the content is on disk before the caller loads it. A failed
// check returns from this helper only, and the calling test goes on with the failure recorded.
void WriteFile(const QString& path, const QByteArray& bytes)
{
    QFile file(path);
    QVERIFY(file.open(QIODevice::WriteOnly));
    QCOMPARE(file.write(bytes), bytes.size());
}

// Drops the file onto the input pane. Qt delivers a drop only during a real
// drag, so the event goes straight to the window's filter of the pane.
void DropFile(TForm1& form, const QString& path)
{
    // The event keeps just a pointer to the MIME data, so the data is declared first and outlives
    // it.
    QMimeData data;
    data.setUrls({QUrl::fromLocalFile(path)});
    QDropEvent drop(QPointF(10, 10), Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
    // The call goes through QObject, where eventFilter is public, and virtual dispatch still
    // reaches the window's own filter. The watched object is the viewport, because a text edit
    // receives its drops there and not on its frame.
    QVERIFY(static_cast<QObject&>(form).eventFilter(form.Memo1->viewport(), &drop));
    QVERIFY(drop.isAccepted());
}

// Types a name into a shown file dialog as a user would (selectFile leaves
// the name box alone while it has the focus).
void TypeFileName(QFileDialog* dialog, const QString& name)
{
    // fileNameEdit is the object name of the name box inside Qt's own widget dialog. A native
    // platform dialog has no such child, so the check also shows that the widget version is in
    // use.
    auto* nameBox = dialog->findChild<QLineEdit*>(QStringLiteral("fileNameEdit"));
    QVERIFY(nameBox);
    nameBox->setText(name);
}

// The menu's items in order: "caption<TAB>shortcut", "-" for a separator.
QStringList MenuItems(const QMenuBar* bar, const QString& title)
{
    // A title that matches no menu leaves the list empty, so a renamed menu shows up as a failed
    // comparison. An item without a shortcut still gets its tab, as in "FFT 64 бита\t".
    QStringList items;
    for (const QAction* menu : bar->actions())
        if (menu->text() == title)
            for (const QAction* item : menu->menu()->actions())
                items << (item->isSeparator() ? QStringLiteral("-")
                                              : item->text() + u'\t' + item->shortcut().toString());
    return items;
}

} // namespace

// Qt Test calls the private slots by name: initTestCase once, init before each test function and
// each data row, and a slot ending in _data to fill the table for its namesake. Dialogs block the
// code that opens them, so the tests queue a zero timer first; it fires inside the dialog's event
// loop and plays the user.
class MainWindowTest : public QObject {
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanupTestCase();

    void startUpState();
    void menus();
    void layout();
    void focusOrder_data();
    void focusOrder();
    void calcCaption_data();
    void calcCaption();
    void paneCaptions();
    void runMatchesCore_data();
    void runMatchesCore();
    void errorBox();
    void toolkitTextsInRussian();
    void runErrors_data();
    void runErrors();
    void runInsertsOutputInPieces();
    void runCountsOneBytePerCharacter_data();
    void runCountsOneBytePerCharacter();
    void generators_data();
    void generators();
    void saveCommands_data();
    void saveCommands();
    void openCommand();
    void windows1251InputSavesBackAsLoaded();
    void busyCursorWhileWorking();
    void dropLoadsFile();
    void outputStopsAtPaneCapacity_data();
    void outputStopsAtPaneCapacity();
    void failedSaveKeepsOldFile_data();
    void failedSaveKeepsOldFile();
    void failedLoadKeepsPanes_data();
    void failedLoadKeepsPanes();
    void closeLeavesPanesToProcessEnd();

private:
    // Filled by the sink that init installs and emptied before each test or row, so a size of 1
    // means exactly one message since the test began.
    QList<ShownError> errors_;
    // One folder shared by all the tests that use it, removed together with the test object. File
    // names must therefore differ between tests. Tests that list a folder or save into one create
    // their own QTemporaryDir instead.
    QTemporaryDir dir_;
};

// Every test runs with Qt's own texts in Russian, as the program does.
void MainWindowTest::initTestCase()
{
    // Done once here, ahead of the tests that start transforms. If the translation check below
    // fails, Qt Test skips the test functions, so none of them runs with English dialog texts.
    InitAsmFFT();
    QVERIFY(tornel::LoadToolkitTranslation(*QCoreApplication::instance()));
}

// Reinstalls the sink each time because errorBox takes it away. With a sink in place an error is
// recorded instead of opening a modal box, which would block the test until somebody closed it.
void MainWindowTest::init()
{
    errors_.clear();
    tornel::SetErrorSink([this](const QString& caption, const QString& text) { errors_.append({caption, text}); });
}

void MainWindowTest::cleanupTestCase()
{
    // The sink captures this object, so it is dropped before the object goes away.
    tornel::SetErrorSink({});
}

void MainWindowTest::startUpState()
{
    TForm1 form;
    QCOMPARE(form.windowTitle(), QStringLiteral(" Tornel"));
    QCOMPARE(form.size(), QSize(800, 470));
    QCOMPARE(form.minimumSize(), QSize(800, 200));
    // On Unix, QApplication adopts the locale of the environment, where the decimal separator may
    // be a comma. Once the window exists, the C library has to use a point again, or its number
    // functions would read and print differently from one machine to another.
    QCOMPARE(std::localeconv()->decimal_point, ".");

    QStringList sizes;
    for (int i = 0; i < form.ComboFFTSize->count(); ++i)
        sizes << form.ComboFFTSize->itemText(i);
    QCOMPARE(sizes.join(u' '), QStringLiteral("2 4 8 16 32 64 128 256 512 1024 2048 4096 8192 16384"));
    QCOMPARE(form.ComboFFTSize->currentText(), QStringLiteral("16"));
    QVERIFY(!form.ComboFFTSize->isEditable());
    // The list has 14 sizes, from 2 to 16384, so the open list shows them all without scrolling.
    QCOMPARE(form.ComboFFTSize->maxVisibleItems(), 14);

    QCOMPARE(form.Label6->text(), QStringLiteral("Размер блока"));
    QCOMPARE(form.CheckBoxN->text(), QStringLiteral("Нумерация строк"));
    QCOMPARE(form.CheckBoxRFFT->text(), QStringLiteral("Reorder FFT"));
    QCOMPARE(form.CheckBoxRIFFT->text(), QStringLiteral("Reorder IFTT"));
    QCOMPARE(form.rbFFT->text(), QStringLiteral("FFT"));
    QCOMPARE(form.rbIFFT->text(), QStringLiteral("IFFT"));
    QCOMPARE(form.sbCalc->text(), QStringLiteral("FFT"));
    QCOMPARE(form.Label1->text(), QStringLiteral("Входные данные (Re, Im)"));
    QCOMPARE(form.Label2->text(), QStringLiteral("Выходные данные (Re, Im)"));
    QVERIFY(!form.CheckBoxN->isChecked());
    QVERIFY(form.CheckBoxRFFT->isChecked());
    QVERIFY(form.CheckBoxRIFFT->isChecked());
    QVERIFY(form.rbFFT->isChecked());
    QVERIFY(!form.rbIFFT->isChecked());
    QVERIFY(form.FFT64->isCheckable());
    QVERIFY(!form.FFT64->isChecked());
    QVERIFY(form.Memo1->toPlainText().isEmpty());
    QVERIFY(form.Memo2->toPlainText().isEmpty());
    // Without a focus policy the button stays out of the Tab chain, and a click on it leaves the
    // focus where it was. focusOrder relies on this.
    QCOMPARE(form.sbCalc->focusPolicy(), Qt::NoFocus);

    // Collects each widget with a tooltip instead of checking the combo box alone, so a tooltip
    // that appears on another control fails the test too.
    QList<QWidget*> withToolTip;
    for (QWidget* widget : form.centralWidget()->findChildren<QWidget*>())
        if (!widget->toolTip().isEmpty())
            withToolTip << widget;
    QCOMPARE(withToolTip, QList<QWidget*>{form.ComboFFTSize});
    QCOMPARE(form.ComboFFTSize->toolTip(), QStringLiteral("FFT Size"));

    // The controls have different classes, so the list names their common base. On failure the
    // message gives the widget's class, as the loop itself does not say which one was wrong.
    for (QWidget* bold : std::initializer_list<QWidget*>{form.Label6, form.ComboFFTSize, form.CheckBoxN,
                                                        form.CheckBoxRFFT, form.CheckBoxRIFFT, form.rbFFT,
                                                        form.rbIFFT, form.sbCalc}) {
        QVERIFY2(bold->font().bold(), qPrintable(bold->metaObject()->className()));
        QCOMPARE(bold->font().pointSize(), 8);
    }
    QVERIFY(!form.Label1->font().bold());
    for (const QPlainTextEdit* pane : {form.Memo1, form.Memo2}) {
        QCOMPARE(pane->font().pointSize(), 9);
        QVERIFY(QFontInfo(pane->font()).fixedPitch());
        QVERIFY(QFontMetrics(pane->font()).inFont(u'Ж'));
        QCOMPARE(pane->lineWrapMode(), QPlainTextEdit::WidgetWidth);
        // A tab stop has to be wider than a number with a sign, six digits and eight decimals plus
        // a space. Otherwise the second column would jump to a later stop on some lines and the
        // columns would not line up.
        QVERIFY(pane->tabStopDistance() >= QFontMetricsF(pane->font()).horizontalAdvance(QStringLiteral("-123456.12345678 ")));
    }
}

void MainWindowTest::menus()
{
    TForm1 form;
    const QStringList file{QStringLiteral("Открыть...\tCtrl+O"), QStringLiteral("-"),
                           QStringLiteral("Сохранить Входные данные...\tCtrl+I"), QStringLiteral("-"),
                           QStringLiteral("Сохранить ВЫходные данные...\tCtrl+S")};
    const QStringList options{QStringLiteral("Создать массив простых чисел (Re)\t"),
                              QStringLiteral("Создать массив простых чисел (Im)\t"),
                              QStringLiteral("Создать массив простых чисел (Re, Im)\t"),
                              QStringLiteral("Создать нулевой массив (Re, Im)\t"), QStringLiteral("-"),
                              QStringLiteral("FFT 64 бита\t"), QStringLiteral("Десятичная запятая\t"),
                              QStringLiteral("Знаки «−» и «–» перед цифрой как минус\t"),
                              QStringLiteral("-"), QStringLiteral("Спектр...\tCtrl+G")};
    QCOMPARE(MenuItems(form.menuBar(), QStringLiteral("Файл")), file);
    // Native text passes through Qt's translations, unlike the portable form that MenuItems
    // compares. This checks that the key is still shown as Ctrl with the Russian texts loaded.
    QCOMPARE(form.Open1->shortcut().toString(QKeySequence::NativeText), QStringLiteral("Ctrl+O"));
    QCOMPARE(MenuItems(form.menuBar(), QStringLiteral("Опции")), options);
    QCOMPARE(form.menuBar()->actions().size(), 2);
}

// The output pane takes every change of width, the input pane keeps its own,
// and no control of the tool row or the caption strip is cut short.
void MainWindowTest::layout()
{
    TForm1 form;
    form.show();
    // Sizes and positions are only final after the layout has run for a shown window, so nothing
    // is measured before this.
    QVERIFY(QTest::qWaitForWindowExposed(&form));
    QCOMPARE(form.Memo1->width(), 390);
    // Both points are mapped into the window's coordinates, since the two widgets may have
    // different parents. The top of the tool row must lie at or below the bottom edge of the input
    // pane.
    QVERIFY(form.Panel1->mapTo(&form, QPoint()).y() >= form.Memo1->mapTo(&form, QPoint(0, form.Memo1->height())).y());
    for (QWidget* control : form.Panel1->findChildren<QWidget*>())
        QVERIFY2(control->width() >= control->sizeHint().width(), qPrintable(control->metaObject()->className()));
    QVERIFY(form.Label1->width() >= form.Label1->sizeHint().width());
    QVERIFY(form.Label2->width() >= form.Label2->sizeHint().width());

    // The calculate button follows the options and stays put.
    const QRect button = form.sbCalc->geometry();
    QVERIFY(button.left() > form.rbIFFT->geometry().right());
    QVERIFY(button.left() - form.rbIFFT->geometry().right() <= 40);

    const int outputWidth = form.Memo2->width();
    form.resize(1000, 500);
    // The window grows from 800 to 1000 pixels, and the output pane has to take all 200 of them.
    // The comparison is retried because the resize may reach the layout only when events are
    // processed.
    QTRY_COMPARE(form.Memo2->width(), outputWidth + 200);
    QCOMPARE(form.Memo1->width(), 390);
    QCOMPARE(form.sbCalc->geometry(), button);
    // The request is below the minimum size in both directions, so the window has to stop at 800
    // by 200.
    form.resize(600, 100);
    QTRY_COMPARE(form.size(), QSize(800, 200));
}

void MainWindowTest::focusOrder_data()
{
    QTest::addColumn<bool>("inverse");
    QTest::addColumn<QStringList>("order");

    const QStringList head{QStringLiteral("ComboFFTSize"), QStringLiteral("CheckBoxN"),
                           QStringLiteral("CheckBoxRFFT"), QStringLiteral("CheckBoxRIFFT")};
    // The combo box appears again at the end to prove that the chain closes into a circle. The
    // calculate button is absent because it takes no focus, and of the two radio buttons just the
    // checked one is a Tab stop.
    const QStringList tail{QStringLiteral("Memo1"), QStringLiteral("Memo2"), QStringLiteral("ComboFFTSize")};
    QTest::newRow("FFT selected") << false << head + QStringList{QStringLiteral("rbFFT")} + tail;
    QTest::newRow("IFFT selected") << true << head + QStringList{QStringLiteral("rbIFFT")} + tail;
}

void MainWindowTest::focusOrder()
{
    QFETCH(bool, inverse);
    QFETCH(QStringList, order);

    TForm1 form;
    const std::pair<QWidget*, QString> names[] = {
        {form.ComboFFTSize, QStringLiteral("ComboFFTSize")}, {form.CheckBoxN, QStringLiteral("CheckBoxN")},
        {form.CheckBoxRFFT, QStringLiteral("CheckBoxRFFT")}, {form.CheckBoxRIFFT, QStringLiteral("CheckBoxRIFFT")},
        {form.rbFFT, QStringLiteral("rbFFT")},               {form.rbIFFT, QStringLiteral("rbIFFT")},
        {form.Memo1, QStringLiteral("Memo1")},               {form.Memo2, QStringLiteral("Memo2")},
        {form.sbCalc, QStringLiteral("sbCalc")}};
    // Names the focused control for a readable failure. The table also holds controls that should
    // not get the focus, such as sbCalc, and anything else, including no focus at all, becomes
    // "other".
    const auto focusName = [&] {
        for (const auto& [widget, name] : names)
            if (widget == QApplication::focusWidget())
                return name;
        return QStringLiteral("other");
    };
    // Set before the window is shown, so that the group already has its final Tab stop when the
    // walk starts.
    if (inverse)
        form.rbIFFT->setChecked(true);
    form.show();
    // QApplication::focusWidget returns null until a window of the program is active, and the key
    // clicks below are sent to that widget.
    QVERIFY(QTest::qWaitForWindowActive(&form));

    QStringList seen{focusName()};
    // The first entry is the focus right after showing, so eight expected names take seven Tab
    // presses. Reaching Memo2 from Memo1 also shows that a pane passes Tab on instead of inserting
    // a tab character.
    for (int i = 1; i < order.size(); ++i) {
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
        seen << focusName();
    }
    QCOMPARE(seen, order);
}

void MainWindowTest::calcCaption_data()
{
    QTest::addColumn<QStringList>("clicks");
    QTest::addColumn<QString>("caption");

    QTest::newRow("start") << QStringList() << "FFT";
    QTest::newRow("IFFT") << QStringList{"rbIFFT"} << "IFFT";
    QTest::newRow("IFFT, 64 bits") << QStringList{"rbIFFT", "FFT64"} << "IFFT 64";
    QTest::newRow("back to FFT, 64 bits") << QStringList{"rbIFFT", "FFT64", "rbFFT"} << "FFT 64";
    // The menu item toggles, so its second use undoes the first. The caption goes from FFT to
    // IFFT, IFFT 64, FFT 64 and back to FFT, and just the last one is compared.
    QTest::newRow("64 bits off again") << QStringList{"rbIFFT", "FFT64", "rbFFT", "FFT64"} << "FFT";
    QTest::newRow("FFT, 64 bits") << QStringList{"FFT64"} << "FFT 64";
    QTest::newRow("selected button clicked again") << QStringList{"rbIFFT", "rbIFFT"} << "IFFT";
}

void MainWindowTest::calcCaption()
{
    QFETCH(QStringList, clicks);
    QFETCH(QString, caption);

    TForm1 form;
    for (const QString& click : clicks) {
        // trigger and click take the path of a user's action: they change the state and emit the
        // signals for it. Names other than FFT64 and rbFFT fall through to rbIFFT.
        if (click == QLatin1String("FFT64"))
            form.FFT64->trigger();
        else
            (click == QLatin1String("rbFFT") ? form.rbFFT : form.rbIFFT)->click();
    }
    QCOMPARE(form.sbCalc->text(), caption);
}

void MainWindowTest::paneCaptions()
{
    TForm1 form;
    // The first click turns numbering on and the second turns it off, so both directions of the
    // change are covered, for both captions.
    form.CheckBoxN->click();
    QCOMPARE(form.Label1->text(), QStringLiteral("Входные данные (Num, Re, Im)"));
    QCOMPARE(form.Label2->text(), QStringLiteral("Выходные данные (Num, Re, Im)"));
    form.CheckBoxN->click();
    QCOMPARE(form.Label1->text(), QStringLiteral("Входные данные (Re, Im)"));
    QCOMPARE(form.Label2->text(), QStringLiteral("Выходные данные (Re, Im)"));
}

void MainWindowTest::runMatchesCore_data()
{
    QTest::addColumn<int>("blockSize");
    QTest::addColumn<bool>("numbering");
    QTest::addColumn<bool>("inverse");
    QTest::addColumn<bool>("fft64");
    QTest::addColumn<bool>("reorder");
    QTest::addColumn<int>("lines");

    // Most line counts leave a remainder that does not fill a block, to show that the run drops
    // it. With 7 lines and no numbering there are 21 numbers, which make 10 pairs and 5 blocks of
    // 2.
    QTest::newRow("2, FFT") << 2 << false << false << false << true << 7;
    QTest::newRow("16, numbered IFFT") << 16 << true << true << false << true << 40;
    QTest::newRow("16, FFT in scrambled order") << 16 << false << false << false << false << 33;
    QTest::newRow("16, IFFT from scrambled order") << 16 << false << true << false << false << 33;
    QTest::newRow("1024, FFT 64") << 1024 << false << false << true << true << 2100;
    QTest::newRow("1024, numbered IFFT 64") << 1024 << true << true << true << false << 2048;
    QTest::newRow("16384, FFT") << 16384 << true << false << false << true << 2 * 16384;
    QTest::newRow("16384, IFFT 64") << 16384 << false << true << true << true << 16384 + 5;
}

// The window reads its controls into the core's options and shows exactly
// the core's output, each line ending with a line break.
void MainWindowTest::runMatchesCore()
{
    QFETCH(int, blockSize);
    QFETCH(bool, numbering);
    QFETCH(bool, inverse);
    QFETCH(bool, fft64);
    QFETCH(bool, reorder);
    QFETCH(int, lines);

    TForm1 form;
    const QString input = SampleText(lines);
    form.Memo1->setPlainText(input);
    // Old text in the output pane makes the comparison fail if a run appends to it instead of
    // replacing it.
    form.Memo2->setPlainText(QStringLiteral("output of an earlier run"));
    form.ComboFFTSize->setCurrentText(QString::number(blockSize));
    form.CheckBoxN->setChecked(numbering);
    (inverse ? form.rbIFFT : form.rbFFT)->click();
    form.FFT64->setChecked(fft64);
    form.CheckBoxRFFT->setChecked(reorder);
    form.CheckBoxRIFFT->setChecked(reorder);
    form.sbCalc->click();

    QVERIFY(errors_.isEmpty());
    tornel::RunOptions options;
    options.blockSize = blockSize;
    options.numbering = numbering;
    options.inverse = inverse;
    options.fft64 = fft64;
    options.reorderFft = reorder;
    options.reorderIfft = reorder;
    const QByteArray expected = CoreOutput(options, input);
    const QByteArray shown = PaneBytes(form.Memo2);
    // Sizes are compared first, because two numbers say more in the log than a mismatch somewhere
    // in a long text. The contents are then checked in full.
    QCOMPARE(shown.size(), expected.size());
    QVERIFY(shown == expected);
    // Each input line has three numbers. With numbering the first is the line's number and the
    // other two form one sample; without it all numbers pair up in sequence. So 33 lines give 99 /
    // 2 = 49 samples, and with blocks of 16 the integer division keeps 3 blocks, or 48 output
    // lines.
    const int samples = 3 * lines / (numbering ? 3 : 2);
    QCOMPARE(shown.count("\r\n"), samples / blockSize * blockSize);
    QVERIFY(shown.endsWith("\r\n"));
    QCOMPARE(tornel::PaneText(*form.Memo1), input);
    QCOMPARE(QGuiApplication::overrideCursor(), nullptr);
}

// Without a sink the error display is a modal critical box with the
// application's title and a single OK button (init brings the sink back).
void MainWindowTest::errorBox()
{
    QString caption;
    QString text;
    QMessageBox::Icon icon = QMessageBox::NoIcon;
    QList<QAbstractButton*> buttons;
    // Queued before ShowError, which does not return until the box is closed. The timer then fires
    // in the box's event loop. Caption, text and icon are copied there while the box is open; of
    // the buttons, the code after it uses only the count.
    QTimer::singleShot(0, [&] {
        auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
        QVERIFY(box);
        caption = box->windowTitle();
        text = box->text();
        icon = box->icon();
        buttons = box->buttons();
        QCOMPARE(box->standardButton(buttons.value(0)), QMessageBox::Ok);
        QCOMPARE(buttons.value(0)->text(), QStringLiteral("OK"));
        buttons.value(0)->click();
    });
    tornel::SetErrorSink({});
    // The text is passed without a final period and is expected with one, so the display adds it.
    tornel::ShowError("Text exceeds memo capacity");
    QCOMPARE(caption, QStringLiteral("Tornel"));
    QCOMPARE(text, QStringLiteral("Text exceeds memo capacity."));
    QCOMPARE(icon, QMessageBox::Critical);
    QCOMPARE(buttons.size(), 1);
}

// Qt's own dialogs and menus speak the window's language.
void MainWindowTest::toolkitTextsInRussian()
{
    TForm1 form;
    // The caller owns a menu from createStandardContextMenu, hence the unique_ptr.
    const std::unique_ptr<QMenu> menu(form.Memo1->createStandardContextMenu());
    QStringList items;
    for (const QAction* item : menu->actions())
        items << item->text();
    QVERIFY2(items.join(u' ').contains(QStringLiteral("Копировать")), qPrintable(items.join(u' ')));

    QString cancel;
    // The trigger below blocks while the dialog is open, so reading the button and closing the
    // dialog have to be queued first. If there is no button box, cancel stays empty and the
    // comparison fails.
    QTimer::singleShot(0, form.OpenDialog, [&] {
        auto* buttons = form.OpenDialog->findChild<QDialogButtonBox*>();
        cancel = buttons ? buttons->button(QDialogButtonBox::Cancel)->text() : QString();
        form.OpenDialog->reject();
    });
    form.Open1->trigger();
    QCOMPARE(cancel, QStringLiteral("Отмена"));
}

void MainWindowTest::runErrors_data()
{
    QTest::addColumn<QString>("input");
    QTest::addColumn<QString>("message");
    QTest::addColumn<int>("linesKept");

    // The runs use blocks of 2. The first two lines hold two complete blocks, which give 4 output
    // lines, and 3.5e38, just above the largest single-precision value of about 3.4e38, spoils the
    // third.
    QTest::newRow("overflow in the third block") << "1 0 2 0\n3 0 4 0\n5 0 3.5e38 0" << "Floating point overflow." << 4;
    QTest::newRow("invalid number") << "1 2 1e5000 4" << "'1e5000' is not a valid floating point value." << 0;
    QTest::newRow("quote on line 4") << "1 2\r\n3 4\n5 6\nIt's" << "Invalid string constant on line 4." << 2;
    QTest::newRow("message ending in ')' keeps it") << "1 0 2 0 '(x)" << "Invalid string constant on line 1." << 2;
    // 5000 pairs make 2500 blocks and 5000 output lines of 23 bytes, about 115 KB. The failure
    // thus comes when much output has already been produced, and none of it may be lost.
    QTest::newRow("overflow after 100 KB of output") << QStringLiteral("1 0\n").repeated(5000) + "3.5e38 0"
                                                     << "Floating point overflow." << 5000;
}

// An error ends the run, keeps the completed blocks, reaches the error display
// with the application's title and leaves the window ready for the next run.
void MainWindowTest::runErrors()
{
    QFETCH(QString, input);
    QFETCH(QString, message);
    QFETCH(int, linesKept);

    TForm1 form;
    form.ComboFFTSize->setCurrentText(QStringLiteral("2"));
    form.Memo1->setPlainText(input);
    form.sbCalc->click();

    QCOMPARE(errors_.size(), 1);
    QCOMPARE(errors_[0].caption, QStringLiteral("Tornel"));
    QCOMPARE(errors_[0].text, message);
    QCOMPARE(PaneBytes(form.Memo2).count("\r\n"), linesKept);
    QCOMPARE(QGuiApplication::overrideCursor(), nullptr);

    // A second run on the same window has to replace the kept output and add no message. The pairs
    // (1, 2) and (3, 4) give the sum (4, 6) and the difference (-2, -2).
    form.Memo1->setPlainText(QStringLiteral("1 2 3 4"));
    form.sbCalc->click();
    QCOMPARE(errors_.size(), 1);
    QCOMPARE(PaneBytes(form.Memo2), QByteArray("4.00000000\t6.00000000\r\n-2.00000000\t-2.00000000\r\n"));
}

// The output goes into the pane in a few large pieces, not one per block:
// each insertion costs the same whatever its size.
void MainWindowTest::runInsertsOutputInPieces()
{
    TForm1 form;
    form.ComboFFTSize->setCurrentText(QStringLiteral("2"));
    form.Memo1->setPlainText(QStringLiteral("1 2\n").repeated(20000));
    int insertions = 0;
    // Connected after the panes are filled, so just the run is counted. Changes that only remove
    // text, such as clearing the pane, report nothing added and are left out.
    connect(form.Memo2->document(), &QTextDocument::contentsChange, this,
            [&](int, int, int added) { insertions += added > 0; });
    form.sbCalc->click();

    QVERIFY(errors_.isEmpty());
    const QByteArray shown = PaneBytes(form.Memo2);
    QCOMPARE(shown.count("\r\n"), 20000);
    // Allows one insertion per 64 KB plus two. The 20000 lines of 23 bytes are 460000 bytes, which
    // permits 7 + 2 = 9 insertions, against 10000 blocks.
    QVERIFY2(insertions <= shown.size() / 65536 + 2, qPrintable(QString::number(insertions)));
}

void MainWindowTest::runCountsOneBytePerCharacter_data()
{
    QTest::addColumn<int>("letters");
    QTest::addColumn<QString>("message");

    // A line of 4094 bytes or more before its CR LF is too long for the run.
    QTest::newRow("2100 letters") << 2100 << QString();
    // The 8 taken off are the "1 2 " before the letters and the " 3 4" after them, so the whole
    // line has exactly the length in the row's name.
    QTest::newRow("4093 characters") << 4093 - 8 << QString();
    QTest::newRow("4094 characters") << 4094 - 8 << QStringLiteral("Line too long on line 1.");
}

// The run reads the pane as 8-bit text, so a Cyrillic letter or a character
// beyond the code page takes one byte of its line buffer, not two or four.
void MainWindowTest::runCountsOneBytePerCharacter()
{
    QFETCH(int, letters);
    QFETCH(QString, message);

    TForm1 form;
    form.ComboFFTSize->setCurrentText(QStringLiteral("2"));
    // Each repeat adds two characters, one Cyrillic letter and one beyond the 16-bit range, and an
    // odd count is made up by a single letter. For 4085 letters that is 2042 pairs and one more.
    // The run skips them all and reads just the numbers 1 2 3 4.
    const QString line = QStringLiteral("1 2 ") + QStringLiteral("Я\U0001F600").repeated(letters / 2)
                         + QStringLiteral("Ж").repeated(letters % 2) + QStringLiteral(" 3 4");
    QCOMPARE(tornel::PaneTextToRunBytes(line).size(), letters + 8);
    form.Memo1->setPlainText(line + u'\n');
    form.sbCalc->click();

    QCOMPARE(errors_.size(), message.isEmpty() ? 0 : 1);
    if (!message.isEmpty())
        QCOMPARE(errors_[0].text, message);
    // The long line is refused before any block is complete, so the output pane is empty in that
    // case.
    QCOMPARE(PaneBytes(form.Memo2),
             message.isEmpty() ? QByteArray("4.00000000\t6.00000000\r\n-2.00000000\t-2.00000000\r\n") : QByteArray());
}

void MainWindowTest::generators_data()
{
    QTest::addColumn<QString>("item");
    QTest::addColumn<int>("blockSize");
    QTest::addColumn<bool>("numbering");
    QTest::addColumn<QString>("first");
    QTest::addColumn<QString>("last");

    // The generated values count up from 0, as do the line numbers, so the last line of a block of
    // n holds n - 1. The part that a generator does not fill is written as zero.
    QTest::newRow("Re, 2") << "Re1" << 2 << false << "0.00000000\t0.00000000" << "1.00000000\t0.00000000";
    QTest::newRow("Re Im, 4, numbered") << "ReIm1" << 4 << true << "0\t0.00000000\t0.00000000"
                                        << "3\t3.00000000\t3.00000000";
    QTest::newRow("Im, 16384") << "Im1" << 16384 << false << "0.00000000\t0.00000000"
                               << "0.00000000\t16383.00000000";
    QTest::newRow("zeros, 8, numbered") << "ReIm2" << 8 << true << "0\t0.00000000\t0.00000000"
                                        << "7\t0.00000000\t0.00000000";
}

// Each generator replaces the input pane with one block of the chosen size
// and leaves the output pane alone.
void MainWindowTest::generators()
{
    QFETCH(QString, item);
    QFETCH(int, blockSize);
    QFETCH(bool, numbering);
    QFETCH(QString, first);
    QFETCH(QString, last);

    TForm1 form;
    const std::pair<QString, QAction*> items[] = {
        {QStringLiteral("Re1"), form.Re1}, {QStringLiteral("Im1"), form.Im1},
        {QStringLiteral("ReIm1"), form.ReIm1}, {QStringLiteral("ReIm2"), form.ReIm2}};
    form.Memo1->setPlainText(QStringLiteral("old input"));
    form.Memo2->setPlainText(QStringLiteral("old output"));
    form.ComboFFTSize->setCurrentText(QString::number(blockSize));
    form.CheckBoxN->setChecked(numbering);
    // A name missing from the table would trigger nothing. The pane would then keep its single old
    // line and fail the line count below.
    for (const auto& [name, action] : items)
        if (name == item)
            action->trigger();

    const QStringList lines = PaneLines(form.Memo1);
    QCOMPARE(lines.size(), blockSize + 1);  // the last line break ends the text
    QCOMPARE(lines.first(), first);
    QCOMPARE(lines.at(blockSize - 1), last);
    QCOMPARE(lines.last(), QString());
    QCOMPARE(form.Memo2->toPlainText(), QStringLiteral("old output"));
}

void MainWindowTest::saveCommands_data()
{
    QTest::addColumn<bool>("output");
    QTest::addColumn<QString>("defaultName");

    QTest::newRow("input pane") << false << "Входные данные";
    QTest::newRow("output pane") << true << "ВЫходные данные";
}

// Both saves propose their own name every time, filter *.txt and add the
// .txt extension; the file holds the pane's text with CR LF.
void MainWindowTest::saveCommands()
{
    QFETCH(bool, output);
    QFETCH(QString, defaultName);

    TForm1 form;
    const QTemporaryDir folder;
    form.Memo1->setPlainText(QStringLiteral("1 2\n3 4"));
    form.Memo2->setPlainText(QStringLiteral("4.00000000\t6.00000000\n-2.00000000\t-2.00000000\n"));
    QFileDialog* dialog = form.SaveDialog;
    // Two rounds with different names: in the second one the dialog must propose the default name
    // again and not the name saved in the first.
    for (const QString& name : {QStringLiteral("первый"), QStringLiteral("второй")}) {
        QString proposed;
        QTimer::singleShot(0, dialog, [&] {
            // The proposal is read before a name is typed over it. completeBaseName removes the
            // folder and the last extension, so just the name itself is compared.
            proposed = QFileInfo(dialog->selectedFiles().value(0)).completeBaseName();
            TypeFileName(dialog, folder.filePath(name));
            static_cast<QDialog*>(dialog)->accept();  // QFileDialog::accept is protected
        });
        (output ? form.SaveAs1 : form.N3)->trigger();
        QCOMPARE(proposed, defaultName);
        QCOMPARE(errors_.size(), 0);
        QFile saved(folder.filePath(name + QStringLiteral(".txt")));
        QVERIFY(saved.open(QIODevice::ReadOnly));
        // The input text has no final line break and the file must not gain one, while the output
        // text ends with one and keeps it.
        QCOMPARE(saved.readAll(), output ? QByteArray("4.00000000\t6.00000000\r\n-2.00000000\t-2.00000000\r\n")
                                         : QByteArray("1 2\r\n3 4"));
    }
    QCOMPARE(dialog->nameFilters(), QStringList{QStringLiteral("Text Files *.* (*.txt)")});
    QVERIFY(dialog->testOption(QFileDialog::HideNameFilterDetails));
    QCOMPARE(dialog->defaultSuffix(), QStringLiteral("txt"));
    QCOMPARE(dialog->acceptMode(), QFileDialog::AcceptSave);
    QVERIFY(!dialog->testOption(QFileDialog::DontConfirmOverwrite));
}

// The input pane saves a text loaded from a Windows-1251 file byte for byte
// as it was; the output pane is UTF-8 all the same.
void MainWindowTest::windows1251InputSavesBackAsLoaded()
{
    TForm1 form;
    const QTemporaryDir folder;
    // The byte C2 must be followed by a continuation byte in UTF-8, and F5 is not one, so this
    // content cannot pass as UTF-8. The sample also has a number sign and an en dash, which lie
    // outside the Cyrillic letters of the code page.
    const QByteArray file("\xC2\xF5\xEE\xE4 1,5\r\n\xB9 2 \x96 3\r\n");
    const QString loaded = folder.filePath(QStringLiteral("1251.txt"));
    WriteFile(loaded, file);
    form.LoadInputFile(loaded);
    // Both panes hold the same text, so a difference between the two saved files can come only
    // from the pane's save command.
    form.Memo2->setPlainText(form.Memo1->toPlainText());
    for (QAction* save : {form.N3, form.SaveAs1}) {
        const QString path = folder.filePath(save == form.N3 ? QStringLiteral("in") : QStringLiteral("out"));
        QTimer::singleShot(0, form.SaveDialog, [&] {
            TypeFileName(form.SaveDialog, path);
            static_cast<QDialog*>(form.SaveDialog)->accept();  // QFileDialog::accept is protected
        });
        save->trigger();
        QFile saved(path + QStringLiteral(".txt"));
        QVERIFY(saved.open(QIODevice::ReadOnly));
        QCOMPARE(saved.readAll(), save == form.N3 ? file : QStringLiteral("Вход 1,5\r\n№ 2 – 3\r\n").toUtf8());
    }
    QCOMPARE(errors_.size(), 0);
}

// A run, a load, a paste and a generator show the wait cursor while they
// change a pane, and take it away when they end.
void MainWindowTest::busyCursorWhileWorking()
{
    TForm1 form;
    form.show();
    QList<Qt::CursorShape> shapes;
    for (QPlainTextEdit* pane : {form.Memo1, form.Memo2})
        connect(pane->document(), &QTextDocument::contentsChanged, &form, [&] {
            const QCursor* cursor = QGuiApplication::overrideCursor();
            shapes << (cursor ? cursor->shape() : Qt::ArrowCursor);
        });
    const QString path = dir_.filePath(QStringLiteral("busy.txt"));
    WriteFile(path, QByteArray("1 2\n3 4\n"));
    const std::function<void()> actions[] = {
        [&] { form.LoadInputFile(path); },
        [&] { form.sbCalcClick(); },
        [&] { form.ReIm1Click(); },
        [&] {
            QApplication::clipboard()->setText(QStringLiteral("5 6\n"));
            form.Memo1->paste();
        },
    };
    for (const auto& action : actions) {
        shapes.clear();
        action();
        // all_of is true for an empty list, so an action that changes no pane has to be caught
        // separately.
        QVERIFY(!shapes.isEmpty());
        QVERIFY(std::all_of(shapes.begin(), shapes.end(), [](Qt::CursorShape s) { return s == Qt::WaitCursor; }));
        QCOMPARE(QGuiApplication::overrideCursor(), nullptr);
    }
}

// The open dialog starts on *.txt, then offers the last file and filter
// again; a missing file fails with the open error and keeps the pane's text;
// cancelling changes nothing.
void MainWindowTest::openCommand()
{
    TForm1 form;
    const QString path = dir_.filePath(QStringLiteral("данные.dat"));
    WriteFile(path, QByteArray("1 2\n3 4\n"));
    QFileDialog* dialog = form.OpenDialog;
    QCOMPARE(dialog->nameFilters(), QStringList({QStringLiteral("Text Files *.txt (*.txt)"),
                                                 QStringLiteral("All Files *.* (*)")}));
    QVERIFY(dialog->testOption(QFileDialog::HideNameFilterDetails));

    QString filter;
    QString file;
    // Runs the command once. It notes what the dialog offers before touching it, then either
    // cancels or switches to all files and types the given name. The queued lambda refers to
    // locals, which works because the trigger does not return until the dialog is closed.
    const auto open = [&](const QString& choose, bool accept) {
        QTimer::singleShot(0, dialog, [&, choose, accept] {
            filter = dialog->selectedNameFilter();
            file = dialog->selectedFiles().value(0);
            if (!accept) {
                dialog->reject();
                return;
            }
            dialog->selectNameFilter(QStringLiteral("All Files *.* (*)"));
            TypeFileName(dialog, choose);
            static_cast<QDialog*>(dialog)->accept();  // QFileDialog::accept is protected
        });
        form.Open1->trigger();
    };

    open(path, true);
    // With the filter details hidden, the selected filter comes back without its part in
    // parentheses, whereas nameFilters above still has it.
    QCOMPARE(filter, QStringLiteral("Text Files *.txt"));
    QCOMPARE(tornel::PaneText(*form.Memo1), QStringLiteral("1 2\n3 4\n"));

    const QString missing = dir_.filePath(QStringLiteral("нет такого.txt"));
    // The dialog has to let a name through that does not exist, so that the load itself reports
    // the error. The filter and file compared next are what this second dialog offered, left over
    // from the first.
    open(missing, true);
    QCOMPARE(filter, QStringLiteral("All Files *.*"));
    QCOMPARE(file, path);
    QCOMPARE(errors_.size(), 1);
    QCOMPARE(errors_[0].text, QStringLiteral("Cannot open file \"%1\". No such file or directory.").arg(missing));
    QCOMPARE(tornel::PaneText(*form.Memo1), QStringLiteral("1 2\n3 4\n"));

    form.Memo1->setPlainText(QStringLiteral("typed"));
    // The pane now differs from the file, so a load in spite of the cancel would be visible.
    open(path, false);
    QCOMPARE(form.Memo1->toPlainText(), QStringLiteral("typed"));
    QCOMPARE(errors_.size(), 1);
}

// A file dropped onto the input pane loads as the open command would; a file
// with a NUL character is refused and the pane keeps its text.
void MainWindowTest::dropLoadsFile()
{
    TForm1 form;
    const QString good = dir_.filePath(QStringLiteral("good.txt"));
    const QString nul = dir_.filePath(QStringLiteral("nul.txt"));
    // A lone CR has to count as a line break, so this becomes two lines in the pane.
    WriteFile(good, QByteArray("5 6\r7 8"));
    // The length is given because the constructor would otherwise stop at the NUL and write a
    // harmless "1 2". The 8 bytes include the NUL as the fourth.
    WriteFile(nul, QByteArray("1 2\0 3 4", 8));
    form.Memo1->setPlainText(QStringLiteral("typed"));

    // DropFile also requires the event to be accepted, so a refused file still counts as a handled
    // drop and its refusal shows only in the message and the unchanged text.
    DropFile(form, nul);
    QCOMPARE(errors_.size(), 1);
    QCOMPARE(errors_[0].text,
             QStringLiteral("Cannot open file \"%1\". It contains a NUL character and is not a text file.").arg(nul));
    QCOMPARE(form.Memo1->toPlainText(), QStringLiteral("typed"));

    DropFile(form, good);
    QCOMPARE(errors_.size(), 1);
    QCOMPARE(tornel::PaneText(*form.Memo1), QStringLiteral("5 6\n7 8"));
}

void MainWindowTest::outputStopsAtPaneCapacity_data()
{
    QTest::addColumn<int>("capacity");  // bytes; 0: the whole output's size, -1: one less

    // Zero and below are offsets from the size of the whole output, which is known only once the
    // core has run. The last row is smaller than one line, since two numbers with eight decimals
    // and CR LF need at least 23 bytes.
    QTest::newRow("whole output fits exactly") << 0;
    QTest::newRow("one byte short") << -1;
    QTest::newRow("stops after several pieces") << 300000;
    QTest::newRow("not even the first block") << 10;
}

// A run whose output would not fit the pane stops with the pane's message
// before the block that would not fit; the blocks before it stay.
void MainWindowTest::outputStopsAtPaneCapacity()
{
    QFETCH(int, capacity);

    tornel::RunOptions options;
    options.blockSize = 2;
    const QString input = SampleText(30000);
    const QByteArray whole = CoreOutput(options, input);
    if (capacity <= 0)
        capacity += whole.size();
    // The longest run of whole blocks (two lines each) that fits.
    qsizetype fits = 0;
    // Each step moves end just past the next CR LF. When none is left, indexOf gives -1, the sum
    // is 1 and the loop ends. Only even line counts are recorded: with lines of 23 bytes and a
    // capacity of 80, the third line ends at 69, but fits stays at 46, the end of the first block.
    for (qsizetype end = 0, lines = 0; (end = whole.indexOf("\r\n", end) + 2) >= 2 && end <= capacity;)
        if (++lines % 2 == 0)
            fits = end;

    QPlainTextEdit pane;
    QString error;
    // The sink lives inside the try block, so it is destroyed before the pane is examined, whether
    // the run ends normally or by the exception. Other exception types are not caught and fail the
    // test.
    try {
        tornel::PaneSink sink(pane, static_cast<size_t>(capacity));
        const QByteArray bytes = tornel::PaneTextToRunBytes(input);
        tornel::StringSource source(std::string_view(bytes.constData(), static_cast<size_t>(bytes.size())));
        tornel::RunTransform(options, source, sink);
    } catch (const tornel::EInvalidOperation& stopped) {
        error = QString::fromUtf8(stopped.what());
    }
    // The message has no final period here because it comes straight from the exception and not
    // through ShowError. An output that fits completely must raise no error at all.
    QCOMPARE(error, fits < whole.size() ? QStringLiteral("Text exceeds memo capacity") : QString());
    QCOMPARE(PaneBytes(&pane), whole.left(fits));
}

void MainWindowTest::failedSaveKeepsOldFile_data()
{
    QTest::addColumn<bool>("output");

    QTest::newRow("input pane") << false;
    QTest::newRow("output pane") << true;
}

// A save that cannot write the whole text says so and leaves the file it
// would replace as it was, and no other file behind.
void MainWindowTest::failedSaveKeepsOldFile()
{
    QFETCH(bool, output);

    TForm1 form;
    form.ComboFFTSize->setCurrentText(QStringLiteral("2"));
    // Both texts have to be well above the 4096 bytes allowed below, or the save would succeed.
    // 2000 input lines of at least 10 characters make 20 KB, and their 3000 samples give some 69
    // KB of output.
    form.Memo1->setPlainText(SampleText(2000));
    form.sbCalc->click();
    const QString inputText = tornel::PaneText(*form.Memo1);
    const QString outputText = tornel::PaneText(*form.Memo2);
    const QTemporaryDir folder;
    const QString path = folder.filePath(QStringLiteral("данные.txt"));
    const QByteArray old("old 1\r\nold 2\r\n");
    WriteFile(path, old);

    QTimer::singleShot(0, form.SaveDialog, [&] {
        TypeFileName(form.SaveDialog, path);
        // Has to come before accept, which opens the overwrite question and waits in it. The timer
        // queued here fires inside that question and answers it.
        ConfirmOverwrite();
        static_cast<QDialog*>(form.SaveDialog)->accept();  // QFileDialog::accept is protected
    });
    {
        // The limit applies to the whole process, so its block encloses the save and nothing else.
        // It is lifted before the checks, and the old file was written before it took effect.
        const FileSizeLimit limit(4096);
        (output ? form.SaveAs1 : form.N3)->trigger();
    }
    QCOMPARE(errors_.size(), 1);
    QCOMPARE(errors_[0].text, QStringLiteral("Stream write error."));
    QFile saved(path);
    QVERIFY(saved.open(QIODevice::ReadOnly));
    QCOMPARE(saved.readAll(), old);
    // The listing must show just the target, so a temporary file left from the failed save would
    // be noticed.
    QCOMPARE(QDir(folder.path()).entryList(QDir::Files), QStringList{QStringLiteral("данные.txt")});
    QCOMPARE(tornel::PaneText(*form.Memo1), inputText);
    QCOMPARE(tornel::PaneText(*form.Memo2), outputText);
}

void MainWindowTest::failedLoadKeepsPanes_data()
{
    QTest::addColumn<QString>("file");    // "vanished" for one removed after the dialog
    QTest::addColumn<bool>("drop");       // dropped on the pane instead of chosen in the dialog
    QTest::addColumn<QString>("reason");

    // Reading a process's memory at address 0 fails, root or not.
    QTest::newRow("unreadable file") << "/proc/self/mem" << false << "Input/output error";
    // The folder is dropped because a file dialog that is given a folder's name opens that folder
    // instead of accepting it.
    QTest::newRow("folder") << "folder" << true << "Is a directory";
    QTest::newRow("vanished after the dialog") << "vanished" << false << "No such file or directory";
}

// A load that fails says why, with the file's full path, and changes neither
// pane.
void MainWindowTest::failedLoadKeepsPanes()
{
    QFETCH(QString, file);
    QFETCH(bool, drop);
    QFETCH(QString, reason);

    TForm1 form;
    form.Memo1->setPlainText(QStringLiteral("1 2\n3 4"));
    form.Memo2->setPlainText(QStringLiteral("output"));
    const QTemporaryDir folder;
    // filePath returns an absolute name unchanged, so /proc/self/mem stays as it is while the
    // other names land in the temporary folder.
    const QString path = QDir(folder.path()).filePath(file);
    if (file == QLatin1String("folder"))
        QVERIFY(QDir().mkdir(path));
    if (file == QLatin1String("vanished"))
        WriteFile(path, QByteArray("5 6\n"));

    if (drop) {
        DropFile(form, path);
    } else {
        QTimer::singleShot(0, form.OpenDialog, [&] {
            TypeFileName(form.OpenDialog, path);
            static_cast<QDialog*>(form.OpenDialog)->accept();  // QFileDialog::accept is protected
            // accept only tells the dialog's event loop to end. The lambda finishes first, so the
            // file exists when the dialog checks the name and is gone when the command tries to
            // open it.
            if (file == QLatin1String("vanished"))
                QVERIFY(QFile::remove(path));
        });
        form.Open1->trigger();
    }
    QCOMPARE(errors_.size(), 1);
    QCOMPARE(errors_[0].text, QStringLiteral("Cannot open file \"%1\". %2.").arg(path, reason));
    QCOMPARE(tornel::PaneText(*form.Memo1), QStringLiteral("1 2\n3 4"));
    QCOMPARE(form.Memo2->toPlainText(), QStringLiteral("output"));
}

// The program's window closes without freeing the panes' texts, which takes
// seconds for millions of lines: the documents outlive the window and go with
// the process. The clipboard keeps what was copied from a pane.
void MainWindowTest::closeLeavesPanesToProcessEnd()
{
    // A QPointer turns null when its object is deleted, which is how the test can tell afterwards
    // whether the documents are still there.
    QPointer<QTextDocument> input;
    QPointer<QTextDocument> output;
    // RunMainWindow creates the window and returns only after it has closed, so the whole session
    // is queued beforehand and runs in the program's event loop.
    QTimer::singleShot(0, this, [&] {
        TForm1* form = nullptr;
        // The window is created inside RunMainWindow and not handed out, so it is looked up among
        // the top-level widgets; the first TForm1 found is kept.
        for (QWidget* window : QApplication::topLevelWidgets())
            form = form ? form : qobject_cast<TForm1*>(window);
        QVERIFY(form);
        form->ComboFFTSize->setCurrentText(QStringLiteral("2"));
        form->Memo1->setPlainText(QStringLiteral("1 2 3 4"));
        form->sbCalc->click();
        form->Memo2->selectAll();
        form->Memo2->copy();
        input = form->Memo1->document();
        output = form->Memo2->document();
        form->close();
    });
    QCOMPARE(tornel::RunMainWindow(), 0);

    // Checked before the pointers are used. A text edit normally deletes its document along with
    // itself, so both being alive shows that they were kept on purpose.
    QVERIFY(input && output);
    QCOMPARE(input->toPlainText(), QStringLiteral("1 2 3 4"));
    QCOMPARE(output->toPlainText(), QStringLiteral("4.00000000\t6.00000000\n-2.00000000\t-2.00000000\n"));
    // Compared after the window is gone, so the copied text must not depend on the pane it came
    // from.
    QCOMPARE(QGuiApplication::clipboard()->text(), output->toPlainText());
    QVERIFY(QApplication::topLevelWidgets().isEmpty());
}

// Creates the QApplication that the widgets need and then runs the slots. The include after it
// brings in the code that moc generates for a Q_OBJECT class defined in a .cpp; without it the
// class would not link.
QTEST_MAIN(MainWindowTest)
#include "main_window_test.moc"
