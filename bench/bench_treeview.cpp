// One frame's layout of a tree view holding 100,000 nodes (100 open groups of 999 leaves under a
// hidden root) in a view 600 pixels high with rows of 20, scrolled to another place every frame.
// The view's layout skips whole subtrees above and below by their row counts; the peers, in the
// same binary, are a plain loop that lays out the same rows from a list of every row made
// beforehand (the least a frame can cost) and a walk over every open node, which is what a
// layout without row counts has to do. Each frame marks the view dirty and lays it out again.

#include "lumtar/gui/root.h"
#include "lumtar/gui/scrollbar.h"
#include "lumtar/gui/treeview.h"

#include <benchmark/benchmark.h>

#include <utility>
#include <vector>

namespace {

constexpr int Groups = 100, Leaves = 999, RowHeight = 20, ViewHeight = 600;
constexpr int Rows = Groups * (Leaves + 1);
// Far enough apart that every frame lands on rows the last one did not show.
constexpr int64_t Stride = 7919LL * RowHeight;

struct Tree {
    Tree() : root(800, ViewHeight) {
        root.parse(R"(<gui>
            <template name="bar" class="Scrollbar" rect="0 0 16 600"><widget name="_block" rect="0 0 16 16"/></template>
            <template name="tree" class="TreeView" rect="0 0 300 600">
              <widget name="_client" rect="0 0 284 600"/>
              <widget template="bar" name="_scroll" rect="284 0 16 600"/>
            </template>
            <widget template="tree" name="view" hideroot="1"/></gui>)");
        view = root.getWidget<gui::TreeView>("view");
        view->setRowHeight(RowHeight);
        gui::TreeNode* top = view->getRootNode();
        for (int g = 0; g < Groups; ++g) {
            gui::TreeNode* group = top->insert(new gui::TreeNode("group"));
            for (int l = 0; l < Leaves; ++l) group->insert(new gui::TreeNode("leaf"));
            group->expand(true);
        }
        view->layout();
    }

    gui::Root root;
    gui::TreeView* view = nullptr;
};

Tree& tree() {
    static Tree made;
    return made;
}

int scrollFor(int64_t frame) { return int(frame * Stride % (int64_t(Rows) * RowHeight - ViewHeight)); }

void TreeViewLayout(benchmark::State& state) {
    gui::TreeView* view = tree().view;
    gui::Scrollbar* bar = view->getScrollbar();
    int64_t frame = 0;
    for (auto _ : state) {
        bar->setValue(scrollFor(frame++));
        view->markDirty();
        view->layout();
        benchmark::DoNotOptimize(view->getVisibleRows().data());
    }
    state.counters["rows"] = double(view->getVisibleRows().size());
}
BENCHMARK(TreeViewLayout);

// The rows in view taken straight from a list of every row in order.
void PlainLoopOverVisibleRows(benchmark::State& state) {
    std::vector<gui::TreeNode*> all;
    for (gui::TreeNode* group : *tree().view->getRootNode()) {
        all.push_back(group);
        for (gui::TreeNode* leaf : *group) all.push_back(leaf);
    }
    std::vector<std::pair<gui::TreeNode*, int>> visible;
    int64_t frame = 0;
    for (auto _ : state) {
        const int scroll = scrollFor(frame++);
        visible.clear();
        const size_t first = size_t(scroll / RowHeight);
        const size_t last = std::min(all.size(), size_t((scroll + ViewHeight) / RowHeight) + 1);
        for (size_t row = first; row < last; ++row)
            visible.emplace_back(all[row], int(row) * RowHeight - scroll);
        benchmark::DoNotOptimize(visible.data());
    }
    state.counters["rows"] = double(visible.size());
}
BENCHMARK(PlainLoopOverVisibleRows);

// Every open node visited in order, keeping the ones in view.
void WalkOfEveryOpenNode(benchmark::State& state) {
    std::vector<std::pair<gui::TreeNode*, int>> visible;
    int64_t frame = 0;
    for (auto _ : state) {
        const int scroll = scrollFor(frame++);
        visible.clear();
        int y = -scroll;
        auto visit = [&](auto& self, gui::TreeNode* node) -> void {
            if (y + RowHeight > 0 && y <= ViewHeight) visible.emplace_back(node, y);
            y += RowHeight;
            if (node->isExpanded())
                for (gui::TreeNode* child : *node) self(self, child);
        };
        for (gui::TreeNode* group : *tree().view->getRootNode()) visit(visit, group);
        benchmark::DoNotOptimize(visible.data());
    }
    state.counters["rows"] = double(visible.size());
}
BENCHMARK(WalkOfEveryOpenNode);

} // namespace
