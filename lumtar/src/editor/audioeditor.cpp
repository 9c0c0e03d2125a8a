// The audio editor: its window, tree, property panel, context menus and test playback. The bank
// file it saves is written by soundbankwriter.cpp.
//
// Sections: items and names, the component, the tree, properties, adding, deleting and renaming,
// test playback, sound files.

#include "lumtar/editor/audioeditor.h"
#include "lumtar/audio/audio.h"
#include "lumtar/audio/object.h"
#include "lumtar/audio/soundbank.h"
#include "lumtar/audio/source.h"
#include "lumtar/audio/system.h"
#include "lumtar/core/directory.h"
#include "lumtar/editor/layouts.h"
#include "lumtar/editor/sceneeditor.h"
#include "lumtar/editor/variablewidget.h"
#include "lumtar/gui/button.h"
#include "lumtar/gui/combobox.h"
#include "lumtar/gui/label.h"
#include "lumtar/gui/listbox.h"
#include "lumtar/gui/popup.h"
#include "lumtar/gui/root.h"
#include "lumtar/gui/scrollbar.h"
#include "lumtar/gui/scrollpane.h"
#include "lumtar/gui/spinbox.h"
#include "lumtar/gui/tabbedpane.h"
#include "lumtar/gui/textbox.h"
#include "lumtar/gui/treeview.h"
#include "lumtar/render/camera.h"
#include "platform/fileops.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <string>

namespace editor {

using audio::Group;
using audio::Node;
using audio::Sound;
using audio::System;
using lumtar::HashMap;
using lumtar::Point;
using lumtar::String;

namespace {

// ---- Items and names -----------------------------------------------------------------------

const char* const DefaultNames[] = {"mixer",  "sound",       "group",    "random", "sequence",
                                    "switch", "attenuation", "variable", "enum",   "event"};
// Both tables are indexed by an item type's value: makeNode reads TreeIcons[type] and addItem
// reads DefaultNames[type]. Enum items share the variable icon.
const char* const TreeIcons[] = {"mixer",  "sound",       "folder",   "random",   "sequence",
                                 "switch", "attenuation", "variable", "variable", "event"};

// Qualified names made by renaming and by adding hold at most these many characters.
constexpr size_t MaxRenamedName = 255;
// MaxRenamedName limits renameItem and MaxAddedName limits addItem, both counted on the whole
// qualified name.
constexpr size_t MaxAddedName = 511;

// isSoundBank accepts this text: it skips the leading "<?" tag, and the next tag is <soundbank>.
const char* const NewBankText = "<?xml version='1.0'/>\n<soundbank>\n</soundbank>\n";

// Both tests rely on the type order. Objects are the range SoundItem..SwitchItem, and groups are
// GroupItem..SwitchItem, so a sound is an object but not a group.
bool isObjectType(int type) { return type >= AudioEditor::SoundItem && type <= AudioEditor::SwitchItem; }
bool isGroupType(int type) { return type >= AudioEditor::GroupItem && type <= AudioEditor::SwitchItem; }

// For example, "music.combat.loop" gives "loop", and a name without a dot is returned whole.
const char* afterLastDot(const char* name) {
    const char* dot = std::strrchr(name, '.');
    return dot ? dot + 1 : name;
}

// The variable index a drop-list row carries; -1 for none.
int rowValue(const gui::ListItem& row) {
    // Rows are added with an int in column 1. A row holding anything else reads as -1.
    if (const int* value = row.getValue(1).cast<int>()) return *value;
    return -1;
}

// The first name the table holds for the index, or null.
const char* nameOf(const HashMap<unsigned>* table, uint32_t index) {
    // The table is scanned linearly. When several names map to one index, the first one the
    // iteration reaches is returned. NoIndex and a null table give null.
    if (!table || index == AudioEditor::NoIndex) return nullptr;
    for (const auto& entry : *table)
        if (entry.value == index) return entry.key;
    return nullptr;
}

Node* nodeOf(System* system, uint32_t id) { return system ? system->findNode(id) : nullptr; }

Sound* soundOf(System* system, AudioEditor::Object key) {
    // Only a SoundItem key whose node really is of the sound kind yields a Sound. A stale or
    // mistyped key gives null instead of a wrong cast.
    Node* node = key.type == AudioEditor::SoundItem ? nodeOf(system, key.index) : nullptr;
    return node && node->kind == Node::SoundKind ? static_cast<Sound*>(node) : nullptr;
}

Group* groupOf(System* system, AudioEditor::Object key) {
    // Any node whose kind is not the sound kind counts as a group. The key must have a group type
    // as well.
    Node* node = isGroupType(key.type) ? nodeOf(system, key.index) : nullptr;
    return node && node->kind != Node::SoundKind ? static_cast<Group*>(node) : nullptr;
}

// Column 1 holds the index as unsigned, column 2 the icon name and column 3 the type as int. keyOf
// reads columns 1 and 3 back.
gui::TreeNode* makeNode(const char* name, uint32_t index, AudioEditor::Type type) {
    auto* node = new gui::TreeNode(name);
    node->setValue(1, gui::Any(index));
    node->setValue(2, TreeIcons[type]);
    node->setValue(3, gui::Any(int(type)));
    return node;
}

// A point of a widget in root coordinates.
Point rootPoint(gui::Widget* widget, const Point& local) {
    // The absolute rect's position is added to the local point. The popups are placed with points
    // converted this way.
    return widget->getAbsoluteRect().position() + local;
}

const char* orEmpty(const char* text) { return text ? text : ""; }

} // namespace

// ---- The component ---------------------------------------------------------------------------

System* AudioEditor::getSystem() {
    // Null both when no system exists and when audio runs threaded. The editor reads and writes
    // the system's records directly, so every path here treats threaded audio as if there were no
    // audio.
    System* system = audio::getSystem();
    return system && !audio::isThreaded() ? system : nullptr;
}

// Both popups are built in initialise from MenuBuilders and are deleted only here.
AudioEditor::~AudioEditor() {
    delete treeMenu;
    delete bankMenu;
}

void AudioEditor::initialise() {
    // The property rows' value class; a later registration of the name replaces the creator.
    gui::Root::widgetTypes()["VariableWidget"] = []() -> gui::Widget* { return new VariableWidget(); };
    gui::Root* root = editor->getGUI();
    if (const EmbeddedFile* icons = findEmbeddedFile("data/editor/audio.png"))
        editor->registerIcons("data/editor/audio.png", icons->bytes(), icons->size());
    window = loadLayout("audio.xml", embeddedText("audio.xml"));
    toggleButton = addToggleButton(window, "editors", "audio");
    if (!window) return;
    // The window starts hidden. activate shows it and raises it.
    window->setVisible(false);

    tree = window->findWidget<gui::TreeView>("objects");
    bankList = window->findWidget<gui::Listbox>("banks");
    auto* tabs = window->findWidget<gui::TabbedPane>("tabs");
    gui::Widget* page = tabs ? tabs->getPage(0) : nullptr;
    properties = page ? page->findWidget("objectdata") : nullptr;
    preview = window->findWidget("preview");
    if (tree) tree->eventSelected = [this](gui::TreeView*, gui::TreeNode* node) { showProperties(node); };
    setupPropertyEvents();
    // Without a usable system, the toggle button is disabled.
    if (toggleButton && !getSystem()) toggleButton->setEnabled(false);

    gui::MenuBuilder banks(root, "button");
    banks.addAction(nullptr, "New Soundbank", [] {});
    // A bank's name is the path it was loaded from.
    auto selectedBank = [this]() -> String {
        if (!bankList || bankList->getSelectionSize() == 0) return {};
        return String(bankList->getItem(bankList->getSelection().front()).getText(0));
    };
    // The Unload and Save entries are kept so that onBanksPressed can enable them only when a row
    // is under the pointer.
    unloadEntry = banks.addAction(nullptr, "Unload Soundbank", [this, selectedBank] {
        String bank = selectedBank();
        if (!bank.empty()) queueBank(false, bank.text());
    });
    saveEntry = banks.addAction(nullptr, "Save Soundbank", [selectedBank] {
        String bank = selectedBank();
        if (!bank.empty()) saveBank(bank.text());
    });
    bankMenu = banks.getPopup();

    gui::MenuBuilder items(root, "menuitem", "submenu");
    items.setIconList(root->getIconList("audioicons"));
    gui::MenuBuilder* add = items.addMenu("folder", "Add");
    const struct {
        const char* caption;
        const char* icon;
        Type type;
    } entries[] = {{"Mixer", "mixer", MixerItem},
                   {"Group", "folder", GroupItem},
                   {"Random", "random", RandomItem},
                   {"Sequence", "sequence", SequenceItem},
                   {"Switch", "switch", SwitchItem},
                   {"Sound", "sound", SoundItem},
                   {"Attenuation", "attenuation", AttenuationItem},
                   {"Variable", "variable", VariableItem},
                   {"Enum", "variable", EnumItem},
                   {"Event", "event", EventItem}};
    for (const auto& entry : entries) {
        Type type = entry.type;
        add->addAction(entry.icon, entry.caption, [this, type] { addItem(type); });
    }
    // Widget 0 of the popup is the "Add" submenu's entry. It is kept so that onTreePressed can
    // disable it while no bank is loaded.
    addEntry = items.getPopup()->getWidget(0);
    deleteEntry = items.addAction("delete", "Delete", [this] { deleteItem(); });
    treeMenu = items.getPopup();
    bindContextMenus();

    if (preview) {
        if (auto* play = preview->findWidget<gui::Button>("play"))
            play->eventPressed = [this](gui::Button*) { togglePreview(); };
    }
    // Every value row edits through its own widget; one list of variables serves them all.
    for (int r = 0; properties && properties->getWidget(r); ++r) {
        gui::Widget* row = properties->getWidget(r);
        for (int c = 0; row->getWidget(c); ++c) {
            auto* value = cast<VariableWidget>(row->getWidget(c));
            if (!value) continue;
            valueRows.push_back(value);
            // A changed value may now be bound to another variable, so the test panel's rows are
            // built again for the shown item.
            value->eventChanged = [this](audio::Value&) { setupSoundCaster(shown); };
            if (!value->getVariables()) continue;
            if (variableList)
                value->getVariables()->shareItems(variableList);
            else
                variableList = value->getVariables();
        }
    }
}

void AudioEditor::bindContextMenus() {
    if (bankList)
        bankList->eventMouseDown =
            Delegate<void(gui::Widget*, const Point&, int)>(this, &AudioEditor::onBanksPressed);
    if (tree)
        tree->eventMouseDown =
            Delegate<void(gui::Widget*, const Point&, int)>(this, &AudioEditor::onTreePressed);
}

void AudioEditor::onBanksPressed(gui::Widget*, const Point& point, int buttons) {
    // Only a buttons value of 4 opens the menu. The pressed row is selected, or the selection is
    // cleared, and that selection is what the actions read.
    if (buttons != 4 || !bankMenu) return;
    gui::ListItem* row = bankList->getItemAt(point);
    if (row)
        bankList->selectItem(unsigned(row->index), false);
    else
        bankList->clearSelection();
    unloadEntry->setEnabled(row != nullptr);
    saveEntry->setEnabled(row != nullptr);
    bankMenu->popup(editor->getGUI(), rootPoint(bankList, point), bankList);
}

void AudioEditor::onTreePressed(gui::Widget*, const Point& point, int buttons) {
    if (buttons != 4 || !treeMenu) return;
    // The panel keeps showing its item: the menu acts on the node pressed.
    if (gui::TreeNode* node = tree->getNodeAt(point))
        node->select();
    else
        tree->clearSelection();
    System* system = getSystem();
    // Add needs at least one loaded bank. Delete needs a node that carries an index.
    addEntry->setEnabled(system && !system->banks.empty());
    deleteEntry->setEnabled(getSelectedItem().index != NoIndex);
    treeMenu->popup(editor->getGUI(), rootPoint(tree, point), tree);
}

void AudioEditor::update() {
    // previewCounter is 0 while no test runs. togglePreview sets it to 1 when a test starts.
    if (previewCounter != 0) {
        System* system = getSystem();
        bool playing = false;
        // The test counts as playing while any voice of the test object has a sound.
        if (audio::Object* object = system ? system->findObject(previewObject) : nullptr)
            for (const audio::Voice& voice : object->voices) playing = playing || voice.sound;
        // Counted from the start of the test, live voice or not: the test ends after five
        // updates without one.
        if (!playing && ++previewCounter > 4) togglePreview();
    }
    // queueBank sets the countdown to 2. It drops to 1 on the next update and to 0 on the one
    // after, and only then is the tree rebuilt.
    if (rebuildCountdown != 0 && --rebuildCountdown == 0) buildTree();
}

bool AudioEditor::isOpen() const { return window && window->isVisible(); }

void AudioEditor::activate() {
    if (window) {
        window->setVisible(true);
        window->raise();
    }
    // The tree and the list of sound files are built again on every activation.
    buildTree();
    listSoundFiles();
}

// A new soundbank is always offered, as "audio.xml" holding NewBankText.
bool AudioEditor::newAsset(const char*& label, const char*& fileName, const char*& contents) {
    label = "Soundbank";
    fileName = "audio.xml";
    contents = NewBankText;
    return true;
}

bool AudioEditor::isSoundBank(const Asset& asset) {
    const char* path = asset.getPath();
    size_t length = path ? std::strlen(path) : 0;
    // Only paths ending in ".xml" are read. For example, "a.xml" has a length of 5, and the last 4
    // characters are compared. Shorter paths are refused.
    if (length < 4 || std::strcmp(path + length - 4, ".xml") != 0) return false;
    std::FILE* file = std::fopen(path, "rb");
    if (!file) return false;
    char start[64] = {};
    // At most 63 bytes are read and then terminated. The first tag, after a leading "<?" tag is
    // skipped, must be <soundbank>, so that tag must start within those bytes.
    size_t read = std::fread(start, 1, sizeof start - 1, file);
    std::fclose(file);
    start[read] = '\0';
    const char* tag = std::strchr(start, '<');
    if (tag && tag[1] == '?') tag = std::strchr(tag + 1, '<');
    return tag && std::strncmp(tag, "<soundbank>", 11) == 0;
}

gui::Widget* AudioEditor::openAsset(const Asset& asset) {
    // Opening queues a load, shows the window if it is hidden and returns the window, which may be
    // null.
    if (!getSystem() || !isSoundBank(asset)) return nullptr;
    queueBank(true, asset.getPath());
    if (!isOpen()) activate();
    return window;
}

bool AudioEditor::assetActions(gui::MenuBuilder& menu, const Asset& asset) {
    if (!isSoundBank(asset)) return false;
    String path(asset.getPath());
    bool loaded = false;
    if (System* system = getSystem())
        for (const auto& bank : system->banks)
            loaded = loaded || (bank->name.text() && std::strcmp(bank->name.text(), path.text()) == 0);
    menu.addAction(nullptr, "Load", [this, path] { queueBank(true, path.text()); });
    menu.addAction(nullptr, "Unload", [this, path] { queueBank(false, path.text()); })->setEnabled(loaded);
    Asset saved = asset;
    menu.addAction(nullptr, "Save",
                   [this, saved] {
                       // Only a file really written counts as saved.
                       if (saveBank(saved.getPath())) editor->notifyAssetModified(saved, false);
                   })
        ->setEnabled(loaded);
    // Returning true stops the asset browser from asking any other tool for entries.
    return true;
}

void AudioEditor::queueBank(bool load, const char* path) {
    if (!getSystem() || !path) return;
    // The queue frees and moves records the rows point into: they let go now, and the tree is
    // built again once the queue has run.
    unbindValues();
    if (load)
        audio::loadBank(path);
    else
        audio::unloadBank(path);
    // Rebuilding waits two updates; see update.
    rebuildCountdown = 2;
}

void AudioEditor::unbindValues() {
    // A row given null lets go of the record it pointed into.
    for (VariableWidget* row : valueRows) row->showValue(nullptr);
}

// ---- The tree ------------------------------------------------------------------------------------

AudioEditor::Object AudioEditor::keyOf(const gui::TreeNode* node) {
    // A missing type reads as GroupItem and a missing index as NoIndex. A null node gives the
    // default key.
    if (!node) return {};
    const int* type = node->getValue(3).cast<int>();
    const unsigned* index = node->getValue(1).cast<unsigned>();
    return {Type(type ? *type : GroupItem), index ? *index : NoIndex};
}

AudioEditor::Object AudioEditor::getSelectedItem() const {
    return tree ? keyOf(tree->getSelectedNode()) : Object{};
}

gui::TreeNode* AudioEditor::findNode(Object key, gui::TreeNode* from) const {
    // The search is depth-first and takes the first match. The node passed in is never compared
    // itself, only the nodes below it.
    if (!from) return nullptr;
    for (gui::TreeNode* child : *from) {
        if (keyOf(child) == key) return child;
        if (gui::TreeNode* found = findNode(key, child)) return found;
    }
    return nullptr;
}

void AudioEditor::buildTree() {
    System* system = getSystem();
    if (!system || !tree) return;
    // The selection is taken as a key before the root is cleared, so that it can be found again in
    // the rebuilt tree.
    const Object selected = getSelectedItem();

    if (bankList) {
        bankList->clearItems();
        for (const auto& bank : system->banks)
            bankList->addItem(bank->name.text() ? bank->name.text() : "", int(bank->index));
    }

    gui::TreeNode* root = tree->getRootNode();
    root->clear();
    const struct {
        HashMap<unsigned>& names;
        Type type;
    } tables[] = {{system->mixerNames, MixerItem},
                  {system->variableNames, VariableItem},
                  {system->enumNames, EnumItem},
                  {system->eventNames, EventItem},
                  {system->attenuationNames, AttenuationItem}};
    // Mixers, variables, enums, events and attenuations go flat under the root, named by their
    // whole key.
    for (const auto& table : tables)
        for (const auto& entry : table.names) root->insert(makeNode(entry.key, entry.value, table.type));

    // Each sound or group goes below the node its qualified name leads to. An entry whose group
    // is not placed yet waits for a later pass; a pass that places none ends the walk, and what is
    // left (the members of a deleted group) shows at the root under its whole name.
    std::vector<std::pair<const char*, uint32_t>> waiting;
    // soundNames holds groups as well as sounds, under dot-qualified names.
    for (const auto& entry : system->soundNames) waiting.push_back({entry.key, entry.value});
    while (!waiting.empty()) {
        std::vector<std::pair<const char*, uint32_t>> later;
        for (const auto& [name, id] : waiting) {
            const Node* node = system->findNode(id);
            if (!node) continue;
            gui::TreeNode* at = root;
            const char* segment = name;
            // For "a.b.c", the loop looks for an object child named "a" under the root, then for
            // "b" under it. It stops with segment "c", the name of the new node. A segment that
            // has no match sets at to null.
            for (const char* dot; at && (dot = std::strchr(segment, '.')); segment = dot + 1) {
                gui::TreeNode* next = nullptr;
                for (gui::TreeNode* child : *at) {
                    const char* text = child->getText(0);
                    // The length test keeps a child named "ab" from matching the segment "a".
                    if (isObjectType(keyOf(child).type) && text &&
                        std::strlen(text) == size_t(dot - segment) &&
                        std::strncmp(text, segment, size_t(dot - segment)) == 0) {
                        next = child;
                        break;
                    }
                }
                at = next;
            }
            // Entries whose node no longer exists were skipped above, so each one waiting later
            // has a node.
            if (at)
                at->insert(makeNode(segment, id, Type(node->kind)));
            else
                later.push_back({name, id});
        }
        // A pass that places nothing leaves later as large as waiting. What is left then goes to
        // the root under its whole qualified name.
        if (later.size() == waiting.size()) {
            for (const auto& [name, id] : later)
                root->insert(makeNode(name, id, Type(system->findNode(id)->kind)));
            break;
        }
        waiting = std::move(later);
    }

    if (variableList) {
        variableList->clearItems();
        // The leading empty row carries -1, which rowValue and the values treat as no variable.
        variableList->addItem("", -1);
        for (const auto& entry : system->variableNames) variableList->addItem(entry.key, int(entry.value));
    }
    if (auto* target = properties ? properties->findWidget<gui::Combobox>("target") : nullptr) {
        target->clearItems();
        for (const auto& entry : system->mixerNames) target->addItem(entry.key, int(entry.value));
    }
    // A switch group's enum shows as the row at the enum's index.
    if (auto* enums = properties ? properties->findWidget<gui::Combobox>("enum") : nullptr) {
        enums->clearItems();
        // Row i must be enum i, so names are slotted by index. The first name found for an index
        // wins, an index without a name shows an empty row, and out-of-range indices are dropped.
        std::vector<const char*> ordered(system->enums.size(), nullptr);
        for (const auto& entry : system->enumNames)
            if (entry.value < ordered.size() && !ordered[entry.value]) ordered[entry.value] = entry.key;
        for (size_t i = 0; i < ordered.size(); ++i) enums->addItem(orEmpty(ordered[i]), int(i));
    }

    // The root by kind, then by name; deeper levels keep the order they were filled in.
    std::vector<gui::TreeNode*> top(root->begin(), root->end());
    // The sort is stable, so nodes of equal kind and name keep their insertion order. A missing
    // text sorts as empty.
    std::stable_sort(top.begin(), top.end(), [](gui::TreeNode* a, gui::TreeNode* b) {
        Object ka = keyOf(a), kb = keyOf(b);
        if (ka.type != kb.type) return ka.type < kb.type;
        return std::strcmp(a->getText(0) ? a->getText(0) : "", b->getText(0) ? b->getText(0) : "") < 0;
    });
    // Inserting each node again at position i puts the root's children in sorted order.
    for (unsigned i = 0; i < top.size(); ++i) root->insert(i, top[i]);

    if (gui::TreeNode* node = findNode(selected, root)) {
        node->ensureVisible();
        node->select();
    }
    // The panel shows its item again, bound to the records as they now stand.
    showProperties(findNode(shown, root));
}

// ---- Properties ------------------------------------------------------------------------------------

void AudioEditor::showField(const char* name, const char* text) {
    // A field's parent is its row, and the row is made visible. A combobox selects the row whose
    // text matches, or the index past its last row when none does. Its text is set either way, so
    // an unlisted value still shows.
    gui::Widget* field = properties->findWidget(name);
    if (!field) return;
    if (gui::Widget* row = field->getParent()) row->setVisible(true);
    if (auto* box = cast<gui::Textbox>(field))
        box->setText(text);
    else if (auto* list = cast<gui::Combobox>(field)) {
        const gui::ListItem* row = list->findItem(text);
        list->selectItem(row ? row->index : int(list->getItemCount()), false);
        list->setText(text);
    }
}

void AudioEditor::showProperties(gui::TreeNode* node) {
    if (!properties) return;
    // Every row except a label is hidden. Each field shown below makes its own row visible again.
    for (int i = 0; gui::Widget* row = properties->getWidget(i); ++i)
        if (!cast<gui::Label>(row)) row->setVisible(false);
    unbindValues();
    Object key = keyOf(node);
    // shown keeps the key even when there is no system. buildTree and togglePreview use it later.
    shown = node ? key : Object{};
    System* system = getSystem();
    if (!node || !system) {
        setupSoundCaster(shown);
        return;
    }
    // Layout is paused while rows change visibility and resumed once, after the switch.
    properties->pauseLayout();
    showField("name", itemName(key.type, key.index).text());
    // The row keeps a pointer into the system's record. This is why queueBank and this method
    // unbind the rows before records change.
    auto bindValue = [&](const char* name, audio::Value& value) {
        if (auto* row = properties->findWidget<VariableWidget>(name)) {
            row->getParent()->setVisible(true);
            row->showValue(&value);
        }
    };
    auto showNumber = [&](const char* name, float value) {
        if (auto* field = properties->findWidget<gui::SpinboxFloat>(name)) {
            field->getParent()->setVisible(true);
            field->setValue(value, false);
        }
    };
    switch (key.type) {
    case MixerItem:
        if (key.index < system->mixers.size()) {
            audio::Mixer& mixer = system->mixers[key.index];
            // Mixer 0 shows no target row.
            if (key.index != 0)
                showField("target", orEmpty(nameOf(&system->mixerNames, uint32_t(mixer.target))));
            bindValue("volume", mixer.volume);
        }
        break;
    case SoundItem:
        if (Sound* sound = soundOf(system, key)) {
            showField("source", sound->path);
            showField("target", orEmpty(nameOf(&system->mixerNames, uint32_t(sound->mixer))));
            bindValue("gain", sound->gain);
            bindValue("pitch", sound->pitch);
            if (auto* loop = properties->findWidget<gui::Checkbox>("loop")) {
                loop->getParent()->setVisible(true);
                // A loop count of 0 or more shows as looping. For example, -1 shows the box
                // unchecked and the count as 0.
                loop->setSelected(sound->loopCount >= 0);
            }
            if (auto* count = properties->findWidget<gui::Spinbox>("loopcount")) {
                count->getParent()->setVisible(true);
                count->setValue(std::max(sound->loopCount, 0), false);
            }
            if (auto* source = properties->findWidget<gui::Combobox>("source"))
                if (gui::Widget* text = source->getTextPart())
                    text->setSkin(editor->getGUI()->getSkin(sound->source ? "panel" : "invalid"));
        }
        break;
    case AttenuationItem:
        if (key.index < system->attenuations.size()) {
            showNumber("distance", system->attenuations[key.index].distance);
            showNumber("falloff", system->attenuations[key.index].falloff);
        }
        break;
    case VariableItem:
        if (key.index < system->variables.size()) showNumber("value", system->variables[key.index].value);
        break;
    case GroupItem:
    case RandomItem:
    case SequenceItem:
    case SwitchItem: {
        int target = commonTarget(node);
        // A result below 0 means there is no single mixer, and the target then shows empty.
        showField("target", target >= 0 ? orEmpty(nameOf(&system->mixerNames, uint32_t(target))) : "");
        Group* group = groupOf(system, key);
        auto* enums = properties->findWidget<gui::Combobox>("enum");
        if (group && key.type == SwitchItem && enums) {
            enums->getParent()->setVisible(true);
            // The enum list's rows are enum indices (see buildTree), so the group's enumIndex
            // selects its row directly.
            enums->selectItem(group->enumIndex, false);
        }
        break;
    }
    default:
        break;
    }
    properties->resumeLayout();
    setupSoundCaster(key);
}

int AudioEditor::commonTarget(const gui::TreeNode* node) const {
    // A sound gives its mixer, or -1 when it has none. A group with no sounds below it gives -2. A
    // sound without a mixer, or two different mixers, give -1. For example, children on mixers 2
    // and 2 give 2, while 2 and 3 give -1.
    Object key = keyOf(node);
    if (key.type == SoundItem) {
        Sound* sound = soundOf(getSystem(), key);
        return sound ? sound->mixer : -1;
    }
    int shared = -2;
    for (gui::TreeNode* child : *node) {
        int target = commonTarget(child);
        if (target == -2) continue;
        if (target == -1 || (shared != -2 && shared != target)) return -1;
        shared = target;
    }
    return shared;
}

void AudioEditor::setupPropertyEvents() {
    if (!properties) return;
    if (auto* name = properties->findWidget<gui::Textbox>("name"))
        name->eventCommit = [this](gui::Textbox* box) {
            // A nonzero count means the rename was applied, so the tree is rebuilt.
            if (renameItem(shown, box->getText()) != 0)
                buildTree();
            else
                box->setText(itemName(shown.type, shown.index).text()); // a refused name goes back
        };
    if (auto* target = properties->findWidget<gui::Combobox>("target"))
        target->eventSelected = [this](gui::Combobox*, gui::ListItem& row) {
            System* system = getSystem();
            // The mixer's index is the row's value, or -1 when the row carries none.
            int mixer = rowValue(row);
            if (!system) return;
            if (shown.type == MixerItem && shown.index < system->mixers.size())
                system->mixers[shown.index].target = mixer;
            else if (Sound* sound = soundOf(system, shown))
                sound->mixer = mixer;
        };
    if (auto* value = properties->findWidget<gui::SpinboxFloat>("value"))
        value->eventChanged = [this](gui::SpinboxFloat*, float number) {
            System* system = getSystem();
            // Only a variable item takes the number, and only while its index is inside the
            // system's list.
            if (system && shown.type == VariableItem && shown.index < system->variables.size())
                system->variables[shown.index].value = number;
        };
    if (auto* source = properties->findWidget<gui::Combobox>("source")) {
        source->eventCommit = [this](gui::Combobox* box) {
            System* system = getSystem();
            Sound* sound = soundOf(system, shown);
            const char* text = box->getText();
            if (!sound || !text) return;
            // What a bank file may name, so that a saved bank loads back with the same file.
            audio::setSoundFile(*sound, text);
            // The old source is released before the new file is loaded. The text part's skin then
            // shows whether loading succeeded.
            audio::releaseSource(*system, *sound);
            bool loaded = audio::loadSource(*system, *sound);
            if (gui::Widget* part = box->getTextPart())
                part->setSkin(editor->getGUI()->getSkin(loaded ? "panel" : "invalid"));
        };
        source->eventSelected = [](gui::Combobox* box, gui::ListItem& row) {
            // Picking a listed file commits it just as typing it would, except for a row whose
            // index is -1.
            if (row.index != -1) box->eventCommit(box);
        };
    }
}

// ---- Adding, deleting and renaming ---------------------------------------------------------------

HashMap<unsigned>* AudioEditor::nameTable(Type type) {
    // Sounds and all four group kinds share soundNames, so they form one namespace of
    // dot-qualified names.
    System* system = getSystem();
    if (!system) return nullptr;
    switch (type) {
    case MixerItem:
        return &system->mixerNames;
    case SoundItem:
    case GroupItem:
    case RandomItem:
    case SequenceItem:
    case SwitchItem:
        return &system->soundNames;
    case AttenuationItem:
        return &system->attenuationNames;
    case VariableItem:
        return &system->variableNames;
    case EnumItem:
        return &system->enumNames;
    case EventItem:
        return &system->eventNames;
    }
    return nullptr;
}

String AudioEditor::itemName(Type type, uint32_t index) {
    const char* name = nameOf(nameTable(type), index);
    if (!name) return {};
    // Object names are stored qualified, and only their last segment is shown. Other kinds show
    // their whole key.
    return String(isObjectType(type) ? afterLastDot(name) : name);
}

void AudioEditor::addItem(Type type) {
    System* system = getSystem();
    HashMap<unsigned>* names = nameTable(type);
    if (!system || !names) return;
    std::string name;
    uint32_t index = 0;
    // Mixers, attenuations, variables, enums and events are appended to the system's lists, and
    // the new item's index is its position there.
    switch (type) {
    case MixerItem: {
        audio::Mixer mixer;
        mixer.index = int32_t(system->mixers.size());
        index = uint32_t(system->mixers.size());
        system->mixers.push_back(mixer);
        break;
    }
    case AttenuationItem:
        index = uint32_t(system->attenuations.size());
        system->attenuations.push_back({1.0f, 10.0f});
        break;
    case VariableItem:
        index = uint32_t(system->variables.size());
        system->variables.push_back({0, 0, 1.0f});
        break;
    case EnumItem:
        index = uint32_t(system->enums.size());
        system->enums.emplace_back();
        break;
    case EventItem:
        index = uint32_t(system->events.size());
        system->events.emplace_back();
        break;
    // Sounds and groups need a bank, so with no bank loaded nothing is added.
    default: {
        if (system->banks.empty()) return;
        // Below the selected group, or the group of the selected sound; else at the top of the
        // first bank.
        gui::TreeNode* selected = tree ? tree->getSelectedNode() : nullptr;
        gui::TreeNode* parent = nullptr;
        Object key = keyOf(selected);
        if (isGroupType(key.type))
            parent = selected;
        else if (key.type == SoundItem && selected)
            parent = selected->getParent();
        // A parent counts as a group only below the root. Items at the root go into the first
        // bank.
        Group* group = parent && parent != tree->getRootNode() ? groupOf(system, keyOf(parent)) : nullptr;
        audio::SoundBank* bank = system->banks.front().get();
        if (group) {
            // The new node goes into the bank that holds its group. soundIdBank reads that bank
            // from the group's id, and the name gets the group's qualified name as its prefix.
            uint32_t bankIndex = audio::soundIdBank(keyOf(parent).index);
            bank = bankIndex < system->banks.size() ? system->banks[bankIndex].get() : nullptr;
            const char* groupName = nameOf(names, keyOf(parent).index);
            if (!bank || !groupName) return;
            name = std::string(groupName) + ".";
        }
        // Once a bank holds more nodes than SoundIdNodeMask, no id is left for another.
        if (bank->nodes.size() > audio::SoundIdNodeMask) return;
        // The new id combines the bank's index with the node's position in that bank.
        index = audio::soundId(bank->index, uint32_t(bank->nodes.size()));
        if (type == SoundItem)
            bank->nodes.push_back(std::make_unique<Sound>());
        else
            bank->nodes.push_back(std::make_unique<Group>(int32_t(type)));
        if (group) group->children.push_back(index);
    }
    }
    name += DefaultNames[type];
    const size_t stem = name.size();
    // A number is appended until the name is free. For example, with "music.sound" and
    // "music.sound_1" taken, the loop tries "_1", then settles on "music.sound_2".
    for (int n = 1; names->contains(name.c_str()); ++n) {
        name.resize(stem);
        name += '_';
        name += std::to_string(n);
    }
    if (name.size() > MaxAddedName) return;
    (*names)[name.c_str()] = index;

    // The menu is hidden before the rebuild. The new node is then selected and shown in the panel.
    if (treeMenu) treeMenu->hide();
    buildTree();
    if (gui::TreeNode* node = tree ? findNode({type, index}, tree->getRootNode()) : nullptr) {
        node->ensureVisible();
        node->select();
        showProperties(node);
    }
}

void AudioEditor::deleteItem() {
    if (treeMenu) treeMenu->hide();
    gui::TreeNode* node = tree ? tree->getSelectedNode() : nullptr;
    Object key = keyOf(node);
    System* system = getSystem();
    HashMap<unsigned>* names = nameTable(key.type);
    if (key.index == NoIndex || !system || !names) return;
    // A member of a group below the root is also taken off that group's list of children.
    if (isObjectType(key.type) && node->getParent() && node->getParent() != tree->getRootNode()) {
        if (Group* group = groupOf(system, keyOf(node->getParent()))) {
            auto at = std::find(group->children.begin(), group->children.end(), key.index);
            if (at != group->children.end()) group->children.erase(at);
        }
    }
    // The name is copied before erasing, because nameOf returns the key of the very entry being
    // erased.
    if (const char* name = nameOf(names, key.index)) names->erase(String(name).text());
    buildTree();
}

int AudioEditor::renameItem(Object key, const char* text) {
    HashMap<unsigned>* names = nameTable(key.type);
    if (!names || key.index == NoIndex || !text) return 0;
    // An unchanged name returns 0, so the caller puts the shown text back and skips the rebuild.
    if (std::strcmp(orEmpty(itemName(key.type, key.index).text()), text) == 0) return 0;
    // A qualified name needs every segment; a name that another item holds would take its entry.
    if (!*text || std::strchr(text, '.')) return 0;
    // A bank file cannot hold a name with both kinds of quote: the XML reader keeps &quot; as it is.
    if (std::strchr(text, '"') && std::strchr(text, '\'')) return 0;
    const char* oldName = nameOf(names, key.index);
    std::string old = oldName ? oldName : "";
    // An object keeps its group prefix. For example, "music.loop" renamed to "theme" becomes
    // "music.theme". With no dot, rfind's npos + 1 is 0, so the name is the text alone.
    std::string renamed = isObjectType(key.type) ? old.substr(0, old.rfind('.') + 1) + text : text;
    if (renamed.size() > MaxRenamedName || names->contains(renamed.c_str())) return 0;
    // Non-groups, and items that had no name, just take one entry. The count 1 tells the caller
    // the rename took place.
    if (!isObjectType(key.type) || !isGroupType(key.type) || old.empty()) {
        if (!old.empty()) names->erase(old.c_str());
        (*names)[renamed.c_str()] = key.index;
        return 1;
    }
    // A group takes the names below it along.
    std::vector<std::pair<std::string, unsigned>> moved;
    // Each name below the group gets the new prefix. For example, renaming "music" to "score"
    // turns "music.loop" into "score.loop".
    const std::string prefix = old + ".";
    for (const auto& entry : *names)
        if (std::strncmp(entry.key, prefix.c_str(), prefix.size()) == 0)
            moved.push_back({renamed + (entry.key + old.size()), entry.value});
    // Every moved name is checked before anything changes, so a refused rename leaves the table as
    // it was.
    for (const auto& [name, id] : moved)
        if (name.size() > MaxRenamedName || names->contains(name.c_str())) return 0;
    // Each old key is rebuilt from the new name. For example, "score.loop" minus "score." gives
    // "loop", and the prefix "music." turns it back into "music.loop".
    for (const auto& [name, id] : moved) names->erase((prefix + name.substr(renamed.size() + 1)).c_str());
    names->erase(old.c_str());
    (*names)[renamed.c_str()] = key.index;
    for (const auto& [name, id] : moved) (*names)[name.c_str()] = id;
    // The count covers the group and every name moved below it.
    return 1 + int(moved.size());
}

// ---- Test playback ---------------------------------------------------------------------------------

void AudioEditor::setupSoundCaster(Object key) {
    if (!preview) return;
    System* system = getSystem();
    // Only sounds and the random, sequence and switch kinds can be tested. Mixers and plain groups
    // hide the test panel.
    const bool playable =
        key.type == SoundItem || key.type == RandomItem || key.type == SequenceItem || key.type == SwitchItem;
    if (!system || key.index == NoIndex || !playable) {
        preview->setVisible(false);
        return;
    }
    // The test object is created on first use and is kept for every later test.
    if (previewObject == NoIndex) previewObject = audio::createObject();
    preview->setVisible(true);
    auto* values = preview->findWidget("values");
    if (!values) return;
    // The test rows are built again from scratch for each item.
    values->deleteChildren();
    gui::Root* root = editor->getGUI();

    // The walk is breadth-first over the item and the children of its groups. It stops after 4096
    // items, which bounds it even when child lists lead back to earlier ones.
    std::vector<Object> work{key};
    for (size_t i = 0; i < work.size() && i < 4096; ++i) {
        Object item = work[i];
        if (item.type == SoundItem) {
            Sound* sound = soundOf(system, item);
            if (!sound) continue;
            for (const audio::Value* value : {&sound->gain, &sound->pitch}) {
                const char* variable = nameOf(&system->variableNames, uint32_t(value->variable));
                // There is one row per variable: a value that is unbound, unnamed or already has a
                // row is skipped, since rows are found by the variable's name.
                if (value->variable == -1 || !variable || values->findWidget(variable)) continue;
                gui::Widget* row = root->createWidget("testvalue", "Widget", variable, false);
                if (!row) continue;
                values->add(row);
                if (auto* label = row->getTemplateWidget<gui::Label>("_name")) label->setCaption(variable);
                if (auto* slider = row->getTemplateWidget<gui::Scrollbar>("_value")) {
                    uint32_t object = previewObject;
                    String name(variable);
                    slider->eventChanged = [object, name](gui::Scrollbar*, int position) {
                        // The slider's position is divided by 100. For example, a position of 50
                        // sets the variable to 0.5.
                        audio::setObjectVariable(object, name.text(), float(position) / 100);
                    };
                }
            }
        } else if (Group* group = groupOf(system, item); group && item.type != GroupItem) {
            for (uint32_t child : group->children)
                if (Node* node = system->findNode(child)) work.push_back({Type(node->kind), child});
            const char* enumName = nameOf(&system->enumNames, uint32_t(group->enumIndex));
            if (item.type != SwitchItem || group->enumIndex == -1 || !enumName) continue;
            gui::Widget* row = root->createWidget("testswitch", "Widget", enumName, false);
            if (!row) continue;
            values->add(row);
            if (auto* label = row->getTemplateWidget<gui::Label>("_name")) label->setCaption(enumName);
            if (auto* choice = row->getTemplateWidget<gui::Combobox>("_value")) {
                // The members of the enum, in their order.
                const audio::Enum& members = system->enums[size_t(group->enumIndex)];
                // Members are slotted by their value, so the combobox lists them in value order
                // and leaves out missing values.
                std::vector<const char*> ordered(members.members.count, nullptr);
                for (const auto& member : members.members)
                    if (member.value < ordered.size()) ordered[member.value] = member.key;
                for (size_t m = 0; m < ordered.size(); ++m)
                    if (ordered[m]) choice->addItem(ordered[m], int(m));
                uint32_t object = previewObject;
                String name(enumName);
                choice->eventSelected = [object, name](gui::Combobox*, gui::ListItem& chosen) {
                    const int* member = chosen.getValue(1).cast<int>();
                    // A row without an int value selects switch index 0.
                    audio::setObjectSwitchIndex(object, name.text(), member ? *member : 0);
                };
            }
        }
    }
}

void AudioEditor::togglePreview() {
    auto* play = preview ? preview->findWidget<gui::Button>("play") : nullptr;
    auto showIcons = [play](bool playing) {
        if (!play) return;
        if (gui::Widget* stop = play->getWidget(0)) stop->setVisible(playing);
        if (gui::Widget* start = play->getWidget(1)) start->setVisible(!playing);
    };
    // When a test is running, the same call stops it, resets the icons and clears the counter.
    if (previewCounter != 0) {
        audio::stopAll(previewObject);
        showIcons(false);
        previewCounter = 0;
        return;
    }
    if (previewObject == NoIndex || shown.index == NoIndex) return;
    // The panel's item: a right click moves the tree's selection without changing the panel.
    audio::playSoundId(previewObject, shown.index);
    // The test object is placed at the camera's position, or at the default vector when there is
    // no camera.
    const lumtar::Camera* camera = editor ? editor->getCamera() : nullptr;
    audio::setObjectPosition(previewObject, camera ? camera->getPosition() : lumtar::vec3());
    showIcons(true);
    // A counter of 1 marks the test as running, and update starts counting from it.
    previewCounter = 1;
}

// ---- Sound files -----------------------------------------------------------------------------------

void AudioEditor::listSoundFiles() {
    auto* box = properties ? properties->findWidget<gui::Combobox>("source") : nullptr;
    if (!box) return;
    box->clearItems();
    // The scan starts at ".", so every path begins with "./".
    scanSoundFiles(box, ".");
}

void AudioEditor::scanSoundFiles(gui::Combobox* box, const char* folder, int depth) {
    // Recursion stops beyond MaxScanDepth levels. A null box or folder does nothing.
    if (!box || !folder || depth > MaxScanDepth) return;
    lumtar::Directory listing(folder);
    listing.scan();
    const std::string real = lumtar::platform::canonicalPath(folder);
    for (const auto& entry : listing.entries) {
        std::string path = std::string(folder) + "/" + entry.name;
        // Paths longer than 127 characters are left out, folders included.
        if (path.size() > 127) continue;
        if (entry.isDirectory) {
            // A link to a folder would lead out of the tree or round it: only real folders.
            if (entry.name[0] != '.' &&
                lumtar::platform::canonicalPath(path.c_str()) == real + "/" + entry.name)
                scanSoundFiles(box, path.c_str(), depth + 1);
        } else if (std::strcmp(entry.getExtension(), "wav") == 0 ||
                   std::strcmp(entry.getExtension(), "ogg") == 0) {
            // The "./" is cut off. For example, "./sfx/hit.wav" is listed as "sfx/hit.wav", with
            // -1 as its value.
            box->addItem(path.c_str() + 2, -1);
        }
    }
}

} // namespace editor
