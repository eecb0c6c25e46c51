#pragma once
// Text files of the panes, and how a pane's text maps to bytes.
//
// A pane holds lines; its text has one '\n' between two lines, and an empty
// last line when the text ends with a line break (as the output of a run
// does). As bytes every '\n' is written as CR LF: "1\n2\n" is
// "1 CR LF 2 CR LF", "1\n2" is "1 CR LF 2"; a saved file is UTF-8 (or
// Windows-1251 when it was loaded so), the transform run's input
// Windows-1251.
#include <QByteArray>
#include <QString>

class QPlainTextEdit;

namespace tornel {

// The largest text, in bytes of the file, the input pane takes.
inline constexpr qint64 kMaxPaneText = 512 * 1024 * 1024;

// The pane's text exactly as typed: unlike QPlainTextEdit::toPlainText it
// keeps no-break spaces.
QString PaneText(const QPlainTextEdit& pane);

// Every CR LF, lone CR and lone LF becomes one line break of a pane; LF CR
// ends two lines.
QString ToPaneText(QString text);

// UTF-8 with CR LF line breaks; a byte-order mark in front when the text
// starts with U+FEFF, which loading would otherwise take for one.
QByteArray PaneTextToBytes(const QString& paneText);

// Windows-1251, one byte per character, with CR LF line breaks: the text a
// transform run reads, so that its line buffer counts one byte for every
// character of the pane. A character outside the code page becomes '?'.
// With unicodeMinus a minus sign U+2212 or an en dash U+2013 directly before
// a digit becomes '-', which the run then reads as the number's sign.
QByteArray PaneTextToRunBytes(const QString& paneText, bool unicodeMinus = false);

// How a file's text was stored: saving the input pane keeps Windows-1251 for
// a text loaded from it, as long as every character has a byte there.
enum class TextEncoding { Utf8, Windows1251 };

// The bytes a pane's text is saved as: Windows-1251 with CR LF line breaks
// when asked for and every character is in that code page, else
// PaneTextToBytes.
QByteArray PaneTextToFileBytes(const QString& paneText, TextEncoding encoding);

// Reads a whole file as pane text. The bytes are decoded as UTF-8 when all
// of them are valid UTF-8 (a byte-order mark is dropped), as UTF-16 when they
// start with its byte-order mark and all of them decode, and as Windows-1251
// otherwise, one character for each byte (reported in encoding, when
// given). Errors: EFOpenError (the file cannot be read, is not a regular
// file, or holds a NUL character) and EInvalidOperation (larger than
// maxBytes, counted as the bytes are read).
QString LoadTextFile(const QString& path, qint64 maxBytes = kMaxPaneText,
                     TextEncoding* encoding = nullptr);

// The pane text of a file's bytes: decoded as LoadTextFile decodes them,
// line breaks normalised as ToPaneText does.
QString DecodeTextFile(const QByteArray& bytes, TextEncoding* encoding = nullptr);

// Replaces the file with the pane text's bytes (PaneTextToFileBytes) the way
// OutputFile does: an ordinary file whole or not at all, anything else in
// place. Errors: EFCreateError, EWriteError.
void SaveTextFile(const QString& path, const QString& paneText,
                  TextEncoding encoding = TextEncoding::Utf8);

// The same for bytes as they are.
void SaveFileBytes(const QString& path, const QByteArray& bytes);

} // namespace tornel
