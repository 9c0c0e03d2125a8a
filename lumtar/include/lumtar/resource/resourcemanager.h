#pragma once
// Named, reference-counted stores of one resource type, and the loaders that fill them.
//
// A manager binds names to entries; an entry holds one resource, the loader that made it and a
// count of the references to it. Asking for a name that is not bound makes the resource with the
// manager's default loader and binds the name, also when the load failed: a failed name keeps the
// count Failed (-999) and answers null without trying again, until the name is added anew or the
// manager is cleared. One entry may be bound to several names (a material under its own name and
// under the name of the file it came from); names are compared exactly, with case.
//
// Counting: every name bound to an entry holds one reference, and every get or find that answers
// a resource gives its caller one more, which release hands back. So a resource is never
// destroyed while anything holds it: binding a name anew (add over a bound name) gives up only
// that name's reference, and an entry no name binds any more that callers still hold is kept
// aside until they release it or the manager is cleared. clear destroys everything.
//
// The manager only handles pointers, so T may be a type its own layer does not know (the
// resource system names models, textures and materials without including them). A resource is
// destroyed by its entry's loader, else by the manager's default loader, else by the manager's
// deleter; a manager with none of the three forgets its resources instead of destroying them.
//
// Main thread only: managers take no lock.
//
// Sections: loaders, the manager, its operations.

#include "lumtar/core/hashmap.h"

#include <algorithm>
#include <cstdint>
#include <string>
#include <vector>

namespace lumtar {

template <typename T> class ResourceManager;

// ---- Loaders -----------------------------------------------------------------------------------

// Makes, remakes and destroys the resources of one manager. A loader is owned by the manager it
// is the default loader of; entries made by it refer to it. Every loader makes and destroys its
// own type (the manager's layer may not know how); the other operations default to doing nothing.
template <typename T> class ResourceLoader {
public:
    virtual ~ResourceLoader() = default;

    // A new resource for the name, or null when there is none (the loader says why). A loader may
    // answer a resource the manager already holds under another name: it then takes the caller's
    // reference itself (with find), and the manager binds the name to that resource's entry.
    virtual T* load(const char* name, ResourceManager<T>* manager) = 0;
    // Remakes the resource in place from its source; false when nothing changed.
    virtual bool reload(const char* name, T* resource, ResourceManager<T>* manager) {
        (void)name;
        (void)resource;
        (void)manager;
        return false;
    }
    virtual void destroy(T* resource) = 0;
    // One step of background loading: loads finished in this step in the low 32 bits, loads
    // still waiting in the high 32 bits.
    virtual uint64_t update() { return 0; }
    // The resource is still being filled in by background loading.
    virtual bool isLoading(T* resource) {
        (void)resource;
        return false;
    }
    // Background loading's worker step: takes one queued job off the queue and does it.
    virtual void processQueue() {}
};

// ---- The manager -------------------------------------------------------------------------------

// The common root of managers of every type.
class ResourceManagerBase {
public:
    virtual ~ResourceManagerBase() = default;
};

template <typename T> class ResourceManager : public ResourceManagerBase {
public:
    // The count of a name whose load failed.
    static constexpr int32_t Failed = -999;

    // Destroys a resource of a manager that has no loader.
    using Deleter = void (*)(T* resource);

    struct Entry {
        T* resource = nullptr;               // null after a failed load or once released
        int32_t count = 0;                   // references held, or Failed
        ResourceLoader<T>* loader = nullptr; // what made, reloads and destroys it; null when added
        std::string name;                    // the name the entry was made under
        int32_t names = 0;                   // how many names are bound to it
    };
    using Map = HashMap<Entry*>;

    ResourceManager() = default;
    ResourceManager(const ResourceManager&) = delete;
    ResourceManager& operator=(const ResourceManager&) = delete;
    // Destroys every resource, then the default loader.
    ~ResourceManager() override {
        clear();
        delete loader;
    }

    // The resource of the name with one reference for the caller, made by the default loader
    // when the name is not bound. Null for a null or empty name, for a failed name, when there is
    // no loader to make it, and for the name whose load is running.
    T* get(const char* name);
    // As get for a bound name, but never loads: null for a name that is not bound.
    T* find(const char* name);
    // Binds the name to a resource made elsewhere, giving up the name's earlier binding. When an
    // entry already holds the resource, the name joins that entry (loader and count are then not
    // used); else a new entry starts with `count` references: 1 for the name alone, one more
    // for each reference the caller keeps. Adding a name with the resource it has changes nothing. A
    // null name is the empty name, which get never reaches.
    void add(const char* name, T* resource, ResourceLoader<T>* loader, int32_t count);
    // Gives up one reference of the entry (all of them when forced) and destroys its resource
    // when none is left. True when the entry holds no resource any more.
    bool drop(Entry* entry, bool force);
    // Hands back a reference taken by get or find; the resource is destroyed with the last one.
    // True when this destroyed it; false also when the manager does not hold the resource.
    bool release(const T* resource);
    // Destroys every resource and forgets every name.
    void clear();
    // Asks the loader that made the name's resource to remake it in place; false for a resource
    // that was added, a failed name and a name that is not bound.
    bool reload(const char* name);
    // The first name (in table order) bound to the resource, or null. The text belongs to the map.
    const char* getName(const T* resource) const;
    // The entry bound to the name, or null; it stays valid until the name is bound anew or the
    // manager cleared.
    Entry* getEntry(const char* name) const {
        unsigned slot = name ? map.find(name) : Map::NotFound;
        return slot < map.capacity && map.slots[slot] ? map.slots[slot]->value : nullptr;
    }

    ResourceLoader<T>* getLoader() const { return loader; }
    // Takes over the loader as the default one; entries the previous one made pass to it and the
    // previous one is deleted.
    void setLoader(ResourceLoader<T>* newLoader);
    void setDeleter(Deleter newDeleter) { deleter = newDeleter; }

    // Bound names in table order: `pair.key` is the name, `pair.value` its entry.
    typename Map::const_iterator begin() const { return map.begin(); }
    typename Map::const_iterator end() const { return map.end(); }
    unsigned size() const { return map.count; }

private:
    // The entry holding the resource: among the bound ones in table order, then among the
    // entries kept for their holders.
    Entry* holding(const T* resource) const;
    void bind(const char* name, Entry* entry);
    void unbind(const char* name, Entry* entry);
    void destroy(Entry* entry);

    Map map;
    // Entries no name binds whose resources are still held.
    std::vector<Entry*> unbound;
    ResourceLoader<T>* loader = nullptr;
    Deleter deleter = nullptr;
};

// ---- Operations --------------------------------------------------------------------------------

template <typename T> T* ResourceManager<T>::get(const char* name) {
    if (!name || !*name) return nullptr;
    if (Entry* entry = getEntry(name)) {
        if (entry->count == Failed) return nullptr;
        if (!entry->resource && entry->loader) entry->resource = entry->loader->load(name, this);
        if (entry->resource) ++entry->count;
        return entry->resource;
    }
    if (!loader) return nullptr;
    // The name stands as failed while it loads, so a load that comes back to its own name (a
    // material extending itself) gets null instead of loading without end.
    Entry* loading = new Entry{nullptr, Failed, loader, name, 0};
    bind(name, loading);
    T* resource = loader->load(name, this);
    if (!resource && getEntry(name) == loading) return nullptr;
    // The name holds one reference and the caller another.
    add(name, resource, loader, resource ? 2 : Failed);
    return resource;
}

template <typename T> T* ResourceManager<T>::find(const char* name) {
    Entry* entry = getEntry(name);
    if (!entry || entry->count == Failed || !entry->resource) return nullptr;
    ++entry->count;
    return entry->resource;
}

template <typename T>
void ResourceManager<T>::add(const char* name, T* resource, ResourceLoader<T>* entryLoader, int32_t count) {
    if (!name) name = "";
    if (Entry* previous = getEntry(name)) {
        if (resource && previous->resource == resource) return; // bound to it already
        unbind(name, previous);
    }
    if (Entry* entry = resource ? holding(resource) : nullptr) {
        bind(name, entry);
        ++entry->count;
        return;
    }
    Entry* entry = new Entry{resource, count, entryLoader, name, 0};
    bind(name, entry);
}

template <typename T> bool ResourceManager<T>::drop(Entry* entry, bool force) {
    if (entry->count == Failed || !entry->resource) return true;
    --entry->count;
    if (!force && entry->count > 0) return false;
    destroy(entry);
    return true;
}

template <typename T> bool ResourceManager<T>::release(const T* resource) {
    Entry* entry = resource ? holding(resource) : nullptr;
    if (!entry || !drop(entry, false)) return false;
    if (entry->names == 0) {
        unbound.erase(std::find(unbound.begin(), unbound.end(), entry));
        delete entry;
    }
    return true;
}

template <typename T> void ResourceManager<T>::clear() {
    // Taken out of the manager first: destroying one resource may release others of this type.
    Map names(std::move(map));
    map = Map();
    std::vector<Entry*> held(std::move(unbound));
    unbound.clear();
    for (auto& pair : names) {
        Entry* entry = pair.value;
        drop(entry, true);
        if (--entry->names == 0) delete entry;
    }
    for (Entry* entry : held) {
        drop(entry, true);
        delete entry;
    }
}

template <typename T> bool ResourceManager<T>::reload(const char* name) {
    Entry* entry = getEntry(name);
    if (!entry || !entry->loader || !entry->resource) return false;
    return entry->loader->reload(name, entry->resource, this);
}

template <typename T> const char* ResourceManager<T>::getName(const T* resource) const {
    if (!resource) return nullptr;
    for (const auto& pair : map)
        if (pair.value->resource == resource) return pair.key;
    return nullptr;
}

template <typename T> void ResourceManager<T>::setLoader(ResourceLoader<T>* newLoader) {
    if (newLoader == loader) return;
    for (auto& pair : map)
        if (pair.value->loader == loader) pair.value->loader = newLoader;
    for (Entry* entry : unbound)
        if (entry->loader == loader) entry->loader = newLoader;
    delete loader;
    loader = newLoader;
}

template <typename T>
typename ResourceManager<T>::Entry* ResourceManager<T>::holding(const T* resource) const {
    for (const auto& pair : map)
        if (pair.value->resource == resource) return pair.value;
    for (Entry* entry : unbound)
        if (entry->resource == resource) return entry;
    return nullptr;
}

template <typename T> void ResourceManager<T>::bind(const char* name, Entry* entry) {
    if (entry->names++ == 0 && entry->resource) {
        auto kept = std::find(unbound.begin(), unbound.end(), entry);
        if (kept != unbound.end()) unbound.erase(kept);
    }
    map[name] = entry;
}

template <typename T> void ResourceManager<T>::unbind(const char* name, Entry* entry) {
    drop(entry, false);
    map.erase(name);
    if (--entry->names > 0) return;
    if (entry->resource)
        unbound.push_back(entry);
    else
        delete entry;
}

template <typename T> void ResourceManager<T>::destroy(Entry* entry) {
    ResourceLoader<T>* destroyer = entry->loader ? entry->loader : loader;
    if (destroyer)
        destroyer->destroy(entry->resource);
    else if (deleter)
        deleter(entry->resource);
    entry->resource = nullptr;
    entry->count = 0;
}

} // namespace lumtar
