#pragma once
// Memory for a large buffer of the run. On some systems the first touch of
// each fresh 4 KB page costs more than the work done in it; this buffer asks
// for huge pages, which come a few at a time, and is ordinary memory where
// the system offers none.
#include <cstddef>
#include <memory_resource>
#include <mutex>
#include <vector>

namespace tornel {

class LargeBuffer {
public:
    LargeBuffer() = default;
    // Room for size bytes, left uninitialised (zero as the system gives it).
    explicit LargeBuffer(size_t size);
    ~LargeBuffer();
    LargeBuffer(LargeBuffer&& other) noexcept;
    LargeBuffer& operator=(LargeBuffer&& other) noexcept;
    LargeBuffer(const LargeBuffer&) = delete;
    LargeBuffer& operator=(const LargeBuffer&) = delete;

    char* data() const { return data_; }
    size_t size() const { return size_; }

private:
    void* mapping_ = nullptr;
    size_t mappingSize_ = 0;
    char* data_ = nullptr;
    size_t size_ = 0;
};

// Hands out room from large buffers that live as long as the arena, for
// buffers that are kept and reused rather than freed. Room comes in powers
// of two, and room given back serves the next request of its size, so that
// buffers that grow or come and go keep the arena as large as the most
// room of each size in use at once. Safe to use from several threads. As a
// memory resource it serves containers made once per run.
class BufferArena : public std::pmr::memory_resource {
public:
    // The room Allocate hands out for bytes bytes.
    static size_t RoomFor(size_t bytes);
    // Room for bytes bytes, aligned to 64: RoomFor(bytes) of it.
    void* Allocate(size_t bytes);
    // Gives back room that Allocate(bytes) handed out.
    void Free(void* room, size_t bytes) noexcept;
    // Hands out the room of block next, for memory already in use once.
    void Adopt(LargeBuffer block);
    // The bytes of all the arena's large buffers.
    size_t Footprint();

private:
    static constexpr int kSizes = 64;

    void* do_allocate(size_t bytes, size_t alignment) override;
    void do_deallocate(void* room, size_t bytes, size_t) override { Free(room, bytes); }
    bool do_is_equal(const std::pmr::memory_resource& other) const noexcept override { return this == &other; }

    std::mutex mutex_;
    std::vector<LargeBuffer> blocks_;
    size_t used_ = 0;  // bytes handed out from the last block
    void* free_[kSizes] = {};  // room given back, by the log2 of its size
};

} // namespace tornel
