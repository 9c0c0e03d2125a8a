#pragma once
// Pointers that learn of a deletion. Game objects are deleted by their object world at moments
// their holders do not choose: a creature that strays too far is deleted by its world while a
// spawner, an arena tile, a hand or an attacker may still point at it. Such holders keep a
// Watch<T>, which becomes null when the object goes; the object's class derives from Watchable.
//
//     class Creature : public lumtar::Object, public Watchable { ... };
//     Watch<Creature> target = creature;
//     ...
//     if (Creature* c = target.get()) c->heal(1);
//
// A Watchable keeps its watches in an intrusive list, so watching allocates nothing. Main thread
// only, like the objects themselves.

class WatchLink;

class Watchable {
public:
    Watchable() = default;
    // A copy is a new object: nobody watches it yet.
    Watchable(const Watchable&) {}
    Watchable& operator=(const Watchable&) { return *this; }

protected:
    // Empties every watch of this object.
    ~Watchable();

private:
    friend class WatchLink;
    WatchLink* watches = nullptr;
};

// The untyped part of a watch: its place in the watched object's list.
class WatchLink {
protected:
    WatchLink() = default;
    ~WatchLink() { unlink(); }

    void link(Watchable* target);
    void unlink();
    Watchable* watched() const { return target; }

private:
    friend class Watchable;
    Watchable* target = nullptr;
    WatchLink* previous = nullptr;
    WatchLink* next = nullptr;
};

template <typename T> class Watch : private WatchLink {
public:
    Watch() = default;
    Watch(T* object) { set(object); }
    Watch(const Watch& other) : WatchLink() { set(other.get()); }
    Watch& operator=(const Watch& other) {
        set(other.get());
        return *this;
    }
    Watch& operator=(T* object) {
        set(object);
        return *this;
    }

    // The object, or null once it was deleted.
    T* get() const { return watched() ? object : nullptr; }
    T* operator->() const { return get(); }
    explicit operator bool() const { return get() != nullptr; }
    bool operator==(const T* other) const { return get() == other; }

private:
    void set(T* value) {
        if (watched() && object == value) return;
        object = value;
        link(value); // T derives from Watchable
    }

    T* object = nullptr;
};
