/*
 * Tests cast<T> on a small hierarchy where each isType accepts its own typeId and passes anything
 * else to its base, so an object answers for its class and every ancestor. A cast must return the
 * same pointer when isType accepts T and null otherwise, and keep const. typeId<T> must equal the
 * library hash of typeid(T).name(), cut to 32 bits.
 */
#include "lumtar/core/cast.h"

#include <gtest/gtest.h>
#include <string_view>

namespace {

// A small widget family: Button derives from Label, Label and Slider from Widget.
struct Widget {
    virtual ~Widget() = default;
    virtual bool isType(uint32_t id) const { return id == lumtar::typeId<Widget>(); }
};
struct Label : Widget {
    // Deferring to the base is what makes a Button also count as a Label and a Widget.
    bool isType(uint32_t id) const override { return id == lumtar::typeId<Label>() || Widget::isType(id); }
};
struct Button : Label {
    bool isType(uint32_t id) const override { return id == lumtar::typeId<Button>() || Label::isType(id); }
};
struct Slider : Widget {
    bool isType(uint32_t id) const override { return id == lumtar::typeId<Slider>() || Widget::isType(id); }
};

enum class Kind { Widget, Label, Button, Slider };

// cast<T> for the target kind, as a plain pointer for comparison.
const void* castTo(Kind kind, Widget* w) {
    // Each branch instantiates cast with a different T; const void* lets every result compare
    // against the original Widget pointer.
    switch (kind) {
    case Kind::Widget:
        return cast<Widget>(w);
    case Kind::Label:
        return cast<Label>(w);
    case Kind::Button:
        return cast<Button>(w);
    case Kind::Slider:
        return cast<Slider>(w);
    }
    // Reached only for a value outside the four enumerators.
    return nullptr;
}

} // namespace

TEST(Cast, DowncastsFollowIsType) {
    Widget widget;
    Label label;
    Button button;
    Slider slider;
    struct Case {
        const char* name;
        Widget* object;
        Kind target;
        bool same;
    } cases[] = {
        {"button as label", &button, Kind::Label, true},   {"button as widget", &button, Kind::Widget, true},
        {"button as button", &button, Kind::Button, true}, {"button as slider", &button, Kind::Slider, false},
        {"label as button", &label, Kind::Button, false},  {"label as widget", &label, Kind::Widget, true},
        {"slider as widget", &slider, Kind::Widget, true}, {"slider as label", &slider, Kind::Label, false},
        {"widget as label", &widget, Kind::Label, false},  {"widget as widget", &widget, Kind::Widget, true},
    };
    for (const Case& c : cases) EXPECT_EQ(castTo(c.target, c.object), c.same ? c.object : nullptr) << c.name;
}

TEST(Cast, NullGivesNullAndConstnessIsKept) {
    Widget* none = nullptr;
    EXPECT_EQ(cast<Button>(none), nullptr);
    const Button button;
    const Widget* asWidget = &button;
    // A const source yields a const Label pointer to the same object.
    const Label* label = cast<Label>(asWidget);
    EXPECT_EQ(label, &button);
}

TEST(Cast, TypeIdIsTheLibraryHashOfTheTypeName) {
    EXPECT_EQ(lumtar::typeId<Button>(), uint32_t(std::hash<std::string_view>{}(typeid(Button).name())));
    // Expects int's type name to be "i", as under the Itanium C++ ABI used by GCC and Clang.
    EXPECT_EQ(lumtar::typeId<int>(), uint32_t(std::hash<std::string_view>{}("i")));
    EXPECT_NE(lumtar::typeId<Button>(), lumtar::typeId<Label>());
    EXPECT_EQ(lumtar::typeId<Button>(), lumtar::typeId<Button>());
}
