#pragma once
// A worker thread that runs one function with one argument: a plain function, a member function
// of an object, or a lambda. There is no join: the owner starts it and polls isRunning().
//
// The running flag is shared between the owner and the worker (the worker holds it until it has
// finished), so a Thread destroyed while its worker still runs leaves the worker writing to a
// flag that still exists. The flag is set before the worker is launched, so a Thread reads as
// running from the moment start returns until its function has returned.

#include <atomic>
#include <memory>
#include <type_traits>
#include <utility>

namespace lumtar {

class Thread {
public:
    // The start record handed to the worker; the worker deletes it when the function returns.
    class ThreadData {
    public:
        virtual ~ThreadData() = default;
        virtual void run() = 0;
        std::shared_ptr<std::atomic<bool>> running;
    };

    template <typename A> class ThreadDataSA : public ThreadData {
    public:
        ThreadDataSA(void (*function)(A), A argument) : argument(std::move(argument)), function(function) {}
        void run() override { function(argument); }
        A argument;
        void (*function)(A);
    };

    template <typename T, typename A> class ThreadDataMA : public ThreadData {
    public:
        ThreadDataMA(T* object, void (T::*function)(A), A argument)
            : object(object), argument(std::move(argument)), function(function) {}
        void run() override { (object->*function)(argument); }
        T* object;
        A argument;
        void (T::*function)(A);
    };

    template <typename F, typename A> class ThreadDataLambda : public ThreadData {
    public:
        ThreadDataLambda(F lambda, A argument) : lambda(std::move(lambda)), argument(std::move(argument)) {}
        void run() override { lambda(argument); }
        F lambda;
        A argument;
    };

    // 0 keeps the system's default. Otherwise a Windows-style level (-15 idle, -2 lowest, -1 below
    // normal, 1 above normal, 2 highest, 15 time critical) applied to the worker as it starts;
    // raising a priority needs privileges the process may not have, and is then left undone.
    int priority = 0;

    Thread() : running(std::make_shared<std::atomic<bool>>(false)) {}
    Thread(const Thread&) = delete;
    Thread& operator=(const Thread&) = delete;
    ~Thread();

    // Each start does nothing while the thread is running.
    template <typename A> void start(void (*function)(A), std::type_identity_t<A> argument) {
        if (!isRunning()) launch(new ThreadDataSA<A>(function, std::move(argument)));
    }
    template <typename T, typename A>
    void start(std::type_identity_t<T>* object, void (T::*function)(A), std::type_identity_t<A> argument) {
        if (!isRunning()) launch(new ThreadDataMA<T, A>(object, function, std::move(argument)));
    }
    template <typename F, typename A>
    requires std::is_class_v<std::decay_t<F>>
    void start(F&& lambda, A argument) {
        if (!isRunning())
            launch(new ThreadDataLambda<std::decay_t<F>, A>(std::forward<F>(lambda), std::move(argument)));
    }

    bool isRunning() const { return running->load(); }

private:
    // Marks the thread running and starts the worker on the record; on failure prints
    // "Failed to create thread", deletes the record and clears the flag.
    void launch(ThreadData* data);

    std::shared_ptr<std::atomic<bool>> running;
};

} // namespace lumtar
