// The asset browser's popups: the type filters, the "New" menu, the subfolders below a separator
// crumb and a tile's context menu. They wait for the popup and window widgets, which the GUI does
// not have yet: until then the browser offers none of them.

#include "lumtar/editor/assetbrowser.h"

namespace editor {

void AssetBrowser::addTypeFilter(const char* label, int type) { (void)label, (void)type; }

void AssetBrowser::showFolderPopup(gui::Button* separator, const std::string& prefix) {
    (void)separator, (void)prefix;
}

void AssetBrowser::showContextMenu(AssetTile* tile) { (void)tile; }

void AssetBrowser::setWindowCaption(gui::Widget* window, const char* caption) { (void)window, (void)caption; }

} // namespace editor
