#include "large_buffer.h"

#include <cstdint>
#include <new>
#include <sys/mman.h>
#include <utility>

namespace tornel {
namespace {

constexpr size_t kHugePage = size_t(2) << 20;

} // namespace

LargeBuffer::LargeBuffer(size_t size) : size_(size)
{
    if (size == 0)
        return;
    // Whole huge pages, and room to start at the first one.
    const size_t length = (size + kHugePage - 1) / kHugePage * kHugePage;
    mappingSize_ = length + kHugePage;
    mapping_ = mmap(nullptr, mappingSize_, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (mapping_ == MAP_FAILED) {
        mapping_ = nullptr;
        throw std::bad_alloc();
    }
    const uintptr_t start = (reinterpret_cast<uintptr_t>(mapping_) + kHugePage - 1) & ~(kHugePage - 1);
    data_ = reinterpret_cast<char*>(start);
    // Only advice: without huge pages the buffer works the same.
    madvise(data_, length, MADV_HUGEPAGE);
}

LargeBuffer::~LargeBuffer()
{
    if (mapping_)
        munmap(mapping_, mappingSize_);
}

LargeBuffer::LargeBuffer(LargeBuffer&& other) noexcept
    : mapping_(std::exchange(other.mapping_, nullptr)),
      mappingSize_(std::exchange(other.mappingSize_, 0)),
      data_(std::exchange(other.data_, nullptr)),
      size_(std::exchange(other.size_, 0))
{
}

LargeBuffer& LargeBuffer::operator=(LargeBuffer&& other) noexcept
{
    std::swap(mapping_, other.mapping_);
    std::swap(mappingSize_, other.mappingSize_);
    std::swap(data_, other.data_);
    std::swap(size_, other.size_);
    return *this;
}

void* BufferArena::Allocate(size_t bytes)
{
    constexpr size_t kBlock = kHugePage;
    bytes = (bytes + 63) / 64 * 64;
    std::lock_guard<std::mutex> lock(mutex_);
    if (blocks_.empty() || blocks_.back().size() - used_ < bytes) {
        blocks_.emplace_back(bytes > kBlock ? bytes : kBlock);
        used_ = 0;
    }
    void* room = blocks_.back().data() + used_;
    used_ += bytes;
    return room;
}

void* BufferArena::do_allocate(size_t bytes, size_t alignment)
{
    if (alignment > 64)
        throw std::bad_alloc();
    return Allocate(bytes);
}

void BufferArena::Adopt(LargeBuffer block)
{
    std::lock_guard<std::mutex> lock(mutex_);
    blocks_.push_back(std::move(block));
    used_ = 0;
}

} // namespace tornel
