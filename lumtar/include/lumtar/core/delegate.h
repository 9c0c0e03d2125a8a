#pragma once
// The engine's type-erased callback. A Delegate<void (Args...)> is bound to a callable object (a
// lambda with its captures), to an object and one of its member functions, or to an object, a
// member function and a fixed set of argument values. Copies share one target through a separate
// count; the target is deleted when the last copy lets go. Counts are plain integers: delegates
// live on one thread.
//
// A call holds its own reference to the target while it runs, so a handler may rebind, release
// or destroy the very delegate it was called through.

#include <cstddef>
#include <tuple>
#include <type_traits>
#include <utility>

template <typename Signature> class Delegate;

template <typename... Args> class Delegate<void(Args...)> {
public:
    class Callable {
    public:
        virtual void call(Args... args) = 0;
        virtual ~Callable() = default;
    };

    template <typename F> class Static : public Callable {
    public:
        explicit Static(F function) : function(std::move(function)) {}
        void call(Args... args) override { function(std::forward<Args>(args)...); }
        F function;
    };

    template <typename T> class Member : public Callable {
    public:
        Member(T* object, void (T::*method)(Args...)) : object(object), method(method) {}
        void call(Args... args) override { (object->*method)(std::forward<Args>(args)...); }
        T* object;
        void (T::*method)(Args...);
    };

    // Calls the member with the stored values; the delegate's own arguments are ignored.
    template <typename T, typename M, typename... A> class ArgWrapperM : public Callable {
    public:
        ArgWrapperM(T* object, M method, A... values)
            : object(object), method(method), args(std::move(values)...) {}
        void call(Args...) override { callWith(std::index_sequence_for<A...>()); }
        template <std::size_t... I> void callWith(std::index_sequence<I...>) {
            (object->*method)(std::get<I>(args)...);
        }
        T* object;
        M method;
        std::tuple<A...> args;
    };

    Delegate() = default;

    template <typename F>
    requires(!std::is_same_v<std::decay_t<F>, Delegate> && std::is_invocable_v<std::decay_t<F>&, Args...>)
        Delegate(F&& function)
        : callable(new Static<std::decay_t<F>>(std::forward<F>(function))), refCount(new int(1)) {}

    template <typename T>
    Delegate(std::type_identity_t<T>* object, void (T::*method)(Args...))
        : callable(new Member<T>(object, method)), refCount(new int(1)) {}

    template <typename T, typename M, typename... A>
    requires(sizeof...(A) > 0 && std::is_member_function_pointer_v<M>)
        Delegate(T* object, M method, A... values)
        : callable(new ArgWrapperM<T, M, A...>(object, method, std::move(values)...)), refCount(new int(1)) {}

    Delegate(const Delegate& other) : callable(other.callable), refCount(other.refCount) {
        if (refCount) ++*refCount;
    }
    Delegate(Delegate&& other) noexcept
        : callable(std::exchange(other.callable, nullptr)), refCount(std::exchange(other.refCount, nullptr)) {
    }

    // The other's target is claimed before the old one is released, in case the old target owns
    // the other delegate.
    Delegate& operator=(const Delegate& other) {
        if (this == &other) return *this;
        Callable* target = other.callable;
        int* count = other.refCount;
        if (count) ++*count;
        release();
        callable = target;
        refCount = count;
        return *this;
    }

    // Rebinding: the previous target is released before the new one takes its place.
    Delegate& operator=(Delegate&& other) noexcept {
        if (this == &other) return *this;
        Callable* target = std::exchange(other.callable, nullptr);
        int* count = std::exchange(other.refCount, nullptr);
        release();
        callable = target;
        refCount = count;
        return *this;
    }

    ~Delegate() { release(); }

    // Lets go of the target (deleting it when this was the last holder); the delegate is unbound after.
    void release() {
        int* count = std::exchange(refCount, nullptr);
        Callable* target = std::exchange(callable, nullptr);
        if (count && --*count == 0) {
            delete target;
            delete count;
        }
    }

    bool isBound() const { return refCount != nullptr; }

    // Calls the target when bound; an unbound delegate does nothing.
    void operator()(Args... args) const {
        if (!refCount) return;
        Callable* target = callable;
        int* count = refCount;
        ++*count; // keeps the target alive should the handler rebind or release this delegate
        target->call(std::forward<Args>(args)...);
        if (--*count == 0) {
            delete target;
            delete count;
        }
    }

private:
    Callable* callable = nullptr;
    int* refCount = nullptr;
};
