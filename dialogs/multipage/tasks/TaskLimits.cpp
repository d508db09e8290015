#include "dialogs/multipage/tasks/TaskLimits.h"

namespace vantor::multipage::factory
{

namespace
{
TaskLimits& current() noexcept
{
    static TaskLimits limits;
    return limits;
}
} // namespace

const TaskLimits& TaskLimits::get() noexcept
{
    return current();
}

juce::int64 TaskLimits::getWritableBytes (const juce::File& target)
{
    auto f = target;

    while (! f.exists() && f.getParentDirectory() != f)
        f = f.getParentDirectory();

    const auto free = f.getBytesFreeOnVolume();
    return juce::jmax ((juce::int64) 0, free - get().freeSpaceMargin);
}

juce::String TaskLimits::describe (juce::int64 bytes)
{
    return juce::File::descriptionOfSizeInBytes (bytes);
}

TaskLimits::Scoped::Scoped (const TaskLimits& replacement) : previous (current())
{
    current() = replacement;
}

TaskLimits::Scoped::~Scoped()
{
    current() = previous;
}

} // namespace vantor::multipage::factory
