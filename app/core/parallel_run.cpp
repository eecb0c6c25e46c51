#include "parallel_run.h"

#include <algorithm>
#include <condition_variable>
#include <cstring>
#include <deque>
#include <exception>
#include <functional>
#include <future>
#include <memory>
#include <mutex>
#include <sched.h>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "block_transform.h"
#include "decimal_comma.h"
#include "errors.h"
#include "sample_text.h"

namespace tornel {
namespace {

// ---------------------------------------------------------------------------
// Workers

// A fixed set of threads taking tasks in the order they were given. Tasks
// not yet started when the pool is destroyed are dropped.
class WorkerPool {
public:
    explicit WorkerPool(int threads)
    {
        for (int i = 0; i < threads; ++i)
            threads_.emplace_back([this] { Work(); });
    }

    ~WorkerPool()
    {
        {
            std::lock_guard<std::mutex> lock(mutex_);
            stopping_ = true;
            tasks_.clear();
        }
        ready_.notify_all();
        for (std::thread& thread : threads_)
            thread.join();
    }

    template <typename Task>
    auto Submit(Task task) -> std::future<decltype(task())>
    {
        auto job = std::make_shared<std::packaged_task<decltype(task())()>>(std::move(task));
        auto result = job->get_future();
        {
            std::lock_guard<std::mutex> lock(mutex_);
            tasks_.emplace_back([job] { (*job)(); });
        }
        ready_.notify_one();
        return result;
    }

private:
    void Work()
    {
        for (;;) {
            std::function<void()> task;
            {
                std::unique_lock<std::mutex> lock(mutex_);
                ready_.wait(lock, [this] { return stopping_ || !tasks_.empty(); });
                if (stopping_)
                    return;
                task = std::move(tasks_.front());
                tasks_.pop_front();
            }
            task();
        }
    }

    std::mutex mutex_;
    std::condition_variable ready_;
    std::deque<std::function<void()>> tasks_;
    bool stopping_ = false;
    std::vector<std::thread> threads_;
};

// ---------------------------------------------------------------------------
// Cutting the text

constexpr size_t kTokenizerBuffer = 4096;

// A piece of the text that starts where the sequential tokenizer starts a
// buffer and ends where it starts another (or at the end of the text).
struct Chunk {
    std::string text;
    bool lineTooLong = false;  // the tokenizer's next buffer holds no line break
};

// Reads the whole source and cuts it where the tokenizer's buffers begin:
// from the start of a buffer, a full buffer ends after its last LF at
// offsets 1..4094, so the cuts follow from the line feeds alone.
class ChunkReader {
public:
    ChunkReader(ByteSource& source, size_t chunkBytes)
        : source_(source), chunkBytes_(std::max<size_t>(chunkBytes, 1))
    {
    }

    bool done() const { return done_; }

    // Fills spare, a buffer of an earlier chunk, with the next chunk.
    Chunk Next(std::string spare)
    {
        Chunk chunk;
        std::string& text = chunk.text;
        text.swap(spare);
        text.assign(carry_);
        size_t cut = 0;  // the last buffer start found in text
        for (;;) {
            while (cut < chunkBytes_ && text.size() - cut >= kTokenizerBuffer) {
                const void* lf = memrchr(text.data() + cut + 1, '\n', kTokenizerBuffer - 2);
                if (lf == nullptr) {
                    text.resize(cut);
                    chunk.lineTooLong = true;
                    done_ = true;
                    return chunk;
                }
                cut = static_cast<size_t>(static_cast<const char*>(lf) - text.data()) + 1;
            }
            if (cut >= chunkBytes_ || sourceDone_)
                break;
            const size_t had = text.size();
            text.resize(had + chunkBytes_ + kTokenizerBuffer);
            const size_t got = ReadFully(text.data() + had, text.size() - had);
            text.resize(had + got);
            sourceDone_ = got == 0;
        }
        if (sourceDone_ && text.size() - cut < kTokenizerBuffer) {
            done_ = true;  // the rest is the last buffer
            return chunk;
        }
        carry_.assign(text, cut, std::string::npos);
        text.resize(cut);
        return chunk;
    }

private:
    size_t ReadFully(char* dst, size_t n)
    {
        size_t total = 0;
        while (total < n) {
            const size_t got = source_.Read(dst + total, n - total);
            if (got == 0)
                break;
            total += got;
        }
        return total;
    }

    ByteSource& source_;
    size_t chunkBytes_;
    std::string carry_;  // text after the last cut handed out
    bool sourceDone_ = false;
    bool done_ = false;
};

// ---------------------------------------------------------------------------
// Reading a chunk

// The numbers of a chunk, rounded to single precision, and how it ended.
struct ParsedChunk {
    std::string text;  // the chunk's buffer, handed back for the next chunk
    std::vector<float> numbers;
    uint32_t lineFeeds = 0;    // LFs in the chunk, when it was read to its end
    std::exception_ptr error;  // the first error, which follows all numbers
    bool parserError = false;  // error is an EParserError with these:
    std::string reason;
    int line = 0;              // counted from 1 at the chunk's start
};

// Reads the chunk's numbers into numbers, a buffer of an earlier chunk.
ParsedChunk ParseChunk(Chunk chunk, std::vector<float> numbers, bool decimalComma)
{
    ParsedChunk parsed;
    parsed.numbers = std::move(numbers);
    parsed.numbers.clear();
    parsed.numbers.reserve(chunk.text.size() / 8);
    StringSource text(chunk.text);
    // A chunk ends after an LF and starts after one, so the commas between
    // digits are the same as in the whole text.
    DecimalCommaSource commas(text);
    ByteSource& source = decimalComma ? static_cast<ByteSource&>(commas) : text;
    try {
        Tokenizer tokens(source);
        for (; tokens.kind() != Tokenizer::Kind::End; tokens.Next()) {
            const Tokenizer::Kind kind = tokens.kind();
            if (kind == Tokenizer::Kind::Number || kind == Tokenizer::Kind::HexNumber)
                parsed.numbers.push_back(ConvertToSingle(tokens.text()));
        }
        parsed.lineFeeds = static_cast<uint32_t>(tokens.line()) - 1;
    } catch (const EParserError& error) {
        parsed.error = std::current_exception();
        parsed.parserError = true;
        parsed.reason = error.reason();
        parsed.line = error.line();
    } catch (const Exception&) {
        parsed.error = std::current_exception();
    }
    if (chunk.lineTooLong && !parsed.error) {
        parsed.parserError = true;
        parsed.reason = "Line too long";
        parsed.line = static_cast<int>(parsed.lineFeeds + 1);
    }
    parsed.text = std::move(chunk.text);
    return parsed;
}

// ---------------------------------------------------------------------------
// Transforming and writing blocks

// Complete blocks of samples, one after another, and what became of them.
struct Batch {
    std::vector<TAsmComplex> samples;
    int64_t firstIndex = 0;
    std::string text;                       // the lines of the blocks written
    std::vector<size_t> ends;               // where each block's lines end in text
    std::vector<TAsmComplex> singleResults; // kept for an observer only
    std::vector<TSimComplex> doubleResults;
    size_t written = 0;                     // blocks whose lines are in text
    std::exception_ptr error;               // the error of block written
};

void TransformBatch(const RunOptions& options, bool keepResults, Batch& batch)
{
    const size_t n = static_cast<size_t>(options.blockSize);
    const size_t blocks = batch.samples.size() / n;
    BlockTransformer transformer(options);
    batch.text.reserve(batch.samples.size() * 32);
    try {
        for (; batch.written < blocks; ++batch.written) {
            const TAsmComplex* samples = batch.samples.data() + batch.written * n;
            batch.text.append(transformer.TransformAndWrite(samples));
            batch.ends.push_back(batch.text.size());
            if (!keepResults)
                continue;
            const BlockNumbers numbers = transformer.Numbers(0, samples);
            if (numbers.singleResult)
                batch.singleResults.insert(batch.singleResults.end(), numbers.singleResult, numbers.singleResult + n);
            else
                batch.doubleResults.insert(batch.doubleResults.end(), numbers.doubleResult, numbers.doubleResult + n);
        }
    } catch (const Exception&) {
        batch.error = std::current_exception();
    }
}

// Passes each block's lines to the sink and its numbers to the observer, as
// the sequential run does, then raises the batch's error, if any.
void Deliver(const RunOptions& options, const Batch& batch, OutputSink& output, BlockObserver* numbers)
{
    const size_t n = static_cast<size_t>(options.blockSize);
    const std::string_view text = batch.text;
    for (size_t b = 0; b < batch.written; ++b) {
        const size_t start = b == 0 ? 0 : batch.ends[b - 1];
        output.AppendBlock(text.substr(start, batch.ends[b] - start));
        if (numbers) {
            BlockNumbers block;
            block.index = batch.firstIndex + static_cast<int64_t>(b);
            block.options = &options;
            block.input = batch.samples.data() + b * n;
            if (options.fft64)
                block.doubleResult = batch.doubleResults.data() + b * n;
            else
                block.singleResult = batch.singleResults.data() + b * n;
            numbers->BlockDone(block);
        }
    }
    if (batch.error)
        std::rethrow_exception(batch.error);
}

// Takes a buffer from the spares, or a new one.
template <typename T>
T Spare(std::vector<T>& spares)
{
    if (spares.empty())
        return T();
    T spare = std::move(spares.back());
    spares.pop_back();
    return spare;
}

} // namespace

int AvailableProcessors()
{
    cpu_set_t set;
    if (sched_getaffinity(0, sizeof set, &set) == 0)
        return CPU_COUNT(&set);
    const unsigned count = std::thread::hardware_concurrency();
    return count == 0 ? 1 : static_cast<int>(count);
}

void RunTransformParallel(const RunOptions& options, ByteSource& input, OutputSink& output,
                          const ParallelSettings& settings, BlockObserver* numbers)
{
    if (settings.jobs <= 1) {
        RunTransform(options, input, output, numbers);
        return;
    }
    CheckBlockSize(options);
    const size_t n = static_cast<size_t>(options.blockSize);
    // About a chunk's worth of samples per batch, whole blocks.
    const size_t batchSamples = std::max(n, settings.chunkBytes / 32 / n * n);
    const size_t inFlight = 2 * static_cast<size_t>(settings.jobs);

    ChunkReader reader(input, settings.chunkBytes);
    SampleAssembler samples(options.blockSize, options.numbering);
    std::deque<std::future<ParsedChunk>> reading;
    std::deque<std::future<std::unique_ptr<Batch>>> writing;
    std::exception_ptr inputError;  // raised after the blocks completed before it
    uint32_t lineFeeds = 0;         // in the chunks passed so far
    int64_t blocks = 0;
    std::unique_ptr<Batch> batch;
    // Buffers of finished chunks and batches, reused so that the run does
    // not keep asking the system for fresh pages.
    std::vector<std::string> spareTexts;
    std::vector<std::vector<float>> spareNumbers;
    std::vector<std::unique_ptr<Batch>> spareBatches;
    // The pool goes first when leaving, so no task outlives what it uses.
    WorkerPool pool(settings.jobs);

    auto deliverOldest = [&] {
        std::unique_ptr<Batch> done = writing.front().get();
        writing.pop_front();
        Deliver(options, *done, output, numbers);
        spareBatches.push_back(std::move(done));
    };
    auto submitBatch = [&] {
        if (!batch)
            return;
        writing.push_back(pool.Submit([&options, keep = numbers != nullptr, b = std::move(batch)]() mutable {
            TransformBatch(options, keep, *b);
            return std::move(b);
        }));
        batch.reset();
        while (writing.size() > inFlight)
            deliverOldest();
    };

    while (!inputError) {
        while (!reader.done() && reading.size() < inFlight) {
            reading.push_back(pool.Submit([chunk = reader.Next(Spare(spareTexts)),
                                           numbers = Spare(spareNumbers),
                                           comma = options.decimalComma]() mutable {
                return ParseChunk(std::move(chunk), std::move(numbers), comma);
            }));
        }
        if (reading.empty())
            break;
        ParsedChunk parsed = reading.front().get();
        reading.pop_front();
        for (const float v : parsed.numbers) {
            if (!samples.Add(v))
                continue;
            if (!batch) {
                batch = spareBatches.empty() ? std::make_unique<Batch>() : Spare(spareBatches);
                batch->samples.clear();
                batch->text.clear();
                batch->ends.clear();
                batch->singleResults.clear();
                batch->doubleResults.clear();
                batch->written = 0;
                batch->firstIndex = blocks;
                batch->samples.reserve(batchSamples);
            }
            batch->samples.insert(batch->samples.end(), samples.block(), samples.block() + n);
            ++blocks;
            if (batch->samples.size() >= batchSamples)
                submitBatch();
        }
        submitBatch();
        if (parsed.parserError) {
            // The line counter wraps the way the sequential one does.
            const uint32_t line = static_cast<uint32_t>(parsed.line) + lineFeeds;
            inputError = std::make_exception_ptr(EParserError(parsed.reason, static_cast<int>(line)));
        } else if (parsed.error) {
            inputError = parsed.error;
        }
        lineFeeds += parsed.lineFeeds;
        spareTexts.push_back(std::move(parsed.text));
        spareNumbers.push_back(std::move(parsed.numbers));
    }
    while (!writing.empty())
        deliverOldest();
    if (inputError)
        std::rethrow_exception(inputError);
}

} // namespace tornel
