#pragma once

#include <atomic>

namespace orvane {

// A mutex for a lock held only for a few map operations at a time, by a walk and its
// helpers: a thread that finds it taken tries again for a short while before it sleeps,
// since the holder is nearly always about to let go and a sleep and wake-up through the
// kernel costs far more than the wait (most of all on a virtual machine). Meets the
// standard Lockable requirements, so it works with std::unique_lock and
// std::condition_variable_any.
class BriefLock {
public:
    BriefLock() = default;
    BriefLock(const BriefLock&) = delete;
    BriefLock& operator=(const BriefLock&) = delete;

    bool try_lock() noexcept {
        int expected = unlocked;
        return state_.compare_exchange_strong(expected, locked, std::memory_order_acquire,
                                              std::memory_order_relaxed);
    }

    void lock() noexcept {
        for (int attempt = 0; attempt < spinAttempts; ++attempt) {
            if (state_.load(std::memory_order_relaxed) == unlocked && try_lock()) {
                return;
            }
            pause();
        }
        // Marked as contended, so that the holder wakes a sleeper when it lets go.
        while (state_.exchange(contended, std::memory_order_acquire) != unlocked) {
            state_.wait(contended, std::memory_order_relaxed);
        }
    }

    void unlock() noexcept {
        if (state_.exchange(unlocked, std::memory_order_release) == contended) {
            state_.notify_one();
        }
    }

    // One short processor pause in a loop that waits for another thread.
    static void pause() noexcept {
#if defined(__x86_64__) || defined(__i386__)
        __builtin_ia32_pause();
#elif defined(__aarch64__)
        asm volatile("yield");
#endif
    }

private:
    static constexpr int unlocked = 0;
    static constexpr int locked = 1;
    static constexpr int contended = 2;
    static constexpr int spinAttempts = 2000;

    std::atomic<int> state_{unlocked};
};

} // namespace orvane
