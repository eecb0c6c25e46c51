// Tornel: a desktop calculator for the discrete Fourier transform.
#include <QApplication>
#include <QPlainTextEdit>
#include <QTextDocument>

#include <vector>

#include "asm_fft.h"
#include "error_display.h"
#include "main_window.h"
#include "toolkit_language.h"

int main(int argc, char* argv[])
{
    // The single-precision engine builds its tables once, before any window.
    InitAsmFFT();

    QApplication app(argc, argv);
    QApplication::setApplicationName(QString::fromUtf8(tornel::kApplicationTitle));
    QApplication::setApplicationDisplayName(QString::fromUtf8(tornel::kApplicationTitle));
    QApplication::setDesktopFileName(QStringLiteral("tornel"));
    tornel::LoadToolkitTranslation(app);

    TForm1 form;
    form.show();
    const int exitCode = app.exec();

    // Nothing is kept from one start to the next, so the panes' texts need no
    // tidy end: freeing a document paragraph by paragraph takes seconds for
    // millions of lines. They stay with the process until it ends; the rest
    // of the teardown, the clipboard's hand-over to the desktop included,
    // runs as usual.
    static std::vector<QTextDocument*> leftToTheSystem;
    for (QPlainTextEdit* pane : {form.Memo1, form.Memo2}) {
        leftToTheSystem.push_back(pane->document());
        pane->document()->setParent(nullptr);
    }
    return exitCode;
}
