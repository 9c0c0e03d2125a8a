// Game states, their ordered component lists and the state manager.
#include "lumtar/core/gamestate.h"

#include <algorithm>

namespace lumtar {

namespace {
using ComponentList = std::vector<GameStateComponent*>;

// Inserts before the first entry with a greater order, so equal orders keep the order of addition.
void insertOrdered(ComponentList& list, GameStateComponent* c, int32_t GameStateComponent::*order) {
    // One helper serves both lists through the member pointer. For example, with orders 0, 5, 5,
    // 9, a component of order 5 lands at index 3, after both existing 5s.
    auto at =
        std::find_if(list.begin(), list.end(), [&](GameStateComponent* e) { return c->*order < e->*order; });
    list.insert(at, c);
}

// Removes one occurrence only and reports whether there was one, so the caller drops one reference
// per listing.
bool eraseFirst(ComponentList& list, GameStateComponent* c) {
    auto at = std::find(list.begin(), list.end(), c);
    if (at == list.end()) return false;
    list.erase(at);
    return true;
}
} // namespace

// ---- GameState ----

GameState::GameState(int keep) : deleteOnLeave(keep == 0) { addComponent(this); }

// Each listed component loses the reference it gained when added and is deleted at zero. The state
// itself is the exception, since it is in its own lists. Clearing the manager's pointers to this
// state stops the manager using it after deletion.
GameState::~GameState() {
    for (GameStateComponent* c : updateList)
        if (--c->references == 0 && c != this) delete c;
    if (manager) {
        if (manager->previous == this) manager->previous = nullptr;
        if (manager->current == this) manager->current = nullptr;
        if (manager->next == this) manager->next = nullptr;
    }
}

// Visits a copy of the list so callbacks may add or remove components. The extra reference on each
// copied entry keeps a component removed during the walk alive until the end. An entry is called
// only while it is still in the live list, and components added during the walk are not visited.
// Up to 32 entries are copied to the stack without allocating.
template <class F> void GameState::walk(const ComponentList& list, F f) {
    constexpr size_t inlineCount = 32;
    GameStateComponent* inlineSnapshot[inlineCount];
    ComponentList heapSnapshot;
    GameStateComponent** snapshot = inlineSnapshot;
    const size_t count = list.size();
    if (count > inlineCount) {
        heapSnapshot = list;
        snapshot = heapSnapshot.data();
    } else {
        std::copy(list.begin(), list.end(), snapshot);
    }
    for (size_t i = 0; i < count; ++i) ++snapshot[i]->references;
    for (size_t i = 0; i < count; ++i)
        if (std::find(list.begin(), list.end(), snapshot[i]) != list.end()) f(snapshot[i]);
    for (size_t i = 0; i < count; ++i) release(snapshot[i]);
}

// The state never deletes itself here, even at zero references.
void GameState::release(GameStateComponent* c) {
    if (--c->references == 0 && c != this) delete c;
}

// Tests only the update list; addComponent and removeComponent change both lists together.
bool GameState::isListed(const GameStateComponent* c) const {
    return std::find(updateList.begin(), updateList.end(), c) != updateList.end();
}

// There is no check for duplicates. Adding twice lists the component twice with two references,
// and each removeComponent undoes one. owner becomes the state that added it last.
void GameState::addComponent(GameStateComponent* c) {
    ++c->references;
    insertOrdered(updateList, c, &GameStateComponent::updateOrder);
    insertOrdered(drawList, c, &GameStateComponent::drawOrder);
    c->owner = this;
}

void GameState::removeComponent(GameStateComponent* c) {
    eraseFirst(drawList, c);
    // A reference is released only when the component was listed, so removing an unlisted one
    // leaves its count alone. Releasing may delete the component.
    if (eraseFirst(updateList, c)) release(c);
}

// The switch takes place at the manager's next update. A state without a manager returns null and
// changes nothing. Passing null requests that no state follow.
GameStateManager* GameState::changeState(GameState* state) {
    if (!manager) return nullptr;
    if (state) state->manager = manager;
    manager->next = state;
    return manager;
}

GameState* GameState::getPreviousState() const { return manager ? manager->previous : nullptr; }

// Input claims are reset first, so a component's claims last for one update pass.
void GameState::updateComponents() {
    inputTaken = 0;
    pressesTaken.clear();
    walk(updateList, [](GameStateComponent* c) { c->update(); });
}

// For example, change 3 on an empty vector grows it to four zeros before the buttons are ORed into
// entry 3.
void GameState::takePresses(size_t change, int32_t buttons) {
    if (change >= pressesTaken.size()) pressesTaken.resize(change + 1, 0);
    pressesTaken[change] |= buttons;
}

void GameState::drawComponents() {
    walk(drawList, [](GameStateComponent* c) { c->draw(); });
}

// ---- GameStateManager ----

void GameStateManager::setState(GameState* state) {
    if (state) state->manager = this;
    next = state;
}

// A switch runs end on the old state's components and carries those with persistent equal to 1
// into the next state. It then runs begin on the next state's components and deletes the old state
// if deleteOnLeave is set. The new state updates in the same call.
void GameStateManager::update() {
    if (next != current) {
        // The former previous state, unless it is still current or next, loses its manager, so its
        // changeState returns null.
        if (previous && previous != current && previous != next) previous->manager = nullptr;
        previous = current;
        GameState* old = current;
        if (old) old->walk(old->updateList, [](GameStateComponent* c) { c->end(); });
        // With no next state there is nothing to update this pass. Deleting old also nulls
        // previous when old's manager is this one, through its destructor.
        if (!next) {
            current = nullptr;
            if (old && old->deleteOnLeave) delete old;
            return;
        }
        // Each carried component gains a reference in the next state, so deleting old does not
        // delete it.
        if (old)
            // A kept component already listed in the next state (a switch back to a state it
            // came from) is not listed twice.
            for (GameStateComponent* c : ComponentList(old->updateList))
                if (c->persistent == 1 && !next->isListed(c)) next->addComponent(c);
        // incoming is held because a begin callback may call changeState and alter next. That
        // request is handled at the following update.
        GameState* incoming = next;
        incoming->walk(incoming->updateList, [](GameStateComponent* c) { c->begin(); });
        current = incoming;
        if (old && old->deleteOnLeave) delete old;
    }
    if (current) current->updateComponents();
}

void GameStateManager::draw() {
    if (current) current->drawComponents();
}

void GameStateManager::resize(const int32_t* size) {
    // resize and focus visit components in update order, not draw order.
    if (current) current->walk(current->updateList, [size](GameStateComponent* c) { c->resize(size); });
}

void GameStateManager::focus(bool focused) {
    if (current) current->walk(current->updateList, [focused](GameStateComponent* c) { c->focus(focused); });
}

} // namespace lumtar
