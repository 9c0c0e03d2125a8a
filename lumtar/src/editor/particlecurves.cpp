// The gradient and graph windows the particle editors share: opened by a property row with a copy
// of its curve, they send every edit back through the editor's apply delegate.

#include "lumtar/editor/curveboxes.h"
#include "lumtar/editor/particleeditor.h"

#include "lumtar/editor/colourpicker.h"
#include "lumtar/editor/sceneeditor.h"
#include "lumtar/gui/label.h"
#include "lumtar/gui/popup.h"
#include "lumtar/gui/root.h"
#include "lumtar/gui/spinbox.h"
#include "lumtar/gui/textbox.h"
#include "lumtar/particles/value.h"

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <cstring>

namespace editor {

namespace {

// A null window gives null, so callers need only one check.
template <typename T> T* named(gui::Widget* window, const char* name) {
    return window ? window->findWidget<T>(name) : nullptr;
}

// "%g" keeps labels short: 0.5 shows as "0.5", 1000000 as "1e+06".
void setCaption(gui::Widget* window, const char* name, float number) {
    char text[32];
    std::snprintf(text, sizeof text, "%g", double(number));
    if (auto* label = named<gui::Label>(window, name)) label->setCaption(text);
}

// The swatch is always drawn opaque, whatever alpha the colour carries.
void setSwatch(gui::Widget* window, uint32_t colour) {
    if (gui::Widget* swatch = window ? window->findWidget("swatch") : nullptr) {
        swatch->setColourFlags(true, true);
        swatch->setColour(colour | 0xFF000000u);
    }
}

// The hexadecimal number of a colour text without one leading '#'; the count of digits read.
int readHex(const char* text, uint32_t& number, size_t& length) {
    // Only one '#' is skipped, so "##FF" reads no digits. length counts everything after that '#',
    // including characters that are not hex digits.
    if (*text == '#') ++text;
    length = std::strlen(text);
    number = 0;
    int digits = 0;
    // Stops at the first non-hex character: "12zz" gives 0x12, 2 digits and a length of 4. Past
    // eight digits the shift drops the high ones.
    for (; std::isxdigit(static_cast<unsigned char>(*text)); ++text, ++digits) {
        const int c = std::tolower(static_cast<unsigned char>(*text));
        number = number << 4 | uint32_t(c <= '9' ? c - '0' : c - 'a' + 10);
    }
    return digits;
}

// A channel of 0 to 1 as a byte, truncated; the packing stays in unsigned arithmetic.
uint32_t channelByte(float value) { return uint32_t(std::clamp(value, 0.0f, 1.0f) * 255); }

// The picker is the shared popup's first child. Both are null until swatchPressed first creates
// the popup.
gui::ColourPicker* colourPicker(gui::Root* root) {
    auto* popup = root ? root->getWidget<gui::Popup>("colourpopup") : nullptr;
    return popup ? cast<gui::ColourPicker>(popup->getWidget(0)) : nullptr;
}

} // namespace

GradientBox* ParticleEditor::gradientBox() const { return named<GradientBox>(gradientEditor, "gradient"); }

GraphBox* ParticleEditor::graphBox() const { return named<GraphBox>(graphEditor, "graph"); }

void ParticleEditor::hideCurveWindows() {
    if (gradientEditor) gradientEditor->setVisible(false);
    if (graphEditor) graphEditor->setVisible(false);
}

// The two windows are shared through component->curveOwner. The previous owner releases its
// delegates first, so widget events reach one editor only.
void ParticleEditor::bindCurveWindows() {
    if (component->curveOwner && component->curveOwner != this) component->curveOwner->releaseCurveWindows();
    component->curveOwner = this;
    if (GradientBox* box = gradientBox()) {
        box->eventRangeChanged = Delegate<void(float, float)>(this, &ParticleEditor::gradientRangeChanged);
        box->eventSelected = Delegate<void(GradientBox*, int)>(this, &ParticleEditor::gradientKeySelected);
        box->eventChanged = Delegate<void(GradientBox*, int)>(this, &ParticleEditor::gradientKeysChanged);
    }
    if (auto* key = named<gui::SpinboxFloat>(gradientEditor, "key"))
        key->eventChanged = Delegate<void(gui::SpinboxFloat*, float)>(this, &ParticleEditor::keyFieldChanged);
    if (auto* colour = named<gui::Textbox>(gradientEditor, "colour"))
        colour->eventCommit = Delegate<void(gui::Textbox*)>(this, &ParticleEditor::colourSubmitted);
    if (gui::Widget* swatch = named<gui::Widget>(gradientEditor, "swatch"))
        swatch->eventMouseDown =
            Delegate<void(gui::Widget*, const gui::Point&, int)>(this, &ParticleEditor::swatchPressed);
    if (GraphBox* box = graphBox()) {
        box->eventSelected = Delegate<void(GraphBox*, int)>(this, &ParticleEditor::graphPointSelected);
        box->eventChanged = Delegate<void(GraphBox*, int)>(this, &ParticleEditor::graphPointsChanged);
    }
    for (const char* field : {"x", "y"})
        if (auto* box = named<gui::SpinboxFloat>(graphEditor, field))
            box->eventChanged =
                Delegate<void(gui::SpinboxFloat*, float)>(this, &ParticleEditor::pointFieldChanged);
}

// Only the current owner releases anything. Its apply delegate is cleared too, and the shared
// colour popup is closed if it is open.
void ParticleEditor::releaseCurveWindows() {
    if (component->curveOwner != this) return;
    component->curveOwner = nullptr;
    apply.release();
    if (GradientBox* box = gradientBox()) {
        box->eventRangeChanged.release();
        box->eventSelected.release();
        box->eventChanged.release();
    }
    if (auto* key = named<gui::SpinboxFloat>(gradientEditor, "key")) key->eventChanged.release();
    if (auto* colour = named<gui::Textbox>(gradientEditor, "colour")) colour->eventCommit.release();
    if (gui::Widget* swatch = named<gui::Widget>(gradientEditor, "swatch")) swatch->eventMouseDown.release();
    if (gui::ColourPicker* picker = colourPicker(gui())) {
        picker->eventChanged.release();
        if (auto* popup = cast<gui::Popup>(picker->getParent()); popup && popup->isVisible()) popup->hide();
    }
    if (GraphBox* box = graphBox()) {
        box->eventSelected.release();
        box->eventChanged.release();
    }
    for (const char* field : {"x", "y"})
        if (auto* box = named<gui::SpinboxFloat>(graphEditor, field)) box->eventChanged.release();
}

// Works on a copy of the row's gradient. Selects key 0, or -1 when there are no keys, then fills
// the min, max, colour and key fields by calling the handlers directly.
void ParticleEditor::openGradientEditor(GradientBox* row) {
    GradientBox* box = gradientBox();
    if (!box || !row) return;
    bindCurveWindows();
    box->gradient = row->gradient;
    box->updateRange();
    box->rebuildMarkers();
    box->selected = box->gradient.keys.empty() ? -1 : 0;
    box->refreshLayout();
    box->editable = true;
    gradientRangeChanged(box->min, box->max);
    gradientKeySelected(box, 0);
    gradientEditor->setVisible(true);
    gradientEditor->raise();
}

// A value that is not a curve, or has no graph, opens an empty graph. The selection is still 0,
// and the x and y fields then show 0.
void ParticleEditor::openGraphEditor(const script::Variable& value) {
    GraphBox* box = graphBox();
    if (!box) return;
    bindCurveWindows();
    const particle::Value source = particle::readValue(value);
    box->graph = source.mode == particle::Value::Curve && source.graph ? *source.graph : particle::Graph();
    box->selected = 0;
    box->autoRange();
    box->editable = true;
    graphPointSelected(box, 0);
    graphEditor->setVisible(true);
    graphEditor->raise();
}

void ParticleEditor::applyGradient() {
    if (GradientBox* box = gradientBox()) apply(particle::writeGradient(box->gradient));
}

void ParticleEditor::gradientRangeChanged(float min, float max) {
    setCaption(gradientEditor, "min", min);
    setCaption(gradientEditor, "max", max);
}

// An index outside the keys shows white, "#FFFFFFFF", with a key time of 0. The 16-byte buffer
// holds the nine characters of that text.
void ParticleEditor::gradientKeySelected(GradientBox* box, int index) {
    const bool onKey = box && index >= 0 && size_t(index) < box->gradient.keys.size();
    const uint32_t colour = onKey ? box->gradient.keys[size_t(index)].colour : 0xFFFFFFFFu;
    char text[16];
    std::snprintf(text, sizeof text, "#%X", unsigned(colour));
    if (auto* field = named<gui::Textbox>(gradientEditor, "colour")) field->setText(text);
    if (auto* key = named<gui::SpinboxFloat>(gradientEditor, "key"))
        key->setValue(onKey ? box->gradient.keys[size_t(index)].t : 0, false);
    setSwatch(gradientEditor, colour);
}

// Only the key time field follows a drag; the colour field keeps showing the selected key's
// colour.
void ParticleEditor::gradientKeysChanged(GradientBox* box, int index) {
    const bool onKey = box && index >= 0 && size_t(index) < box->gradient.keys.size();
    if (auto* key = named<gui::SpinboxFloat>(gradientEditor, "key"))
        key->setValue(onKey ? box->gradient.keys[size_t(index)].t : 0, false);
    applyGradient();
}

// Does nothing without a selected key.
void ParticleEditor::keyFieldChanged(gui::SpinboxFloat*, float time) {
    GradientBox* box = gradientBox();
    if (!box || box->selected < 0 || size_t(box->selected) >= box->gradient.keys.size()) return;
    box->gradient.keys[size_t(box->selected)].t = time;
    // The selection follows the key it names past its neighbours.
    box->selected = resortKey(box->gradient.keys, box->selected);
    // Refreshed before sending, so the box shows the moved key when the value goes out.
    box->refreshLayout();
    box->updateRange();
    applyGradient();
}

// The key reference stays valid across setSelectedKeyColour, which only writes into the same
// element. Six digits or fewer get full alpha: "#80FF00" becomes 0xFF80FF00, while "#4080FF00"
// keeps alpha 0x40.
void ParticleEditor::colourSubmitted(gui::Textbox* field) {
    GradientBox* box = gradientBox();
    if (!box || !field || box->selected < 0 || size_t(box->selected) >= box->gradient.keys.size()) return;
    particle::Gradient::Key& key = box->gradient.keys[size_t(box->selected)];
    uint32_t number = 0;
    size_t length = 0;
    if (readHex(field->getText(), number, length) > 0) {
        setSelectedKeyColour(box, length < 7 ? number | 0xFF000000u : number);
    } else {
        // Unreadable text is replaced by the key's current colour.
        gradientKeySelected(box, box->selected);
    }
    setSwatch(gradientEditor, key.colour);
    // The gradient is sent even when the text left the colour unchanged.
    box->setFocus();
    applyGradient();
}

void ParticleEditor::setSelectedKeyColour(GradientBox* box, uint32_t colour) {
    box->gradient.keys[size_t(box->selected)].colour = colour;
    // Key i's marker is the box's child i + 1.
    if (gui::Widget* marker = box->getWidget(box->selected + 1))
        marker->setColour(GradientBox::markerColour(colour));
    box->refreshLayout();
}

void ParticleEditor::swatchPressed(gui::Widget* swatch, const gui::Point&, int) {
    gui::Root* root = gui();
    if (!root || !swatch) return;
    gui::ColourPicker* picker = colourPicker(root);
    gui::Popup* popup = picker ? cast<gui::Popup>(picker->getParent()) : nullptr;
    if (!popup) {
        // Created once and found again through its name "colourpopup" by colourPicker.
        picker = new gui::ColourPicker(root, 140, 100);
        // Made as big as the picker: sized to the picker's preferred size it would cut off the
        // alpha strip.
        popup = new gui::Popup(picker, false);
        popup->setName("colourpopup");
    }
    // The popup is shared by every editor: its picks go to the one whose swatch opened it.
    picker->eventChanged = Delegate<void(const lumtar::Colour&)>(this, &ParticleEditor::colourPicked);
    // The swatch colour is unpacked into channels of 0 to 1 with alpha 1: 0xFF8000 gives r 1, g
    // about 0.502 and b 0.
    const uint32_t shown = swatch->getColour();
    picker->setColour(
        {float(shown >> 16 & 0xFF) / 255, float(shown >> 8 & 0xFF) / 255, float(shown & 0xFF) / 255, 1});
    popup->popupNextTo(swatch, gui::Popup::Below);
}

// Does nothing without a selected key.
void ParticleEditor::colourPicked(const lumtar::Colour& colour) {
    GradientBox* box = gradientBox();
    if (!box || box->selected < 0 || size_t(box->selected) >= box->gradient.keys.size()) return;
    // Packed as ARGB bytes: r 1, g 0.5, b 0, a 1 gives 0xFFFF7F00, since 0.5 × 255 truncates to
    // 127.
    setSelectedKeyColour(box, channelByte(colour.a) << 24 | channelByte(colour.r) << 16 |
                                  channelByte(colour.g) << 8 | channelByte(colour.b));
    // Refreshes the text, time field and swatch with the packed colour.
    gradientKeySelected(box, box->selected);
    applyGradient();
}

// An index outside the points shows 0 in both fields.
void ParticleEditor::graphPointSelected(GraphBox* box, int index) {
    const bool onPoint = box && index >= 0 && size_t(index) < box->graph.keys.size();
    if (auto* x = named<gui::SpinboxFloat>(graphEditor, "x"))
        x->setValue(onPoint ? box->graph.keys[size_t(index)].t : 0, false);
    if (auto* y = named<gui::SpinboxFloat>(graphEditor, "y"))
        y->setValue(onPoint ? box->graph.keys[size_t(index)].v : 0, false);
}

// The fields are refreshed before the null check. A null box sends nothing; otherwise a copy of
// the graph is sent as a Curve value.
void ParticleEditor::graphPointsChanged(GraphBox* box, int index) {
    graphPointSelected(box, index);
    if (!box) return;
    particle::Value value;
    value.mode = particle::Value::Curve;
    value.graph = std::make_unique<particle::Graph>(box->graph);
    apply(particle::writeValue(value));
}

void ParticleEditor::pointFieldChanged(gui::SpinboxFloat*, float) {
    GraphBox* box = graphBox();
    auto* x = named<gui::SpinboxFloat>(graphEditor, "x");
    auto* y = named<gui::SpinboxFloat>(graphEditor, "y");
    // Does nothing without a selected point or without either field.
    if (!box || !x || !y || box->selected < 0 || size_t(box->selected) >= box->graph.keys.size()) return;
    // Both fields are read together, so editing x also writes the shown y.
    box->graph.keys[size_t(box->selected)] = {x->getValue(), y->getValue()};
    // The selection follows the point if its new x moves it past a neighbour.
    box->selected = resortKey(box->graph.keys, box->selected);
    box->autoRange();
    // The property follows the field at once, as it follows a drag in the box.
    graphPointsChanged(box, box->selected);
}

} // namespace editor
