#include "ui/data/SimpleRingBuffer.h"

namespace vantor
{

SimpleRingBuffer::SimpleRingBuffer() = default;

SimpleRingBuffer::~SimpleRingBuffer()
{
    masterReference.clear();
}

} // namespace vantor
