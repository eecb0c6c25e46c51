#include "text_file.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QPlainTextEdit>
#include <QSaveFile>
#include <QStringDecoder>
#include <QStringEncoder>

#include "errors.h"

namespace tornel {
namespace {

std::string FileMessage(const char* what, const QString& path, const QString& reason)
{
    const QString fullPath = QDir::toNativeSeparators(QFileInfo(path).absoluteFilePath());
    return QStringLiteral("%1 \"%2\". %3").arg(QLatin1String(what), fullPath, reason).toStdString();
}

QString Decode(const QByteArray& bytes)
{
    if (bytes.startsWith("\xFF\xFE"))
        return QStringDecoder(QStringConverter::Utf16LE).decode(bytes);
    if (bytes.startsWith("\xFE\xFF"))
        return QStringDecoder(QStringConverter::Utf16BE).decode(bytes);
    QStringDecoder utf8(QStringConverter::Utf8);
    QString text = utf8.decode(bytes);
    if (!utf8.hasError())
        return text;
    return QStringDecoder("windows-1251").decode(bytes);
}

} // namespace

QString PaneText(const QPlainTextEdit& pane)
{
    QString text = pane.document()->toRawText();
    for (QChar& c : text)
        if (c == QChar::ParagraphSeparator || c == QChar::LineSeparator)
            c = u'\n';
    return text;
}

QString ToPaneText(QString text)
{
    text.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
    text.replace(u'\r', u'\n');
    return text;
}

QByteArray PaneTextToBytes(const QString& paneText)
{
    // One pass, line by line into a buffer large enough for the worst case.
    QStringEncoder utf8(QStringConverter::Utf8);
    QByteArray bytes(utf8.requiredSpace(paneText.size()) + paneText.count(u'\n'), Qt::Uninitialized);
    const QStringView text(paneText);
    char* out = bytes.data();
    qsizetype lineStart = 0;
    for (qsizetype lf; (lf = text.indexOf(u'\n', lineStart)) >= 0; lineStart = lf + 1) {
        out = utf8.appendToBuffer(out, text.sliced(lineStart, lf - lineStart));
        *out++ = '\r';
        *out++ = '\n';
    }
    out = utf8.appendToBuffer(out, text.sliced(lineStart));
    bytes.truncate(out - bytes.constData());
    return bytes;
}

QString LoadTextFile(const QString& path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        throw EFOpenError(FileMessage("Cannot open file", path, file.errorString()));
    if (file.size() > kMaxPaneText)
        throw EInvalidOperation("Text exceeds memo capacity");
    const QByteArray bytes = file.readAll();
    if (file.error() != QFileDevice::NoError)
        throw EFOpenError(FileMessage("Cannot open file", path, file.errorString()));
    QString text = Decode(bytes);
    // A pane would show the text only up to the NUL; refuse rather than cut.
    if (text.contains(QChar(0)))
        throw EFOpenError(FileMessage("Cannot open file", path,
                                      QStringLiteral("It contains a NUL character and is not a text file")));
    return ToPaneText(std::move(text));
}

void SaveTextFile(const QString& path, const QString& paneText)
{
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly))
        throw EFCreateError(FileMessage("Cannot create file", path, file.errorString()));
    const QByteArray bytes = PaneTextToBytes(paneText);
    if (file.write(bytes) != bytes.size())
        throw EWriteError("Stream write error");
    if (!file.commit()) {
        if (file.error() == QFileDevice::RenameError)
            throw EFCreateError(FileMessage("Cannot create file", path, file.errorString()));
        throw EWriteError("Stream write error");
    }
}

} // namespace tornel
