/*
 * Shares one sine table between all living SineTable objects by counting them. Constructor and
 * destructor hold the spin lock only to read or change the pointer and the count; allocating,
 * filling and deleting happen outside it, so that a waiting thread spins briefly.
 */
#include "nodes/generators/OscillatorState.h"
#include "ui/infrastructure/lockfree/SpinReadWriteLock.h"

namespace vantor
{

namespace
{
struct SharedSine
{
    BusySpinLock lock;
    float* table = nullptr;
    int users = 0;
};

SharedSine& shared() noexcept
{
    static SharedSine s;
    return s;
}
} // namespace

SineTable::SineTable()
{
    auto& s = shared();

    // Built outside the lock; a table another first user installed meanwhile
    // wins and this one goes.
    float* fresh = nullptr;

    {
        const BusySpinLock::ScopedLockType sl (s.lock);

        if (s.table != nullptr)
        {
            ++s.users;
            table = s.table;
            return;
        }
    }

    fresh = new float[(size_t) size];

    for (int i = 0; i < size; ++i)
        fresh[i] = std::sin ((float) i * juce::MathConstants<float>::pi / 1024.0f);

    {
        const BusySpinLock::ScopedLockType sl (s.lock);

        if (s.table == nullptr)
        {
            s.table = fresh;
            fresh = nullptr;
        }

        // Counted in the same locked section that settles the pointer, so no destructor can free
        // the table in between.
        ++s.users;
        table = s.table;
    }

    // Null if this table was installed, which delete[] accepts.
    delete[] fresh;
}

SineTable::~SineTable()
{
    auto& s = shared();
    float* toFree = nullptr;

    {
        const BusySpinLock::ScopedLockType sl (s.lock);

        if (--s.users == 0)
        {
            toFree = s.table;
            // Cleared under the lock, so the next first user builds a new table.
            s.table = nullptr;
        }
    }

    delete[] toFree;
}

int SineTable::getNumUsers() noexcept
{
    auto& s = shared();
    const BusySpinLock::ScopedLockType sl (s.lock);
    return s.users;
}

} // namespace vantor
