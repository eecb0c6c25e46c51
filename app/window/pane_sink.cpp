/*
 * Collects block text in memory and inserts it through a cursor of its own at the document's end,
 * whenever a piece is full and once more on destruction.
 */
#include "pane_sink.h"

#include <QPlainTextEdit>

#include "errors.h"
#include "text_file.h"

namespace tornel {
namespace {

constexpr size_t kPieceSize = 64 * 1024;

} // namespace

PaneSink::PaneSink(QPlainTextEdit& pane, size_t capacity) : cursor_(pane.document()), capacity_(capacity)
{
    cursor_.movePosition(QTextCursor::End);
}

PaneSink::~PaneSink()
{
    Flush();
}

void PaneSink::AppendBlock(std::string_view text)
{
    // written_ never exceeds capacity_, so the subtraction cannot wrap: with capacity 100 and 90
    // written, 10 bytes fit.
    if (text.size() > capacity_ - written_)
        throw EInvalidOperation("Text exceeds memo capacity");
    written_ += text.size();
    pending_.append(text);
    if (pending_.size() >= kPieceSize)
        Flush();
}

void PaneSink::Flush()
{
    if (pending_.empty())
        return;
    cursor_.insertText(ToPaneText(QString::fromUtf8(pending_.data(), static_cast<qsizetype>(pending_.size()))));
    pending_.clear();
}

} // namespace tornel
