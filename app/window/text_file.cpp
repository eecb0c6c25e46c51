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

// The characters of Windows-1251's bytes 0x80 to 0xBF (0x98 is unassigned,
// held by NUL, which never gets that far);
// 0xC0 to 0xFF are U+0410 to U+044F in order.
constexpr char16_t kCp1251High[64] = {
    u'\u0402', u'\u0403', u'\u201A', u'\u0453', u'\u201E', u'\u2026', u'\u2020', u'\u2021',
    u'\u20AC', u'\u2030', u'\u0409', u'\u2039', u'\u040A', u'\u040C', u'\u040B', u'\u040F',
    u'\u0452', u'\u2018', u'\u2019', u'\u201C', u'\u201D', u'\u2022', u'\u2013', u'\u2014',
    u'\0',     u'\u2122', u'\u0459', u'\u203A', u'\u045A', u'\u045C', u'\u045B', u'\u045F',
    u'\u00A0', u'\u040E', u'\u045E', u'\u0408', u'\u00A4', u'\u0490', u'\u00A6', u'\u00A7',
    u'\u0401', u'\u00A9', u'\u0404', u'\u00AB', u'\u00AC', u'\u00AD', u'\u00AE', u'\u0407',
    u'\u00B0', u'\u00B1', u'\u0406', u'\u0456', u'\u0491', u'\u00B5', u'\u00B6', u'\u00B7',
    u'\u0451', u'\u2116', u'\u0454', u'\u00BB', u'\u0458', u'\u0405', u'\u0455', u'\u0457',
};

char ToCp1251(char16_t c)
{
    if (c < 0x80)
        return static_cast<char>(c);
    if (c >= u'\u0410' && c <= u'\u044F')
        return static_cast<char>(c - u'\u0410' + 0xC0);
    for (int i = 0; i < 64; ++i)
        if (kCp1251High[i] == c)
            return static_cast<char>(0x80 + i);
    return '?';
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

QByteArray PaneTextToRunBytes(const QString& paneText)
{
    QByteArray bytes(paneText.size() + paneText.count(u'\n'), Qt::Uninitialized);
    char* out = bytes.data();
    const QChar* text = paneText.constData();
    const QChar* const end = text + paneText.size();
    while (text < end) {
        const char16_t c = (text++)->unicode();
        if (c == u'\n') {
            *out++ = '\r';
            *out++ = '\n';
        } else {
            *out++ = ToCp1251(c);
            // A character beyond U+FFFF is one '?', not one for each half.
            if (QChar::isHighSurrogate(c) && text < end && text->isLowSurrogate())
                ++text;
        }
    }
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
