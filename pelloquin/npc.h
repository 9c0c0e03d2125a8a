#pragma once
// A non-player character: a human opponent standing in the world with a team of creatures of one element.
// It answers the player with short lines in a speech plate over its head, accepts a challenge by walking
// along the navigation mesh to a free arena, fields its creatures there, reacts to the battle's result,
// keeps its wins, losses and streak, takes back what is left on the board and walks home. While it stands
// it blinks, moves its eyes and turns its head towards the acting creature of its battle, the camera when
// near, or idle points in front of it.
//
// It owns its team (the creatures off the board), its placement record, its path follower and its speech
// plate record. Without a navigation mesh it cannot walk: it fields its creatures where it stands.

#include "lumtar/core/math.h"
#include "lumtar/render/object.h"

#include "teamplacement.h"

#include <memory>
#include <vector>

namespace lumtar {
class AnimationController;
class Mesh;
class NavMesh;
class PathFollower;
} // namespace lumtar

class Arena;
class Creature;
class InfoPlateManager;
struct InfoPlate;

// Every line a character says.
namespace lines {
constexpr const char* Placing = "Place your creatures on your side of the board";
constexpr const char* PlacingStarted = "Select a creature and give an order to start the battle";
constexpr const char* Battle = "Lets do this";
constexpr const char* Finished = "It was a good battle";
constexpr const char* FirstCreature =
    "Very nice. You can store them in your inventory.\nBattles use up to three.";
constexpr const char* NoCreatures = "Find some creatures if you want to play";
constexpr const char* TeamGone = "You took all my creatures, What more do you want?";
constexpr const char* NoFreeArena = "Finish your current battle first";
constexpr const char* TooWeak = "You are too weak.\nGain more experience before challenging me";
constexpr const char* TooTough = "Your creatures are too tough. I'm not losing again";
constexpr const char* Rematch = "Rematch! I'll get you this time";
constexpr const char* Accepted = "Challenge Accepted!\nFollow me.";
constexpr const char* Thanks = "Thanks.";
constexpr const char* LastLoss = "You finally beat me.\nThanks for playing";
constexpr const char* Loss = "Nooo. I guess you win one of my creatures";
constexpr const char* Win =
    "Hah, you lose.\nI get to keep one of your creatures\nLeave one on the table for me";
constexpr const char* Stalemate = "Bah, Stalemate";
constexpr const char* Ready = "Ready!";
constexpr const char* All[] = {Placing,  PlacingStarted, Battle,  Finished, FirstCreature, NoCreatures,
                               TeamGone, NoFreeArena,    TooWeak, TooTough, Rematch,       Accepted,
                               Thanks,   LastLoss,       Loss,    Win,      Stalemate,     Ready};
} // namespace lines

class NPC : public lumtar::Object {
public:
    LUMTAR_OBJECT_TYPE(NPC, lumtar::Object)

    static constexpr int MaxRank = 5;
    // The most creatures a team holds: far more than battles give a character in play (five, and
    // the player's forfeits), and what a save can hold for every character.
    static constexpr size_t MaxTeam = 100;

    // Drawn from "human.lm" with one of its hair meshes and sometimes a hat. Enabled.
    explicit NPC(InfoPlateManager* plates);
    ~NPC() override;

    // Five creatures of the element (any when null) of ranks k and k + 1, k limited to 0..5; none when
    // the definitions have no such creature.
    void generateTeam(const script::Variable& definitions, int rank, const char* element);
    // A layout's "rank" text as a rank: its integer, limited to 0..5 (0 for none).
    static int parseRank(const char* text);
    // Home is where it stands now. Either may be null.
    void setNavigation(const lumtar::NavMesh* navMesh, const lumtar::Mesh* walkMesh);
    // The player talks to it: the inventory's creature count, the creature in the hand and the highest
    // whole rank in the inventory.
    void talk(int count, Creature* held, int playerRank);
    // The arena's state changed: the result, or the reset that sends it home.
    void onArenaState();
    // Shows the text in the speech plate for that long; the plate takes the height of the text's
    // lines, growing upwards from its point.
    void say(const char* text, float seconds);
    // Its battle was ended from outside (a load): unbound, it walks home without a word.
    void leaveArena();
    // A creature left on the board joins its team, healed; with the team full it stays on the
    // ground, wild.
    void takeCreature(Creature* creature);
    void update(float dt) override;
    // The nearest idle arena of its world; null for none.
    Arena* findFreeArena() const;

    void lookAt(const lumtar::vec3& point, float dt);
    bool turnTowards(const lumtar::Quaternion& target, float rate, float dt);
    bool walkTowards(const lumtar::vec3& point, float speed, float dt);

    // "pos" and "yaw" away from home, "team", "arena" (an index of the arena list) when bound, and
    // "wins", "losses", "streak" when not 0.
    script::Variable writeRecord(const std::vector<Arena*>& arenas) const;
    // A position is taken only when it is one within reach of the navigation mesh, else the
    // character stands at home; a team takes its first MaxTeam creatures.
    void readRecord(const script::Variable& record, const std::vector<Arena*>& arenas);

    lumtar::vec3 homePosition;
    lumtar::Quaternion homeOrientation{1, 0, 0, 0};
    Arena* arena = nullptr;
    TeamPlacement placement;
    std::vector<Creature*> team; // owned
    lumtar::AnimationController* controller = nullptr;
    std::unique_ptr<lumtar::PathFollower> follower;
    const lumtar::Mesh* walkMesh = nullptr;
    InfoPlateManager* plates;
    InfoPlate* speech = nullptr;
    float speechTime = 0;
    lumtar::Quaternion lookRotation{1, 0, 0, 0};
    lumtar::vec3 lookTarget;
    float lookTimer = 0;
    float lookWeight = 0;
    float blinkTimer = 0;
    float eyeTimer = 0;
    int wins = 0;
    int losses = 0;
    int streak = 0;
    int rank = 0;

private:
    void challenge(Arena* free);
    void goTo(const lumtar::vec3& point);
    // Bound and arrived with its creatures still in its team: "Ready!", and they take the board.
    void placeWhenArrived();
    void releaseSpeech();
    void moveEyes();
    void chooseLookTarget(float dt);
    void setMovementSpeed(float speed);
};
