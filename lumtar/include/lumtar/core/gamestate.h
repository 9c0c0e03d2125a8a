#pragma once
// Game states and their components.
//
// All per-frame work is done by components. A game state is itself a component that holds the
// components of one state of the program in two ordered lists (by update order and by draw order;
// equal orders keep the order of addition). The manager switches states at the start of an update
// and fans update, draw, resize and focus out to the current state's components.
//
// Components are shared by plain reference counts: a component lives while some state's lists hold
// it. Walking a list is safe against components that add or remove components meanwhile: the walk
// visits the components listed when it began that are still listed, and a component removed during
// the walk is deleted only when the walk ends.

#include <cstddef>
#include <cstdint>
#include <vector>

namespace lumtar {

class GameState;
class GameStateManager;

class GameStateComponent {
public:
    virtual ~GameStateComponent() = default;

    // Its state becomes current.
    virtual void begin() {}
    // Its state stops being current, also when the game ends.
    virtual void end() {}
    virtual void update() = 0;
    virtual void draw() = 0;
    // The window's client size changed; size points to the width then the height.
    virtual void resize(const int32_t* size) { (void)size; }
    // The window gained or lost the keyboard focus.
    virtual void focus(bool focused) { (void)focused; }

    GameState* owner = nullptr; // the state that added it last
    int32_t persistent = 0;     // 1: moves to the next state on a switch
    int32_t references = 0;     // state lists holding it
    int32_t updateOrder = 0;
    int32_t drawOrder = 0;

protected:
    GameStateComponent(int updateOrder = 0, int drawOrder = 0, int persistent = 0)
        : persistent(persistent), updateOrder(updateOrder), drawOrder(drawOrder) {}
};

class GameState : public GameStateComponent {
public:
    // Input claimed by components earlier in the update pass.
    enum InputTaken : int32_t { KeysTaken = 1, MouseTaken = 2, WheelTaken = 4, ConsoleOpen = 32 };

    // keep 0: the manager deletes the state when it stops being current.
    explicit GameState(int keep = 0);
    // Releases its components and leaves its manager.
    ~GameState() override;
    GameState(const GameState&) = delete;
    GameState& operator=(const GameState&) = delete;

    void update() override {}
    void draw() override {}
    virtual void setPaused(bool value) { paused = value; }

    void addComponent(GameStateComponent* component);
    // Takes out the first occurrence and releases it (deleted at 0, unless it is this state).
    void removeComponent(GameStateComponent* component);
    // The given state (or null: the end of the game) becomes the manager's next state.
    GameStateManager* changeState(GameState* state);
    GameState* getPreviousState() const;

    // Clears what earlier components took, then updates every component in update order.
    void updateComponents();
    void drawComponents();

    // The mouse presses of this update that a component took (a window's widget, an editor tool),
    // one mask of buttons for each of the input's button changes, in order
    // (Input::getButtonChanges). Later components leave such a press alone, and its button until
    // it is let go.
    void takePresses(size_t change, int32_t buttons);
    int32_t getPressesTaken(size_t change) const {
        return change < pressesTaken.size() ? pressesTaken[change] : 0;
    }

    const std::vector<GameStateComponent*>& getUpdateList() const { return updateList; }
    const std::vector<GameStateComponent*>& getDrawList() const { return drawList; }
    bool isListed(const GameStateComponent* component) const;

    bool paused = false;
    GameStateManager* manager = nullptr;
    int32_t inputTaken = 0;
    bool deleteOnLeave = false;

private:
    friend class GameStateManager;
    // Calls f on the components of a list as described at the top of this file.
    template <class F> void walk(const std::vector<GameStateComponent*>& list, F f);
    void release(GameStateComponent* component);

    std::vector<GameStateComponent*> updateList;
    std::vector<GameStateComponent*> drawList;
    std::vector<int32_t> pressesTaken;
};

class GameStateManager {
public:
    // The state (or null) becomes the next state; the switch happens at the next update.
    void setState(GameState* state);
    // No next state: the current state ends at the next update and the game stops.
    void clearNextState() { next = nullptr; }
    GameState* getState() const { return current; }
    bool hasState() const { return current || next; }

    // The switch, if any, then the update pass of the current state.
    void update();
    void draw();
    void resize(const int32_t* size);
    void focus(bool focused);

    GameState* current = nullptr;
    GameState* next = nullptr;
    GameState* previous = nullptr;
};

} // namespace lumtar
