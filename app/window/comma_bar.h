#pragma once
// The bar above the panes that says when the input looks like decimal commas
// or digit grouping, which the sample text format reads as separate numbers:
// an example with its line number and how it was read, a button that reads
// commas as decimal points from then on, and one that hides the bar. It
// changes nothing by itself.
#include <QFrame>
#include <QPlainTextEdit>

class QLabel;
class QPushButton;

class CommaBar : public QFrame {
    Q_OBJECT

public:
    explicit CommaBar(QWidget* parent = nullptr);

    // Shows the bar when text (the Windows-1251 bytes a run reads) gives
    // reason for it, hides it otherwise.
    void Check(const QByteArray& text);

    QLabel* Message;
    QPushButton* ReadAsPoints;  // offered when the example holds a comma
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
