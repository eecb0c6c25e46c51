/*
 * Maps anonymous memory aligned to huge pages, and cuts such blocks into power-of-two rooms for an
 * arena. A request takes a returned room of its size first, then the tail of the last block, then
 * a new block. Returned rooms stay mapped until the arena's blocks are destroyed; one mutex guards
 * the lists and blocks.
 */
#include "large_buffer.h"

#include <cstdint>
#include <cstring>
#include <new>
#include <sys/mman.h>
#include <utility>

namespace tornel {
namespace {

constexpr size_t kHugePage = size_t(2) << 20;

// The log2 of the room for bytes bytes: a power of two of 64 bytes or more.
int SizeIndex(size_t bytes)
{
    // Subtracting one keeps exact powers in place: 128 gives 7, but 129 gives 8.
    return bytes <= 64 ? 6 : 64 - __builtin_clzll(static_cast<unsigned long long>(bytes - 1));
}

} // namespace

LargeBuffer::LargeBuffer(size_t size) : size_(size)
{
    if (size == 0)
        return;
    // Whole huge pages, and room to start at the first one.
    const size_t length = (size + kHugePage - 1) / kHugePage * kHugePage;
    // mmap may return an address between huge page boundaries, so 3 MB maps 6 MB: two whole pages
    // and one spare to align within.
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
    // Swapping leaves the old mapping to other, whose destructor unmaps it.
    std::swap(mapping_, other.mapping_);
    std::swap(mappingSize_, other.mappingSize_);
    std::swap(data_, other.data_);
    std::swap(size_, other.size_);
    return *this;
}

size_t BufferArena::RoomFor(size_t bytes)
{
    return size_t(1) << SizeIndex(bytes);
}

void* BufferArena::Allocate(size_t bytes)
{
    constexpr size_t kBlock = kHugePage;
    const int index = SizeIndex(bytes);
    bytes = size_t(1) << index;
    std::lock_guard<std::mutex> lock(mutex_);
    if (void* room = free_[index]) {
        // A free room's first bytes point to the next one, which becomes the list head.
        std::memcpy(&free_[index], room, sizeof room);
        return room;
    }
    if (blocks_.empty() || blocks_.back().size() - used_ < bytes) {
        // Growing the vector moves only the owners, so rooms already handed out keep their
        // addresses.
        blocks_.emplace_back(bytes > kBlock ? bytes : kBlock);
        used_ = 0;
    }
    void* room = blocks_.back().data() + used_;
    used_ += bytes;
    return room;
}

void BufferArena::Free(void* room, size_t bytes) noexcept
{
    if (room == nullptr)
        return;
    // bytes must round to the same power as when allocated: 100 and 128 share list 7.
    const int index = SizeIndex(bytes);
    std::lock_guard<std::mutex> lock(mutex_);
    // The room given back holds the list of the others of its size.
    std::memcpy(room, &free_[index], sizeof room);
    free_[index] = room;
}

size_t BufferArena::Footprint()
{
    std::lock_guard<std::mutex> lock(mutex_);
    size_t bytes = 0;
    for (const LargeBuffer& block : blocks_)
        bytes += block.size();
    return bytes;
}

void* BufferArena::do_allocate(size_t bytes, size_t alignment)
{
    // Blocks start on a huge page and rooms are multiples of 64 bytes, which guarantees no
    // stricter alignment.
    if (alignment > 64)
        throw std::bad_alloc();
    return Allocate(bytes);
}

void BufferArena::Adopt(LargeBuffer block)
{
    std::lock_guard<std::mutex> lock(mutex_);
    blocks_.push_back(std::move(block));
    // The former last block's unused tail is no longer handed out.
    used_ = 0;
}

} // namespace tornel
