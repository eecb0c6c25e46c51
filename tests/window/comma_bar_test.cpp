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

#include "asm_fft.h"
#include "comma_bar.h"
#include "main_window.h"
#include "text_file.h"

class CommaBarTest : public QObject {
    Q_OBJECT

private slots:
    void initTestCase() { InitAsmFFT(); }
    void hiddenAndOffAtStart();
    void runShowsTheBar_data();
    void runShowsTheBar();
    void loadAndPasteShowTheBar();
    void readAsPointsSetsTheOption();
    void hideLeavesTheOptionOff();
};

void CommaBarTest::hiddenAndOffAtStart()
{
    TForm1 form;
    form.show();
    QVERIFY(QTest::qWaitForWindowExposed(&form));
    QVERIFY(!form.DecimalCommaBar->isVisible());
    QVERIFY(form.DecimalComma->isCheckable());
    QVERIFY(!form.DecimalComma->isChecked());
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
    QVERIFY(!form.DecimalCommaBar->isVisible());
    QCOMPARE(form.Memo2->toPlainText(), commasSplit);  // nothing changes until the next run

    form.sbCalcClick();
    QVERIFY(!form.DecimalCommaBar->isVisible());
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

QTEST_MAIN(CommaBarTest)
#include "comma_bar_test.moc"
