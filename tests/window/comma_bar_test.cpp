// The decimal-comma bar and option of the main window: hidden at start and
// for plain text, shown after a run, a load, a paste or a generated block
// whose text looks like decimal commas or digit grouping, and the option
// reading commas between digits as decimal points.
#include <QAction>
#include <QApplication>
#include <QClipboard>
#include <QComboBox>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>

#include <utility>

#include "asm_fft.h"
#include "comma_bar.h"
#include "error_display.h"
#include "main_window.h"
#include "text_file.h"

class CommaBarTest : public QObject {
    Q_OBJECT

private slots:
    void initTestCase()
    {
        InitAsmFFT();
        tornel::SetErrorSink([this](const QString&, const QString& text) { errors_ << text; });
    }
    void cleanupTestCase() { tornel::SetErrorSink({}); }
    void hiddenAndOffAtStart();
    void runShowsTheBar_data();
    void runShowsTheBar();
    void loadAndPasteShowTheBar();
    void readAsPointsSetsTheOption();
    void hideLeavesTheOptionOff();
    void optionOnStaysInSight();
    void messagesNameTheTokenWithItsCommas();
    void unicodeMinus();

private:
    QStringList errors_;
};

void CommaBarTest::hiddenAndOffAtStart()
{
    TForm1 form;
    form.show();
    QVERIFY(QTest::qWaitForWindowExposed(&form));
    QVERIFY(!form.DecimalCommaBar->isVisible());
    QVERIFY(form.DecimalComma->isCheckable());
    QVERIFY(!form.DecimalComma->isChecked());
    QVERIFY(form.UnicodeMinus->isCheckable());
    QVERIFY(!form.UnicodeMinus->isChecked());
    // The panes start right below the caption strip, as without the bar.
    QCOMPARE(form.Memo1->mapTo(&form, QPoint()).y(),
             form.Panel3->mapTo(&form, QPoint(0, form.Panel3->height())).y());
}

void CommaBarTest::runShowsTheBar_data()
{
    QTest::addColumn<QString>("input");
    QTest::addColumn<QString>("message");  // empty: the bar stays hidden
    QTest::addColumn<bool>("offersPoints");

    QTest::newRow("decimal commas")
        << QStringLiteral("1 2\n0,435\t1,27\n")
        << QStringLiteral("Похоже, числа записаны с десятичной запятой. "
                          "Строка 2: «0,435 → 1,27» читается как числа 0 | 435 | 1 | 27.")
        << true;
    QTest::newRow("digit grouping") << QStringLiteral("1\u00A0234.5 0\n")
                                    << QStringLiteral("Похоже, в числах разряды разделены пробелами. "
                                                      "Строка 1: «1\u00A0234.5 0» читается как числа 1 | 234.5 | 0. "
                                                      "Группы разрядов всегда читаются как отдельные числа.")
                                    << false;
    QTest::newRow("Cyrillic around the example")
        << QStringLiteral("Ж 0,5 1,5 Ж\n")
        << QStringLiteral("Похоже, числа записаны с десятичной запятой. "
                          "Строка 1: «Ж 0,5 1,5 Ж» читается как числа 0 | 5 | 1 | 5.")
        << true;
    QTest::newRow("comma separators") << QStringLiteral("1.5, -2.5\n1,2,3,4\n1,2\n") << QString() << false;
}

void CommaBarTest::runShowsTheBar()
{
    QFETCH(QString, input);
    QFETCH(QString, message);
    QFETCH(bool, offersPoints);

    TForm1 form;
    form.show();
    form.ComboFFTSize->setCurrentText(QStringLiteral("2"));
    form.Memo1->setPlainText(input);
    QVERIFY(!form.DecimalCommaBar->isVisible());
    form.sbCalcClick();
    QCOMPARE(form.DecimalCommaBar->isVisible(), !message.isEmpty());
    if (message.isEmpty())
        return;
    QCOMPARE(form.DecimalCommaBar->Message->text(), message);
    QCOMPARE(form.DecimalCommaBar->ReadAsPoints->isVisible(), offersPoints);

    // A run over text that gives no reason hides the bar again.
    form.Memo1->setPlainText(QStringLiteral("1.5 2.5"));
    form.sbCalcClick();
    QVERIFY(!form.DecimalCommaBar->isVisible());
}

void CommaBarTest::loadAndPasteShowTheBar()
{
    TForm1 form;
    form.show();
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("in.txt"));
    tornel::SaveTextFile(path, QStringLiteral("0,5\t1,5\n"));
    form.LoadInputFile(path);
    QVERIFY(form.DecimalCommaBar->isVisible());

    form.Re1Click();  // a generated block is plain text
    QVERIFY(!form.DecimalCommaBar->isVisible());

    QApplication::clipboard()->setText(QStringLiteral("-1,5 2,25\n"));
    form.Memo1->paste();
    QVERIFY(form.DecimalCommaBar->isVisible());
}

void CommaBarTest::readAsPointsSetsTheOption()
{
    TForm1 form;
    form.show();
    form.ComboFFTSize->setCurrentText(QStringLiteral("2"));
    form.Memo1->setPlainText(QStringLiteral("0,5\t-1,25\n1,5;0\n"));
    form.sbCalcClick();
    const QString commasSplit = form.Memo2->toPlainText();
    QVERIFY(form.DecimalCommaBar->isVisible());
    QVERIFY(!form.DecimalComma->isChecked());

    QTest::mouseClick(form.DecimalCommaBar->ReadAsPoints, Qt::LeftButton);
    QVERIFY(form.DecimalComma->isChecked());
    QCOMPARE(form.Memo2->toPlainText(), commasSplit);  // nothing changes until the next run

    form.sbCalcClick();
    const QString withOption = form.Memo2->toPlainText();
    form.DecimalComma->setChecked(false);
    form.Memo1->setPlainText(QStringLiteral("0.5\t-1.25\n1.5;0\n"));
    form.sbCalcClick();
    QCOMPARE(withOption, form.Memo2->toPlainText());
    QCOMPARE(withOption, QStringLiteral("2.00000000\t-1.25000000\n-1.00000000\t-1.25000000\n"));
}

void CommaBarTest::hideLeavesTheOptionOff()
{
    TForm1 form;
    form.show();
    form.Memo1->setPlainText(QStringLiteral("0,5\t1,5\n"));
    form.sbCalcClick();
    QVERIFY(form.DecimalCommaBar->isVisible());
    QTest::mouseClick(form.DecimalCommaBar->HideBar, Qt::LeftButton);
    QVERIFY(!form.DecimalCommaBar->isVisible());
    QVERIFY(!form.DecimalComma->isChecked());
}

// While the comma option is on, however it was switched on, the bar says so
// after every check of the text and offers to switch it off; it cannot be
// hidden meanwhile.
void CommaBarTest::optionOnStaysInSight()
{
    TForm1 form;
    form.show();
    const QString onMessage = QStringLiteral(
        "Включена «Десятичная запятая»: запятая между двумя цифрами читается как десятичная точка.");
    form.DecimalComma->setChecked(true);
    QVERIFY(form.DecimalCommaBar->isVisible());
    QCOMPARE(form.DecimalCommaBar->Message->text(), onMessage);
    QVERIFY(form.DecimalCommaBar->CommaOff->isVisible());
    QVERIFY(!form.DecimalCommaBar->HideBar->isVisible());
    QVERIFY(!form.DecimalCommaBar->ReadAsPoints->isVisible());

    form.Memo1->setPlainText(QStringLiteral("1.5 2.5\n"));
    form.sbCalcClick();
    QCOMPARE(form.DecimalCommaBar->Message->text(), onMessage);
    form.Re1Click();
    QVERIFY(form.DecimalCommaBar->isVisible());

    QTest::mouseClick(form.DecimalCommaBar->CommaOff, Qt::LeftButton);
    QVERIFY(!form.DecimalComma->isChecked());
    QVERIFY(!form.DecimalCommaBar->isVisible());  // the generated text is plain
}

// With the option on a message names the invalid number as the pane shows
// it, not as the run read it.
void CommaBarTest::messagesNameTheTokenWithItsCommas()
{
    TForm1 form;
    form.DecimalComma->setChecked(true);
    form.ComboFFTSize->setCurrentText(QStringLiteral("2"));
    form.Memo1->setPlainText(QStringLiteral("0,5 1,5\n1,2,3,4\n"));
    errors_.clear();
    form.sbCalc->click();
    QCOMPARE(errors_, QStringList{QStringLiteral("'1,2,3,4' is not a valid floating point value.")});
}

// "−" (U+2212) and "–" (U+2013) before a digit: the bar points them out, the
// run skips them until the option reads them as '-'.
void CommaBarTest::unicodeMinus()
{
    TForm1 form;
    form.show();
    form.ComboFFTSize->setCurrentText(QStringLiteral("2"));
    const QString text = QStringLiteral("1 2\n\u22121.5\t\u20132\n3 \u2013 4\n");
    form.Memo1->setPlainText(text);
    form.sbCalcClick();
    const QString skipped = form.Memo2->toPlainText();
    QVERIFY(form.DecimalCommaBar->isVisible());
    QCOMPARE(form.DecimalCommaBar->Message->text(),
             QStringLiteral("Похоже, перед числами стоит знак «−» или «–», а он не читается как минус. "
                            "Строка 2: «\u22121.5 → \u20132» читается как числа 1.5 | 2."));
    QVERIFY(form.DecimalCommaBar->ReadMinus->isVisible());
    QVERIFY(!form.DecimalCommaBar->ReadAsPoints->isVisible());

    QTest::mouseClick(form.DecimalCommaBar->ReadMinus, Qt::LeftButton);
    QVERIFY(form.UnicodeMinus->isChecked());
    QVERIFY(!form.DecimalCommaBar->isVisible());
    form.sbCalcClick();
    QVERIFY(!form.DecimalCommaBar->isVisible());
    const QString withOption = form.Memo2->toPlainText();

    // The dash between numbers stays a dash; the signs read as '-'.
    TForm1 plain;
    plain.ComboFFTSize->setCurrentText(QStringLiteral("2"));
    for (const auto& [input, output] : {std::pair{QStringLiteral("1 2\n-1.5\t-2\n3 4\n"), withOption},
                                        std::pair{QStringLiteral("1 2\n1.5\t2\n3 4\n"), skipped}}) {
        plain.Memo1->setPlainText(input);
        plain.sbCalcClick();
        QCOMPARE(output, plain.Memo2->toPlainText());
    }
    QCOMPARE(form.Memo1->toPlainText(), text);

    // Pasted text is checked too, while the option is off.
    form.UnicodeMinus->setChecked(false);
    form.Memo1->clear();
    QApplication::clipboard()->setText(QStringLiteral("x = \u22125\n"));
    form.Memo1->paste();
    QVERIFY(form.DecimalCommaBar->isVisible());
    QVERIFY(form.DecimalCommaBar->Message->text().endsWith(QStringLiteral("Строка 1: «x = \u22125» читается как числа 5.")));
}

QTEST_MAIN(CommaBarTest)
#include "comma_bar_test.moc"
