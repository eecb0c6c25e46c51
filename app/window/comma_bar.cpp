/*
 * Decides whether the input pane's text may be misread and shows a bar with an explanation and
 * matching buttons. Check rebuilds the message and the buttons' visibility from its arguments each
 * time, so the bar carries no findings over from one call to the next. The core library examines
 * the run's bytes for commas and digit grouping, while minus signs are searched in the pane's own
 * text. InputPane signals a paste or drop so that the form can check again.
 */
#include "comma_bar.h"

#include <QBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QStringDecoder>

#include "decimal_comma.h"
#include "wait_cursor.h"

namespace {

// An example's bytes for a label: TAB as an arrow, which a label would show
// as nothing.
QString ShowExample(QString text)
{
    return text.replace(u'\t', QStringLiteral(" → "));
}

QString ExampleSentence(const tornel::CommaFinding& finding, const QString& example)
{
    // The line number is filled in first, then both texts in a single call, so a "%3" inside the
    // example is not mistaken for a placeholder.
    return QStringLiteral("Строка %1: «%2» читается как числа %3.")
        .arg(finding.line)
        .arg(ShowExample(example), QString::fromStdString(finding.readAs));
}

// QChar::isDigit would also accept the digits of other scripts.
bool IsAsciiDigit(QChar c)
{
    return c >= u'0' && c <= u'9';
}

// The first line of the pane's text with "−" (U+2212) or "–" (U+2013)
// directly before a digit, as the core describes it; Plain when none.
tornel::CommaFinding FindMinusInPane(const QString& text)
{
    const QChar signs[] = {QChar(0x2212), QChar(0x2013)};
    // Holds the next position of each sign. Only the sign just examined is searched again, so a
    // sign that is rare or absent does not cause repeated scans of a long text.
    qsizetype next[] = {text.indexOf(signs[0]), text.indexOf(signs[1])};
    for (;;) {
        // Takes the earlier of the two positions. When both are -1 this selects index 1, whose
        // negative position ends the search. In "a − b –5" the sign at 2 is passed over because a
        // space follows, and the one at 6 is found.
        const int i = next[0] < 0 || (next[1] >= 0 && next[1] < next[0]) ? 1 : 0;
        const qsizetype p = next[i];
        if (p < 0)
            return {};
        if (p + 1 < text.size() && IsAsciiDigit(text[p + 1])) {
            // Position 0 needs its own case, because lastIndexOf takes a start of -1 as the last
            // character and would search the whole text. When no line break is found, -1 + 1 gives
            // the start of the text.
            const qsizetype lineStart = p == 0 ? 0 : text.lastIndexOf(u'\n', p - 1) + 1;
            qsizetype lineEnd = text.indexOf(u'\n', p);
            if (lineEnd < 0)
                lineEnd = text.size();
            const QByteArray line = text.sliced(lineStart, lineEnd - lineStart).toUtf8();
            tornel::CommaFinding finding =
                tornel::FindUnicodeMinus(std::string_view(line.constData(), static_cast<size_t>(line.size())));
            finding.line = 1 + static_cast<int>(QStringView(text).first(lineStart).count(u'\n'));
            return finding;
        }
        next[i] = text.indexOf(signs[i], p + 1);
    }
}

} // namespace

CommaBar::CommaBar(QWidget* parent) : QFrame(parent)
{
    setFrameStyle(QFrame::StyledPanel | QFrame::Plain);
    // A child widget does not paint its own background by default, so the Window colour set below
    // would not show.
    setAutoFillBackground(true);
    QPalette colours = palette();
    colours.setColor(QPalette::Window, QColor(0xFF, 0xF4, 0xCE));
    colours.setColor(QPalette::WindowText, Qt::black);
    setPalette(colours);

    Message = new QLabel;
    // The message quotes the user's input, which must not be interpreted as rich text.
    Message->setTextFormat(Qt::PlainText);
    Message->setWordWrap(true);
    ReadAsPoints = new QPushButton(QStringLiteral("Читать запятую как десятичную точку"));
    CommaOff = new QPushButton(QStringLiteral("Выключить"));
    ReadMinus = new QPushButton(QStringLiteral("Читать «−» и «–» как минус"));
    HideBar = new QPushButton(QStringLiteral("Скрыть"));
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(6, 3, 6, 3);
    row->addWidget(Message, 1);
    for (QPushButton* button : {ReadAsPoints, CommaOff, ReadMinus, HideBar})
        row->addWidget(button);
    // Hiding lasts only until the next Check that finds something to say.
    connect(HideBar, &QPushButton::clicked, this, &QWidget::hide);
    hide();
}

// The comma and minus checks are independent, so the bar can show two sentences and both offers at
// once. With commaOn set, runBytes is not looked at, and the form passes an empty array where it
// has no bytes at hand.
void CommaBar::Check(bool commaOn, const QByteArray& runBytes, bool minusOn, const QString& paneText)
{
    QStringList sentences;
    bool offerPoints = false;
    if (commaOn) {
        sentences << QStringLiteral("Включена «Десятичная запятая»: запятая между двумя цифрами "
                                    "читается как десятичная точка.");
    } else {
        const tornel::CommaFinding finding = tornel::DetectDecimalCommas(
            std::string_view(runBytes.constData(), static_cast<size_t>(runBytes.size())));
        // The example's bytes are Windows-1251, as the window hands them to a run.
        const QString example =
            QStringDecoder("windows-1251").decode(QByteArray::fromStdString(finding.example));
        if (finding.verdict == tornel::CommaVerdict::DecimalCommas)
            sentences << QStringLiteral("Похоже, числа записаны с десятичной запятой. ") +
                             ExampleSentence(finding, example);
        else if (finding.verdict == tornel::CommaVerdict::DigitGrouping)
            sentences << QStringLiteral("Похоже, в числах разряды разделены пробелами. ") +
                             ExampleSentence(finding, example) +
                             QStringLiteral(" Группы разрядов всегда читаются как отдельные числа.");
        // Grouping by spaces alone, as in "1 234", is reported without this button, since reading
        // commas as points would not change it.
        offerPoints = finding.verdict != tornel::CommaVerdict::Plain &&
                      finding.example.find(',') != std::string::npos;
    }
    bool offerMinus = false;
    if (!minusOn) {
        // The pane's text is searched instead of the run's bytes because Windows-1251 has no code
        // for U+2212. The example therefore comes back as UTF-8 and is decoded differently from
        // the one above.
        const tornel::CommaFinding minus = FindMinusInPane(paneText);
        offerMinus = minus.verdict == tornel::CommaVerdict::UnicodeMinus;
        if (offerMinus)
            sentences << QStringLiteral("Похоже, перед числами стоит знак «−» или «–», а он не читается как минус. ") +
                             ExampleSentence(minus, QString::fromStdString(minus.example));
    }
    if (sentences.isEmpty()) {
        hide();
        return;
    }
    Message->setText(sentences.join(u'\n'));
    ReadAsPoints->setVisible(offerPoints);
    CommaOff->setVisible(commaOn);
    ReadMinus->setVisible(offerMinus);
    // The comma option stays in sight while it is on.
    HideBar->setVisible(!commaOn);
    show();
}

// The signal follows the insertion so that a listener reading the pane sees the new text. The wait
// cursor lasts until directly connected listeners have returned, which covers their check of a
// long text as well.
void InputPane::insertFromMimeData(const QMimeData* source)
{
    const tornel::WaitCursor waitCursor;
    QPlainTextEdit::insertFromMimeData(source);
    emit Pasted();
}
