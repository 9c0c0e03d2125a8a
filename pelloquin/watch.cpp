/*
 * Keeps each Watchable's watches in a doubly linked list headed at the object: link pushes at the
 * head, unlink splices out, destruction unlinks until empty.
 */
#include "watch.h"

Watchable::~Watchable() {
    while (watches) watches->unlink();
}

void WatchLink::link(Watchable* newTarget) {
    unlink();
    if (!newTarget) return;
    target = newTarget;
    next = newTarget->watches;
    if (next) next->previous = this;
    newTarget->watches = this;
}

void WatchLink::unlink() {
    if (!target) return;
    if (previous)
        previous->next = next;
    else
        target->watches = next;
    if (next) next->previous = previous;
    target = nullptr;
    previous = next = nullptr;
}
