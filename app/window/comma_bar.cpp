#include "comma_bar.h"

#include <QBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QStringDecoder>

#include "decimal_comma.h"

namespace {

// The example's bytes as the window hands them to a run: Windows-1251.
QString DecodeExample(const std::string& bytes)
{
    QString text = QStringDecoder("windows-1251").decode(QByteArray::fromStdString(bytes));
    // An arrow stands for a TAB, which a label would show as nothing.
    return text.replace(u'\t', QStringLiteral(" → "));
}

} // namespace

CommaBar::CommaBar(QWidget* parent) : QFrame(parent)
{
    setFrameStyle(QFrame::StyledPanel | QFrame::Plain);
    setAutoFillBackground(true);
    QPalette colours = palette();
    colours.setColor(QPalette::Window, QColor(0xFF, 0xF4, 0xCE));
    colours.setColor(QPalette::WindowText, Qt::black);
    setPalette(colours);

    Message = new QLabel;
    Message->setTextFormat(Qt::PlainText);
    Message->setWordWrap(true);
    ReadAsPoints = new QPushButton(QStringLiteral("Читать запятую как десятичную точку"));
    HideBar = new QPushButton(QStringLiteral("Скрыть"));
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(6, 3, 6, 3);
    row->addWidget(Message, 1);
    row->addWidget(ReadAsPoints);
    row->addWidget(HideBar);
    connect(HideBar, &QPushButton::clicked, this, &QWidget::hide);
    hide();
}

void CommaBar::Check(const QByteArray& text)
{
    const tornel::CommaFinding finding =
        tornel::DetectDecimalCommas(std::string_view(text.constData(), static_cast<size_t>(text.size())));
    if (finding.verdict == tornel::CommaVerdict::Plain) {
        hide();
        return;
    }
    const QString example = QStringLiteral("Строка %1: «%2» читается как числа %3.")
                                .arg(finding.line)
                                .arg(DecodeExample(finding.example), QString::fromStdString(finding.readAs));
    if (finding.verdict == tornel::CommaVerdict::DecimalCommas)
        Message->setText(QStringLiteral("Похоже, числа записаны с десятичной запятой. ") + example);
    else
        Message->setText(QStringLiteral("Похоже, в числах разряды разделены пробелами. ") + example +
                         QStringLiteral(" Группы разрядов всегда читаются как отдельные числа."));
    ReadAsPoints->setVisible(finding.example.find(',') != std::string::npos);
    show();
}

void InputPane::insertFromMimeData(const QMimeData* source)
{
    QPlainTextEdit::insertFromMimeData(source);
    emit Pasted();
}
