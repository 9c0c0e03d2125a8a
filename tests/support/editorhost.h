#pragma once
// The scene editor over a game state in a temporary working folder, for the editor tests: the
// test's files are written there ("data/..." is the data folder the asset browser lists and the
// resources search), the window and input are fakes the test drives, and the pointer, buttons and
// keys reach the editor's gui::Root the way the game delivers them, one update at a time. The
// state also holds a scene component over a scene with a camera, which the editor finds.
// A GL test (the editor's GUI needs a context); the test starts with LUMTAR_REQUIRE_GL() as usual.
//
//     EditorHost host({{"data/rock.mat", "..."}});
//     host.editor->addFactory(...);       // tools of the test, before the first show
//     host.show();                        // F12 in one update
//     host.click(host.centreOf(widget));  // GUI coordinates, y from the top

#include "lumtar/core/gamestate.h"
#include "lumtar/core/math.h"
#include "lumtar/editor/sceneeditor.h"
#include "lumtar/render/camera.h"
#include "lumtar/render/scene.h"
#include "lumtar/resource/resources.h"
#include "support/fakeinput.h"
#include "support/tempdir.h"

#include <memory>
#include <string>
#include <utility>
#include <vector>

namespace gui {
class Button;
class Root;
class Widget;
} // namespace gui

namespace lumtar {
class SceneComponent;
}

namespace lumtar::test {

// The toolbar button of an editor GUI that shows the icon of the "editors" list, or null.
gui::Button* toolbarButtonOf(gui::Root& gui, const char* icon);
// The centre of a widget in GUI coordinates.
Point centreOf(const gui::Widget* widget);

class EditorHost {
public:
    static constexpr int Width = 1024, Height = 768;
    static constexpr int F12 = 0x58; // the scan code of the editor's toggle key
    using Files = std::vector<std::pair<std::string, std::string>>;

    explicit EditorHost(const Files& files = {});
    ~EditorHost();
    EditorHost(const EditorHost&) = delete;
    EditorHost& operator=(const EditorHost&) = delete;

    // One update in which the key (a set-1 scan code) goes down; it is let go in the next.
    void pressKey(int scanCode);
    // One update in which the keys go down and up, one after the other.
    void typeKeys(const std::vector<int>& scanCodes);
    void show() { pressKey(F12); }
    // One update with nothing new: the pointer rests.
    void update();
    // One update in which the pointer moves to the point (GUI coordinates, y down).
    void moveTo(Point point);
    // One update each: the button (1 left, 2 middle, 3 right) goes down, then up, where the
    // pointer is.
    void press(int button);
    void release(int button);
    void click(Point point, int button = 1);
    // One update in which the pointer is at the point and the button goes down and up there (a
    // quick click, a touchpad's tap).
    void quickClick(Point point, int button = 1);
    // A left drag from one point to another through their midpoint, one update per step.
    void drag(Point from, Point to);
    static Point centreOf(const gui::Widget* widget) { return test::centreOf(widget); }

    gui::Root& gui() const { return *editor->getGUI(); }
    gui::Button* toolbarButton(const char* icon) const { return toolbarButtonOf(gui(), icon); }
    // The first tool of the class, or null.
    template <typename T> T* tool() const {
        for (editor::EditorComponent* component : editor->getEditors())
            if (auto* found = dynamic_cast<T*>(component)) return found;
        return nullptr;
    }

private:
    // The GL context is made current first: the scene component draws as soon as it exists.
    struct Context {
        Context();
    } context;

public:
    TempDir folder;

private:
    // Writes the files before the resources index the folder.
    struct Written {
        Written(const TempDir& folder, const Files& files);
    } written;
    WorkingFolder working;

public:
    FakeInput input{Width, Height};
    std::unique_ptr<Resources> resources;
    Scene scene;
    Camera camera{60, float(Width) / Height, 0.1f, 100};
    GameState state{1};
    SceneComponent* sceneComponent = nullptr; // the state's
    editor::SceneEditor* editor = nullptr;    // the state's

private:
    Point pointer;
    int heldKey = 0;
};

} // namespace lumtar::test
