// The particle editor through its GUI: the graph built from a system, nodes dragged from the type
// lists, links made and removed with the mouse and what they change in the live system, saving,
// the property panel and the shared gradient and graph windows.
#include "lumtar/editor/particleeditor.h"

#include "lumtar/editor/colourpicker.h"
#include "lumtar/editor/curveboxes.h"
#include "lumtar/gui/button.h"
#include "lumtar/gui/label.h"
#include "lumtar/gui/listbox.h"
#include "lumtar/gui/popup.h"
#include "lumtar/gui/root.h"
#include "lumtar/gui/spinbox.h"
#include "lumtar/gui/tabbedpane.h"
#include "lumtar/gui/textbox.h"
#include "lumtar/gui/window.h"
#include "lumtar/particles/affector.h"
#include "lumtar/particles/definition.h"
#include "lumtar/particles/emitter.h"
#include "lumtar/particles/event.h"
#include "lumtar/particles/renderdata.h"
#include "lumtar/particles/system.h"
#include "support/capture.h"
#include "support/editorhost.h"
#include "support/glcontext.h"

#include <gtest/gtest.h>

#include <fstream>
#include <sstream>
#include <string>
#include <vector>

using namespace lumtar;
using namespace lumtar::test;
using editor::ParticleEditor;
using editor::ParticleNode;
using nodegraph::Node;

namespace {

// A root emitter with render data, two affectors and an event aimed at a second emitter; and a
// system of two root emitters, the second without render data.
const char* Fire = R"(system = {
	emitters[] = {
		particle = {
			type = "SpriteRenderer"
			material = "spark"
		}
		affectors[] = {
			type = "DragForce"
		}
		affectors[] = {
			type = "UniformScale"
		}
		events[] = {
			target = {
				type = "RingEmitter"
			}
			type = "Death"
		}
		type = "PointEmitter"
		rate = 5
	}
}
)";

const char* Pair = R"(system = {
	emitters[] = {
		particle = {
			type = "SpriteRenderer"
		}
		type = "PointEmitter"
	}
	emitters[] = {
		type = "BoxEmitter"
	}
}
)";

// Each test gets a fresh EditorHost holding both systems under data/, made only after a GL context
// is required, and the particle editor tool it provides.
struct Editor : ::testing::Test {
    void SetUp() override {
        LUMTAR_REQUIRE_GL();
        host =
            std::make_unique<EditorHost>(EditorHost::Files{{"data/fire.pt", Fire}, {"data/pair.pt", Pair}});
        host->show();
        tool = host->tool<editor::ParticleEditorComponent>();
        ASSERT_NE(tool, nullptr);
    }

    ParticleEditor* open(const char* name) {
        const std::string path = std::string("data/") + name;
        // Returns null when the tool opens no window for the asset.
        gui::Widget* window = tool->openAsset(editor::Asset(editor::ParticleResource, name, path.c_str()));
        if (!window) return nullptr;
        // The graphs' rightmost column starts at x = 480, so the window needs room beyond that.
        window->setSize(880, 600); // room for the fixtures' graphs
        // The editor wanted is the one whose system is the one the resource list finds under the
        // name. release is called on that system before the editor is returned; null if no editor
        // matches.
        for (ParticleEditor* e : tool->getEditors())
            if (e->getSystem() == host->resources->particleSystems.find(name)) {
                host->resources->particleSystems.release(e->getSystem());
                return e;
            }
        return nullptr;
    }

    static std::vector<ParticleNode*> nodes(ParticleEditor* e) {
        std::vector<ParticleNode*> all;
        // A node that is not a ParticleNode becomes null in the list.
        for (Node* n : e->getNodeEditor()->getNodes()) all.push_back(cast<ParticleNode>(n));
        return all;
    }
    static ParticleNode* nodeOf(ParticleEditor* e, const particle::Object* object) {
        // Linear search by object pointer; null when no node shows the object.
        for (ParticleNode* n : nodes(e))
            if (n->object == object) return n;
        return nullptr;
    }
    static Point centre(const gui::Widget* w) { return EditorHost::centreOf(w); }

    void drag(Point from, Point to) { host->drag(from, to); }
    // Drags a link from the output of one node to the input of another.
    void link(Node* from, Node* to) {
        // A link always runs from output connector 0 to input connector 0, the drag going from one
        // connector's centre to the other.
        drag(centre(from->getConnectorWidget(nodegraph::Output, 0)),
             centre(to->getConnectorWidget(nodegraph::Input, 0)));
    }

    // The rows of the property panel by their label.
    gui::Widget* row(ParticleEditor* e, const char* label) {
        gui::Widget* panel = e->getWindow()->findWidget("properties");
        // Child 0 of each row is taken as its label; rows whose child 0 is not a Label are
        // skipped, and null comes back when no label matches.
        for (int i = 0; gui::Widget* r = panel->getWidget(i); ++i)
            if (auto* l = cast<gui::Label>(r->getWidget(0)); l && std::string(l->getCaption()) == label)
                return r;
        return nullptr;
    }
    // Clicking the node's text selects it, which rebuilds the property panel for its object.
    void select(ParticleNode* node) { host->click(centre(node->getTextPart())); }
    // Gives the first root emitter of fire.pt the colour keys and opens its gradient in the
    // gradient window; the emitter.
    particle::Emitter* openColourGradient(ParticleEditor* e, std::vector<particle::Gradient::Key> keys) {
        particle::Emitter* root = e->getSystem()->getEmitters()[0];
        // The keys are set before the node is selected, so the panel and the gradient window are
        // built from them.
        root->colour.keys = std::move(keys);
        select(nodeOf(e, root));
        // The colour row's editor is its child 1; it is clicked only if it is a GradientBox, and
        // callers assert rowBox before relying on the window.
        rowBox = cast<editor::GradientBox>(row(e, "colour")->getWidget(1));
        if (rowBox) host->click(centre(rowBox));
        return root;
    }

    // Null until openColourGradient finds the colour row's box.
    editor::GradientBox* rowBox = nullptr;

    std::unique_ptr<EditorHost> host;
    editor::ParticleEditorComponent* tool = nullptr;
};

std::string readFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream text;
    // Copies the whole file byte for byte; an unopened file gives an empty string.
    text << in.rdbuf();
    return text.str();
}

} // namespace

TEST_F(Editor, TheGraphStandsInColumnsOf180AndRowsOf50) {
    ParticleEditor* e = open("fire.pt");
    ASSERT_NE(e, nullptr);
    particle::System* system = e->getSystem();
    particle::Emitter* root = system->getEmitters()[0];
    // Columns sit 180 apart (120, 300, 480) and rows 50 apart (50, 100, 150, 200). The system node
    // stands alone at x = 20, and an event's target takes the event's row (200) one column further
    // on.
    const std::vector<std::pair<const particle::Object*, Point>> expected = {
        {system, {20, 50}},
        {root, {120, 50}},
        {root->getRenderData(), {300, 50}},
        {root->affectors[0], {300, 100}},
        {root->affectors[1], {300, 150}},
        {root->events[0], {300, 200}},
        {root->events[0]->target, {480, 200}},
    };
    ASSERT_EQ(nodes(e).size(), expected.size());
    for (const auto& [object, at] : expected) {
        ParticleNode* n = nodeOf(e, object);
        ASSERT_NE(n, nullptr);
        EXPECT_EQ(n->getPosition(), at) << n->objectType;
    }
    EXPECT_EQ(nodeOf(e, root)->objectType, "PointEmitter");
    // The system node is the one node that cannot be deleted.
    EXPECT_FALSE(nodeOf(e, system)->deletable);
    auto* window = cast<gui::Window>(e->getWindow());
    EXPECT_STREQ(window->getCaption(), "Particle Editor - fire.pt");
    // Opening it again raises the same window; another system's window cascades off it.
    EXPECT_EQ(open("fire.pt"), e);
    ParticleEditor* second = open("pair.pt");
    ASSERT_NE(second, nullptr);
    const Point first = e->getWindow()->getPosition();
    // The first window opens 16 pixels right of and below the tool's template, and each further
    // window 16 more: second at first + (16, 16).
    EXPECT_EQ(first, (tool->getWindowTemplate()->getPosition() + Point{16, 16}));
    EXPECT_EQ(second->getWindow()->getPosition(), (first + Point{16, 16}));
}

TEST_F(Editor, RenderersListsRenderDataTypesThenEventTypesEachByName) {
    ParticleEditor* e = open("pair.pt");
    auto* list = e->getWindow()->findWidget<gui::Listbox>("renderers");
    std::vector<std::string> names;
    for (unsigned i = 0; i < list->getItemCount(); ++i) names.push_back(list->getItem(i).getText(0));
    // Render data types come first, then event types, each set in alphabetical order.
    EXPECT_EQ(names,
              (std::vector<std::string>{"InstanceRenderer", "QuadRenderer", "RibbonRenderer",
                                        "SpriteRenderer", "SpriteRendererQuads", "Death", "Spawn", "Timer"}));
}

TEST_F(Editor, ADragFromATypeListMakesOneNodeThatFollowsThePointer) {
    ParticleEditor* e = open("pair.pt");
    auto* tabs = e->getWindow()->findWidget<gui::TabbedPane>("types");
    // The type tabs have three pages, Emitters showing first; clicking tab 1 switches to
    // Affectors.
    ASSERT_EQ(tabs->getPageCount(), 3);
    EXPECT_STREQ(tabs->getCurrentPageName(), "Emitters");
    host->click(centre(tabs->getTab(1)));
    auto* list = e->getWindow()->findWidget<gui::Listbox>("affectors");
    ASSERT_STREQ(tabs->getCurrentPageName(), "Affectors");
    ASSERT_TRUE(tabs->getPage(1)->isVisible());
    const size_t before = nodes(e).size();
    const gui::Rect graph = e->getNodeEditor()->getAbsoluteRect();
    // The press lands 20 pixels in and 8 down inside the affector list, on its first item.
    const Point item{list->getAbsoluteRect().x + 20, list->getAbsoluteRect().y + 8};
    const Point inside{graph.x + 200, graph.y + 300}, back{item.x, item.y + 10};
    host->moveTo(item);
    host->press(1);
    // The pointer enters the graph, goes back over the list and enters again, yet only one node is
    // made; it then follows the pointer to 40 pixels right of the entry point.
    for (Point at : {inside, back, Point{inside.x + 40, inside.y}}) host->moveTo(at);
    ASSERT_EQ(nodes(e).size(), before + 1);
    ParticleNode* made = nodes(e).back();
    EXPECT_EQ(made->kind, ParticleEditor::AffectorNode);
    EXPECT_EQ(centre(made), (Point{inside.x + 40, inside.y}));
    host->release(1);
    // Releasing the button clears the list's selection, and the node stays.
    EXPECT_EQ(list->getSelectionSize(), 0u);
    EXPECT_EQ(nodes(e).size(), before + 1);
    // Linked to an emitter, the new affector joins it.
    particle::Emitter* box = e->getSystem()->getEmitters()[1];
    link(nodeOf(e, box), made);
    // Linking an emitter's output to an affector node adds that affector to the emitter.
    ASSERT_EQ(box->affectors.size(), 1u);
    EXPECT_EQ(box->affectors[0], made->object);
    EXPECT_TRUE(e->isModified());
    // The same link dropped again changes nothing.
    link(nodeOf(e, box), made);
    EXPECT_EQ(box->affectors.size(), 1u);
    // The repeated link adds neither a second affector nor a second link.
    EXPECT_EQ(made->countLinks(nodegraph::Input, 0), 1);
}

TEST_F(Editor, LinksChangeTheLiveSystem) {
    ParticleEditor* e = open("fire.pt");
    particle::System* system = e->getSystem();
    particle::Emitter* root = system->getEmitters()[0];
    particle::Emitter* target = system->getEmitters()[1];
    // The ring emitter is reached only through the death event, so it starts event-only.
    ASSERT_TRUE(target->eventOnly);
    e->getWindow()->setSize(960, 600);        // room beside the type tabs for the target's node
    nodeOf(e, target)->setPosition(400, 260); // where the graph shows it

    // The system node linked to the event's target makes it a root emitter, not a second copy.
    {
        // CaptureStdout collects what the link prints, such as the warning that no particle
        // manager is set.
        CaptureStdout output;
        link(nodeOf(e, system), nodeOf(e, target));
        EXPECT_NE(
            output.stop().find("Particle Manager not set - existing particle systems will not update\n"),
            std::string::npos);
    }
    EXPECT_FALSE(target->eventOnly);
    // The emitter count stays at 2: the target turns into a root emitter in place.
    EXPECT_EQ(system->getEmitters().size(), 2u);

    // A second render data on the emitter replaces the first, which leaves the system.
    particle::RenderData* old = root->getRenderData();
    // A new render data is made from its definition's factory and given a node by hand.
    auto* fresh = particle::findDefinition<particle::RenderData>("QuadRenderer")->factory();
    ParticleNode* freshNode = e->addNodeWidget(ParticleEditor::RenderDataNode, "QuadRenderer", fresh);
    freshNode->setPosition(300, 300);
    link(nodeOf(e, root), freshNode);
    EXPECT_EQ(root->getRenderData(), fresh);
    EXPECT_EQ(nodeOf(e, old)->countLinks(nodegraph::Input, 0), 0);
    // The replaced render data loses its input link and is gone from the system's list.
    EXPECT_EQ(std::count(system->getRenderData().begin(), system->getRenderData().end(), old), 0);

    // The root link of an emitter that an event still reaches leaves it in the system, event-only.
    nodegraph::NodeEditor* graph = e->getNodeEditor();
    // Unlinking goes straight through the node editor, not by mouse.
    graph->unlink(nodeOf(e, system), 0, nodeOf(e, target), 0);
    EXPECT_TRUE(target->eventOnly);
    // The event still reaches the target, so it stays owned by the system as event-only.
    EXPECT_EQ(target->owner, system);
    // Without the event's link it leaves the system.
    graph->unlink(nodeOf(e, root->events[0]), 0, nodeOf(e, target), 0);
    EXPECT_EQ(target->owner, nullptr);
    // Cutting the event's link removes the target from the system and also drops the now
    // targetless event from root.
    EXPECT_EQ(root->events.size(), 0u);

    // An event without a target joins no emitter until it gets one.
    auto* spawn = particle::findDefinition<particle::Event>("Spawn")->factory();
    ParticleNode* spawnNode = e->addNodeWidget(ParticleEditor::EventNode, "Spawn", spawn);
    spawnNode->setPosition(300, 400);
    link(nodeOf(e, root), spawnNode);
    // Linked to the emitter without a target, the event is not added to it.
    EXPECT_EQ(root->events.size(), 0u);
    link(spawnNode, nodeOf(e, target));
    ASSERT_EQ(root->events.size(), 1u);
    EXPECT_EQ(spawn->target, target);
    // Once the event has a target, it joins root and its target joins the system as event-only.
    EXPECT_EQ(target->owner, system);
    EXPECT_TRUE(target->eventOnly);
}

TEST_F(Editor, DeletingANodeUnlinksItAndDeletesItsObject) {
    ParticleEditor* e = open("fire.pt");
    particle::Emitter* root = e->getSystem()->getEmitters()[0];
    particle::Affector* doomed = root->affectors[0];
    select(nodeOf(e, doomed));
    // A field of its panel holds the focus while the node goes.
    gui::Widget* amount = row(e, "amount");
    ASSERT_NE(amount, nullptr);
    // The amount row's field (child 1) takes the focus before the delete.
    host->click(centre(amount->getWidget(1)));
    e->getNodeEditor()->deleteSelected();
    // The affector leaves root (2 to 1), its node goes and the property panel is emptied.
    EXPECT_EQ(root->affectors.size(), 1u);
    EXPECT_EQ(nodeOf(e, doomed), nullptr);
    EXPECT_EQ(e->getWindow()->findWidget("properties")->getWidget(0), nullptr);
    host->click({5, 5});
    // The system node stays.
    e->getNodeEditor()->getNodes()[0]->setSelected(true);
    e->getNodeEditor()->deleteSelected();
    EXPECT_EQ(nodes(e)[0]->kind, ParticleEditor::SystemNode);
}

TEST_F(Editor, SavingWritesTheSystemAndAFailedSaveKeepsTheMark) {
    ParticleEditor* e = open("fire.pt");
    std::vector<std::pair<std::string, bool>> told;
    host->editor->addAssetListener([&](const editor::Asset& a, bool modified) {
        // Records each notification as an asset name (empty when it has none) and its modified
        // flag.
        told.push_back({a.getName() ? a.getName() : "", modified});
    });
    particle::Emitter* root = e->getSystem()->getEmitters()[0];
    select(nodeOf(e, root));
    auto* limit = cast<gui::Spinbox>(row(e, "limit")->getWidget(1));
    limit->setValue(77, true);
    limit->setValue(78, true);
    EXPECT_EQ(root->limit, 78);
    // Two edits send only one notification, on the change to modified.
    EXPECT_EQ(told, (std::vector<std::pair<std::string, bool>>{{"fire.pt", true}}));

    // A save into a folder that does not exist fails and keeps the modified mark.
    EXPECT_FALSE(tool->save(editor::Asset(editor::ParticleResource, "fire.pt", "data/missing/fire.pt")));
    EXPECT_TRUE(e->isModified());
    ASSERT_TRUE(tool->save(editor::Asset(editor::ParticleResource, "fire.pt", "data/fire.pt")));
    EXPECT_FALSE(e->isModified());
    EXPECT_EQ(told.back(), (std::pair<std::string, bool>{"fire.pt", false}));
    const std::string saved = readFile((host->folder.path() / "data/fire.pt").string());
    // The file holds exactly writeSystem's text, with the limit line indented by two tabs.
    EXPECT_EQ(saved, particle::writeSystem(*e->getSystem()));
    EXPECT_NE(saved.find("\t\tlimit = 78\n"), std::string::npos);

    // Saving every modified system writes each to its file in the index.
    limit->setValue(79, true);
    CaptureStdout output;
    tool->saveAll();
    // The first call saves fire.pt and prints one "Saved" line at the start; the second finds
    // nothing modified, so no further "Saved" line follows a newline.
    tool->saveAll(); // nothing left to save
    const std::string said = output.stop();
    EXPECT_EQ(said.find("Saved data/fire.pt\n"), 0u) << said;
    EXPECT_EQ(said.find("\nSaved "), std::string::npos) << said;
    EXPECT_FALSE(e->isModified());
    EXPECT_NE(readFile((host->folder.path() / "data/fire.pt").string()).find("\t\tlimit = 79\n"),
              std::string::npos);
}

TEST_F(Editor, ThePanelListsInheritedPropertiesFirstWithLabelsOfOneWidth) {
    ParticleEditor* e = open("fire.pt");
    CaptureStdout output;
    select(nodeOf(e, e->getSystem()->getEmitters()[0]));
    const std::string printed = output.stop();
    // Selecting prints a header with the type name, then lines such as "Value rate : 5".
    EXPECT_EQ(printed.find("-- Node selected: PointEmitter --\n"), 0u);
    EXPECT_NE(printed.find("Value rate : 5\n"), std::string::npos);
    gui::Widget* panel = e->getWindow()->findWidget("properties");
    // Child 0 of the panel is the type label; each later child is a row with a label and an
    // editor.
    EXPECT_STREQ(cast<gui::Label>(panel->getWidget(0))->getCaption(), "PointEmitter");
    std::vector<std::string> labels;
    int width = -1, widest = 0;
    bool same = true;
    for (int i = 1; gui::Widget* r = panel->getWidget(i); ++i) {
        auto* label = cast<gui::Label>(r->getWidget(0));
        labels.push_back(label->getCaption());
        if (width >= 0 && label->getWidth() != width) same = false;
        width = label->getWidth();
        widest = std::max(widest, label->getPreferredSize({}).x);
    }
    // The inherited emitter properties come first, in this order, then the point emitter's own.
    EXPECT_EQ(labels, (std::vector<std::string>{"start", "limit", "count", "inheritVelocity", "rate", "scale",
                                                "life", "mass", "colour", "cone", "velocity"}));
    // Every row label is given the same width, of at least 8.
    EXPECT_TRUE(same);
    EXPECT_GE(width, 8);
}

TEST_F(Editor, TheModeButtonTurnsAConstantIntoARandomPairAndAGraph) {
    ParticleEditor* e = open("fire.pt");
    particle::Emitter* root = e->getSystem()->getEmitters()[0];
    select(nodeOf(e, root));
    gui::Widget* rate = row(e, "rate");
    auto* mode = rate->findWidget<gui::Button>("mode");
    ASSERT_NE(mode, nullptr);
    EXPECT_STREQ(mode->getCaption(), "V");
    host->click(centre(mode));
    host->click(centre(e->getValueTypeMenu()->findWidget("random")));
    EXPECT_STREQ(mode->getCaption(), "R");
    // A constant 5 turned into a random pair starts as min 5 and max 5; the button shows "R"
    // instead of "V".
    EXPECT_EQ(root->rate.mode, particle::Value::Random);
    EXPECT_EQ(root->rate.min, 5);
    EXPECT_EQ(root->rate.max, 5);
    // Changing the first box stores both.
    cast<gui::SpinboxFloat>(rate->getWidget(1))->setValue(2, true);
    // The first box writes min, and max keeps 5.
    EXPECT_EQ(root->rate.min, 2);
    EXPECT_EQ(root->rate.max, 5);

    host->click(centre(mode));
    host->click(centre(e->getValueTypeMenu()->findWidget("graph")));
    EXPECT_EQ(root->rate.mode, particle::Value::Curve);
    auto* edit = cast<gui::Button>(rate->getWidget(1));
    ASSERT_NE(edit, nullptr);
    EXPECT_STREQ(edit->getCaption(), "Edit");
    // In graph mode, child 1 of the row is an "Edit" button and the mode button moves to child 2.
    EXPECT_EQ(rate->getWidget(2), mode);

    // The graph window edits the curve: a dragged point shows in x and y and reaches the property.
    host->click(centre(edit));
    gui::Widget* window = host->gui().getWidget("grapheditor");
    ASSERT_TRUE(window->isVisible());
    auto* box = window->findWidget<editor::GraphBox>("graph");
    const particle::Graph::Key first = box->graph.keys[0];
    const Point at = box->pixelOf(first.t, first.v);
    const Point origin{box->getAbsoluteRect().x, box->getAbsoluteRect().y};
    // The first key is dragged 30 pixels right and 20 up from its pixel in the graph box.
    drag(origin + at, origin + at + Point{30, -20});
    auto* x = window->findWidget<gui::SpinboxFloat>("x");
    auto* y = window->findWidget<gui::SpinboxFloat>("y");
    EXPECT_EQ(x->getValue(), box->graph.keys[size_t(box->selected)].t);
    EXPECT_EQ(y->getValue(), box->graph.keys[size_t(box->selected)].v);
    ASSERT_TRUE(root->rate.graph);
    // The property's graph gets the box's key count, and its last key lies past t = 0.
    EXPECT_EQ(root->rate.graph->keys.size(), box->graph.keys.size());
    EXPECT_GT(root->rate.graph->keys.back().t, 0);

    // Choosing "Value" for a graph stores 0.
    host->click(centre(mode));
    host->click(centre(e->getValueTypeMenu()->findWidget("value")));
    EXPECT_EQ(root->rate.mode, particle::Value::Constant);
    // Leaving a graph for a constant stores 0, not a value from the curve.
    EXPECT_EQ(root->rate.min, 0);
}

TEST_F(Editor, LeavingAResourceBoxCommitsItsText) {
    ParticleEditor* e = open("fire.pt");
    particle::RenderData* sprite = e->getSystem()->getEmitters()[0]->getRenderData();
    select(nodeOf(e, sprite));
    auto* material = cast<gui::Textbox>(row(e, "material")->getWidget(1));
    ASSERT_NE(material, nullptr);
    EXPECT_STREQ(material->getText(), "spark");
    host->click(centre(material));
    material->setText("ember");
    // Clicking at (5, 700), off the box, commits the typed text.
    host->click({5, 700});
    EXPECT_EQ(sprite->material, "ember");
}

TEST_F(Editor, TheGradientWindowEditsTheRowsGradient) {
    ParticleEditor* e = open("fire.pt");
    particle::Emitter* root = openColourGradient(e, {{0, 0xFF102030}, {1, 0x80FFFFFF}});
    ASSERT_NE(rowBox, nullptr);
    gui::Widget* window = host->gui().getWidget("gradienteditor");
    ASSERT_TRUE(window->isVisible());
    auto* colour = window->findWidget<gui::Textbox>("colour");
    auto* key = window->findWidget<gui::SpinboxFloat>("key");
    // Key 0 is selected first: its colour reads "#FF102030" and its position 0; the max label
    // shows the last key's t, 1.
    EXPECT_STREQ(colour->getText(), "#FF102030");
    EXPECT_EQ(key->getValue(), 0);
    EXPECT_STREQ(window->findWidget<gui::Label>("max")->getCaption(), "1");

    const struct {
        const char* typed;
        uint32_t colour;
        const char* shown;
    } texts[] = {
        {"#00FF00", 0xFF00FF00, "#00FF00"},
        {"80FF0000", 0x80FF0000, "80FF0000"},
        {"xyz", 0x80FF0000, "#80FF0000"},
    };
    for (const auto& t : texts) {
        colour->setText(t.typed);
        colour->eventCommit(colour);
        EXPECT_EQ(root->colour.keys[0].colour, t.colour) << t.typed;
        EXPECT_STREQ(colour->getText(), t.shown) << t.typed;
    }
    // Key 0 moved past key 1: the keys swap and the range follows.
    key->setValue(2, true);
    ASSERT_EQ(root->colour.keys.size(), 2u);
    EXPECT_EQ(root->colour.keys[1].t, 2);
    EXPECT_EQ(root->colour.keys[1].colour, 0x80FF0000u);
    EXPECT_STREQ(window->findWidget<gui::Label>("min")->getCaption(), "1");
    EXPECT_STREQ(window->findWidget<gui::Label>("max")->getCaption(), "2");
    EXPECT_EQ(rowBox->max, 2);
}

// The swatch opens the colour popup below itself on the key's colour; drags in its picker give
// the selected key a new colour, the opaque one included, whose alpha byte tops the packing.
TEST_F(Editor, TheSwatchPicksTheSelectedKeysColour) {
    ParticleEditor* e = open("fire.pt");
    particle::Emitter* root = openColourGradient(e, {{0, 0x80102030}, {1, 0xFFFFFFFF}});
    gui::Widget* window = host->gui().getWidget("gradienteditor");
    gui::Widget* swatch = window->findWidget("swatch");
    host->click(centre(swatch));
    auto* popup = host->gui().getWidget<gui::Popup>("colourpopup");
    ASSERT_NE(popup, nullptr);
    ASSERT_TRUE(popup->isVisible());
    const gui::Rect below = swatch->getAbsoluteRect();
    // The popup's top left is the swatch's bottom left.
    EXPECT_EQ(popup->getAbsoluteRect().position(), Point(below.x, below.y + below.height));
    auto* picker = cast<gui::ColourPicker>(popup->getWidget(0));
    ASSERT_NE(picker, nullptr);
    EXPECT_EQ(picker->getSize(), Point(140, 100));
    // The picker opens on the key's red, green and blue (0x10, 0x20, 0x30) with alpha 1, though
    // the key's alpha byte is 0x80.
    EXPECT_EQ(picker->getColour(), Colour(0x10 / 255.0f, 0x20 / 255.0f, 0x30 / 255.0f, 1));

    auto* box = window->findWidget<editor::GradientBox>("gradient");
    const struct {
        int part; // the value strip, then the alpha strip, dragged past their bottoms
        uint32_t colour;
        const char* shown;
    } picks[] = {{1, 0xFF000000, "#FF000000"}, {2, 0x00000000, "#0"}};
    for (const auto& t : picks) {
        ASSERT_TRUE(popup->isVisible()) << t.shown;
        const gui::Rect strip = picker->getWidget(t.part)->getAbsoluteRect();
        drag({strip.x + strip.width / 2, strip.y + strip.height - 2},
             {strip.x + strip.width / 2, strip.y + 150});
        EXPECT_EQ(root->colour.keys[0].colour, t.colour) << t.shown;
        EXPECT_STREQ(window->findWidget<gui::Textbox>("colour")->getText(), t.shown);
        // The swatch shows the colour opaque: 0xFF000000 after both picks.
        EXPECT_EQ(swatch->getColour(), 0xFF000000u);
        EXPECT_EQ(box->getWidget(1)->getColour(), 0xFFFFFFFFu); // white marker on a dark key
    }
    EXPECT_TRUE(e->isModified());
}

// The shared windows serve the editor whose row opened them; once that editor closes, edits in
// them reach nothing.
TEST_F(Editor, ClosingTheEditorThatOpenedTheGradientWindowLeavesNothingBound) {
    ParticleEditor* a = open("fire.pt");
    ParticleEditor* b = open("pair.pt");
    ASSERT_NE(b, nullptr);
    particle::Emitter* root = a->getSystem()->getEmitters()[0];
    // b's window opened over a's, so a is raised before its node is selected.
    a->getWindow()->raise(); // over b's, which opened over it
    select(nodeOf(a, root));
    host->click(centre(row(a, "colour")->getWidget(1)));
    gui::Widget* window = host->gui().getWidget("gradienteditor");
    ASSERT_TRUE(window->isVisible());
    // The window's "_close" template widget closes a, leaving b as the only editor and hiding the
    // gradient window.
    host->click(centre(cast<gui::Window>(a->getWindow())->getTemplateWidget("_close")));
    EXPECT_EQ(tool->getEditors(), (std::vector<ParticleEditor*>{b}));
    EXPECT_FALSE(window->isVisible());
    auto* colour = window->findWidget<gui::Textbox>("colour");
    colour->setText("#123456");
    colour->eventCommit(colour);
    window->findWidget<gui::SpinboxFloat>("key")->setValue(0.5f, true);
    // Neither the committed colour nor the moved key reaches b.
    EXPECT_FALSE(b->isModified());
}
