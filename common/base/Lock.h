// The lock kit: the lock interface, its recursive lock, the scoped guard and a locked integer.
#pragma once

#include <deque>
#include <mutex>

class LockAble {
public:
    LockAble() = default;
    LockAble(const LockAble&) = delete;
    LockAble& operator=(const LockAble&) = delete;

    virtual void Lock() = 0;
    virtual void Unlock() = 0;

protected:
    // Never deleted through this interface.
    ~LockAble() = default;
};

// Recursive: a thread holding it may take it again.
class CSLock : public LockAble {
public:
    CSLock() = default;
    ~CSLock() = default;
    void Lock() override { m_mutex.lock(); }
    void Unlock() override { m_mutex.unlock(); }

private:
    std::recursive_mutex m_mutex;
};

class CSLockGuard {
public:
    explicit CSLockGuard(LockAble& lock) : m_lock(lock) { m_lock.Lock(); }
    ~CSLockGuard() { m_lock.Unlock(); }
    CSLockGuard(const CSLockGuard&) = delete;
    CSLockGuard& operator=(const CSLockGuard&) = delete;

private:
    LockAble& m_lock;
};

// An integer read and written under its own lock. A lock must never move while another
// thread may hold it, so this type cannot be copied or moved: keep many of them in a
// CSLockValues (a deque grows without moving its elements).
class CSLockValue final : public CSLock {
public:
    explicit CSLockValue(int value = 0) : m_value(value) {}
    CSLockValue(const CSLockValue&) = delete;
    CSLockValue& operator=(const CSLockValue&) = delete;

    int Get()
    {
        CSLockGuard guard(*this);
        return m_value;
    }
    void Set(const int& value)
    {
        CSLockGuard guard(*this);
        m_value = value;
    }

private:
    int m_value;
};

// Many locked values, one per port or device being probed. A deque grows without moving
// the values a worker thread may be holding.
using CSLockValues = std::deque<CSLockValue>;
