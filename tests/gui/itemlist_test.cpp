// Item lists: row values and texts, adding, inserting, removing and finding rows, sorting, rows
// shared between lists with the selections of every sharer kept in step, the hooks each change
// announces, and rows read from a widget's properties.
#include "lumtar/gui/itemlist.h"
#include "lumtar/gui/propertymap.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

using gui::Any;
using gui::ItemList;
using gui::ListItem;

namespace {

using Log = std::vector<std::string>;

// Logs its hooks as "<name> items" and "<name> selection" into a shared log.
class Recording : public ItemList {
public:
    Recording(const char* name, Log& log) : name(name), log(log) {}
    ~Recording() override = default;
    void itemsChanged() override { log.push_back(name + " items"); }
    void selectionChanged() override { log.push_back(name + " selection"); }

    std::string name;
    Log& log;
};

ListItem row(const char* text) {
    ListItem item;
    item.setValue(0, text);
    return item;
}

std::string texts(const ItemList& list) {
    std::string out;
    for (unsigned i = 0; i < list.getItemCount(); ++i) {
        const char* text = list.getItem(i).getText(0);
        out += (text ? text : "(null)") + std::string(list.getItem(i).index == int(i) ? " " : "! ");
    }
    return out;
}

std::vector<unsigned> selectionOf(const ItemList& list) { return list.getSelection(); }

Log take(Log& log) { return std::exchange(log, {}); }

} // namespace

TEST(ItemList, RowValuesAndTexts) {
    ListItem item;
    EXPECT_EQ(item.index, -1);
    EXPECT_TRUE(item.getValue(7).empty());
    EXPECT_EQ(item.getText(0), nullptr);

    item.setValue(2, Any(5));
    ASSERT_EQ(item.values.size(), 3u);
    EXPECT_EQ(item.getText(2), nullptr); // an int is no text
    item.setValue(0, "");
    EXPECT_STREQ(item.getText(0), ""); // a String without characters still reads as text
    EXPECT_TRUE(item.getValue(0).cast<lumtar::String>() != nullptr);

    // A value of the row itself may be stored into a column the row does not have yet.
    item.setValue(9, item.getValue(2));
    EXPECT_EQ(item.getValue(9).getValue(0), 5);
    item.setValue(2, item.getValue(2));
    EXPECT_EQ(item.getValue(2).getValue(0), 5);
}

TEST(ItemList, AddInsertRemoveAndFind) {
    Log log;
    Recording list("l", log);
    list.addItem(row("a"));
    list.addItem("b", 42u);
    list.insertItem(0, row("first"));
    list.insertItem(1000, row("last")); // far past the end appends
    EXPECT_EQ(texts(list), "first a b last ");
    EXPECT_EQ(take(log), (Log{"l items", "l items", "l items", "l items"}));
    EXPECT_EQ(list.getItem(2).getValue(1).getValue(0u), 42u);

    list.addItem(row(nullptr));
    ListItem number;
    number.setValue(0, Any(7));
    list.addItem(number);
    EXPECT_EQ(list.findItem("b"), &list.getItem(2));
    EXPECT_EQ(list.findItem(nullptr), &list.getItem(4)); // null reads as ""
    EXPECT_EQ(list.findItem("7"), nullptr);              // an int never matches
    EXPECT_EQ(static_cast<const ItemList&>(list).findItem("nope"), nullptr);

    take(log);
    list.removeItem(99);
    EXPECT_TRUE(log.empty());
    list.removeItem(0);
    EXPECT_EQ(texts(list), "a b last  (null) ");
    list.clearItems();
    EXPECT_EQ(list.getItemCount(), 0u);
    EXPECT_EQ(take(log), (Log{"l items", "l items"}));
}

TEST(ItemList, SortOrders) {
    const struct {
        int flags;
        std::vector<const char*> keys;
        const char* sorted;
    } cases[] = {
        {0, {"b", "a", "B", "c"}, "B a b c "},
        {ItemList::SortDescending, {"b", "a", "B", "c"}, "c b a B "},
        {ItemList::SortIgnoreCase, {"b", "A", "c"}, "A b c "},
        {ItemList::SortIgnoreCase | ItemList::SortDescending, {"b", "A", "c"}, "c b A "},
        {ItemList::SortIgnoreCase, {"abc", "AB", "a"}, "a AB abc "}, // a shorter key first
        {0, {"x", nullptr, "a"}, "(null) a x "},                     // no text sorts as ""
    };
    for (const auto& c : cases) {
        Log log;
        Recording list("l", log);
        for (const char* key : c.keys) {
            if (key)
                list.addItem(row(key));
            else
                list.addItem(ListItem());
        }
        take(log);
        list.sort(c.flags);
        EXPECT_EQ(texts(list), c.sorted) << "flags " << c.flags;
        EXPECT_EQ(log, Log{"l items"});
    }

    // An empty list still announces the sort; a selection keeps its positions, not its rows.
    Log log;
    Recording list("l", log);
    list.sort(0);
    EXPECT_EQ(take(log), Log{"l items"});
    list.addItem(row("b"));
    list.addItem(row("a"));
    list.select(0);
    list.sort(0);
    EXPECT_EQ(selectionOf(list), std::vector<unsigned>{0});
    EXPECT_STREQ(list.getItem(0).getText(0), "a");
}

TEST(ItemList, SelectionRules) {
    Log log;
    Recording list("l", log);
    for (const char* text : {"a", "b", "c"}) list.addItem(row(text));
    take(log);
    list.select(2);
    list.select(0);
    list.select(2); // already selected: nothing
    list.select(3); // past the end: nothing
    EXPECT_EQ(selectionOf(list), (std::vector<unsigned>{2, 0}));
    EXPECT_EQ(take(log), (Log{"l selection", "l selection"}));
    EXPECT_TRUE(list.isSelected(0));
    EXPECT_FALSE(list.isSelected(1));
    list.deselect(1);
    EXPECT_TRUE(log.empty());
    list.deselect(2);
    list.clearSelection();
    list.clearSelection(); // announced even when empty
    EXPECT_EQ(take(log), (Log{"l selection", "l selection", "l selection"}));
}

// Inserting and removing rows renumbers the selections of every list sharing them.
TEST(ItemList, SharedRowsRenumberEverySelection) {
    Log log;
    Recording a("a", log), b("b", log);
    for (const char* text : {"r0", "r1", "r2", "r3"}) b.addItem(row(text));
    b.select(1);
    b.select(3);
    a.select(0);
    take(log);

    a.shareItems(&b);
    EXPECT_EQ(texts(a), "r0 r1 r2 r3 ");
    EXPECT_EQ(a.getSelectionSize(), 0u);
    // a gives up its own rows first (announced to itself), then the group hears of the change.
    EXPECT_EQ(take(log), (Log{"a items", "b items", "a items", "b selection", "a selection"}));
    a.select(2);
    EXPECT_EQ(take(log), (Log{"b selection", "a selection"}));

    const struct {
        const char* what;
        bool insert;
        unsigned index;
        std::vector<unsigned> a, b;
    } steps[] = {
        {"insert at 0", true, 0, {3}, {2, 4}},
        {"remove a selected row", false, 2, {2}, {3}},
        {"remove below both", false, 0, {1}, {2}},
        {"insert past the end", true, 100, {1}, {2}},
    };
    for (const auto& step : steps) {
        if (step.insert)
            b.insertItem(step.index, row("new"));
        else
            a.removeItem(step.index);
        EXPECT_EQ(selectionOf(a), step.a) << step.what;
        EXPECT_EQ(selectionOf(b), step.b) << step.what;
        EXPECT_EQ(take(log), (Log{"b items", "a items"})) << step.what;
    }
    b.clearItems();
    EXPECT_EQ(a.getSelectionSize() + b.getSelectionSize(), 0u);
}

TEST(ItemList, GroupsFormAndDissolve) {
    Log log;
    auto a = std::make_unique<Recording>("a", log);
    auto b = std::make_unique<Recording>("b", log);
    Recording c("c", log);

    // Sharing with null alone changes nothing and calls no hook; sharing twice neither.
    a->shareItems(nullptr);
    EXPECT_TRUE(log.empty());
    b->addItem(row("x"));
    a->shareItems(b.get());
    c.shareItems(a.get()); // joins the same group through any member
    take(log);
    c.shareItems(b.get());
    EXPECT_TRUE(log.empty());
    EXPECT_TRUE(c.isShared());

    // Leaving with null: a group of one's own without rows.
    c.select(0);
    take(log);
    c.shareItems(nullptr);
    EXPECT_EQ(c.getItemCount(), 0u);
    EXPECT_FALSE(c.isShared());
    EXPECT_EQ(take(log), (Log{"c items", "c selection"}));

    // The last member keeps the rows when the others go, and frees them when it goes (a leak
    // would show under the address sanitizer).
    b.reset();
    EXPECT_EQ(texts(*a), "x ");
    EXPECT_FALSE(a->isShared());
    a->addItem(row("y"));
    EXPECT_EQ(take(log), Log{"a items"}); // nobody else hears
    a->releaseItems();
    EXPECT_EQ(a->getItemCount(), 0u);
    a.reset();
}

TEST(ItemList, RowsFromProperties) {
    const struct {
        const char* what;
        std::vector<std::pair<const char*, const char*>> properties;
        unsigned rows;
        const char* first;
    } cases[] = {
        {"three items", {{"count", "2"}, {"0", "zero"}, {"1", "one"}, {"2", "two"}}, 3, "zero"},
        {"no count", {{"0", "zero"}}, 0, nullptr},
        {"a negative count", {{"count", "-4"}, {"0", "zero"}}, 0, nullptr},
        {"count without texts", {{"count", "1"}}, 2, ""},
        {"two billion is capped", {{"count", "2000000000"}, {"0", "zero"}}, ItemList::MaxLoadedItems, "zero"},
    };
    for (const auto& c : cases) {
        Log log;
        Recording list("l", log);
        gui::PropertyMap properties;
        for (const auto& [key, value] : c.properties) properties[key] = value;
        list.loadItems(properties);
        ASSERT_EQ(list.getItemCount(), c.rows) << c.what;
        EXPECT_EQ(log.size(), c.rows) << c.what; // one refresh per row
        if (c.rows) {
            EXPECT_STREQ(list.getItem(0).getText(0), c.first) << c.what;
            EXPECT_EQ(list.getItem(c.rows - 1).index, int(c.rows - 1)) << c.what;
        }
    }
}
