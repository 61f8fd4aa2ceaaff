/*
 * Holds the fixed tables that say where each command appears: the menus and pop-up menus as named
 * lists of action names, the menu bar's order, the three bar layouts, the names still waiting for
 * a feature, and the standard pictures for some commands. The menu and icon tables are
 * function-local statics, built on the first call and returned by reference, so every caller
 * shares one copy. The string lists are built anew on each call. mnuImport and mnuExport are
 * layouts in this same table and are also named inside mnuFile's list.
 */
#include "ui/frame/layouts.h"

namespace kalmor {

const std::vector<TMenuLayout>& MenuLayouts() {
    // Each entry is a layout name, its title with & before the accelerator letter, and its items
    // in order. The pop-up layouts pmModule and pmChannel have empty titles because they never sit
    // on the menu bar.
    static const std::vector<TMenuLayout> menus = {
        {"mnuFile",
         "&File",
         {"actNewProject", "actOpenProject", "mnuReopen", "actPrint", "mnuImport", "mnuExport", "-",
          "actSaveProject", "actSaveProjectAs", "actCloseProject", "-", "actExit"}},
        {"mnuImport", "&Import", {"actImportMemory", "actImportNames"}},
        {"mnuExport", "&Export", {"actExportMemory"}},
        {"mnuEdit",
         "&Edit",
         {"actRename", "actConfigureModule", "actChangeAddress", "actGoToAddress",
          "actSearchModule"}},
        {"mnuView", "&View", {"actHeatingMgmt"}},
        {"mnuProject",
         "&Project",
         {"actScan", "actSynchronize", "actAddModule", "-", "actOptions"}},
        {"mnuHelp", "&Help", {"actHelp", "actShortcutKeys", "-", "actShowAboutDlg"}},
        {"pmModule",
         "",
         {"actChangeAddress", "actConfigureModule", "actSynchronize", "actFactoryDefaults",
          "actQuickRead", "actQuickWrite", "-", "actRename", "actRemoveModule"}},
        {"pmChannel", "", {"actOperateChannel", "actAddAction", "-", "actRename"}},
    };
    return menus;
}

QStringList MainMenus() {
    // Only these five go on the menu bar, in this order. mnuImport and mnuExport are reached only
    // through mnuFile, and the pmModule and pmChannel pop-ups are built separately.
    return {"mnuFile", "mnuEdit", "mnuView", "mnuProject", "mnuHelp"};
}

QStringList MainBarLayout() {
    return {"actNewProject",
            "actOpenProject",
            "actSaveProject",
            "actCloseProject",
            "-",
            "lblConnectedTo",
            "lblConnected",
            "actConnect",
            "actDisconnect",
            "-",
            "actSynchronize",
            "chkAutoWrite",
            "actScan",
            "-",
            "actHelp"};
}

QStringList ProjectBarLayout() {
    return {"actAddModule",     "actRemoveModule",   "actRename",          "actExpandAll",
            "actCollapseAll",   "actSearchModule",   "actConfigureModule", "btnMacro",
            "actChangeAddress", "actOperateChannel", "btnResponseTime",    "actFactoryDefaults"};
}

QStringList ActionsBarLayout() {
    return {"actAddAction", "actEditAction", "actDeleteAction", "actClearActions"};
}

QStringList CommandsToCome() {
    // For example, actNewProject is listed in mnuFile and on the main bar and also appears here,
    // so it shows in neither place until a feature registers it.
    return {"actNewProject",   "actPrint",           "actImportMemory",  "actImportNames",
            "actExportMemory", "actConfigureModule", "actChangeAddress", "actGoToAddress",
            "actSearchModule", "actHeatingMgmt",     "actAddModule",     "actOperateChannel",
            "actAddAction",    "actEditAction"};
}

const std::vector<TCommandIcon>& CommandIcons() {
    // Only these eight commands get a picture. BuildMenusAndBars skips any entry whose command has
    // no action. The raw char pointers refer to string literals, which live as long as the
    // program.
    static const std::vector<TCommandIcon> icons = {
        {"actOpenProject", QStyle::SP_DialogOpenButton},
        {"actSaveProject", QStyle::SP_DialogSaveButton},
        {"actCloseProject", QStyle::SP_DialogCloseButton},
        {"actConnect", QStyle::SP_DriveNetIcon},
        {"actDisconnect", QStyle::SP_BrowserStop},
        {"actSynchronize", QStyle::SP_BrowserReload},
        {"actScan", QStyle::SP_FileDialogContentsView},
        {"actHelp", QStyle::SP_DialogHelpButton},
    };
    return icons;
}

}  // namespace kalmor
