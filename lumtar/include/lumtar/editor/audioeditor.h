#pragma once
// editor::AudioEditor: the tool that shows and changes the audio system's sound banks while the
// game runs. Its window lists the loaded banks, shows every named thing of the audio system as a
// tree (mixers, variables, enums, events, attenuations, and the sounds and groups of all banks),
// edits the item the property panel shows in place, and plays sounds and groups on an audio
// object of its own. It keeps no model: an item exists through its entry in the audio system's
// name table of its kind, sounds and groups under their qualified names ("ambient.birds.crow").
// Deleting an item removes its name only; the records stay.
//
// The writer turns the live tables into a file the bank loader reads back to the same tables:
// every named mixer (but "master", which a bank cannot change), variable, enum, attenuation and
// event, and the sounds and groups of every loaded bank, members of named groups inside their
// groups.
//
// Main thread only. The editor reads and writes the audio system without the queue's lock, which
// holds only while the queue runs on the main thread: with an audio thread it acts as if there
// were no audio system.

#include "lumtar/core/hashmap.h"
#include "lumtar/core/string.h"
#include "lumtar/editor/editorcomponent.h"

#include <cstdint>
#include <vector>

class VariableWidget;

namespace audio {
class System;
struct Value;
} // namespace audio

namespace gui {
class Button;
class Combobox;
class Listbox;
class Popup;
class TreeNode;
class TreeView;
class Widget;
} // namespace gui

namespace editor {

class AudioEditor : public EditorComponent {
public:
    // The kinds of items; for sounds and groups the node's kind.
    enum Type : int32_t {
        MixerItem = 0,
        SoundItem = 1,
        GroupItem = 2,
        RandomItem = 3,
        SequenceItem = 4,
        SwitchItem = 5,
        AttenuationItem = 6,
        VariableItem = 7,
        EnumItem = 8,
        EventItem = 9,
    };
    static constexpr uint32_t NoIndex = 0xFFFFFFFFu;

    // An item: a mixer, attenuation, variable, enum or event index, or a sound id.
    struct Object {
        Type type = GroupItem;
        uint32_t index = NoIndex;
        bool operator==(const Object&) const = default;
    };

    AudioEditor() = default;
    // Deletes the two menus; the window is the editor GUI's.
    ~AudioEditor() override;
    AudioEditor(const AudioEditor&) = delete;
    AudioEditor& operator=(const AudioEditor&) = delete;

    void initialise() override;
    void update() override;
    bool isOpen() const override;
    void activate() override;
    bool newAsset(const char*& label, const char*& fileName, const char*& contents) override;
    gui::Widget* openAsset(const Asset& asset) override;
    bool assetActions(gui::MenuBuilder& menu, const Asset& asset) override;

    // A ".xml" file whose root tag, after an optional declaration, is exactly "<soundbank>".
    static bool isSoundBank(const Asset& asset);

    // Refills the bank list, the tree and the shared drop lists, keeping the selection and
    // showing again (bound anew) the item the property panel showed.
    void buildTree();
    // Shows the rows of the node's item; null hides them all.
    void showProperties(gui::TreeNode* node);
    // The test panel of an item: sounds and random, sequence and switch groups only.
    void setupSoundCaster(Object key);
    // Adds an item of the type with a unique default name, below the selected group (or the
    // group of the selected sound) for sounds and groups.
    void addItem(Type type);
    // Removes the selected item's name (and its place in its group).
    void deleteItem();
    // 0 when nothing changed: the same name, or one refused (empty, with a ".", taken, too long).
    int renameItem(Object key, const char* text);
    void togglePreview();
    void listSoundFiles();
    // Adds the ".wav" and ".ogg" files under the folder to the drop list; symbolic links to
    // folders are not followed and the walk goes at most MaxScanDepth folders deep.
    void scanSoundFiles(gui::Combobox* box, const char* folder, int depth = 0);
    static constexpr int MaxScanDepth = 8;

    // Depth first below the node (children in order, each before its own children).
    gui::TreeNode* findNode(Object key, gui::TreeNode* from) const;
    // The key of the tree's selected node; (2, NoIndex) with none.
    Object getSelectedItem() const;
    static Object keyOf(const gui::TreeNode* node);
    // The target mixer shared by the sounds under the node: -1 when they differ, -2 for none.
    int commonTarget(const gui::TreeNode* node) const;
    // The audio system's name table of the type; null for another value or without a system.
    static lumtar::HashMap<unsigned>* nameTable(Type type);
    // The name holding the index in the type's table ("" for none); for sounds and groups only
    // the part after the last ".".
    static lumtar::String itemName(Type type, uint32_t index);

    // Writes the whole audio system to the file, which is replaced only once every byte is
    // written. False, after one line, when that failed; false without an audio system.
    static bool saveBank(const char* path);
    // The element of that name holding the value, as the file has it; "" for a plain 0.
    static lumtar::String writeValue(const char* name, const audio::Value& value);

    // The audio system the editor may touch: null without one, and while an audio thread runs.
    static audio::System* getSystem();

    gui::Widget* getWindow() const { return window; }
    gui::TreeView* getTree() const { return tree; }
    gui::Widget* getProperties() const { return properties; }
    gui::Popup* getTreeMenu() const { return treeMenu; }
    gui::Popup* getBankMenu() const { return bankMenu; }
    gui::Widget* getPreview() const { return preview; }
    uint32_t getPreviewObject() const { return previewObject; }
    int getPreviewCounter() const { return previewCounter; }
    // The item the property panel shows and edits.
    Object getShownItem() const { return shown; }

private:
    void setupPropertyEvents();
    void bindContextMenus();
    void onTreePressed(gui::Widget* from, const lumtar::Point& point, int buttons);
    void onBanksPressed(gui::Widget* from, const lumtar::Point& point, int buttons);
    // Forgets the values the rows point into before the tables they live in change.
    void unbindValues();
    void queueBank(bool load, const char* path);
    // Shows a text in a field without firing.
    void showField(const char* name, const char* text);

    gui::Widget* window = nullptr;
    gui::Listbox* bankList = nullptr;
    gui::TreeView* tree = nullptr;
    gui::Widget* properties = nullptr;
    gui::Popup* treeMenu = nullptr; // owned
    gui::Popup* bankMenu = nullptr; // owned
    gui::Widget* preview = nullptr;
    gui::Widget* toggleButton = nullptr;
    gui::Widget* addEntry = nullptr;
    gui::Widget* deleteEntry = nullptr;
    gui::Widget* unloadEntry = nullptr;
    gui::Widget* saveEntry = nullptr;
    gui::Combobox* variableList = nullptr; // the drop list whose rows every value row shares
    std::vector<VariableWidget*> valueRows;
    Object shown;
    uint32_t previewObject = NoIndex;
    uint8_t previewCounter = 0;
    int rebuildCountdown = 0;
};

} // namespace editor
