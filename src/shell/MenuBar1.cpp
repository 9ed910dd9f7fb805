#include "MenuBar1.h"

#include <QPointer>

#include <memory>

namespace {

struct ItemRow
{
    const char* parent; // nullptr: a menu on the bar itself
    const char* name;
    tk::MenuItemKind kind;
    const char* caption;
    const char* shortcut; // nullptr: no shortcut setting at all (separators)
};

using tk::MenuItemKind;

constexpr ItemRow kFileMenu[] = {
    {nullptr, "FileMenu", MenuItemKind::Ordinary, "&File", ""},
    {"FileMenu", "FileQuit", MenuItemKind::Quit, "E&xit", ""},
    {"FileMenu", "FileAbout", MenuItemKind::About, "About", ""},
    {"FileMenu", "miCalculate", MenuItemKind::Ordinary, "Calculate", ""},
    {"FileMenu", "miClear", MenuItemKind::Ordinary, "Clear", ""},
    {"FileMenu", "UntitledSeparator", MenuItemKind::Ordinary, "-", nullptr},
    {"FileMenu", "miLaunch", MenuItemKind::Ordinary, "Launch Calculator app", "Ctrl+L"},
};

constexpr ItemRow kEditMenu[] = {
    {nullptr, "EditMenu", MenuItemKind::Ordinary, "&Edit", ""},
    {"EditMenu", "EditUndo", MenuItemKind::Ordinary, "&Undo", "Ctrl+Z"},
    {"EditMenu", "UntitledMenu1", MenuItemKind::Ordinary, "-", nullptr},
    {"EditMenu", "EditCut", MenuItemKind::Ordinary, "Cu&t", "Ctrl+X"},
    {"EditMenu", "EditCopy", MenuItemKind::Ordinary, "&Copy", "Ctrl+C"},
    {"EditMenu", "EditPaste", MenuItemKind::Ordinary, "&Paste", "Ctrl+V"},
    {"EditMenu", "EditClear", MenuItemKind::Ordinary, "&Delete", ""},
    {"EditMenu", "UntitledMenu0", MenuItemKind::Ordinary, "-", nullptr},
    {"EditMenu", "EditSelectAll", MenuItemKind::Ordinary, "Select &All", "Ctrl+A"},
};

constexpr ItemRow kHelpMenu[] = {
    {nullptr, "miHelp", MenuItemKind::Ordinary, "Help", ""},
    {"miHelp", "miManual", MenuItemKind::Ordinary, "User manual", ""},
};

// Every item is complete before it is appended; a menu stands on the bar before its first item is made.
template <std::size_t N> void build(tk::MenuBar& bar, const ItemRow (&rows)[N])
{
    for (const ItemRow& row : rows) {
        std::unique_ptr<tk::MenuItem> item(tk::MenuBar::NewItem(row.kind));
        item->SetName(QString::fromLatin1(row.name));
        item->SetAutoEnable(true);
        item->SetCaption(QString::fromLatin1(row.caption));
        item->setVisible(true);
        if (row.shortcut)
            item->SetShortcutText(QString::fromLatin1(row.shortcut));
        if (row.parent)
            bar.AppendTo(QString::fromLatin1(row.parent), item.get());
        else
            bar.AppendToBar(item.get());
        item.release(); // the bar holds it now
    }
}

} // namespace

MenuBar1* MenuBar1::SharedInstance()
{
    static QPointer<MenuBar1> shared;
    return tk::SharedMenuBar(shared);
}

void MenuBar1::Constructor()
{
    Untitled0();
    Untitled1();
    Untitled2();
}

void MenuBar1::Untitled0()
{
    build(*this, kFileMenu);
}

void MenuBar1::Untitled1()
{
    build(*this, kEditMenu);
}

void MenuBar1::Untitled2()
{
    build(*this, kHelpMenu);
}
