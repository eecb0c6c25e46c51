#pragma once
// The bar above the panes that says when the input may read other than the
// user meant: numbers that look like decimal commas or digit grouping, which
// the sample text format reads as separate numbers, or a minus sign "−" or
// "–" that it skips. It gives an example with its line number and how it was
// read, a button that switches on the option that reads it right, and one
// that hides the bar. While the decimal-comma option is on, since it changes
// how every number reads, the bar says so and offers to switch it off. It
// changes nothing by itself.
#include <QFrame>
#include <QPlainTextEdit>

class QLabel;
class QPushButton;

class CommaBar : public QFrame {
    Q_OBJECT

public:
    explicit CommaBar(QWidget* parent = nullptr);

    // Shows the bar when there is reason for it, hides it otherwise: the
    // comma option when commaOn, else a finding in runBytes (the
    // Windows-1251 bytes a run reads); a minus sign the run skips in
    // paneText, unless minusOn.
    void Check(bool commaOn, const QByteArray& runBytes, bool minusOn, const QString& paneText);

    QLabel* Message;
    QPushButton* ReadAsPoints;  // offered when the example holds a comma
    QPushButton* CommaOff;      // offered while the comma option is on
    QPushButton* ReadMinus;     // offered for a minus sign the run skips
    QPushButton* HideBar;
};

// The input pane: a plain text pane that reports what is pasted or dropped
// into it, after the text has gone in.
class InputPane : public QPlainTextEdit {
    Q_OBJECT

signals:
    void Pasted();

protected:
    void insertFromMimeData(const QMimeData* source) override;
};
