#pragma once
// Where a transform run in the window writes: the end of the output pane.
#include <QTextCursor>

#include <string>
#include <string_view>

#include "transform_run.h"

class QPlainTextEdit;

namespace tornel {

// Appends the completed blocks' lines to the end of a pane in pieces of
// about 64 KB: each insertion has a fixed cost, which one insertion per block
// would pay a million times in a run at a small block size. What is left goes
// in when the sink goes out of scope, after the run or when an error ends it,
// so the pane always ends up with every completed block.
//
// A block that would take the text written past capacity bytes ends the run
// with EInvalidOperation "Text exceeds memo capacity"; the blocks before it
// stay.
class PaneSink : public OutputSink {
public:
    PaneSink(QPlainTextEdit& pane, size_t capacity);
    ~PaneSink() override;
    PaneSink(const PaneSink&) = delete;
    PaneSink& operator=(const PaneSink&) = delete;

    void AppendBlock(std::string_view text) override;

private:
    void Flush();

    QTextCursor cursor_;
    std::string pending_;
    size_t capacity_;
    size_t written_ = 0;  // bytes taken, pending ones included
};

} // namespace tornel
