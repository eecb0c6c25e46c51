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
// buffers that are kept and reused rather than freed. Safe to use from
// several threads. As a memory resource it serves containers made once per
// run; what they free returns with the arena.
class BufferArena : public std::pmr::memory_resource {
public:
    // Room for bytes bytes, aligned to 64.
    void* Allocate(size_t bytes);
    // Hands out the room of block next, for memory already in use once.
    void Adopt(LargeBuffer block);

private:
    void* do_allocate(size_t bytes, size_t alignment) override;
    void do_deallocate(void*, size_t, size_t) override {}
    bool do_is_equal(const std::pmr::memory_resource& other) const noexcept override { return this == &other; }

    std::mutex mutex_;
    std::vector<LargeBuffer> blocks_;
    size_t used_ = 0;  // bytes handed out from the last block
};

} // namespace tornel
