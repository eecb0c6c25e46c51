#include "parallel_run.h"

#include <algorithm>
#include <condition_variable>
#include <cstdint>
#include <cstring>
#include <deque>
#include <exception>
#include <memory>
#include <memory_resource>
#include <mutex>
#include <optional>
#include <pthread.h>
#include <sched.h>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "block_transform.h"
#include "large_buffer.h"
#include "decimal_comma.h"
#include "errors.h"
#include "sample_text.h"

namespace tornel {
namespace {

// A growing buffer whose new room is left uninitialised, taken from the
// run's arena: the run fills it at once, and keeps it for the pieces after.
// Room it outgrows goes back to the arena for other buffers.
template <typename T>
class Buffer {
public:
    explicit Buffer(BufferArena& arena) : arena_(arena) {}
    ~Buffer() { GiveBackArenaRoom(); }
    Buffer(const Buffer&) = delete;
    Buffer& operator=(const Buffer&) = delete;

    T* data() { return data_; }
    const T* data() const { return data_; }
    size_t size() const { return size_; }
    bool empty() const { return size_ == 0; }

    // Sets the size, keeping the values held; new ones are undefined.
    void Resize(size_t size)
    {
        Reserve(size);
        size_ = size;
    }

    void Reserve(size_t capacity)
    {
        if (capacity <= capacity_)
            return;
        capacity = std::max(capacity, 2 * capacity_);
        // Room for the blocks of huge sizes is the buffer's own, so that it
        // can be given back to the system.
        LargeBuffer own;
        T* grown;
        if (capacity * sizeof(T) > kArenaLimit) {
            own = LargeBuffer(capacity * sizeof(T));
            grown = reinterpret_cast<T*>(own.data());
        } else {
            capacity = BufferArena::RoomFor(capacity * sizeof(T)) / sizeof(T);
            grown = static_cast<T*>(arena_.Allocate(capacity * sizeof(T)));
        }
        if (size_ != 0)
            std::memcpy(grown, data_, size_ * sizeof(T));
        GiveBackArenaRoom();
        data_ = grown;
        capacity_ = capacity;
        own_ = std::move(own);
    }

    // Gives back all its room.
    void Release()
    {
        GiveBackArenaRoom();
        own_ = LargeBuffer();
        data_ = nullptr;
        size_ = 0;
        capacity_ = 0;
    }

    // Gives back room of its own, which only huge blocks need, and keeps
    // room from the arena for the next use.
    void ReleaseOwnRoom()
    {
        if (own_.data() != nullptr)
            Release();
    }

    void PushBack(T value)
    {
        if (size_ == capacity_)
            Reserve(size_ + 1);
        data_[size_++] = value;
    }

    void Append(const T* values, size_t count)
    {
        if (count == 0)
            return;
        Reserve(size_ + count);
        std::memcpy(data_ + size_, values, count * sizeof(T));
        size_ += count;
    }

    void Swap(Buffer& other)
    {
        std::swap(data_, other.data_);
        std::swap(size_, other.size_);
        std::swap(capacity_, other.capacity_);
        std::swap(own_, other.own_);
    }

private:
    static constexpr size_t kArenaLimit = 4 << 20;

    void GiveBackArenaRoom()
    {
        if (own_.data() == nullptr)
            arena_.Free(data_, capacity_ * sizeof(T));
    }

    BufferArena& arena_;
    LargeBuffer own_;
    T* data_ = nullptr;
    size_t size_ = 0;
    size_t capacity_ = 0;
};

// ---------------------------------------------------------------------------
// Cutting the text

// Tokens never span a line break, and the tokenizer stops at the first line
// too long for its buffer wherever its buffers begin: a piece of the text
// that starts at the start of a line tokenizes on its own exactly as it does
// within the whole text, line numbers counted from its start.

// A run of this many bytes without a line break is a line too long for the
// tokenizer's 4096-byte buffer, wherever it starts.
constexpr size_t kLongLine = 8192;

// Whole lines of the text as read, before line breaks are normalised.
struct Piece {
    explicit Piece(BufferArena& arena) : raw(arena) {}
    Buffer<char> raw;
    bool afterCr = false;  // the byte before the piece is a CR
};

// Reads the source and cuts it after a CR or LF once a piece holds about
// pieceBytes bytes.
class PieceReader {
public:
    PieceReader(ByteSource& source, size_t pieceBytes)
        : source_(source), pieceBytes_(std::max<size_t>(pieceBytes, 1))
    {
    }

    bool done() const { return done_; }

    // Fills piece with the next piece of the text. The last one holds the
    // rest of the text, or a line too long, after which nothing is read.
    void Next(Piece& piece)
    {
        Buffer<char>& raw = piece.raw;
        raw.Resize(carry_.size());
        carry_.copy(raw.data(), carry_.size());
        carry_.clear();
        piece.afterCr = afterCr_;
        size_t target = pieceBytes_;
        size_t searched = 0;  // bytes known to hold no line break
        for (;;) {
            while (raw.size() < target) {
                const size_t had = raw.size();
                raw.Resize(target);
                const size_t got = source_.Read(raw.data() + had, target - had);
                raw.Resize(had + got);
                if (got == 0) {
                    done_ = true;
                    return;
                }
            }
            const size_t cut = AfterLastBreak(std::string_view(raw.data(), raw.size()), searched);
            if (cut != 0) {
                carry_.assign(raw.data() + cut, raw.size() - cut);
                raw.Resize(cut);
                afterCr_ = raw.data()[cut - 1] == '\r';
                return;
            }
            if (raw.size() >= kLongLine) {
                done_ = true;
                return;
            }
            searched = raw.size();
            target = raw.size() + pieceBytes_;
        }
    }

private:
    // The offset after the last CR or LF in text from offset from on; 0 when
    // there is none.
    static size_t AfterLastBreak(std::string_view text, size_t from)
    {
        const char* begin = text.data() + from;
        const size_t length = text.size() - from;
        const void* lf = memrchr(begin, '\n', length);
        const void* cr = memrchr(begin, '\r', length);
        const char* last = std::max(static_cast<const char*>(lf), static_cast<const char*>(cr));
        return last == nullptr ? 0 : static_cast<size_t>(last - text.data()) + 1;
    }

    ByteSource& source_;
    size_t pieceBytes_;
    std::string carry_;  // the text after the last cut, not yet handed out
    bool afterCr_ = false;
    bool done_ = false;
};

// The engine's working blocks and one block of samples, as large as a block
// each: one for every thread. They come from the run's arena, whose huge
// pages are fewer faults than a large block's fresh small pages, and which
// is given back whole at the end, where returning each block on its own
// costs the system a round of all processors the run used.
struct Transformer {
    Transformer(const RunOptions& options, BufferArena& arena)
        : blocks(options, &arena), samples(static_cast<size_t>(options.blockSize), &arena)
    {
    }
    BlockTransformer blocks;
    std::pmr::vector<TAsmComplex> samples;
};

// ---------------------------------------------------------------------------
// One piece's way through the run: read and turned into numbers, its
// complete blocks transformed and their lines written, the lines passed on
// in input order. The buffers stay with the piece and serve the pieces
// after it.

struct PieceWork {
    explicit PieceWork(BufferArena& arena) : piece(arena), numbers(arena), head(arena) {}

    Piece piece;

    // Reading.
    Buffer<float> numbers;
    uint32_t lineFeeds = 0;    // LFs in the piece, when it was read to its end
    std::exception_ptr error;  // the first error, which follows all numbers
    bool parserError = false;  // error is an EParserError with these:
    std::string reason;
    int line = 0;              // counted from 1 at the piece's start

    // Transforming: the numbers of a block begun in earlier pieces and
    // completed by this one (empty when there is none), then the complete
    // blocks of numbers from index first on.
    Buffer<float> head;
    size_t first = 0;
    size_t blocks = 0;
    int64_t firstIndex = 0;
    std::vector<TAsmComplex> samples;        // for an observer: every block's samples
    std::vector<TAsmComplex> singleResults;  // for an observer only
    std::vector<TSimComplex> doubleResults;
    // The lines of the blocks written, in a buffer the transforming thread
    // lends: few pieces hold lines at a time, and a buffer used again soon
    // is still in the cache.
    std::unique_ptr<Buffer<char>> text;
    std::vector<size_t> ends;                // where each block's lines end in text
    std::exception_ptr transformError;       // the error of block ends.size()
};

void ReadNumbers(PieceWork& work, bool decimalComma)
{
    work.numbers.Resize(0);
    work.numbers.Reserve(work.piece.raw.size() / 8);
    work.lineFeeds = 0;
    work.error = nullptr;
    work.parserError = false;
    NormalizedPiece text(std::string_view(work.piece.raw.data(), work.piece.raw.size()), work.piece.afterCr);
    // The piece starts and ends at a line break, so the commas between
    // digits are the same as in the whole text.
    DecimalCommaSource commas(text);
    ByteSource& source = decimalComma ? static_cast<ByteSource&>(commas) : text;
    try {
        Tokenizer tokens(source);
        for (; tokens.kind() != Tokenizer::Kind::End; tokens.Next()) {
            const Tokenizer::Kind kind = tokens.kind();
            if (kind == Tokenizer::Kind::Number || kind == Tokenizer::Kind::HexNumber)
                work.numbers.PushBack(decimalComma ? ConvertCommaToken(tokens, commas)
                                                   : ConvertToSingle(tokens.text()));
        }
        work.lineFeeds = static_cast<uint32_t>(tokens.line()) - 1;
    } catch (const EParserError& error) {
        work.error = std::current_exception();
        work.parserError = true;
        work.reason = error.reason();
        work.line = error.line();
    } catch (const Exception&) {
        work.error = std::current_exception();
    }
}

void TransformBlocks(const RunOptions& options, bool keepResults, Transformer& working, PieceWork& work)
{
    const size_t n = static_cast<size_t>(options.blockSize);
    const size_t perSample = options.numbering ? 3 : 2;
    const size_t total = (work.head.empty() ? 0 : 1) + work.blocks;
    BlockTransformer& transformer = working.blocks;
    if (keepResults)
        work.samples.resize(total * n);
    work.singleResults.clear();
    work.doubleResults.clear();
    work.ends.clear();
    work.transformError = nullptr;
    Buffer<char>& text = *work.text;
    text.Resize(0);
    try {
        for (size_t b = 0; b < total; ++b) {
            const float* numbers = work.head.empty() ? work.numbers.data() + work.first + b * n * perSample
                                   : b == 0         ? work.head.data()
                                                    : work.numbers.data() + work.first + (b - 1) * n * perSample;
            // With numbering each sample's first number is its line number,
            // which the run skips.
            TAsmComplex* samples = keepResults ? work.samples.data() + b * n : working.samples.data();
            const float* parts = numbers + perSample - 2;
            for (size_t i = 0; i < n; ++i, parts += perSample)
                samples[i] = TAsmComplex{parts[0], parts[1]};
            transformer.Transform(samples);
            // Room for the block's lines as its magnitudes tell; at the first
            // block room for all blocks alike, which usually suffices.
            const size_t used = text.size();
            const size_t room = transformer.TextLength();
            text.Reserve(used + (b == 0 ? total * room : room));
            char* const end = transformer.Write(text.data() + used);
            text.Resize(static_cast<size_t>(end - text.data()));
            work.ends.push_back(text.size());
            if (!keepResults)
                continue;
            const BlockNumbers result = transformer.Numbers(0, samples);
            if (result.singleResult)
                work.singleResults.insert(work.singleResults.end(), result.singleResult, result.singleResult + n);
            else
                work.doubleResults.insert(work.doubleResults.end(), result.doubleResult, result.doubleResult + n);
        }
    } catch (const Exception&) {
        work.transformError = std::current_exception();
    }
}

// Passes the lines of the piece's blocks to the sink, and each block's
// numbers to the observer after its lines, as the sequential run does; then
// raises the error of the block that failed, if any.
void Deliver(const RunOptions& options, PieceWork& work, OutputSink& output, BlockObserver* numbers,
             RunProgress* progress)
{
    const std::string_view text(work.text->data(), work.text->size());
    if (!numbers) {
        if (!text.empty())
            output.AppendBlock(text);
    } else {
        const size_t n = static_cast<size_t>(options.blockSize);
        for (size_t b = 0; b < work.ends.size(); ++b) {
            const size_t start = b == 0 ? 0 : work.ends[b - 1];
            output.AppendBlock(text.substr(start, work.ends[b] - start));
            BlockNumbers block;
            block.index = work.firstIndex + static_cast<int64_t>(b);
            block.options = &options;
            block.input = work.samples.data() + b * n;
            if (options.fft64)
                block.doubleResult = work.doubleResults.data() + b * n;
            else
                block.singleResult = work.singleResults.data() + b * n;
            numbers->BlockDone(block);
        }
    }
    if (progress)
        progress->blocksWritten.fetch_add(work.ends.size(), std::memory_order_relaxed);
    if (work.transformError)
        std::rethrow_exception(work.transformError);
}

// ---------------------------------------------------------------------------
// The threads of the run

// What the threads share. Every thread, the caller's included, takes the
// next thing to do in this order: write the oldest piece once its lines are
// ready, if it transformed that piece; transform a piece it read whose
// blocks are known; read and tokenize the next piece of the text; transform
// a piece another thread read; write the oldest piece for another thread;
// read on beyond the usual number of pieces in hand. It waits only when
// there is nothing to do. A piece thus mostly goes from its reading to its
// writing on one thread, whose cache holds its buffers, and threads seldom
// sleep and wake, which is costly. The threads read further ahead before
// they wait for the engine to be made ready, which its own thread does
// meanwhile, and while the oldest piece is with a thread that the system
// has set aside for another process on a busy processor: the others go on
// instead of waiting for it.
class SharedRun {
public:
    SharedRun(const RunOptions& options, ByteSource& input, OutputSink& output, const ParallelSettings& settings,
              BlockObserver* numbers)
        : options_(options),
          output_(output),
          numbers_(numbers),
          progress_(settings.progress),
          blockNumbers_(static_cast<size_t>(options.blockSize) * (options.numbering ? 3 : 2)),
          // Enough pieces that no thread waits for another to finish or
          // write one, and no more: every piece's buffers are memory the
          // system must clear when it is first used.
          limit_(2 * static_cast<size_t>(settings.jobs) + 1),
          beforeFirstTransform_(settings.beforeFirstTransform),
          engine_(settings.beforeFirstTransform ? Engine::Unprepared : Engine::Ready),
          arena_(settings.arena ? *settings.arena : ownArena_),
          threads_(static_cast<size_t>(settings.jobs)),
          reader_(input, settings.chunkBytes),
          partial_(arena_)
    {
    }

    // The loop of thread number thread; returns when the run has ended.
    void Work(int thread)
    {
        Own& own = threads_[static_cast<size_t>(thread)];
        std::unique_lock<std::mutex> lock(mutex_);
        while (!Finished()) {
            if (CanWrite(&own)) {
                WriteOldest(lock);
            } else if (Slot* slot = FirstAligned(&own)) {
                Transform(lock, *slot, own);
            } else if (CanRead()) {
                ReadNext(lock, own);
            } else if (engine_ == Engine::Unprepared && AnyAligned() && !readerBusy_) {
                PrepareEngine(lock);
            } else if (Slot* other = FirstAligned(nullptr)) {
                Transform(lock, *other, own);
            } else if (CanWrite(nullptr)) {
                WriteOldest(lock);
            } else if (CanRead(kReadAhead)) {
                ReadNext(lock, own);
            } else {
                ++waiting_;
                changed_.wait(lock);
                --waiting_;
            }
        }
        changed_.notify_all();
    }

    // Ends the run with an error that no piece caused.
    void Fail(std::exception_ptr error)
    {
        std::lock_guard<std::mutex> lock(mutex_);
        SetFailure(error);
    }

    // Raises the run's first error in input order, if any.
    void RaiseError()
    {
        if (failure_)
            std::rethrow_exception(failure_);
        if (readError_)
            std::rethrow_exception(readError_);
    }

private:
    enum class Stage { Reading, Read, Aligned, Transforming, Done };
    enum class Engine { Unprepared, Preparing, Ready };
    // What a thread keeps for itself: its pieces' buffers between pieces,
    // the buffers for lines it has lent, the last one used last, and its
    // engine's working blocks.
    struct Own {
        std::vector<std::unique_ptr<PieceWork>> spare;
        std::vector<std::unique_ptr<Buffer<char>>> texts;
        std::unique_ptr<Transformer> transformer;
    };
    struct Slot {
        std::unique_ptr<PieceWork> work;
        Own* reader;  // the thread that read the piece
        Own* owner;   // the thread that writes it: the one that transformed it
        Stage stage;
        std::exception_ptr inputError;  // raised once the piece is written
    };

    bool Finished() const { return failure_ || written_ >= end_; }

    // Whether the oldest piece can be written now by the thread that
    // transformed it, owner; by any thread when owner is null.
    bool CanWrite(const Own* owner) const
    {
        return !writing_ && !slots_.empty() && slots_.front().stage == Stage::Done &&
               (owner == nullptr || slots_.front().owner == owner);
    }

    // Whether a thread may read the next piece, up to extra pieces beyond
    // the limit; with extra pieces also as long as the pieces in hand hold
    // fewer numbers than two blocks, so that while one thread transforms and
    // writes a block larger than a piece the other reads the next one.
    bool CanRead(size_t extra = 0) const
    {
        if (readerBusy_ || inputDone_ || read_ >= end_)
            return false;
        // Reading on until the engine is ready keeps the threads busy that
        // would otherwise wait for it.
        const size_t limit = (engine_ == Engine::Ready ? limit_ : limit_ + kReadAhead) + extra;
        const size_t inHand = read_ - written_;
        return inHand < limit || (extra != 0 && inHand < kMostInHand && numbersInHand_ < 2 * blockNumbers_);
    }

    // The oldest piece whose blocks are known and not yet transformed that
    // thread reader read, any thread's when reader is null; none before the
    // engine is ready.
    Slot* FirstAligned(const Own* reader)
    {
        if (engine_ != Engine::Ready)
            return nullptr;
        for (Slot& slot : slots_)
            if (slot.stage == Stage::Aligned && (reader == nullptr || slot.reader == reader))
                return &slot;
        return nullptr;
    }

    bool AnyAligned() const
    {
        for (const Slot& slot : slots_)
            if (slot.stage == Stage::Aligned)
                return true;
        return false;
    }

    Slot& SlotOf(size_t index) { return slots_[index - written_]; }

    void SetFailure(std::exception_ptr error)
    {
        if (!failure_)
            failure_ = error;
        Notify();
    }

    void Notify()
    {
        if (waiting_ > 0)
            changed_.notify_all();
    }

    // Reads the next piece, then, once another thread may read on, turns it
    // into numbers.
    void ReadNext(std::unique_lock<std::mutex>& lock, Own& own)
    {
        readerBusy_ = true;
        std::unique_ptr<PieceWork> work;
        if (own.spare.empty()) {
            work = std::make_unique<PieceWork>(arena_);
        } else {
            work = std::move(own.spare.back());
            own.spare.pop_back();
        }
        PieceWork& piece = *work;
        const size_t index = read_++;
        slots_.push_back(Slot{std::move(work), &own, &own, Stage::Reading, nullptr});
        lock.unlock();
        std::exception_ptr readError;
        try {
            reader_.Next(piece.piece);
        } catch (...) {
            readError = std::current_exception();
        }
        const bool done = reader_.done();
        lock.lock();
        readerBusy_ = false;
        if (readError) {
            // The pieces read before are written, then the error raised.
            readError_ = readError;
            own.spare.push_back(std::move(slots_.back().work));
            slots_.pop_back();
            --read_;
            inputDone_ = true;
            end_ = std::min(end_, read_);
            Notify();
            return;
        }
        if (done) {
            inputDone_ = true;
            end_ = std::min(end_, read_);
        }
        Notify();
        lock.unlock();
        std::exception_ptr failure;
        try {
            ReadNumbers(piece, options_.decimalComma);
        } catch (...) {
            failure = std::current_exception();
        }
        lock.lock();
        if (failure)
            SetFailure(failure);
        numbersInHand_ += piece.numbers.size();
        SlotOf(index).stage = Stage::Read;
        AlignReadPieces();
        Notify();
    }

    // Gives the pieces read, in input order, the blocks their numbers
    // complete: one begun before the piece, and those that lie within it.
    void AlignReadPieces()
    {
        while (aligned_ < read_ && aligned_ < end_ && SlotOf(aligned_).stage == Stage::Read) {
            Slot& slot = SlotOf(aligned_);
            PieceWork& work = *slot.work;
            const size_t count = work.numbers.size();
            size_t used = 0;
            work.head.Resize(0);
            if (!partial_.empty()) {
                used = std::min(blockNumbers_ - partial_.size(), count);
                partial_.Append(work.numbers.data(), used);
                if (partial_.size() == blockNumbers_) {
                    work.head.Swap(partial_);
                    partial_.Resize(0);
                }
            }
            work.first = used;
            work.blocks = (count - used) / blockNumbers_;
            const size_t rest = used + work.blocks * blockNumbers_;
            // A block begun here takes room for all its numbers at once.
            if (rest < count)
                partial_.Reserve(blockNumbers_);
            partial_.Append(work.numbers.data() + rest, count - rest);
            work.firstIndex = blocks_;
            blocks_ += (work.head.empty() ? 0 : 1) + static_cast<int64_t>(work.blocks);

            if (work.parserError) {
                // The line counter wraps the way the sequential one does.
                const uint32_t line = static_cast<uint32_t>(work.line) + lineFeeds_;
                slot.inputError = std::make_exception_ptr(EParserError(work.reason, static_cast<int>(line)));
            } else if (work.error) {
                slot.inputError = work.error;
            }
            lineFeeds_ += work.lineFeeds;
            // Nothing after the first error is written.
            if (slot.inputError)
                end_ = std::min(end_, aligned_ + 1);
            slot.stage = work.head.empty() && work.blocks == 0 ? Stage::Done : Stage::Aligned;
            ++aligned_;
        }
    }

    // Waits for the engine once the first blocks are known and the threads
    // have read as far ahead as they may; a thread that cannot read only
    // while another takes the next piece from the source waits for that
    // instead, since the engine's own thread may share a processor with the
    // other threads and then finishes late.
    void PrepareEngine(std::unique_lock<std::mutex>& lock)
    {
        engine_ = Engine::Preparing;
        lock.unlock();
        std::exception_ptr failure;
        try {
            beforeFirstTransform_();
        } catch (...) {
            failure = std::current_exception();
        }
        lock.lock();
        engine_ = Engine::Ready;
        if (failure)
            SetFailure(failure);
        Notify();
    }

    void Transform(std::unique_lock<std::mutex>& lock, Slot& slot, Own& own)
    {
        slot.stage = Stage::Transforming;
        slot.owner = &own;
        PieceWork& work = *slot.work;
        if (own.texts.empty()) {
            work.text = std::make_unique<Buffer<char>>(arena_);
        } else {
            work.text = std::move(own.texts.back());
            own.texts.pop_back();
        }
        lock.unlock();
        std::exception_ptr failure;
        try {
            if (!own.transformer)
                own.transformer = std::make_unique<Transformer>(options_, arena_);
            TransformBlocks(options_, numbers_ != nullptr, *own.transformer, work);
        } catch (...) {
            failure = std::current_exception();
        }
        lock.lock();
        if (failure)
            SetFailure(failure);
        slot.stage = Stage::Done;
        Notify();
    }

    // Passes on the lines of the oldest piece; one thread at a time, so
    // that they go out in input order.
    void WriteOldest(std::unique_lock<std::mutex>& lock)
    {
        writing_ = true;
        std::unique_ptr<PieceWork> work = std::move(slots_.front().work);
        Own& reader = *slots_.front().reader;
        Own& owner = *slots_.front().owner;
        std::exception_ptr error = slots_.front().inputError;
        lock.unlock();
        try {
            if (work->blocks != 0 || !work->head.empty())
                Deliver(options_, *work, output_, numbers_, progress_);
        } catch (...) {
            error = std::current_exception();  // before the piece's input error
        }
        // The room of a block's head goes back for the block being
        // assembled; few pieces hold a head at a time.
        work->head.Release();
        if (work->text)
            work->text->ReleaseOwnRoom();
        lock.lock();
        writing_ = false;
        slots_.pop_front();
        ++written_;
        numbersInHand_ -= work->numbers.size();
        if (work->text)
            owner.texts.push_back(std::move(work->text));
        reader.spare.push_back(std::move(work));
        if (error)
            SetFailure(error);
        Notify();
    }

    const RunOptions& options_;
    OutputSink& output_;
    BlockObserver* numbers_;
    RunProgress* progress_;
    const size_t blockNumbers_;  // numbers per block
    const size_t limit_;         // pieces read and not yet written
    // Pieces read beyond limit_ before the engine is ready, and by a thread
    // that has nothing else to do.
    static constexpr size_t kReadAhead = 8;
    // Pieces in hand at most while a large block is transformed.
    static constexpr size_t kMostInHand = 48;

    const std::function<void()>& beforeFirstTransform_;
    Engine engine_;
    BufferArena ownArena_;
    BufferArena& arena_;  // the buffers of the pieces, which keep them
    std::vector<Own> threads_;

    std::mutex mutex_;
    std::condition_variable changed_;
    int waiting_ = 0;
    PieceReader reader_;  // used by one thread at a time: readerBusy_
    bool readerBusy_ = false;
    bool inputDone_ = false;
    std::deque<Slot> slots_;  // the pieces from index written_ on
    size_t read_ = 0;     // pieces taken from the reader
    size_t aligned_ = 0;  // pieces whose blocks are known
    size_t written_ = 0;  // pieces passed on
    size_t end_ = SIZE_MAX;  // pieces to pass on, once known
    size_t numbersInHand_ = 0;  // in the pieces read and not yet written
    bool writing_ = false;
    Buffer<float> partial_;  // the numbers of the block being assembled
    uint32_t lineFeeds_ = 0;  // in the pieces aligned so far
    int64_t blocks_ = 0;
    std::exception_ptr failure_;    // the first error of the pieces written
    std::exception_ptr readError_;  // raised after the pieces read before it
};

// One processor for each thread of the run, when the process may use as
// many. A thread woken by another tends to be placed on the waker's
// processor, and where the system does not see the processors share a cache
// it stays there while another processor idles; the threads of the run wake
// each other all the time.
class ThreadPlaces {
public:
    explicit ThreadPlaces(int threads)
    {
        if (sched_getaffinity(0, sizeof allowed_, &allowed_) != 0 || CPU_COUNT(&allowed_) < threads)
            return;
        // From the processor the caller runs on, round the ones allowed.
        const int here = std::max(sched_getcpu(), 0);
        for (int i = 0; i < CPU_SETSIZE && static_cast<int>(cpus_.size()) < threads; ++i) {
            const int cpu = (here + i) % CPU_SETSIZE;
            if (CPU_ISSET(cpu, &allowed_))
                cpus_.push_back(cpu);
        }
    }

    // Puts the calling thread, the run's thread number k, on its processor.
    // Every thread does so first: a thread just started may first run on
    // its starter's processor and keep the starter waiting there.
    void Put(int k) const
    {
        if (cpus_.empty())
            return;
        cpu_set_t one;
        CPU_ZERO(&one);
        CPU_SET(cpus_[static_cast<size_t>(k)], &one);
        pthread_setaffinity_np(pthread_self(), sizeof one, &one);
    }

    // Lets the calling thread run anywhere it could before.
    void GiveBack() const
    {
        if (!cpus_.empty())
            pthread_setaffinity_np(pthread_self(), sizeof allowed_, &allowed_);
    }

private:
    cpu_set_t allowed_;
    std::vector<int> cpus_;  // empty: the threads are left where the system puts them
};

} // namespace

void PlaceBeside(std::thread& thread)
{
    cpu_set_t allowed;
    const int here = sched_getcpu();
    if (here < 0 || pthread_getaffinity_np(thread.native_handle(), sizeof allowed, &allowed) != 0 ||
        !CPU_ISSET(here, &allowed) || CPU_COUNT(&allowed) < 2)
        return;
    CPU_CLR(here, &allowed);
    pthread_setaffinity_np(thread.native_handle(), sizeof allowed, &allowed);
}

int AvailableProcessors()
{
    cpu_set_t set;
    if (sched_getaffinity(0, sizeof set, &set) == 0)
        return CPU_COUNT(&set);
    const unsigned count = std::thread::hardware_concurrency();
    return count == 0 ? 1 : static_cast<int>(count);
}

namespace {

// A sink that counts the blocks the sequential run appends, one at a time.
class CountingSink : public OutputSink {
public:
    CountingSink(OutputSink& sink, std::atomic<uint64_t>& count) : sink_(sink), count_(count) {}
    void AppendBlock(std::string_view text) override
    {
        sink_.AppendBlock(text);
        count_.fetch_add(1, std::memory_order_relaxed);
    }

private:
    OutputSink& sink_;
    std::atomic<uint64_t>& count_;
};

// The run on settings.jobs threads, the calling one included.
void RunShared(const RunOptions& options, ByteSource& input, OutputSink& output, const ParallelSettings& settings,
               BlockObserver* numbers)
{
    CheckBlockSize(options);
    SharedRun run(options, input, output, settings, numbers);
    ThreadPlaces places(settings.jobs);
    // The calling thread is one of the jobs.
    places.Put(0);
    std::vector<std::thread> threads;
    try {
        for (int i = 1; i < settings.jobs; ++i) {
            threads.emplace_back([&run, &places, i] {
                places.Put(i);
                run.Work(i);
            });
        }
    } catch (...) {
        run.Fail(std::current_exception());
    }
    run.Work(0);
    places.GiveBack();
    for (std::thread& thread : threads)
        thread.join();
    run.RaiseError();
}

} // namespace

void RunTransformParallel(const RunOptions& options, ByteSource& input, OutputSink& output,
                          const ParallelSettings& settings, BlockObserver* numbers)
{
    if (settings.jobs > 1) {
        RunShared(options, input, output, settings, numbers);
        return;
    }
    if (settings.beforeFirstTransform)
        settings.beforeFirstTransform();
    LineBreakNormalizer normalized(input);
    std::optional<CountingSink> counting;
    OutputSink& sink = settings.progress ? counting.emplace(output, settings.progress->blocksWritten) : output;
    RunTransform(options, normalized, sink, numbers);
}

} // namespace tornel
